#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// A jackd of the test's own (dummy backend, 44100 Hz unless told otherwise, no real-time
// scheduling) under a unique name, for tests that need other settings than
// the shared server, or that kill it. Stopped in the destructor; should the
// test process die, the server gets SIGTERM and goes too. Runs in
// synchronous mode (-S): every client finishes each period before the next
// one starts, so recordings stay exact on a loaded machine.
//
// libjack serves one server per process at a time: close every client of one
// server before opening one on another.
//
//   PrivateJackServer server(64);          // 64-frame periods, 2 in, 2 out
//   QVERIFY2(server.start(), qPrintable(server.log()));
//   server.makeDefault();                  // clients opened from now use it
class PrivateJackServer {
public:
    explicit PrivateJackServer(int periodFrames = 256, int playbackPorts = 2, int capturePorts = 2,
                               int sampleRate = 44100);
    ~PrivateJackServer();
    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;

    // Starts jackd and waits until a client can open on it. Can be called
    // again after stop() or kill(): same name, same settings.
    bool start(int timeoutMs = 10000);
    // SIGTERM: the server says goodbye to its clients.
    void stop();
    // SIGKILL: the server vanishes without a word. The destructor starts and
    // stops it once more, so that it leaves no stale entry in libjack's
    // small registry of servers.
    void kill();
    // SIGSTOP: the server stops answering, and a client that opens meanwhile
    // waits inside libjack (holding libjack's lock of this process) until
    // resume(), SIGCONT. stop() resumes it first.
    void pause();
    void resume();
    bool isRunning();

    QString name() const;
    // Points JACK_DEFAULT_SERVER of this process at this server; the
    // destructor restores the previous value.
    void makeDefault();
    // What jackd printed, for failure messages.
    QString log() const;

private:
    bool waitUntilReady(int timeoutMs);
    bool waitForExit(int timeoutMs);

    QString serverName;
    int periodFrames;
    int sampleRate;
    int playbackPorts;
    int capturePorts;
    QTemporaryDir logDir;
    pid_t pid = -1;
    bool killed = false;
    bool changedDefault = false;
    QByteArray previousDefault;
    bool hadPreviousDefault = false;
};
