// The JACK client wrapper on a real server: ports, states, connections,
// every error text, late ports, the ring buffer, and what the destructor
// does (libjack's close and deactivate are wrapped here to count calls).
#include "audio/engine/jackaudioio.h"
#include "jacktestclient.h"
#include "privatejackserver.h"

#include <QMutex>
#include <QtTest>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace {

// Counts calls that reach the jack_client_close wrapper below; tests reset it to zero right before
// the step whose calls they want to count.
std::atomic<int> clientCloseCalls{0};
std::atomic<int> deactivateCalls{0};

// Looks up a symbol with RTLD_NEXT, which skips this executable's own definition and finds the
// next one in load order, i.e. libjack's, so each wrapper can still call the real function.
template <class Function>
Function realFunction(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Counting wrappers around libjack: the library under test links these.
extern "C" int jack_client_close(jack_client_t* client)
{
    // Resolved once, on the first call, and kept in a function-local static; the counter is raised
    // before forwarding, so a call is counted even when the real close fails.
    static auto real = realFunction<int (*)(jack_client_t*)>("jack_client_close");
    ++clientCloseCalls;
    return real(client);
}

// Same pattern as the close wrapper: count, then forward the client and its result unchanged.
extern "C" int jack_deactivate(jack_client_t* client)
{
    static auto real = realFunction<int (*)(jack_client_t*)>("jack_deactivate");
    ++deactivateCalls;
    return real(client);
}

namespace {

using ClientState = JackCpp::AudioIO::ClientState;

// Writes a constant into every output and remembers what it was handed.
class ProbeClient : public JackCpp::AudioIO {
public:
    // The default name carries the process id, so separate runs of this test never pick the same
    // client name.
    explicit ProbeClient(unsigned int inputs = 2, unsigned int outputs = 2,
                         const std::string& name = "probe-" + std::to_string(QCoreApplication::applicationPid()))
        : AudioIO(name, inputs, outputs, false)
    {
    }
    ~ProbeClient() override { closeClientQuietly(); }

    // Runs on JACK's process thread, so everything the test thread reads afterwards is atomic. The
    // port counts are stored each period, so they show the size of the port vectors handed over in
    // the latest period only.
    int audioCallback(unsigned int frames, const std::vector<float*>& in,
                      const std::vector<float*>& out) override
    {
        for (float* buffer : out)
            std::fill(buffer, buffer + frames, outputValue);
        inCount.store(in.size());
        outCount.store(out.size());
        ++periods;
        return 0;
    }
    // The flag is raised only after the base handler returns, so a test waiting for the flag can
    // then check what that handler logged.
    void jackShutdownCallback() override
    {
        AudioIO::jackShutdownCallback();
        shutdownSeen.store(true);
    }
    // Uses the name the server reports for this client, not the requested one, so full port names
    // can be built as prefix plus short name.
    QString ownPrefix() const { return QString::fromUtf8(jack_get_client_name(client())) + ":"; }

    // The tests compare recorded samples to this exact value, so it must stay exactly
    // representable as a float; 0.25 is.
    static constexpr float outputValue = 0.25f;
    // Number of input buffers in the latest callback; tests poll it until late-added ports appear.
    std::atomic<std::size_t> inCount{0};
    std::atomic<std::size_t> outCount{0};
    // Incremented once per callback; tests wait until it is above zero to know processing really
    // started, and reset it to count fresh periods.
    std::atomic<int> periods{0};
    // Set from libjack's shutdown thread and polled by the test thread.
    std::atomic<bool> shutdownSeen{false};
};

// Collects the messages logged while it lives, from any thread. libjack
// reports a lost server on a thread of its own, where QtTest's list of
// expected messages must not be touched.
class MessageCapture {
public:
    // Clears the shared list under the lock before installing the handler, so messages from an
    // earlier capture cannot satisfy contains().
    MessageCapture()
    {
        QMutexLocker lock(&mutex);
        messages.clear();
        previous = qInstallMessageHandler(&MessageCapture::collect);
    }
    // Puts back whatever handler was active before, so QtTest's own handling resumes once the
    // capture goes out of scope.
    ~MessageCapture() { qInstallMessageHandler(previous); }
    bool contains(const QString& message) const
    {
        QMutexLocker lock(&mutex);
        return messages.contains(message);
    }

private:
    // May be called on libjack's own thread while the test thread calls contains(); both sides
    // take the same static mutex.
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        QMutexLocker lock(&mutex);
        messages.append(message);
    }
    // Mutex and list are static because a QtMessageHandler is a plain function pointer with no
    // instance to reach.
    static inline QMutex mutex;
    static inline QStringList messages;
    QtMessageHandler previous = nullptr;
};

// range_error is caught first because it derives from runtime_error; swapped, every range error
// would come back labelled runtime_error. Other exception types propagate out of the test.
QString runtimeErrorOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const std::range_error& error) {
        return QStringLiteral("range_error: ") + error.what();
    } catch (const std::runtime_error& error) {
        return QStringLiteral("runtime_error: ") + error.what();
    }
    return QStringLiteral("no error");
}

// Both this process and the spawned child open clients under this name, each on a different
// server.
const char* const sharedClientName = "abxshelf same name elsewhere";

// Run as a second process: opens and closes clients of the shared name on
// the given server through the wrapper, as fast as it can, for two seconds.
// Fails when any open fails.
int keepOpening(const char* serverName)
{
    // Overwrites JACK_DEFAULT_SERVER in the child so every client it opens goes to the server
    // named on its command line.
    setenv("JACK_DEFAULT_SERVER", serverName, 1);
    int failures = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2000) {
        // Each lambda opens and destroys one client, so the loop is a tight open/close cycle.
        if (runtimeErrorOf([] { ProbeClient client(0, 0, sharedClientName); }) != "no error")
            ++failures;
    }
    // The result becomes the process exit status that the parent reads through waitpid.
    return failures == 0 ? 0 : 1;
}

} // namespace

// Registers the std::function type with Qt's metatype system, which QTest::addColumn needs for a
// data column of operations.
Q_DECLARE_METATYPE(std::function<void(ProbeClient&)>)
using ClientOperation = std::function<void(ProbeClient&)>;

// Runs JackAudioIO against a real server: ports, states, connections, exact error texts, late
// ports, destructor behaviour through the counting wrappers, server loss, and the ring buffer.
class TestJackAudioIO : public QObject {
    Q_OBJECT
private slots:
    void newClientHasNumberedPorts()
    {
        ProbeClient client;
        QCOMPARE(client.inPorts(), 2u);
        QCOMPARE(client.outPorts(), 2u);
        const QString prefix = client.ownPrefix();
        QCOMPARE(QString::fromStdString(client.getInputPortName(0)), prefix + "input0");
        QCOMPARE(QString::fromStdString(client.getInputPortName(1)), prefix + "input1");
        QCOMPARE(QString::fromStdString(client.getOutputPortName(0)), prefix + "output0");
        QCOMPARE(QString::fromStdString(client.getOutputPortName(1)), prefix + "output1");
        QVERIFY(client.portExists("input1"));
        QVERIFY(client.portExists("output0"));
        // Indices run from 0, so with two inputs "input2" is the first name that must not exist.
        QVERIFY(!client.portExists("input2"));
        // These values come from whatever server is the default at this point, since this class
        // starts none of its own here.
        QCOMPARE(client.getSampleRate(), 44100u);
        QCOMPARE(client.getBufferSize(), 256u);
    }

    void stateFollowsStartStopAndClose()
    {
        ProbeClient client;
        QCOMPARE(client.getState(), ClientState::Inactive);
        client.start();
        QCOMPARE(client.getState(), ClientState::Active);
        // start() only activates; the first callback arrives asynchronously, hence the polling
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(client.periods.load() > 0, 5000);
        client.stop();
        QCOMPARE(client.getState(), ClientState::Inactive);
        client.start();
        QCOMPARE(client.getState(), ClientState::Active);
        client.close();
        QCOMPARE(client.getState(), ClientState::Closed);
    }

    void callbackGetsEveryPortBuffer()
    {
        ProbeClient client;
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(client.periods.load() > 0, 5000);
        QCOMPARE(client.inCount.load(), std::size_t(2));
        QCOMPARE(client.outCount.load(), std::size_t(2));
    }

    void operationsNeedAnActiveClient_data()
    {
        QTest::addColumn<ClientOperation>("operation");
        QTest::addColumn<QString>("error");
        const QString connecting = "runtime_error: client must be active before connecting ports";
        const QString disconnecting = "runtime_error: client must be active before disconnecting ports";
        QTest::newRow("connectTo") << ClientOperation([](ProbeClient& c) { c.connectTo(0, "system:playback_1"); }) << connecting;
        QTest::newRow("connectFrom") << ClientOperation([](ProbeClient& c) { c.connectFrom(0, "system:capture_1"); }) << connecting;
        QTest::newRow("connectToPhysical") << ClientOperation([](ProbeClient& c) { c.connectToPhysical(0, 0); }) << connecting;
        QTest::newRow("connectFromPhysical") << ClientOperation([](ProbeClient& c) { c.connectFromPhysical(0, 0); }) << connecting;
        QTest::newRow("disconnectInPort") << ClientOperation([](ProbeClient& c) { c.disconnectInPort(0); }) << disconnecting;
        QTest::newRow("disconnectOutPort") << ClientOperation([](ProbeClient& c) { c.disconnectOutPort(0); }) << disconnecting;
    }
    // Every operation is tried on a client that was never started and on one started then stopped,
    // so Inactive after a stop is refused the same way as the initial state.
    void operationsNeedAnActiveClient()
    {
        QFETCH(ClientOperation, operation);
        QFETCH(QString, error);
        ProbeClient neverStarted;
        QCOMPARE(runtimeErrorOf([&] { operation(neverStarted); }), error);
        ProbeClient stopped;
        stopped.start();
        stopped.stop();
        QCOMPARE(runtimeErrorOf([&] { operation(stopped); }), error);
    }

    // With two ports of each kind the valid indices are 0 and 1, so 2 is the first out-of-range
    // value. connectTo and connectToPhysical index our outputs, so they report outport;
    // connectFrom and connectFromPhysical index inputs.
    void indexChecks_data()
    {
        QTest::addColumn<ClientOperation>("operation");
        QTest::addColumn<QString>("error");
        const QString in = "range_error: inport index out of range";
        const QString out = "range_error: outport index out of range";
        QTest::newRow("connectTo") << ClientOperation([](ProbeClient& c) { c.connectTo(2, "system:playback_1"); }) << out;
        QTest::newRow("connectFrom") << ClientOperation([](ProbeClient& c) { c.connectFrom(2, "system:capture_1"); }) << in;
        QTest::newRow("connectToPhysical") << ClientOperation([](ProbeClient& c) { c.connectToPhysical(2, 0); }) << out;
        QTest::newRow("connectFromPhysical") << ClientOperation([](ProbeClient& c) { c.connectFromPhysical(2, 0); }) << in;
        QTest::newRow("disconnectInPort") << ClientOperation([](ProbeClient& c) { c.disconnectInPort(2); }) << in;
        QTest::newRow("disconnectOutPort") << ClientOperation([](ProbeClient& c) { c.disconnectOutPort(2); }) << out;
        QTest::newRow("numConnectionsInPort") << ClientOperation([](ProbeClient& c) { c.numConnectionsInPort(2); }) << in;
        QTest::newRow("numConnectionsOutPort") << ClientOperation([](ProbeClient& c) { c.numConnectionsOutPort(2); }) << out;
        QTest::newRow("getInputPortName") << ClientOperation([](ProbeClient& c) { c.getInputPortName(2); }) << in;
        QTest::newRow("getOutputPortName") << ClientOperation([](ProbeClient& c) { c.getOutputPortName(2); }) << out;
    }
    // The client is started so the active-client check passes and only the index check can fail.
    void indexChecks()
    {
        QFETCH(ClientOperation, operation);
        QFETCH(QString, error);
        ProbeClient client;
        client.start();
        QCOMPARE(runtimeErrorOf([&] { operation(client); }), error);
    }

    void connectsToPhysicalPortsAndAcceptsAnExistingConnection()
    {
        ProbeClient client;
        client.start();
        // Each direction reports two physical ports here, so indices 0 and 1 are used below.
        QCOMPARE(client.numPhysicalDestinationPorts(), 2u);
        QCOMPARE(client.numPhysicalSourcePorts(), 2u);
        client.connectToPhysical(0, 0);
        client.connectToPhysical(1, 1);
        client.connectFromPhysical(0, 0);
        client.connectFromPhysical(1, 1);
        // Already connected: EEXIST counts as success.
        client.connectTo(0, "system:playback_1");
        client.connectFrom(1, "system:capture_2");
        // The server shows a new connection state from its next period on.
        for (unsigned int i = 0; i < 2; ++i) {
            // Polled rather than compared once, because the counts only change from the server's
            // next period.
            QTRY_COMPARE_WITH_TIMEOUT(client.numConnectionsOutPort(i), 1, 5000);
            QTRY_COMPARE_WITH_TIMEOUT(client.numConnectionsInPort(i), 1, 5000);
        }
        QCOMPARE(client.disconnectOutPort(0), 0);
        QCOMPARE(client.disconnectInPort(1), 0);
        QTRY_COMPARE_WITH_TIMEOUT(client.numConnectionsOutPort(0), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(client.numConnectionsInPort(1), 0, 5000);
        // Disconnecting output 0 must leave output 1 untouched; no polling needed since nothing
        // changed for it.
        QCOMPARE(client.numConnectionsOutPort(1), 1);
    }

    void connectionFailuresNameBothPorts()
    {
        ProbeClient client;
        client.start();
        const QString prefix = client.ownPrefix();
        QCOMPARE(runtimeErrorOf([&] { client.connectTo(1, "nowhere:in"); }),
                 "range_error: cannot connect source: " + prefix + "output1 to dest: nowhere:in does dest exist?");
        QCOMPARE(runtimeErrorOf([&] { client.connectFrom(0, "nowhere:out"); }),
                 "range_error: cannot connect source: nowhere:out to dest: " + prefix + "input0 does source exist?");
        // With two physical destinations, both 5 and the first invalid index, 2, give the same
        // range error.
        QCOMPARE(runtimeErrorOf([&] { client.connectToPhysical(0, 5); }),
                 QString("range_error: physical inport index out of range"));
        QCOMPARE(runtimeErrorOf([&] { client.connectToPhysical(0, 2); }),
                 QString("range_error: physical inport index out of range"));
        QCOMPARE(runtimeErrorOf([&] { client.connectFromPhysical(0, 5); }),
                 QString("range_error: physical outport index out of range"));
    }

    void serverWithoutPhysicalPorts()
    {
        // A server whose clients see no physical ports, as the two counts below confirm; the
        // zero-port case has its own messages instead of the index messages.
        PrivateJackServer server(256, 0, 0);
        QVERIFY2(server.start(), qPrintable(server.log()));
        server.makeDefault();
        ProbeClient client;
        client.start();
        QCOMPARE(client.numPhysicalDestinationPorts(), 0u);
        QCOMPARE(client.numPhysicalSourcePorts(), 0u);
        QCOMPARE(runtimeErrorOf([&] { client.connectToPhysical(0, 0); }),
                 QString("range_error: no physical inports to connect to"));
        QCOMPARE(runtimeErrorOf([&] { client.connectFromPhysical(0, 0); }),
                 QString("range_error: no physical outports to connect to"));
    }

    void duplicatePortNamesAreRefused_data()
    {
        QTest::addColumn<bool>("input");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("input0") << true << "input0"
                                << "runtime_error: cannot register new inport: input0 port already exists with that name";
        QTest::newRow("output as input") << true << "output1"
                                         << "runtime_error: cannot register new inport: output1 port already exists with that name";
        QTest::newRow("output0") << false << "output0"
                                 << "runtime_error: cannot register new outport: output0 port already exists with that name";
    }
    // A refused name must leave the port counts at 2 and 2, so a failed registration adds nothing;
    // an output's name also blocks an input of that name.
    void duplicatePortNamesAreRefused()
    {
        QFETCH(bool, input);
        QFETCH(QString, name);
        QFETCH(QString, error);
        ProbeClient client;
        QCOMPARE(runtimeErrorOf([&] {
                     input ? client.addInPort(name.toStdString()) : client.addOutPort(name.toStdString());
                 }),
                 error);
        QCOMPARE(client.inPorts(), 2u);
        QCOMPARE(client.outPorts(), 2u);
    }

    // Without a reserve, an active client refuses new ports and also refuses to reserve any; the
    // counts and port names stay unchanged.
    void portsOfAnActiveClientNeedReservedRoom()
    {
        ProbeClient client;
        client.start();
        QCOMPARE(runtimeErrorOf([&] { client.addInPort("late"); }),
                 QString("runtime_error: trying to add input ports while the client is running and there are not reserved ports"));
        QCOMPARE(runtimeErrorOf([&] { client.addOutPort("late"); }),
                 QString("runtime_error: trying to add output ports while the client is running and there are not reserved ports"));
        QCOMPARE(runtimeErrorOf([&] { client.reserveInPorts(4); }),
                 QString("runtime_error: reserving ports while the client is running is not supported yet."));
        QCOMPARE(runtimeErrorOf([&] { client.reserveOutPorts(4); }),
                 QString("runtime_error: reserving ports while the client is running is not supported yet."));
        QCOMPARE(client.inPorts(), 2u);
        QVERIFY(!client.portExists("late"));
    }

    void reservedPortsReachTheCallbackFromTheNextPeriod()
    {
        ProbeClient client;
        // Reserving happens before start(), the only time it is allowed. A reserve of 3 with 2
        // ports already present leaves room for exactly one late port of each kind.
        client.reserveInPorts(3);
        client.reserveOutPorts(3);
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(client.periods.load() > 0, 5000);
        // The returned value is the new port's index: the two ports from the constructor are 0 and
        // 1.
        QCOMPARE(client.addInPort("lateIn"), 2u);
        QCOMPARE(client.addOutPort("lateOut"), 2u);
        // The callback sees the late ports only from a later period, so both counts are polled up
        // to 3.
        QTRY_VERIFY_WITH_TIMEOUT(client.inCount.load() == 3 && client.outCount.load() == 3, 5000);
        QCOMPARE(QString::fromStdString(client.getOutputPortName(2)), client.ownPrefix() + "lateOut");

        // The late output carries what the callback writes.
        JackTestClient recorder("recorder", 1, 0, 4096);
        QVERIFY(recorder.activate());
        QVERIFY(recorder.connectPorts(QString::fromStdString(client.getOutputPortName(2)), recorder.inputPortName(0)));
        QVERIFY(recorder.waitForPeriods(2));
        recorder.record();
        QVERIFY(recorder.waitForRecordedFrames(1024));
        const std::vector<float> recorded = recorder.recording(0);
        // Every recorded sample must equal the constant, so the late port carried the callback's
        // output in every recorded period.
        QVERIFY(std::all_of(recorded.begin(), recorded.end(), [](float s) { return s == ProbeClient::outputValue; }));

        // The reserve is used up.
        QVERIFY(runtimeErrorOf([&] { client.addInPort("oneTooMany"); }).startsWith("runtime_error: trying to add input ports"));
    }

    void portsAddedWhileInactiveAndAcrossARestart()
    {
        ProbeClient client;
        // An inactive client needs no reserve: the port is added at once, as index 2.
        QCOMPARE(client.addInPort("extra"), 2u);
        client.reserveOutPorts(4);
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(client.inCount.load() == 3, 5000);
        // Added just before a stop: the next start still hands every port over.
        client.addOutPort("lateOut");
        client.stop();
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(client.periods.load() > 0 && client.outCount.load() == 3, 5000);
        // Resetting the counter and waiting for more than five further periods shows that three
        // buffers of each kind keep arriving, not only in the first period after the restart.
        client.periods.store(0);
        QTRY_VERIFY_WITH_TIMEOUT(client.periods.load() > 5, 5000);
        QCOMPARE(client.outCount.load(), std::size_t(3));
        QCOMPARE(client.inCount.load(), std::size_t(3));
    }

    void noServerMeansNoClient()
    {
        // Saved so the variable can be restored; it is put back before the comparison, since a
        // failing QCOMPARE returns from the function at once.
        const QByteArray previous = qgetenv("JACK_DEFAULT_SERVER");
        qputenv("JACK_DEFAULT_SERVER", "abxtest-nobody-home");
        // libjack's own complaints go through our error callback.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Jack:\\S"));
        const QString error = runtimeErrorOf([] { ProbeClient client; });
        qputenv("JACK_DEFAULT_SERVER", previous);
        QCOMPARE(error, QString("runtime_error: cannot create client jack server not running?"));
    }

    void destructorClosesWhatIsOpen_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("deactivations");
        QTest::addColumn<int>("closes");
        // Expected calls per row: an inactive client is closed without a deactivate; an active one
        // gets one of each; a stopped one needs only the close; a client closed before destruction
        // gets neither.
        QTest::newRow("inactive") << QStringList{} << 0 << 1;
        QTest::newRow("active") << QStringList{"start"} << 1 << 1;
        QTest::newRow("stopped") << QStringList{"start", "stop"} << 0 << 1;
        QTest::newRow("closed") << QStringList{"start", "close"} << 0 << 0;
    }
    void destructorClosesWhatIsOpen()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, deactivations);
        QFETCH(int, closes);
        auto client = std::make_unique<ProbeClient>();
        for (const QString& step : steps) {
            if (step == "start")
                client->start();
            else if (step == "stop")
                client->stop();
            else
                client->close();
        }
        // Reset after the steps so only calls made by the destructor itself are counted.
        clientCloseCalls = 0;
        deactivateCalls = 0;
        client.reset();
        QCOMPARE(deactivateCalls.load(), deactivations);
        QCOMPARE(clientCloseCalls.load(), closes);
    }

    void serverLossIsReportedAndCloseReleasesTheClient_data()
    {
        QTest::addColumn<bool>("kill");
        QTest::newRow("server stopped") << false;
        QTest::newRow("server killed") << true;
    }
    // The shutdown is detected both after an orderly stop and after a kill. The state still reads
    // Active, because the shutdown is only reported; close() may then throw, but it must still end
    // in Closed with exactly one jack_client_close call.
    void serverLossIsReportedAndCloseReleasesTheClient()
    {
        QFETCH(bool, kill);
        PrivateJackServer server;
        QVERIFY2(server.start(), qPrintable(server.log()));
        server.makeDefault();
        ProbeClient client;
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(client.periods.load() > 0, 5000);
        {
            // Scoped so the capturing handler is removed before the later QCOMPARE calls log
            // anything.
            MessageCapture capture;
            kill ? server.kill() : server.stop();
            QTRY_VERIFY_WITH_TIMEOUT(client.shutdownSeen.load(), 5000);
            QVERIFY(capture.contains("jack has shutdown"));
        }
        QCOMPARE(client.getState(), ClientState::Active); // only printed

        clientCloseCalls = 0;
        try {
            client.close();
        } catch (const std::runtime_error& error) {
            QCOMPARE(QString(error.what()), QString("cannot close the client"));
        }
        // libjack has released the client either way: nothing left to close.
        QCOMPARE(client.getState(), ClientState::Closed);
        QCOMPARE(clientCloseCalls.load(), 1);
    }

    // Two servers are started; the spawned child opens and closes clients of the shared name on
    // theirs, while this process opens the same name on ours, 25 times.
    void opensWhileAnotherProcessOpensTheSameNameElsewhere()
    {
        PrivateJackServer ours;
        QVERIFY2(ours.start(), qPrintable(ours.log()));
        PrivateJackServer theirs;
        QVERIFY2(theirs.start(), qPrintable(theirs.log()));
        ours.makeDefault();

        // Re-runs this same test binary; main() sends it to keepOpening instead of the test
        // functions.
        const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
        const QByteArray serverName = theirs.name().toUtf8();
        char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("--keep-opening"),
                        const_cast<char*>(serverName.constData()), nullptr};
        pid_t other = -1;
        // posix_spawn takes a non-const argv, hence the casts above; environ hands the child this
        // process's environment, whose default server the child then replaces.
        QCOMPARE(posix_spawn(&other, program.constData(), nullptr, nullptr, argv, environ), 0);
        // Gives the child time to start its open/close loop before this process's opens begin.
        QThread::msleep(100);

        QStringList errors;
        // Not even a refusal that a retry mended: the two took turns.
        QTest::failOnWarning(QRegularExpression("Cannot open"));
        for (int i = 0; i < 25; ++i) {
            const QString error = runtimeErrorOf([&] { ProbeClient client(2, 2, sharedClientName); });
            if (error != "no error")
                errors << QString("open %1: %2").arg(i).arg(error);
        }
        int otherStatus = -1;
        // Waits for the child's two-second loop to end, then checks both sides: its exit status
        // and this process's collected errors.
        QCOMPARE(waitpid(other, &otherStatus, 0), other);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
        QVERIFY2(WIFEXITED(otherStatus) && WEXITSTATUS(otherStatus) == 0, "the other process failed to open");
    }

    void ringBufferHoldsOneItemLessThanItsCapacity()
    {
        // Sized for 256 items of 4 bytes, i.e. 1024 bytes. The spaces it reports are in bytes, and
        // one byte always stays unused, so 1023 bytes can be written.
        JackCpp::RingBuffer<std::int32_t> buffer(256);
        QCOMPARE(buffer.getReadSpace(), std::size_t(0));
        QCOMPARE(buffer.getWriteSpace(), std::size_t(1023));
        std::int32_t item = -1;
        // A failed read leaves the target untouched; it still holds -1.
        QVERIFY(!buffer.read(item));
        QCOMPARE(item, -1);
        for (std::int32_t i = 0; i < 255; ++i)
            QVERIFY(buffer.write(i));
        // After 255 items (1020 bytes) only 3 bytes are free, less than one 4-byte item, so the
        // 256th write is refused.
        QVERIFY(!buffer.write(255));
        QCOMPARE(buffer.getReadSpace(), std::size_t(1020));
        for (std::int32_t i = 0; i < 255; ++i) {
            QVERIFY(buffer.read(item));
            QCOMPARE(item, i);
        }
        QVERIFY(!buffer.read(item));
        // After the buffer was filled and emptied, a write and a read still work, so reuse from a
        // new position works.
        QVERIFY(buffer.write(7));
        QVERIFY(buffer.read(item));
        QCOMPARE(item, 7);
    }

    void ringBufferPassesItemsBetweenThreadsInOrder()
    {
        // Each item carries a pointer to data written before the item was pushed, so a read that
        // sees the item also has to see that data.
        struct Item {
            std::uint64_t sequence;
            const std::uint64_t* payload;
        };
        constexpr std::uint64_t count = 200000;
        std::vector<std::uint64_t> payloads(count);
        JackCpp::RingBuffer<Item> buffer(64);
        std::thread writer([&] {
            for (std::uint64_t i = 0; i < count; ++i) {
                payloads[i] = i * 3; // written before the item is published
                // The writer spins with yield while the buffer is full; 64 slots against 200000
                // items forces it to wrap many times.
                while (!buffer.write(Item{i, &payloads[i]}))
                    std::this_thread::yield();
            }
        });
        std::uint64_t expected = 0;
        bool inOrder = true;
        while (expected < count) {
            Item item{};
            if (!buffer.read(item)) {
                std::this_thread::yield();
                continue;
            }
            // Failures are folded into one flag instead of a QVERIFY per item, because a failing
            // QVERIFY returns at once and would destroy the writer thread while it is still
            // joinable, which calls std::terminate.
            inOrder = inOrder && item.sequence == expected && *item.payload == expected * 3;
            ++expected;
        }
        writer.join();
        QVERIFY(inOrder);
    }
};

int main(int argc, char** argv)
{
    // Checked before QCoreApplication and QTest are set up, so the spawned child only runs the
    // open loop and returns its exit status.
    if (argc == 3 && std::strcmp(argv[1], "--keep-opening") == 0)
        return keepOpening(argv[2]);
    QCoreApplication app(argc, argv);
    TestJackAudioIO test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_jackaudioio.moc"
