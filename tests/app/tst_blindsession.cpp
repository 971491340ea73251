#include "sqlitecli.h"

#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const int trials = 12;

// What one stream printed from the start of the session to its end, cut at
// the driver's markers: marker → the lines that followed it.
QHash<QString, QStringList> linesAfterMarkers(const QString& output, QStringList* sessionLines)
{
    QHash<QString, QStringList> segments;
    QString marker;
    bool inSession = false;
    for (const QString& line : output.split('\n')) {
        if (line.startsWith("@@ ")) {
            marker = line.mid(3);
            inSession = marker != "end" && (inSession || marker == "session");
            if (inSession)
                segments.insert(marker, {});
            continue;
        }
        if (!inSession)
            continue;
        segments[marker].append(line);
        sessionLines->append(line);
    }
    return segments;
}

} // namespace

// A listener who starts the program from a terminal sees its output during a
// test session: it must not tell which track a button plays. A whole session
// of the main window runs as a program of its own on the test JACK server,
// with its standard output and standard error captured.
class TestBlindSession : public QObject {
    Q_OBJECT
private slots:
    void outputNeverTellsTheTrack_data();
    void outputNeverTellsTheTrack();
};

void TestBlindSession::outputNeverTellsTheTrack_data()
{
    QTest::addColumn<QString>("loggingRules");
    QTest::newRow("default logging") << QString();
    QTest::newRow("every debug message on") << QString("*.debug=true");
}

void TestBlindSession::outputNeverTellsTheTrack()
{
    QFETCH(QString, loggingRules);

    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_LOGGING_RULES");
    if (!loggingRules.isEmpty())
        environment.insert("QT_LOGGING_RULES", loggingRules);
    driver.setProcessEnvironment(environment);
    driver.setWorkingDirectory(directory.path());
    driver.start(BLIND_SESSION_DRIVER, {QString::number(trials)});
    QVERIFY(driver.waitForFinished(120000));
    const QString standardOutput = QString::fromLocal8Bit(driver.readAllStandardOutput());
    const QString standardError = QString::fromLocal8Bit(driver.readAllStandardError());
    QVERIFY2(driver.exitStatus() == QProcess::NormalExit && driver.exitCode() == 0,
             qPrintable(standardOutput + standardError));

    // X is the modified track: the correct answer names the button that
    // played it.
    bool ok = false;
    const QString answers = runSqlite3(directory.filePath("audio_testing.db"),
                                       "SELECT correct_response FROM trials ORDER BY trial_id;", &ok);
    QVERIFY2(ok, qPrintable(answers));
    const QStringList modifiedButtons = answers.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(modifiedButtons.size(), trials);

    for (const QString& output : {standardOutput, standardError}) {
        QStringList sessionLines;
        const QHash<QString, QStringList> segments = linesAfterMarkers(output, &sessionLines);
        QVERIFY2(segments.contains("press A 1") && segments.contains(QString("answer %1").arg(trials)),
                 qPrintable(output));

        const QRegularExpression trackName("reference|modified", QRegularExpression::CaseInsensitiveOption);
        for (const QString& line : std::as_const(sessionLines))
            QVERIFY2(!line.contains(trackName), qPrintable(line));

        // Per button: a line printed after every press that played one
        // track, and after none that played the other, gives the track away.
        for (const QString button : {"A", "B"}) {
            QHash<QString, int> pressesOf[2]; // [modified]: line → presses after which it came
            int pressCount[2] = {0, 0};
            for (int trial = 1; trial <= trials; ++trial) {
                const bool modified = modifiedButtons[trial - 1] == button;
                ++pressCount[modified];
                const QStringList lines = segments.value(QString("press %1 %2").arg(button).arg(trial));
                for (const QString& line : QSet<QString>(lines.cbegin(), lines.cend()))
                    ++pressesOf[modified][line];
            }
            for (int track : {0, 1}) {
                for (auto line = pressesOf[track].cbegin(); line != pressesOf[track].cend(); ++line) {
                    QVERIFY2(line.value() < pressCount[track] || pressesOf[1 - track].contains(line.key()),
                             qPrintable(QString("after every press of %1 that played the %2 track: %3")
                                            .arg(button, track ? "modified" : "reference", line.key())));
                }
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestBlindSession)
#include "tst_blindsession.moc"
