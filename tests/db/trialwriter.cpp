// Child process of the durability test: records answered trials in the
// database file given as its first argument without end, and prints the
// count after each trial has been stored. With the second argument
// "sessions" it starts sessions with their settings instead, printing each
// new session id.
#include "db/databasemanager.h"
#include "db/databaseschema.h"
#include "db/databasesessionstore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() < 2)
        return 1;
    DatabaseManager database(app.arguments().at(1));
    if (!DatabaseSchema(database).setUp())
        return 2;
    DatabaseSessionStore store(&database);
    SessionSettings settings;
    settings.gainDb = 6;
    settings.frequencyHz = 8000;
    settings.fileName = "a.wav";
    if (app.arguments().value(2) == QLatin1String("sessions")) {
        for (;;) {
            const std::optional<int> sessionId = store.createSession(1, 10, settings);
            if (!sessionId)
                return 5;
            std::printf("%d\n", *sessionId);
            std::fflush(stdout);
        }
    }
    const std::optional<int> sessionId = store.createSession(1, 100, settings);
    if (!sessionId)
        return 3;
    std::printf("session %d\n", *sessionId);
    std::fflush(stdout);
    for (int trial = 1;; ++trial) {
        if (!store.storeTrial(*sessionId, {"A", trial % 3 ? "A" : "B", trial, std::nullopt}))
            return 4;
        std::printf("%d\n", trial);
        std::fflush(stdout);
    }
}
