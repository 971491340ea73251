// Child process of the durability test: records answered trials in the
// working directory's database without end, and prints the count after each
// insertTrial has returned. With the argument "sessions" it starts sessions
// with their settings instead, printing each new session id.
#include "db/databasemanager.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    DatabaseManager database;
    if (!database.setupDatabase())
        return 2;
    if (app.arguments().value(1) == QLatin1String("sessions")) {
        SessionSettings settings;
        settings.gainDb = 6;
        settings.frequencyHz = 8000;
        settings.fileName = "a.wav";
        for (;;) {
            const int sessionId = database.createTestSession(1, 10, settings);
            if (sessionId < 0)
                return 5;
            std::printf("%d\n", sessionId);
            std::fflush(stdout);
        }
    }
    const int sessionId = database.createTestSession(1, 100);
    if (sessionId < 0)
        return 3;
    std::printf("session %d\n", sessionId);
    std::fflush(stdout);
    for (int trial = 1;; ++trial) {
        if (!database.insertTrial(sessionId, "A", trial % 3 ? "A" : "B", trial))
            return 4;
        std::printf("%d\n", trial);
        std::fflush(stdout);
    }
}
