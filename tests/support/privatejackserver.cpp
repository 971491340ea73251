/*
 * Runs a private jackd, with the dummy driver and a unique name, as a child process. start()
 * spawns it through setpriv and polls until a probe client can connect. stop() sends SIGTERM, then
 * SIGKILL after 10 s. kill(), pause() and resume() send single signals, and isRunning() reaps the
 * child, resetting pid to −1. makeDefault() points JACK_DEFAULT_SERVER at this server, and the
 * destructor stops the server, clears its leftover files and restores the variable.
 */
#include "privatejackserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

QString uniqueServerName()
{
    // The process id separates test processes and the counter separates servers within one
    // process; the second server in process 4321 is "abxtest-own-4321-1".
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
    const QByteArray probeName = "server probe " + QByteArray::number(QCoreApplication::applicationPid());
    // JackServerName aims the probe at this server, and JackNoStartServer keeps the probe from
    // launching one.
    jack_client_t* probe = jack_client_open(probeName.constData(),
        static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name.constData());
    jack_set_error_function(previousErrorFunction);
    if (!probe)
        return false;
    jack_client_close(probe);
    return true;
}

} // namespace

PrivateJackServer::PrivateJackServer(int periodFrames, int playbackPorts, int capturePorts, int sampleRate)
    : serverName(uniqueServerName()), periodFrames(periodFrames), sampleRate(sampleRate), playbackPorts(playbackPorts),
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
    // jackd leaves its clients' wake-up files behind.
    const QString prefix = QStringLiteral("jack_sem.%1_%2_").arg(getuid()).arg(serverName);
    QDir shm(QStringLiteral("/dev/shm"));
    for (const QString& file : shm.entryList({prefix + "*"}, QDir::Files | QDir::System))
        shm.remove(file);
    // The variable is restored only if makeDefault() changed it, distinguishing a variable that
    // was unset from one that was set to empty.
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
    // setpriv makes the server go when this process goes, even by a crash.
    const QList<QByteArray> arguments{
        "setpriv", "--pdeathsig", "TERM", "jackd", "-r", "-S", "-n", serverName.toUtf8(),
        "-d", "dummy", "-r", QByteArray::number(sampleRate), "-p", QByteArray::number(periodFrames),
        "-C", QByteArray::number(capturePorts), "-P", QByteArray::number(playbackPorts)};
    std::vector<char*> argv;
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);

    QByteArray noStart("JACK_NO_START_SERVER=1");
    std::vector<char*> envp;
    for (char** variable = environ; *variable; ++variable)
        envp.push_back(*variable);
    // envp borrows the parent's strings and noStart's buffer, which must stay alive until
    // posix_spawnp returns.
    envp.push_back(noStart.data());
    envp.push_back(nullptr);

    const QByteArray logPath = QFile::encodeName(logDir.filePath(QStringLiteral("jackd.log")));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin is /dev/null, and stdout and stderr both append to jackd.log, so output from earlier
    // starts is kept.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.constData(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // posix_spawnp searches PATH for setpriv. setpriv execs jackd in place, so pid then names
    // jackd itself.
    const int result = posix_spawnp(&pid, "setpriv", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        pid = -1;
        return false;
    }
    if (waitUntilReady(timeoutMs)) {
        killed = false;
        return true;
    }
    ::kill(pid, SIGKILL);
    waitForExit(-1);
    return false;
}

bool PrivateJackServer::waitUntilReady(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // A child that has exited, for example one that rejected its arguments, ends the wait at once.
    // Otherwise a probe runs every 20 ms.
    while (clock.elapsed() < timeoutMs) {
        if (!isRunning())
            return false;
        if (clientCanOpen(serverName))
            return true;
        QThread::msleep(20);
    }
    return false;
}

bool PrivateJackServer::waitForExit(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (isRunning()) {
        // A negative timeout waits without limit.
        if (timeoutMs >= 0 && clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

void PrivateJackServer::stop()
{
    if (!isRunning())
        return;
    // A stopped process would not act on SIGTERM, so it is continued first.
    resume();
    ::kill(pid, SIGTERM);
    if (!waitForExit(10000))
        kill();
}

void PrivateJackServer::kill()
{
    if (!isRunning())
        return;
    ::kill(pid, SIGKILL);
    waitForExit(-1);
    // killed makes the destructor restart the server briefly before stopping it.
    killed = true;
}

void PrivateJackServer::pause()
{
    if (isRunning())
        ::kill(pid, SIGSTOP);
}

void PrivateJackServer::resume()
{
    if (isRunning())
        ::kill(pid, SIGCONT);
}

bool PrivateJackServer::isRunning()
{
    if (pid <= 0)
        return false;
    // WNOHANG returns 0 while the child lives. Any other result means it has been reaped or is
    // gone, and clearing pid keeps signals away from a reused id.
    if (waitpid(pid, nullptr, WNOHANG) == 0)
        return true;
    pid = -1;
    return false;
}

QString PrivateJackServer::name() const
{
    return serverName;
}

void PrivateJackServer::makeDefault()
{
    // Only the first call saves the previous value, so repeated calls still restore the original.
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
