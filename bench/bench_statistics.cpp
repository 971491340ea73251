// Refreshing the statistics screen (averages, session list, the first
// session's charts and matrix) over a large database.
#include "db/databasemanager.h"
#include "sessiondatabasewriter.h"
#include "ui/statistics/sessionlistwidget.h"
#include "ui/statistics/statisticswindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {
constexpr int sessionCount = 1000;
constexpr int trialsPerSession = 20;

DatabaseManager* database = nullptr;

bool fillDatabase()
{
    SessionDatabaseWriter writer;
    const int sampleId = writer.addAudioFile("/bench/tone.wav", "tone.wav");
    const QDateTime firstStart(QDate(2026, 1, 1), QTime(9, 0));
    for (int session = 0; session < sessionCount; ++session) {
        const QDateTime start = firstStart.addSecs(session * 3600);
        const QDateTime end = start.addSecs(60 + session % 600);
        const int id = writer.addSession(sampleId, trialsPerSession, start.toString(Qt::ISODateWithMs),
                                         end.toString(Qt::ISODateWithMs));
        for (int trial = 0; trial < trialsPerSession; ++trial) {
            const QString correct = (session + trial) % 2 ? "A" : "B";
            const bool right = (session * 7 + trial * 3) % 5 != 0;
            const QString answer = right ? correct : (correct == "A" ? "B" : "A");
            writer.addTrial(id, correct, answer, 400 + (session * 31 + trial * 17) % 3000);
        }
    }
    return writer.commit();
}

void populateSessions(benchmark::State& state, bool withLayout)
{
    // Styled like the main window, whose style sheet every page inherits.
    QWidget mainWindow;
    mainWindow.setStyleSheet("background-color: #383961;");
    auto* layout = new QVBoxLayout(&mainWindow);
    StatisticsWindow window(&mainWindow);
    layout->addWidget(window.createWidget());
    window.setDatabaseManager(database);
    mainWindow.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.populateSessions();
        // The event loop runs between two visits of the screen.
        if (!withLayout)
            state.PauseTiming();
        QApplication::processEvents();
        if (!withLayout)
            state.ResumeTiming();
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

// The parts of a refresh, to see where its time goes.
void BM_DatabaseQueries(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(database->getAverageDurationPerSession());
        benchmark::DoNotOptimize(database->getAverageResponseTimePerTrial());
        benchmark::DoNotOptimize(database->getAverageSuccessPerSession());
        benchmark::DoNotOptimize(database->getAverageTrialsPerSession());
        benchmark::DoNotOptimize(database->getSessionsWithDuration());
    }
}
BENCHMARK(BM_DatabaseQueries)->Unit(benchmark::kMillisecond);

void BM_PopulateList(benchmark::State& state)
{
    const QList<TestingSession> sessions = database->getSessionsWithDuration();
    SessionListWidget list(nullptr);
    std::unique_ptr<QWidget> content(list.createWidget());
    content->show();
    QApplication::processEvents();
    for (auto _ : state) {
        list.populateList(sessions);
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PopulateList)->Unit(benchmark::kMillisecond);

void BM_ShowSession(benchmark::State& state)
{
    StatisticsWindow window(nullptr);
    std::unique_ptr<QWidget> page(window.createWidget());
    window.setDatabaseManager(database);
    for (auto _ : state)
        window.updateBinomialGraphWithSession(1);
}
BENCHMARK(BM_ShowSession)->Unit(benchmark::kMillisecond);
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
    if (!db.setupDatabase() || !fillDatabase()) {
        std::fprintf(stderr, "could not build the benchmark database\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
