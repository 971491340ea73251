// Refreshing the statistics screen (averages, session list, the first
// session's charts and matrix) over a large database.
#include "db/databasemanager.h"
#include "ui/statistics/statisticswindow.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {
constexpr int sessionCount = 1000;
constexpr int trialsPerSession = 20;

DatabaseManager* database = nullptr;

bool fillDatabase(DatabaseManager& db)
{
    if (!db.dropAndRecreateTables() || !db.insertAudioFile("/bench/tone.wav", "tone.wav"))
        return false;
    // One transaction: thousands of separate commits would take minutes.
    db.executeQuery("BEGIN");
    for (int session = 0; session < sessionCount; ++session) {
        const int id = db.createTestSession(1, trialsPerSession);
        if (id < 0)
            return false;
        for (int trial = 0; trial < trialsPerSession; ++trial) {
            const QString correct = (session + trial) % 2 ? "A" : "B";
            const QString answer = (session * 7 + trial * 3) % 5 ? correct : (correct == "A" ? "B" : "A");
            if (!db.insertTrial(id, correct, answer, 400 + (session * 31 + trial * 17) % 3000))
                return false;
        }
        db.updateTestSessionEndTime(id);
    }
    return db.executeQuery("COMMIT");
}

void populateSessions(benchmark::State& state, bool withLayout)
{
    StatisticsWindow window(nullptr);
    std::unique_ptr<QWidget> page(window.createWidget());
    window.setDatabaseManager(database);
    page->show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.populateSessions();
        if (withLayout)
            QApplication::processEvents();
    }
}

void BM_PopulateSessions(benchmark::State& state)
{
    populateSessions(state, false);
}
BENCHMARK(BM_PopulateSessions)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same, plus the layout and painting that follow it in the event loop.
void BM_PopulateSessionsAndLayout(benchmark::State& state)
{
    populateSessions(state, true);
}
BENCHMARK(BM_PopulateSessionsAndLayout)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // The database file lives in the working directory.
    QTemporaryDir workDirectory;
    if (!workDirectory.isValid() || !QDir::setCurrent(workDirectory.path()))
        return 1;
    DatabaseManager db;
    database = &db;
    if (!db.setupDatabase() || !fillDatabase(db)) {
        std::fprintf(stderr, "could not build the benchmark database\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
