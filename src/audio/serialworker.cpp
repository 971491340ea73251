/*
 * Runs posted tasks in order on one std::thread: post queues a task under the mutex and wakes run,
 * which takes one task at a time and runs it outside the lock.
 */
#include "audio/serialworker.h"

SerialWorker::SerialWorker()
    : thread([this] { run(); })
{
}

SerialWorker::~SerialWorker()
{
    // Tasks not yet started are swapped out under the lock and destroyed after the join, on the
    // destroying thread.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        dropped.swap(tasks);
    }
    wake.notify_one();
    thread.join();
}

void SerialWorker::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.push_back(std::move(task));
    }
    wake.notify_one();
}

void SerialWorker::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !tasks.empty(); });
            // Stopping wins over queued tasks, so none starts after the destructor begins.
            if (stopping)
                return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        // Destroyed here, on this thread, together with what it captured.
        task();
    }
}
