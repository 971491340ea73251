#include "audio/engine/jackclientsocketlock.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr std::chrono::seconds longestWait{5};
constexpr std::chrono::milliseconds pollInterval{1};

std::string lockFilePath()
{
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const std::string directory = runtimeDir && *runtimeDir ? runtimeDir : "/tmp";
    return directory + "/abxshelf-jack-clients-" + std::to_string(getuid()) + ".lock";
}

} // namespace

JackClientSocketLock::JackClientSocketLock()
{
    // No symbolic links: the file may sit in a directory anyone can write.
    fd = ::open(lockFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    // Polled, so that a process hung while holding it cannot freeze us.
    const auto giveUpAt = std::chrono::steady_clock::now() + longestWait;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool heldElsewhere = errno == EWOULDBLOCK || errno == EINTR;
        if (!heldElsewhere || std::chrono::steady_clock::now() >= giveUpAt) {
            ::close(fd);
            fd = -1;
            return;
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

JackClientSocketLock::~JackClientSocketLock()
{
    if (fd >= 0)
        ::close(fd); // releases the lock
}
