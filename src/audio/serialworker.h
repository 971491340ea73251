#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One background thread that runs posted tasks one after the other, in
// order. Built on the standard library's thread and locks, which the thread
// sanitizer follows (it cannot see into Qt's thread pool).
class SerialWorker {
public:
    SerialWorker();
    // Drops the tasks not yet started and waits for the running one.
    ~SerialWorker();

    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> task);

private:
    void run();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::thread thread;
};
