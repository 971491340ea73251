#pragma once

#include <QString>
#include <QStringList>

#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// A JACK client for end-to-end tests, on the default server
// (JACK_DEFAULT_SERVER): records what arrives on its input ports and plays
// a signal on its output ports. The client is "<name>-<process id>" (libjack
// names a socket after each opening client, machine-wide, so test processes
// running at once must not share client names); its ports are
// inputPortName(0).. ("...:in_1"..) and outputPortName(0).. ("...:out_1"..).
//
//   JackTestClient recorder("recorder", 2, 0);
//   recorder.activate();
//   recorder.connectPorts("JACK External Client:output0", recorder.inputPortName(0));
//   recorder.record();
//   QVERIFY(recorder.waitForRecordedFrames(4096));
//   std::vector<float> left = recorder.recording(0);
class JackTestClient {
public:
    JackTestClient(const QString& name, int inputCount, int outputCount,
                   std::size_t recordCapacityFrames = std::size_t(1) << 20);
    ~JackTestClient();
    JackTestClient(const JackTestClient&) = delete;
    JackTestClient& operator=(const JackTestClient&) = delete;

    bool isOpen() const;
    QString inputPortName(int channel) const;
    QString outputPortName(int channel) const;
    bool activate();
    // Connects two ports of the server by full name; already connected is fine.
    bool connectPorts(const QString& source, const QString& destination);
    // Full names of the ports connected to that port (any client's).
    QStringList connections(const QString& port) const;
    // Full names of all ports on the server whose name matches the regular
    // expression (all ports when empty).
    QStringList ports(const QString& pattern = QString()) const;
    // Whether a client of exactly that name is open on the server.
    bool clientExists(const QString& name) const;

    // One vector per output, all of one length. Set it before play().
    void setSignal(std::vector<std::vector<float>> channels, bool loop);
    // Outputs are silent until play(); then the signal starts with the next
    // period, looped, or once and then silence.
    void play();
    // Records all inputs from the start of the next period until the
    // capacity is full.
    void record();

    std::size_t recordedFrames() const;
    // Wait while processing events (timers of the code under test keep running).
    bool waitForRecordedFrames(std::size_t frames, int timeoutMs = 10000) const;
    // Frames recorded so far on that input.
    std::vector<float> recording(int channel) const;
    // Every input cut at one frame count: two calls of recording() may see
    // different lengths while the recorder runs.
    std::vector<std::vector<float>> recordings() const;
    // Periods processed since activation.
    std::uint64_t periods() const;
    bool waitForPeriods(std::uint64_t count, int timeoutMs = 10000) const;

private:
    static int process(jack_nframes_t frames, void* arg);
    void playPeriod(jack_nframes_t frames);
    void recordPeriod(jack_nframes_t frames);

    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> inputs;
    std::vector<jack_port_t*> outputs;
    std::vector<std::vector<float>> signal;
    bool loopSignal = false;
    std::size_t signalPosition = 0; // real-time side
    bool playing = false;           // real-time side
    std::atomic<bool> playRequested{false};
    std::vector<std::vector<float>> recorded;
    std::atomic<bool> recordRequested{false};
    bool recordingNow = false; // real-time side
    std::atomic<std::size_t> framesRecorded{0};
    std::atomic<std::uint64_t> periodCount{0};
};
