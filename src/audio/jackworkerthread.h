#pragma once

class JackWorker;
class QThread;

// An audio screen's worker and the thread it lives in. The constructor names
// the GUI thread "Main Thread", makes both and moves the worker over; the
// caller connects the worker's signals and then calls start(), whose thread
// runs setupJackServer and reports "Ready". The worker never finishes by
// itself, so the destructor ends both: it quits the thread and waits for it,
// then stops the engine (closing its JACK client).
class JackWorkerThread {
public:
    JackWorkerThread();
    ~JackWorkerThread();
    JackWorkerThread(const JackWorkerThread&) = delete;
    JackWorkerThread& operator=(const JackWorkerThread&) = delete;

    JackWorker* worker() const { return jackWorker; }
    void start();

private:
    QThread* thread = nullptr;
    JackWorker* jackWorker = nullptr;
};
