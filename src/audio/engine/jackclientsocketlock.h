#pragma once

// While libjack opens a client it binds a socket named after the client, and
// while it closes one it unlinks that name: one path per client name for the
// whole machine, whichever server the client talks to. Two of our processes
// opening or closing clients of one name at once break each other's open, and
// now and then the server then refuses that name until it restarts. Our
// processes take turns through this lock, held around one open or one close.
//
// The lock is an flock on a per-user file. It is best effort: when the file
// cannot be made, or another process holds it for longer than a few seconds
// (hung in libjack), the caller goes ahead without it.
class JackClientSocketLock {
public:
    JackClientSocketLock();
    ~JackClientSocketLock();
    JackClientSocketLock(const JackClientSocketLock&) = delete;
    JackClientSocketLock& operator=(const JackClientSocketLock&) = delete;

private:
    int fd = -1;
};
