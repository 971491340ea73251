#include "privatejackserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <jack/jack.h>

#include <atomic>
#include <csignal>

#include <sys/prctl.h>

namespace {

QString uniqueServerName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("abxtest-own-%1-%2").arg(QCoreApplication::applicationPid()).arg(counter++);
}

void ignoreJackError(const char*) {}

bool clientCanOpen(const QString& serverName)
{
    // Failures are expected until the server is up: keep them off stderr.
    void (*previousErrorFunction)(const char*) = jack_error_callback;
    jack_set_error_function(ignoreJackError);
    jack_status_t status{};
    const QByteArray name = serverName.toUtf8();
    jack_client_t* probe = jack_client_open("server probe",
        static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name.constData());
    jack_set_error_function(previousErrorFunction);
    if (!probe)
        return false;
    jack_client_close(probe);
    return true;
}

} // namespace

PrivateJackServer::PrivateJackServer(int periodFrames, int playbackPorts, int capturePorts)
    : serverName(uniqueServerName()), periodFrames(periodFrames), playbackPorts(playbackPorts),
      capturePorts(capturePorts)
{
}

PrivateJackServer::~PrivateJackServer()
{
    // A killed server keeps its slot in libjack's registry of servers (of
    // which there are only a few) until a server of the same name starts.
    if (killed && !isRunning())
        start();
    stop();
    if (changedDefault) {
        if (hadPreviousDefault)
            qputenv("JACK_DEFAULT_SERVER", previousDefault);
        else
            qunsetenv("JACK_DEFAULT_SERVER");
    }
}

bool PrivateJackServer::start(int timeoutMs)
{
    if (isRunning())
        return true;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(logDir.filePath(QStringLiteral("jackd.log")), QIODevice::Append);
    // Should the test crash, the server still goes, and unregisters itself.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process.start(QStringLiteral("jackd"),
                  {QStringLiteral("-r"), QStringLiteral("-S"), QStringLiteral("-n"), serverName, QStringLiteral("-d"),
                   QStringLiteral("dummy"), QStringLiteral("-r"), QStringLiteral("44100"),
                   QStringLiteral("-p"), QString::number(periodFrames), QStringLiteral("-C"),
                   QString::number(capturePorts), QStringLiteral("-P"), QString::number(playbackPorts)});
    if (!process.waitForStarted(timeoutMs))
        return false;
    if (waitUntilReady(timeoutMs)) {
        killed = false;
        return true;
    }
    process.kill();
    process.waitForFinished(10000);
    return false;
}

bool PrivateJackServer::waitUntilReady(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (process.state() != QProcess::Running)
            return false;
        if (clientCanOpen(serverName))
            return true;
        QThread::msleep(20);
    }
    return false;
}

void PrivateJackServer::stop()
{
    if (!isRunning())
        return;
    process.terminate();
    if (!process.waitForFinished(10000))
        kill();
}

void PrivateJackServer::kill()
{
    if (!isRunning())
        return;
    process.kill();
    process.waitForFinished(10000);
    killed = true;
}

bool PrivateJackServer::isRunning() const
{
    return process.state() != QProcess::NotRunning;
}

QString PrivateJackServer::name() const
{
    return serverName;
}

void PrivateJackServer::makeDefault()
{
    if (!changedDefault) {
        hadPreviousDefault = qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER");
        previousDefault = qgetenv("JACK_DEFAULT_SERVER");
        changedDefault = true;
    }
    qputenv("JACK_DEFAULT_SERVER", serverName.toUtf8());
}

QString PrivateJackServer::log() const
{
    QFile file(logDir.filePath(QStringLiteral("jackd.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no jackd log)");
    return QString::fromLocal8Bit(file.readAll());
}
