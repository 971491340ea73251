// Opening the statistics screen over a large database: from the click on the
// "Statistics" mode button to the painted screen, and the parts of it.
// Run: build/bench/bench_statistics (sizes 1,000 and 10,000 sessions of 20 trials).
#include "db/databasemanager.h"
#include "db/databaseschema.h"
#include "db/statisticsqueries.h"
#include "sessiondatabasewriter.h"
#include "ui/statistics/sessionlistwidget.h"
#include "ui/statistics/statisticswindow.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDateTime>
#include <QMap>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
constexpr int trialsPerSession = 20;

bool fillDatabase(const QString& path, int sessionCount)
{
    SessionDatabaseWriter writer(path);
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

// The file of a database of that many sessions, built on first use; empty
// when it cannot be built.
QString databaseOf(int sessionCount)
{
    static QMap<int, std::shared_ptr<QTemporaryDir>> directories;
    if (!directories.contains(sessionCount)) {
        auto directory = std::make_shared<QTemporaryDir>();
        const QString path = directory->filePath("audio_testing.db");
        if (!directory->isValid())
            return QString();
        {
            DatabaseManager schema(path);
            if (!DatabaseSchema(schema).setUp())
                return QString();
        }
        if (!fillDatabase(path, sessionCount))
            return QString();
        directories.insert(sessionCount, directory);
    }
    return directories.value(sessionCount)->filePath("audio_testing.db");
}

// A manager on the database of state.range(0) sessions, opened as the
// program opens it; null, with the benchmark skipped, when that cannot be built.
std::unique_ptr<DatabaseManager> openDatabaseFor(benchmark::State& state)
{
    const QString path = databaseOf(static_cast<int>(state.range(0)));
    if (path.isEmpty()) {
        state.SkipWithError("could not build the benchmark database");
        return nullptr;
    }
    auto database = std::make_unique<DatabaseManager>(path);
    DatabaseSchema(*database).setUp();
    return database;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// What the main window does on a click on "Statistics", in a window of the
// same size and style, with an empty page standing in for the other screens
// (they would load audio and open JACK clients).
void BM_ClickToPaintedStatistics(benchmark::State& state)
{
    const std::unique_ptr<DatabaseManager> database = openDatabaseFor(state);
    if (!database)
        return;
    QWidget mainWindow;
    mainWindow.setStyleSheet("background-color: #383961;");
    mainWindow.resize(1400, 500);
    auto* pages = new QStackedWidget;
    auto* layout = new QVBoxLayout(&mainWindow);
    layout->addWidget(pages);
    pages->addWidget(new QWidget);
    auto* statistics = new StatisticsWindow(pages);
    pages->addWidget(statistics->createWidget());
    statistics->setDatabaseManager(database.get());
    // The session list's drawing area shows whether the page was painted;
    // the list is the one scroll area of 250 x 470.
    PaintCounter listPaints;
    for (auto* area : pages->widget(1)->findChildren<QAbstractScrollArea*>())
        if (area->maximumSize() == QSize(250, 470))
            area->viewport()->installEventFilter(&listPaints);
    mainWindow.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        pages->setCurrentIndex(0);
        QApplication::processEvents();
        state.ResumeTiming();
        pages->setCurrentIndex(1);
        statistics->populateSessions();
        // Layout and painting of the page that has just come up.
        QApplication::processEvents();
    }
    state.counters["listPaintsPerClick"] = double(listPaints.paints) / double(state.iterations());
}
BENCHMARK(BM_ClickToPaintedStatistics)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The parts of that, to see where its time goes.
void BM_DatabaseQueries(benchmark::State& state)
{
    const std::unique_ptr<DatabaseManager> database = openDatabaseFor(state);
    if (!database)
        return;
    StatisticsQueries queries(*database);
    for (auto _ : state) {
        const QList<TestingSession> sessions = queries.sessionsWithDuration();
        benchmark::DoNotOptimize(queries.averagesOver(sessions));
    }
}
BENCHMARK(BM_DatabaseQueries)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PopulateListAndPaint(benchmark::State& state)
{
    QList<TestingSession> sessions;
    for (int id = 1; id <= state.range(0); ++id)
        sessions.append(TestingSession{id, 1, trialsPerSession, 60 + id % 600});
    SessionListWidget list(nullptr);
    std::unique_ptr<QWidget> content(list.createWidget());
    content->show();
    QApplication::processEvents();
    for (auto _ : state) {
        list.populateList(sessions);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PopulateListAndPaint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
