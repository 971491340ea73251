#pragma once

class JackWorker;

// A worker's engine connects off the calling thread: these start it and run
// the event loop until the start is over.
namespace WorkerStart {

// True when the engine runs within the time; false when the start failed,
// was stopped or took longer.
bool untilRunning(JackWorker& worker, int timeoutMs = 10000);

} // namespace WorkerStart
