// The statistics screen's queries over a database of 1,000 sessions with 20
// trials each, with and without the index on trials(session_id).
//
//   build/bench/bench_databasemanager
#include "db/databasemanager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

namespace {

const int sessionCount = 1000;
const int trialsPerSession = 20;

bool fillWithSessions(const QString& databasePath)
{
    QSqlDatabase generator = QSqlDatabase::addDatabase("QSQLITE", "generator");
    generator.setDatabaseName(databasePath);
    if (!generator.open())
        return false;
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> milliseconds(150, 6000);
    std::uniform_int_distribution<int> sessionSeconds(60, 900);
    std::bernoulli_distribution heardIt(0.7);
    std::bernoulli_distribution modifiedIsA(0.5);

    generator.transaction();
    QSqlQuery session(generator);
    session.prepare("INSERT INTO test_sessions (sample_id, max_trials, start_time, end_time) VALUES (?, ?, ?, ?)");
    QSqlQuery trial(generator);
    trial.prepare("INSERT INTO trials (session_id, correct_response, user_response, response_time) "
                  "VALUES (?, ?, ?, ?)");
    QDateTime start(QDate(2024, 1, 1), QTime(9, 0));
    for (int s = 1; s <= sessionCount; ++s) {
        session.addBindValue(1);
        session.addBindValue(trialsPerSession);
        session.addBindValue(start);
        session.addBindValue(start.addSecs(sessionSeconds(random)));
        if (!session.exec())
            return false;
        const QVariant sessionId = session.lastInsertId();
        for (int t = 0; t < trialsPerSession; ++t) {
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
    explicit GeneratedDatabase(bool indexed)
    {
        QDir::setCurrent(directory.path());
        {
            DatabaseManager schema;
            valid = schema.setupDatabase();
        }
        valid = valid && fillWithSessions(directory.filePath("audio_testing.db"));
        if (valid && !indexed) {
            QSqlQuery dropIndex(QSqlDatabase::database("generator"));
            valid = dropIndex.exec("DROP INDEX trials_session_id");
        }
        QSqlDatabase::removeDatabase("generator");
    }

    bool isValid() const { return valid; }
    QString path() const { return directory.path(); }

private:
    QTemporaryDir directory;
    bool valid = false;
};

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
    const GeneratedDatabase& generated = generatedDatabase(state.range(0) != 0);
    if (!generated.isValid()) {
        state.SkipWithError("could not generate the database");
        return;
    }
    QDir::setCurrent(generated.path());
    DatabaseManager database; // no setupDatabase: it would add the index back
    for (auto _ : state)
        query(database);
    state.SetLabel(state.range(0) ? "with index" : "without index");
}

void BM_FourAverages(benchmark::State& state)
{
    // In the order the statistics screen asks for them.
    runOnGeneratedDatabase(state, [](DatabaseManager& database) {
        benchmark::DoNotOptimize(database.getAverageDurationPerSession());
        benchmark::DoNotOptimize(database.getAverageResponseTimePerTrial());
        benchmark::DoNotOptimize(database.getAverageSuccessPerSession());
        benchmark::DoNotOptimize(database.getAverageTrialsPerSession());
    });
}

void BM_AverageDurationPerSession(benchmark::State& state)
{
    runOnGeneratedDatabase(state, [](DatabaseManager& database) {
        benchmark::DoNotOptimize(database.getAverageDurationPerSession());
    });
}

void BM_AverageResponseTimePerTrial(benchmark::State& state)
{
    runOnGeneratedDatabase(state, [](DatabaseManager& database) {
        benchmark::DoNotOptimize(database.getAverageResponseTimePerTrial());
    });
}

void BM_AverageSuccessPerSession(benchmark::State& state)
{
    runOnGeneratedDatabase(state, [](DatabaseManager& database) {
        benchmark::DoNotOptimize(database.getAverageSuccessPerSession());
    });
}

void BM_AverageTrialsPerSession(benchmark::State& state)
{
    runOnGeneratedDatabase(state, [](DatabaseManager& database) {
        benchmark::DoNotOptimize(database.getAverageTrialsPerSession());
    });
}

void BM_GetSessionsWithDuration(benchmark::State& state)
{
    runOnGeneratedDatabase(state, [](DatabaseManager& database) {
        benchmark::DoNotOptimize(database.getSessionsWithDuration());
    });
}

} // namespace

BENCHMARK(BM_FourAverages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AverageDurationPerSession)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AverageResponseTimePerTrial)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AverageSuccessPerSession)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AverageTrialsPerSession)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetSessionsWithDuration)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // Qt loads the SQLite driver plugin through it
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
