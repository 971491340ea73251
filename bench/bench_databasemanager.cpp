// The statistics screen's and the export's queries over a database of 1,000
// sessions with 20 trials each, with and without the index on
// trials(session_id).
//
//   build/bench/bench_databasemanager
#include "db/audiofilelist.h"
#include "db/databasemanager.h"
#include "db/databaseschema.h"
#include "db/exportqueries.h"
#include "db/statisticsqueries.h"
#include "ui/statistics/confusioncounts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

namespace {

// BM_OneSession asks for session sessionCount / 2 (500), so that id must be among the generated
// sessions.
const int sessionCount = 1000;
const int trialsPerSession = 20;

// Writes through its own connection named "generator", which stays registered on return so that
// GeneratedDatabase can drop the index through it; returns false at the first insert that fails.
bool fillWithSessions(const QString& databasePath)
{
    QSqlDatabase generator = QSqlDatabase::addDatabase("QSQLITE", "generator");
    generator.setDatabaseName(databasePath);
    if (!generator.open())
        return false;
    // A fixed seed gives the indexed and unindexed variants, and every run, the same rows.
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> milliseconds(150, 6000);
    std::uniform_int_distribution<int> sessionSeconds(60, 900);
    std::bernoulli_distribution heardIt(0.7);
    std::bernoulli_distribution modifiedIsA(0.5);

    // All 22,000 inserts (1,000 sessions, 1,000 settings rows and 20,000 trials) are committed
    // together, in one transaction.
    generator.transaction();
    QSqlQuery session(generator);
    session.prepare("INSERT INTO test_sessions (sample_id, max_trials, start_time, end_time) VALUES (?, ?, ?, ?)");
    // Settings as a recorded session has them, so that the export reads them.
    QSqlQuery settings(generator);
    settings.prepare("INSERT INTO session_settings (session_id, filter_type, gain_db, frequency_hz, volume_percent, "
                     "server_sample_rate, file_name, file_sha256, file_sample_rate, file_channels, file_frames) "
                     "VALUES (?, 'high_shelf', 6, 8000, 50, 48000, 'tone.wav', ?, 44100, 2, 13230000)");
    QSqlQuery trial(generator);
    trial.prepare("INSERT INTO trials (session_id, correct_response, user_response, response_time) "
                  "VALUES (?, ?, ?, ?)");
    // Each session starts an hour after the previous one and lasts 60 to 900 s, so no two sessions
    // overlap.
    QDateTime start(QDate(2024, 1, 1), QTime(9, 0));
    for (int s = 1; s <= sessionCount; ++s) {
        session.addBindValue(1);
        session.addBindValue(trialsPerSession);
        session.addBindValue(start);
        session.addBindValue(start.addSecs(sessionSeconds(random)));
        if (!session.exec())
            return false;
        // The new session's id links its settings row and its trials to it.
        const QVariant sessionId = session.lastInsertId();
        settings.addBindValue(sessionId);
        settings.addBindValue(QString(64, 'c'));
        if (!settings.exec())
            return false;
        for (int t = 0; t < trialsPerSession; ++t) {
            // A and B are equally likely as the correct answer; the response matches it with
            // probability 0.7 and is otherwise the other letter.
            const QString correct = modifiedIsA(random) ? "A" : "B";
            const QString other = correct == "A" ? "B" : "A";
            trial.addBindValue(sessionId);
            trial.addBindValue(correct);
            trial.addBindValue(heardIt(random) ? correct : other);
            trial.addBindValue(milliseconds(random));
            if (!trial.exec())
                return false;
        }
        start = start.addSecs(3600);
    }
    return generator.commit();
}

// One generated database file per variant, made on first use.
class GeneratedDatabase {
public:
    // The inner block sets up the schema, with the trials index, and lists the file, then ends the
    // manager's lifetime before the generator connection writes. The unindexed variant drops the
    // index afterwards.
    explicit GeneratedDatabase(bool indexed)
    {
        {
            DatabaseManager schema(path());
            valid = DatabaseSchema(schema).setUp() && AudioFileList(schema).insert("/bench/tone.wav", "tone.wav");
        }
        valid = valid && fillWithSessions(path());
        if (valid && !indexed) {
            QSqlQuery dropIndex(QSqlDatabase::database("generator"));
            valid = dropIndex.exec("DROP INDEX trials_session_id");
        }
        // The drop query went out of scope with its block, so no query still uses the connection
        // when it is removed.
        QSqlDatabase::removeDatabase("generator");
    }

    bool isValid() const { return valid; }
    QString path() const { return directory.filePath("audio_testing.db"); }

private:
    QTemporaryDir directory;
    bool valid = false;
};

// The static map builds each variant at most once and keeps it until exit, shared by all four
// benchmarks; generation happens before the timed loop, so it is never timed.
const GeneratedDatabase& generatedDatabase(bool indexed)
{
    static std::map<bool, std::unique_ptr<GeneratedDatabase>> databases;
    auto& database = databases[indexed];
    if (!database)
        database = std::make_unique<GeneratedDatabase>(indexed);
    return *database;
}

template <typename Query>
void runOnGeneratedDatabase(benchmark::State& state, Query query)
{
    // Argument 0 selects the database without the index, 1 the one with it.
    const GeneratedDatabase& generated = generatedDatabase(state.range(0) != 0);
    if (!generated.isValid()) {
        state.SkipWithError("could not generate the database");
        return;
    }
    DatabaseManager database(generated.path()); // no schema set-up: it would add the index back
    // The same open database serves every iteration, so connection set-up stays out of the timing.
    for (auto _ : state)
        query(database);
    state.SetLabel(state.range(0) ? "with index" : "without index");
}

// The session list and the averages, as the statistics screen reads them.
void BM_SessionsAndAverages(benchmark::State& state)
{
    // Both queries run in every iteration, the averages computed over the session list just read.
    runOnGeneratedDatabase(state, [](DatabaseManager& database) {
        StatisticsQueries queries(database);
        const QList<TestingSession> sessions = queries.sessionsWithDuration();
        benchmark::DoNotOptimize(queries.averagesOver(sessions));
    });
}

void BM_SessionsWithDuration(benchmark::State& state)
{
    runOnGeneratedDatabase(state, [](DatabaseManager& database) {
        benchmark::DoNotOptimize(StatisticsQueries(database).sessionsWithDuration());
    });
}

// What the screen reads and counts for the selected session.
void BM_OneSession(benchmark::State& state)
{
    runOnGeneratedDatabase(state, [](DatabaseManager& database) {
        StatisticsQueries queries(database);
        // The trials are also counted, because the screen does both for a selected session.
        const QList<SessionTrial> trials = queries.trialsOfSession(sessionCount / 2);
        benchmark::DoNotOptimize(ConfusionCounts::ofTrials(trials));
        benchmark::DoNotOptimize(queries.settingsOfSession(sessionCount / 2));
    });
}

void BM_ExportAllSessions(benchmark::State& state)
{
    runOnGeneratedDatabase(state, [](DatabaseManager& database) {
        benchmark::DoNotOptimize(ExportQueries(database).rowsOfAllSessions());
    });
}

} // namespace

// Each benchmark runs once without the index and once with it, reported in milliseconds.
BENCHMARK(BM_SessionsAndAverages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionsWithDuration)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneSession)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportAllSessions)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // Qt loads the SQLite driver plugin through it
    benchmark::Initialize(&argc, argv);
    // Any argument the library did not consume ends the program with exit code 1 before anything
    // is generated.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
