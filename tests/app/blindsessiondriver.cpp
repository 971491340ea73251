// Runs one whole ABX test session through the main window, as a listener
// would: "Test Mode", the number of trials, "Start Session", then in every
// trial Play A, Play B, Play X and an answer, until the session completes.
// Before each step it writes a marker line ("@@ press A 3") to standard output
// and to standard error, so that a test reading either stream can tell which
// lines each step caused.
//
//   blindsessiondriver <trials>
//
// Runs in the current directory (its database and audio file land there) on
// the JACK server that JACK_DEFAULT_SERVER names. Exit status 0 once the
// session has stored all its trials.
#include "messageboxanswerer.h"
#include "testaudio.h"
#include "testwav.h"

#include "app/window.h"
#include "db/audiofilelist.h"
#include "db/databasemanager.h"
#include "db/databaseschema.h"
#include "db/statisticsqueries.h"
#include "ui/testing/testingwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

void mark(const QString& step)
{
    const QByteArray line = "@@ " + step.toUtf8() + "\n";
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

int fail(const char* reason)
{
    mark(QStringLiteral("failed: %1").arg(reason));
    return 1;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

QPushButton* buttonOn(QWidget* page, const QString& text)
{
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Clicks the button and gives what it started time to show in the output.
bool step(QWidget* page, const QString& text, const QString& marker)
{
    QPushButton* button = buttonOn(page, text);
    if (!button)
        return false;
    mark(marker);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(150);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int trials = argc > 1 ? QString(argv[1]).toInt() : 0;
    if (trials < 5)
        return fail("give the number of trials, 5 or more");

    const QString path = QDir::current().absoluteFilePath("noise.wav");
    const std::size_t frames = 44100;
    if (!TestWav::write(path, {TestAudio::noise(frames, 1), TestAudio::noise(frames, 2)}))
        return fail("could not write the audio file");
    {
        // Where the window opens it: in the working directory.
        DatabaseManager database(QStringLiteral("audio_testing.db"));
        if (!DatabaseSchema(database).setUp() || !AudioFileList(database).insert(path, "noise.wav"))
            return fail("could not import the audio file");
    }

    {
        Window window;
        window.show();
        auto* testingWindow = window.findChild<TestingWindow*>();
        QWidget* page = window.findChild<QStackedWidget*>()->widget(1);
        MessageBoxAnswerer boxes;
        testingWindow->setMessageBoxRunner(boxes.runner());
        // Each button plays each track in several trials, in an order that
        // the output could not follow by chance: A is the modified track in
        // trials 1, 2 and 5 of every six.
        int coinTosses = 0;
        testingWindow->setSessionCoin([&coinTosses] { return (0b010011 >> (coinTosses++ % 6)) & 1; });

        QTest::mouseClick(buttonOn(&window, QStringLiteral("Test Mode")), Qt::LeftButton);
        page->findChild<QSpinBox*>()->setValue(trials);
        boxes.answerWith({QStringLiteral("Start session")});
        mark(QStringLiteral("session"));
        QTest::mouseClick(buttonOn(page, QStringLiteral("Start Session")), Qt::LeftButton);
        if (!waitUntil([page] { return buttonOn(page, QStringLiteral("Stop Session")) != nullptr; }, 30000))
            return fail("the session did not start");

        for (int trial = 1; trial <= trials; ++trial) {
            const QString number = QString::number(trial);
            const QString answer = trial % 2 ? QStringLiteral("X = A") : QStringLiteral("X = B");
            if (!step(page, QStringLiteral("Play A"), "press A " + number)
                || !step(page, QStringLiteral("Play B"), "press B " + number)
                || !step(page, QStringLiteral("Play X"), "press X " + number)
                || !step(page, answer, "answer " + number))
                return fail("a button is missing");
        }
        // The last answer ends the session; its box is dismissed.
        if (!waitUntil([page] { return buttonOn(page, QStringLiteral("Start Session")) != nullptr; }, 10000))
            return fail("the session did not end");
        mark(QStringLiteral("end"));
    }

    DatabaseManager database(QStringLiteral("audio_testing.db"));
    StatisticsQueries statistics(database);
    const QList<TestingSession> sessions = statistics.sessionsWithDuration();
    if (sessions.size() != 1 || statistics.trialsOfSession(sessions.first().sessionId).size() != trials)
        return fail("the trials were not stored");
    return 0;
}
