/*
 * Tests SerialWorker by its behaviour alone: a hundred posted tasks run one at a time in posting
 * order, on a thread other than the test's, and destroying the worker lets a running task finish
 * while queued tasks never run and release what they captured.
 */
#include "audio/serialworker.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

class TestSerialWorker : public QObject {
    Q_OBJECT

private slots:
    void runsTasksInOrderOffTheCallersThread()
    {
        std::vector<int> order;
        std::promise<std::thread::id> lastThread;
        {
            SerialWorker worker;
            for (int i = 0; i < 100; ++i)
                worker.post([&order, i] { order.push_back(i); });
            // This promise is set only after the hundred tasks before it have run, and the
            // ten-second wait turns a hang into a failure.
            worker.post([&lastThread] { lastThread.set_value(std::this_thread::get_id()); });
            auto ran = lastThread.get_future();
            QVERIFY(ran.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
            QVERIFY(ran.get() != std::this_thread::get_id());
        }
        QCOMPARE(order.size(), std::size_t(100));
        for (int i = 0; i < 100; ++i)
            QCOMPARE(order[std::size_t(i)], i);
    }

    void destructionWaitsForTheRunningTaskAndDropsTheRest()
    {
        std::atomic<bool> started{false};
        std::atomic<bool> finished{false};
        std::atomic<int> laterTasks{0};
        auto token = std::make_shared<int>(0);
        {
            SerialWorker worker;
            worker.post([&] {
                started = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                finished = true;
            });
            for (int i = 0; i < 10; ++i)
                worker.post([&laterTasks, token] { ++laterTasks; });
            // Leaving the scope only after the first task starts means destruction meets it
            // mid-sleep, with all ten later tasks still queued.
            QTRY_VERIFY(started.load());
        }
        QVERIFY(finished.load());
        QCOMPARE(laterTasks.load(), 0);
        QCOMPARE(token.use_count(), 1L); // the dropped tasks are gone
    }
};

QTEST_GUILESS_MAIN(TestSerialWorker)
#include "tst_serialworker.moc"
