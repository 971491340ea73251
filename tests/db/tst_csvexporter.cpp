/*
 * Tests CSVExporter::exportToCSV by writing TestSessionData rows into a ScratchDirectory made anew
 * for every test function, then comparing the file byte for byte with the shared header plus one
 * expected line per row. Rows come from row(), which fixes every session field, so each case
 * changes only the field it is about. Other cases aim the export at targets that cannot be opened
 * or written, some inside an UnprivilegedScope. They check that it returns false, gives a reason
 * and leaves the directory's previous contents as they were.
 */
#include "db/csvexporter.h"

#include "scratchdirectory.h"
#include "unprivilegedscope.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// The header has 23 columns and ends in a newline, so an export without rows equals this text
// exactly.
const QByteArray header = "SessionId,SessionStartDate,SessionEndDate,SampleFileName,SessionDuration,TrialId,"
                          "CorrectResponse,UserResponse,ResponseTime,FilterType,GainDb,FrequencyHz,VolumePercent,"
                          "ServerSampleRate,FileSha256,FileSampleRate,FileChannels,FileFrames,UnheardAnswers,"
                          "Procedure,ThresholdDb,ThresholdSd,TrialGainDb\n";
// The settings columns of a session recorded without settings.
const QByteArray noSettings = ",,,,,,,,,,,,,";
// The gain column of a trial played without a gain of its own.
const QByteArray noGain = ",";

// Only the trial id and file name vary. Settings and trialGainDb are left unset, which the
// expected lines render as the empty noSettings and noGain columns.
TestSessionData row(int trialId, const QString& fileName = "a.wav")
{
    TestSessionData data;
    data.sessionId = 3;
    data.sessionStartDate = "2024-03-01T10:00:00.250";
    data.sessionEndDate = "2024-03-01T10:02:03.750";
    data.sampleFileName = fileName;
    data.sessionDuration = 123;
    data.trialId = trialId;
    data.correctResponse = "A";
    data.userResponse = "B";
    data.responseTime = 1234;
    return data;
}

// A failed read returns a marker text that no expected content contains, so the comparison fails
// visibly instead of matching an empty expectation.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot read>";
    return file.readAll();
}

} // namespace

// The export file, byte for byte, and targets that cannot be written.
class TestCSVExporter : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writesHeaderAndOneLinePerRow_data();
    void writesHeaderAndOneLinePerRow();
    void quotesOnlyFieldsThatWouldBreakColumns_data();
    void quotesOnlyFieldsThatWouldBreakColumns();
    void replacesExistingFile();
    void unopenableTargetWritesNothing_data();
    void unopenableTargetWritesNothing();
    void unwritableDirectoryWritesNothing();
    void writesTheSessionSettings();
    void failedExportKeepsThePreviousFile_data();
    void failedExportKeepsThePreviousFile();

private:
    QString file(const QString& name) const { return directory->filePath(name); }
    // Lets tests list the scratch directory's entries to prove that nothing extra was created.
    QDir here() const { return QDir(directory->path()); }

    std::unique_ptr<ScratchDirectory> directory;
};

void TestCSVExporter::init()
{
    directory = std::make_unique<ScratchDirectory>();
    QVERIFY(directory->isValid());
}

void TestCSVExporter::cleanup()
{
    directory.reset();
}

void TestCSVExporter::writesHeaderAndOneLinePerRow_data()
{
    QTest::addColumn<QList<TestSessionData>>("rows");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("no rows") << QList<TestSessionData>() << header;
    // Trial 9 before trial 4 stays in that order, so the exporter does not sort rows.
    QTest::newRow("rows in list order")
        << QList<TestSessionData>{row(9), row(4)}
        << header + "3,2024-03-01T10:00:00.250,2024-03-01T10:02:03.750,a.wav,123,9,A,B,1234" + noSettings + noGain + "\n"
                    "3,2024-03-01T10:00:00.250,2024-03-01T10:02:03.750,a.wav,123,4,A,B,1234" + noSettings + noGain + "\n";

    TestSessionData unfinished = row(1);
    unfinished.sessionEndDate.clear();
    unfinished.sessionDuration = 0;
    TestSessionData withGain = row(2);
    withGain.trialGainDb = -1.5;
    TestSessionData smallGain = row(3);
    // Gains print in their shortest form: -1.5 and 0.5, with no trailing zeros.
    smallGain.trialGainDb = 0.5;
    QTest::newRow("trial gains last")
        << QList<TestSessionData>{withGain, smallGain}
        << header + "3,2024-03-01T10:00:00.250,2024-03-01T10:02:03.750,a.wav,123,2,A,B,1234" + noSettings + ",-1.5\n"
                    "3,2024-03-01T10:00:00.250,2024-03-01T10:02:03.750,a.wav,123,3,A,B,1234" + noSettings + ",0.5\n";

    // An empty end date gives an empty column, and the zero duration is still printed as 0.
    QTest::newRow("unfinished session") << QList<TestSessionData>{unfinished}
                                        << header + "3,2024-03-01T10:00:00.250,,a.wav,0,1,A,B,1234" + noSettings + noGain + "\n";

    // Checks UTF-8 encoding of a non-ASCII name, a negative duration and trial id, and that
    // 1000000 prints without grouping or exponent. The 14 trailing commas are noSettings plus
    // noGain written out.
    TestSessionData negative = row(-2, "Überhören ♪.wav");
    negative.sessionDuration = -10;
    negative.responseTime = 1000000;
    QTest::newRow("negative numbers and UTF-8")
        << QList<TestSessionData>{negative}
        << header
               + QString("3,2024-03-01T10:00:00.250,2024-03-01T10:02:03.750,Überhören ♪.wav,-10,-2,A,B,1000000,,,,,,,,,,,,,,\n")
                     .toUtf8();
}

void TestCSVExporter::writesHeaderAndOneLinePerRow()
{
    QFETCH(QList<TestSessionData>, rows);
    QFETCH(QByteArray, content);

    CSVExporter().exportToCSV(rows, file("sessions.csv"));
    QCOMPARE(readFile(file("sessions.csv")), content);
}

void TestCSVExporter::quotesOnlyFieldsThatWouldBreakColumns_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("field");

    // Only a comma, double quote, line feed or carriage return makes a field quoted. A semicolon
    // and an apostrophe pass through bare.
    QTest::newRow("plain") << "take 1.wav" << QByteArray("take 1.wav");
    QTest::newRow("semicolon and quote-like") << "it's;ok.wav" << QByteArray("it's;ok.wav");
    QTest::newRow("comma") << "a,b.wav" << QByteArray("\"a,b.wav\"");
    QTest::newRow("double quote") << "say \"hi\".wav" << QByteArray("\"say \"\"hi\"\".wav\"");
    QTest::newRow("line feed") << "two\nlines.wav" << QByteArray("\"two\nlines.wav\"");
    QTest::newRow("carriage return") << "odd\r.wav" << QByteArray("\"odd\r.wav\"");
    // A lone quote is doubled and then wrapped in quotes, giving four quote characters.
    QTest::newRow("only a quote") << "\"" << QByteArray("\"\"\"\"");
}

void TestCSVExporter::quotesOnlyFieldsThatWouldBreakColumns()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, field);

    CSVExporter().exportToCSV({row(1, fileName)}, file("sessions.csv"));
    QCOMPARE(readFile(file("sessions.csv")),
             header + "3,2024-03-01T10:00:00.250,2024-03-01T10:02:03.750," + field + ",123,1,A,B,1234" + noSettings + noGain + "\n");
}

void TestCSVExporter::replacesExistingFile()
{
    {
        QFile old(file("sessions.csv"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is far longer than the new, so any leftover tail would show if the file
        // were not truncated.
        old.write(QByteArray(10000, 'x'));
    }
    CSVExporter().exportToCSV({}, file("sessions.csv"));
    QCOMPARE(readFile(file("sessions.csv")), header);
}

void TestCSVExporter::unopenableTargetWritesNothing_data()
{
    QTest::addColumn<QString>("target");

    // The empty name is passed unchanged rather than through file(), so the exporter really
    // receives an empty path.
    QTest::newRow("empty name (cancelled dialog)") << "";
    QTest::newRow("missing directory") << "missing/sessions.csv";
    QTest::newRow("a directory") << "folder";
}

void TestCSVExporter::unopenableTargetWritesNothing()
{
    QFETCH(QString, target);

    QVERIFY(here().mkdir("folder"));
    QString error;
    QVERIFY(!CSVExporter().exportToCSV({row(1)}, target.isEmpty() ? target : file(target), &error));
    QVERIFY2(!error.isEmpty(), "no reason given");
    // Only the prepared folder may remain, with no partial or temporary file beside it.
    QCOMPARE(here().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"folder"});
    QVERIFY(QDir(file("folder")).isEmpty());
}

void TestCSVExporter::unwritableDirectoryWritesNothing()
{
    QVERIFY(directory->makeReadOnly());
    {
        // Runs without elevated rights, so the read-only directory actually refuses new files.
        UnprivilegedScope unprivileged;
        QVERIFY(unprivileged.isEffective());
        CSVExporter().exportToCSV({row(1)}, file("sessions.csv"));
    }
    // The return value is not checked here; only the absence of the file is.
    QVERIFY(!QFile::exists(file("sessions.csv")));
}

void TestCSVExporter::writesTheSessionSettings()
{
    TestSessionData withSettings = row(1);
    SessionSettings settings;
    settings.filterType = FilterType::LowShelf;
    settings.gainDb = -2.5;
    settings.frequencyHz = 250;
    settings.volumePercent = 50;
    settings.serverSampleRate = 48000;
    settings.fileName = "a.wav";
    settings.fileSha256 = QString(64, 'f');
    settings.fileSampleRate = 44100;
    settings.fileChannels = 2;
    settings.fileFrames = 88200;
    settings.unheardAnswers = 1;
    // withSettings takes its copy before procedure and thresholds are set below, so its line shows
    // the default procedure, fixed, with empty threshold columns.
    withSettings.settings = settings;
    // A threshold session carries its estimate and spread on every row.
    TestSessionData threshold = row(4);
    settings.procedure = "threshold";
    settings.thresholdDb = 2.75;
    settings.thresholdSd = 0.5;
    threshold.settings = settings;
    threshold.trialGainDb = 3.5;

    QString error;
    // The middle row has no settings, so settings are written per row and never carried over from
    // the row before.
    QVERIFY(CSVExporter().exportToCSV({withSettings, row(2), threshold}, file("sessions.csv"), &error));
    QCOMPARE(error, QString());
    // LowShelf prints as low_shelf. The trailing comma separates UnheardAnswers from the Procedure
    // column that follows in each expected line.
    const QByteArray settingsColumns = "low_shelf,-2.5,250,50,48000," + QByteArray(64, 'f') + ",44100,2,88200,1,";
    QCOMPARE(readFile(file("sessions.csv")),
             header + "3,2024-03-01T10:00:00.250,2024-03-01T10:02:03.750,a.wav,123,1,A,B,1234," + settingsColumns
                 + "fixed,,,\n"
                   "3,2024-03-01T10:00:00.250,2024-03-01T10:02:03.750,a.wav,123,2,A,B,1234" + noSettings + noGain + "\n"
                   "3,2024-03-01T10:00:00.250,2024-03-01T10:02:03.750,a.wav,123,4,A,B,1234," + settingsColumns
                 + "threshold,2.75,0.5,3.5\n");
}

void TestCSVExporter::failedExportKeepsThePreviousFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("read-only file") << "sessions.csv";
    QTest::newRow("target is a directory") << "folder";
    QTest::newRow("read-only directory") << "locked/sessions.csv";
}

void TestCSVExporter::failedExportKeepsThePreviousFile()
{
    QFETCH(QString, target);
    const QByteArray previous = "an earlier export\n";
    QVERIFY(here().mkdir("folder"));
    QVERIFY(here().mkdir("locked"));
    // Both previous files are made read-only for everybody, so no account can overwrite them.
    for (const QString name : {"sessions.csv", "locked/sessions.csv"}) {
        QFile old(file(name));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(previous);
        QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    // locked loses its write bits, so no file inside it can be created or renamed over.
    QVERIFY(QFile::setPermissions(file("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));

    // Anybody may create files here, so only the target's own state stops
    // the export (a replacing rename would otherwise go through).
    const auto everybody = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                           | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(directory->path(), everybody));

    QString error;
    bool written = true;
    {
        UnprivilegedScope unprivileged;
        QVERIFY(unprivileged.isEffective());
        // The result is kept and checked only after the scope ends and permissions are restored.
        written = CSVExporter().exportToCSV({row(1)}, file(target), &error);
    }
    // Write access returns before any QVERIFY can leave the function early, so the scratch
    // directory can still be removed afterwards.
    QFile::setPermissions(file("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!written);
    QVERIFY2(!error.isEmpty(), "no reason given");
    QCOMPARE(readFile(file("sessions.csv")), previous);
    QCOMPARE(readFile(file("locked/sessions.csv")), previous);
    QVERIFY(QDir(file("folder")).isEmpty());
    // Beside the untouched previous files, no temporary file may be left behind.
    QCOMPARE(here().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"folder", "locked", "sessions.csv"}));
}

QTEST_GUILESS_MAIN(TestCSVExporter)
#include "tst_csvexporter.moc"
