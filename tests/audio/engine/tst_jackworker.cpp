// The worker set up as the screens set it up (operations called from the GUI
// thread, its engines opened off it), on private JACK servers: status texts,
// preconditions, connections, start failures, a stop while connecting,
// losing the server, and many start/stop cycles.
#include "audio/engine/jackworker.h"
#include "jacktestclient.h"
#include "privatejackserver.h"
#include "testaudio.h"
#include "workerstart.h"

#include <QtTest>

namespace {

// The client name the worker's engine opens under. Tests look it up through an observer client to
// tell whether an engine exists.
const QString engineClient = QStringLiteral("JACK External Client");
// The first status of every start. The ellipsis is a single character, so comparisons need this
// exact string.
const QString connecting = QStringLiteral("Connecting…");

// Builds a full JACK port name; enginePort("output0") gives "JACK External Client:output0".
QString enginePort(const char* shortName)
{
    return engineClient + ":" + shortName;
}

// A worker set up and torn down the way the screens do it; the statuses it
// reports are recorded with the thread they came from.
struct BoundWorker {
    // The status connection is made before setUp() so that setUp's "Ready" is recorded. Each
    // status is stored with the name of the thread its handler runs in.
    BoundWorker()
    {
        worker = new JackWorker;
        QObject::connect(worker, &JackWorker::jackEngineStatus, worker, [this](const QString& status) {
            statusList << status;
            threadList << QThread::currentThread()->objectName();
        });
        worker->setUp();
    }
    ~BoundWorker()
    {
        // Stops before deleting, as the screens do. A stop with nothing running reports nothing.
        worker->stopEngine();
        delete worker;
    }
    // Every status so far, and the name of the thread it came from.
    QStringList statuses() const { return statusList; }
    QStringList threads() const { return threadList; }
    // Statuses after "Ready".
    QStringList reported() const { return statuses().mid(1); }

    // Created in the constructor and deleted in the destructor.
    JackWorker* worker;

private:
    // Parallel lists: statusList[i] arrived on the thread named threadList[i].
    QStringList statusList;
    QStringList threadList;
};

} // namespace

// Uses one private JACK server started once for the whole run. Tests that need other port layouts,
// or need to lose a server, start their own and make it the default for their own duration.
class TestJackWorker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The thread lists and the expected debug messages below name the main thread by this
        // name.
        QThread::currentThread()->setObjectName("Main Thread");
        // The worker's chatter is off by default; here it is checked.
        QLoggingCategory::setFilterRules("abxshelf.audio.debug=true");
        // The server's log is printed when it fails to start.
        QVERIFY2(server.start(), qPrintable(server.log()));
        server.makeDefault();
    }
    // Open clients on the main server only for a test's own time: libjack
    // serves one server per process at a time.
    void init() { server.makeDefault(); }

    // The worker never had setUp() called. Every call on it must report nothing, emit no load and
    // open no JACK client.
    void stoppedWorkerIgnoresEverything()
    {
        JackWorker worker;
        QSignalSpy status(&worker, &JackWorker::jackEngineStatus);
        QSignalSpy load(&worker, &JackWorker::updateCPULoad);
        QVERIFY(!worker.isAudioEngineRunning());
        QVERIFY(!worker.isAudioEngineActive());
        worker.setVolumeLevel(80);
        worker.setFilterConfig(2000, 5);
        worker.setIsPlayingModified(true);
        worker.setActiveFilterType(FilterType::LowShelf);
        worker.setAudioSource(SourceType::JackInput);
        const SharedAudio audio = std::make_shared<const PlayableAudio>(
            std::vector<std::vector<float>>{TestAudio::noise(100, 2)}, 48000);
        worker.playFromStart(audio, false);
        worker.playKeepingPosition(audio, true);
        worker.setLoopRange(10, 50);
        worker.setModifiedGainDb(-3);
        QCOMPARE(worker.playbackPosition(), std::size_t(0));
        QCOMPARE(worker.playbackSampleRate(), 0);
        worker.pingCPULoad();
        worker.stopEngine();
        worker.resetAudioEngine();
        QCOMPARE(status.count(), 0);
        QCOMPARE(load.count(), 0);
        QVERIFY(!worker.isAudioEngineRunning());
        // An observer on the server side confirms that no engine client was opened.
        JackTestClient observer("observer", 0, 0);
        QVERIFY(!observer.clientExists(engineClient));
    }

    void setupReportsReadyOnce()
    {
        BoundWorker bound;
        // Lets queued events run, so a second "Ready" would be caught.
        QTest::qWait(50);
        QCOMPARE(bound.statuses(), QStringList{"Ready"});
        QCOMPARE(bound.threads(), QStringList{"Main Thread"});
    }

    void startRunsOneEngineAndStopEndsIt()
    {
        JackTestClient observer("observer", 0, 0);
        BoundWorker bound;
        JackWorker& worker = *bound.worker;
        // An expected debug message that is not emitted fails the test, so this also checks the
        // logging that initTestCase switched on.
        QTest::ignoreMessage(QtDebugMsg, "Worker::Start get called from: Main Thread");
        worker.startEngine();
        worker.startEngine(); // ignored: it connects
        // "Connecting…" is already recorded when startEngine() returns, and the second start added
        // nothing.
        QCOMPARE(bound.reported(), QStringList{connecting});
        QVERIFY(worker.isConnecting());
        QVERIFY(!worker.isAudioEngineRunning());
        // "Running" arrives later, through events that the waiting macro processes.
        QTRY_COMPARE_WITH_TIMEOUT(bound.reported(), (QStringList{connecting, "Running"}), 10000);
        worker.startEngine(); // ignored: it runs
        QCOMPARE(bound.reported(), (QStringList{connecting, "Running"}));
        QVERIFY(!worker.isConnecting());
        QVERIFY(worker.isAudioEngineRunning());
        QVERIFY(worker.isAudioEngineActive());
        QVERIFY(observer.clientExists(engineClient));

        QTest::ignoreMessage(QtDebugMsg, "Worker::Stop get called from: Main Thread");
        worker.stopEngine();
        worker.stopEngine(); // nothing left to stop
        QCOMPARE(bound.reported(), (QStringList{connecting, "Running", "Stopped"}));
        // All three statuses after "Ready" were handled on the main thread.
        QCOMPARE(bound.threads().mid(1), (QStringList{"Main Thread", "Main Thread", "Main Thread"}));
        QVERIFY(!worker.isAudioEngineRunning());
        QVERIFY(!worker.isAudioEngineActive());
        QVERIFY(!observer.clientExists(engineClient));

        // While it plays: where, and at which rate.
        QVERIFY(WorkerStart::untilRunning(worker));
        // The loop spans frames 100 to 900 of 1000. Once past 100, the position checked must still
        // be short of the loop's end.
        worker.setLoopRange(100, 900);
        worker.playFromStart(std::make_shared<const PlayableAudio>(
                                 std::vector<std::vector<float>>{TestAudio::noise(1000, 3)}, 48000),
                             false);
        // This is the rate of the audio being played, 48000, not the server's rate of 44100.
        QCOMPARE(worker.playbackSampleRate(), 48000);
        QTRY_VERIFY(worker.playbackPosition() > 100);
        QVERIFY(worker.playbackPosition() < 900);
        worker.stopEngine();
        // After a stop, position and rate read 0 again, as on a worker that never started.
        QCOMPARE(worker.playbackPosition(), std::size_t(0));
        QCOMPARE(worker.playbackSampleRate(), 0);
        QCOMPARE(bound.reported(), (QStringList{connecting, "Running", "Stopped", connecting, "Running", "Stopped"}));

        // Settings given while stopped are kept quietly.
        worker.setVolumeLevel(10);
        worker.pingCPULoad();
        // Still six statuses: two cycles of "Connecting…", "Running" and "Stopped".
        QCOMPARE(bound.reported().size(), 6);
    }

    // A stop while the client opens drops the open: no "Running" follows,
    // the client it opened goes again, and the next start gets the name.
    // The open may still run, may have ended without being collected, or may
    // wait for a server that does not answer.
    void stopWhileConnectingDropsTheOpen_data()
    {
        // How long the test thread blocks after the start before stopping.
        QTest::addColumn<int>("openEndedMs");
        // When false, the server is paused, so the open waits on a server that does not answer.
        QTest::addColumn<bool>("serverAnswers");
        QTest::newRow("open under way") << 0 << true;
        QTest::newRow("open ended, not collected") << 500 << true;
        QTest::newRow("server not answering") << 300 << false;
    }
    void stopWhileConnectingDropsTheOpen()
    {
        QFETCH(int, openEndedMs);
        QFETCH(bool, serverAnswers);
        JackTestClient observer("observer", 0, 0);
        BoundWorker bound;
        JackWorker& worker = *bound.worker;
        if (!serverAnswers)
            server.pause();
        worker.startEngine();
        // Blocking without processing events means a finished open cannot be delivered, so the
        // worker still counts as connecting.
        QThread::msleep(openEndedMs); // no event: nothing is collected
        QVERIFY(worker.isConnecting());
        worker.stopEngine();
        // Resumed before the checks, so the paused server can finish the dropped open and serve
        // the later starts.
        server.resume();
        QCOMPARE(bound.reported(), (QStringList{connecting, "Stopped"}));
        QVERIFY(!worker.isConnecting());
        QVERIFY(!worker.isAudioEngineRunning());
        // Half a second of event processing: a late result from the dropped open must not add
        // "Running".
        QTest::qWait(500);
        QCOMPARE(bound.reported(), (QStringList{connecting, "Stopped"}));
        QVERIFY(!worker.isAudioEngineActive());
        // A client the dropped open did create may linger for a moment, but it has to go.
        QTRY_VERIFY_WITH_TIMEOUT(!observer.clientExists(engineClient), 5000);

        // Five more starts, each dropped while connecting.
        for (int i = 0; i < 5; ++i) {
            worker.startEngine();
            worker.stopEngine();
        }
        QVERIFY(WorkerStart::untilRunning(worker));
        QVERIFY(observer.clientExists(engineClient));
        QTest::qWait(200);
        // One engine, under its own name: none of the dropped opens is left.
        QCOMPARE(observer.ports(engineClient + ".*:output0"), QStringList{enginePort("output0")});
        worker.stopEngine();
        // Every port of every client matching the engine's name is gone after the stop.
        QTRY_VERIFY_WITH_TIMEOUT(observer.ports(engineClient + ".*").isEmpty(), 5000);
    }

    void pingReportsTheLoad()
    {
        BoundWorker bound;
        QSignalSpy load(bound.worker, &JackWorker::updateCPULoad);
        QVERIFY(WorkerStart::untilRunning(*bound.worker));
        // The main server runs at 44100 Hz with 256-frame periods; the ping must log both.
        QTest::ignoreMessage(QtDebugMsg, "Sample Rate: 44100");
        QTest::ignoreMessage(QtDebugMsg, "Buffer Size: 256");
        bound.worker->pingCPULoad();
        // The ping emits exactly one load before it returns.
        QCOMPARE(load.count(), 1);
        const float percent = load.at(0).at(0).toFloat();
        QVERIFY2(percent >= 0.0f && percent <= 100.0f, qPrintable(QString::number(percent)));
    }

    void connectsToWhatTheServerHas_data()
    {
        // Number of physical playback ports on this test's own server.
        QTest::addColumn<int>("playbackPorts");
        QTest::addColumn<SourceType>("source");
        // Expected connections of the engine's output0 and input1 ports.
        QTest::addColumn<QStringList>("output0");
        QTest::addColumn<QStringList>("input1");
        QTest::newRow("two playback ports, file") << 2 << SourceType::File
                                                  << QStringList{"system:playback_1"} << QStringList{};
        QTest::newRow("two playback ports, live input") << 2 << SourceType::JackInput
                                                        << QStringList{"system:playback_1"} << QStringList{"system:capture_2"};
        // With a single playback port, output0 is expected to stay unconnected.
        QTest::newRow("one playback port") << 1 << SourceType::File << QStringList{} << QStringList{};
    }
    void connectsToWhatTheServerHas()
    {
        QFETCH(int, playbackPorts);
        QFETCH(SourceType, source);
        QFETCH(QStringList, output0);
        QFETCH(QStringList, input1);
        // A server with the row's number of playback ports, made the default for this test only;
        // init() restores the main one before the next test.
        PrivateJackServer own(256, playbackPorts, 2);
        QVERIFY2(own.start(), qPrintable(own.log()));
        own.makeDefault();
        JackTestClient probe("probe", 0, 0);
        // An active client, needed to query connections.
        QVERIFY(probe.activate());

        BoundWorker bound;
        bound.worker->setAudioSource(source);
        QVERIFY(WorkerStart::untilRunning(*bound.worker));
        QCOMPARE(bound.reported(), (QStringList{connecting, "Running"}));
        // The server shows a new connection state from its next period on.
        QTRY_COMPARE_WITH_TIMEOUT(probe.connections(enginePort("output0")), output0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(probe.connections(enginePort("input1")), input1, 5000);
        // output1 is checked only when a second playback port exists.
        if (playbackPorts >= 2)
            QTRY_COMPARE_WITH_TIMEOUT(probe.connections(enginePort("output1")), QStringList{"system:playback_2"}, 5000);
        // input0 must have as many connections as input1: none for a file source, one for live
        // input.
        QTRY_COMPARE_WITH_TIMEOUT(probe.connections(enginePort("input0")).size(), input1.size(), 5000);

        // A source change while running connects nothing.
        bound.worker->setAudioSource(source == SourceType::File ? SourceType::JackInput : SourceType::File);
        QTest::qWait(50);
        // input1 keeps exactly the connections it had before the source changed.
        QCOMPARE(probe.connections(enginePort("input1")), input1);
        bound.worker->stopEngine();
    }

    void startWithoutServerReportsTheReason()
    {
        PrivateJackServer absent;
        // Made the default without being started, so the engine's open finds no server.
        absent.makeDefault(); // never started
        BoundWorker bound;
        QVERIFY(!WorkerStart::untilRunning(*bound.worker));
        // The error text reports the reason the client could not be opened.
        QCOMPARE(bound.reported(), (QStringList{connecting, "Error: cannot create client jack server not running?"}));
        QCOMPARE(bound.threads().last(), QString("Main Thread"));
        QVERIFY(!bound.worker->isAudioEngineRunning());
        QVERIFY(!bound.worker->isAudioEngineActive());
        bound.worker->stopEngine(); // nothing to stop
        // The stop adds nothing: the statuses are still "Connecting…" and the error.
        QCOMPARE(bound.reported().size(), 2);

        // Once a server is there, the next start works.
        QVERIFY2(absent.start(), qPrintable(absent.log()));
        QVERIFY(WorkerStart::untilRunning(*bound.worker));
        QCOMPARE(bound.reported().last(), QString("Running"));
        bound.worker->stopEngine();
    }

    void losingTheServerStopsTheWorker_data()
    {
        // true kills the server process; false stops it.
        QTest::addColumn<bool>("kill");
        QTest::newRow("server stopped") << false;
        QTest::newRow("server killed") << true;
    }
    void losingTheServerStopsTheWorker()
    {
        QFETCH(bool, kill);
        PrivateJackServer own;
        QVERIFY2(own.start(), qPrintable(own.log()));
        own.makeDefault();
        BoundWorker bound;
        QVERIFY(WorkerStart::untilRunning(*bound.worker));
        // Playback is under way when the server goes.
        bound.worker->playFromStart(
            TestAudio::playable({TestAudio::noise(4410, 2), TestAudio::noise(4410, 3)}),
            false);
        QTest::qWait(50);

        kill ? own.kill() : own.stop();
        // Told on the GUI thread, without anyone asking.
        QTRY_COMPARE_WITH_TIMEOUT(bound.reported(), (QStringList{connecting, "Running", "Stopped"}), 5000);
        QCOMPARE(bound.threads().last(), QString("Main Thread"));
        QVERIFY(!bound.worker->isAudioEngineRunning());
        QVERIFY(!bound.worker->isAudioEngineActive());
        bound.worker->stopEngine();
        bound.worker->pingCPULoad();
        // Neither the stop nor the ping after the loss adds a status.
        QCOMPARE(bound.reported().size(), 3);

        QVERIFY2(own.start(), qPrintable(own.log()));
        QVERIFY(WorkerStart::untilRunning(*bound.worker));
        QCOMPARE(bound.reported().last(), QString("Running"));
        bound.worker->stopEngine();
        QCOMPARE(bound.reported().last(), QString("Stopped"));
    }

    void operationsRightAfterTheLossSeeItFirst()
    {
        PrivateJackServer own;
        QVERIFY2(own.start(), qPrintable(own.log()));
        own.makeDefault();
        // A plain worker without setUp(), so the spy has no "Ready". The four statuses are
        // "Connecting…", "Running", then "Stopped" and "Connecting…" from the start below.
        JackWorker worker;
        QSignalSpy status(&worker, &JackWorker::jackEngineStatus);
        QVERIFY(WorkerStart::untilRunning(worker));
        own.kill();
        QThread::msleep(300); // libjack notices on its own thread; no event runs the worker's watch
        worker.startEngine(); // finds the engine dead, reports it, starts anew
        // Both the stop and the new start are reported before startEngine() returns.
        QCOMPARE(status.count(), 4);
        QCOMPARE(status.at(2).at(0).toString(), QString("Stopped"));
        QCOMPARE(status.at(3).at(0).toString(), connecting);
        // The fifth status, the new start's failure, comes later on events.
        QTRY_COMPARE_WITH_TIMEOUT(status.count(), 5, 10000); // and fails
        QVERIFY(status.at(4).at(0).toString().startsWith("Error: "));
        QVERIFY(!worker.isAudioEngineRunning());
    }

    void destroyingAWorkerClosesItsClient_data()
    {
        QTest::addColumn<bool>("waitUntilRunning");
        QTest::newRow("running") << true;
        // Destroyed while the open is still under way.
        QTest::newRow("connecting") << false;
    }
    void destroyingAWorkerClosesItsClient()
    {
        QFETCH(bool, waitUntilRunning);
        JackTestClient observer("observer", 0, 0);
        {
            JackWorker worker;
            if (waitUntilRunning) {
                QVERIFY(WorkerStart::untilRunning(worker));
                QVERIFY(observer.clientExists(engineClient));
            } else {
                worker.startEngine();
            }
        }
        // Checked right after the destructor returned: no engine client remains, whether it was
        // running or still opening.
        QVERIFY(!observer.clientExists(engineClient));
    }

    void manyStartsAndStopsLeaveNothingBehind()
    {
        JackTestClient observer("observer", 0, 0);
        // The server's ports before any cycle, to compare against at the end.
        const QStringList portsBefore = observer.ports();
        BoundWorker bound;
        for (int i = 0; i < 200; ++i) {
            QVERIFY2(WorkerStart::untilRunning(*bound.worker), qPrintable(server.log()));
            // i % 101 keeps the volume within 0 to 100; i % 12 gives 0 to 11.
            bound.worker->setVolumeLevel(i % 101);
            bound.worker->setFilterConfig(1000 + i, i % 12);
            bound.worker->playFromStart(TestAudio::playable({TestAudio::noise(1000, i)}), false);
            bound.worker->stopEngine();
        }
        QVERIFY2(bound.reported().count("Running") == 200, qPrintable(server.log()));
        QCOMPARE(bound.reported().count("Stopped"), 200);
        QCOMPARE(bound.reported().count(connecting), 200);
        // 200 cycles of three statuses each make 600.
        QCOMPARE(bound.reported().size(), 600);
        QVERIFY(!observer.clientExists(engineClient));
        QTRY_COMPARE_WITH_TIMEOUT(observer.ports(), portsBefore, 5000); // shown from the next period on
    }

private:
    // The main private server, started in initTestCase and used by every test that does not start
    // its own.
    PrivateJackServer server;
};

QTEST_GUILESS_MAIN(TestJackWorker)
#include "tst_jackworker.moc"
