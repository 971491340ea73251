// Placeholder until the database lands.
#include "db/databasemanager.h"

DatabaseManager::DatabaseManager(QObject* parent) : QObject(parent) {}
DatabaseManager::~DatabaseManager() = default;
