/*
 * Starts the engine, waits on the event loop until connecting ends, and reports whether it runs.
 */
#include "workerstart.h"

#include "audio/engine/jackworker.h"

#include <QTest>

bool WorkerStart::untilRunning(JackWorker& worker, int timeoutMs)
{
    worker.startEngine();
    return QTest::qWaitFor([&worker] { return !worker.isConnecting(); }, timeoutMs) && worker.isAudioEngineRunning();
}
