/*
 * Keeps a worker object on a thread of its own. The constructor creates the thread and the worker,
 * moves the worker onto the thread, and links the thread's start to setupJackServer. The finished
 * links let the two objects clean themselves up. The destructor instead cuts those links and
 * deletes both objects itself.
 */
#include "audio/jackworkerthread.h"

#include "audio/audiolog.h"
#include "audio/jackworker.h"

#include <QThread>

JackWorkerThread::JackWorkerThread()
{
    QThread* mainThread = QThread::currentThread();
    mainThread->setObjectName(QStringLiteral("Main Thread"));
    qCDebug(lcAudio).noquote() << "From main thread: " + mainThread->objectName();

    thread = new QThread;
    jackWorker = new JackWorker;
    // The worker must be moved before the thread starts, so that setupJackServer runs on the new
    // thread.
    jackWorker->moveToThread(thread);
    QObject::connect(thread, &QThread::started, jackWorker, &JackWorker::setupJackServer);
    QObject::connect(jackWorker, &JackWorker::finished, thread, &QThread::quit);
    QObject::connect(jackWorker, &JackWorker::finished, jackWorker, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

JackWorkerThread::~JackWorkerThread()
{
    // Both are deleted here, not by the deferred deletes above.
    QObject::disconnect(jackWorker, nullptr, nullptr, nullptr);
    // Removes the thread's link to its own deleteLater, so quitting it below schedules no second
    // delete of an object deleted here.
    QObject::disconnect(thread, nullptr, thread, nullptr);
    thread->quit();
    // The wait comes before stopJackServer and the deletes, so nothing still runs on the worker's
    // thread while it is torn down.
    thread->wait();
    jackWorker->stopJackServer();
    delete jackWorker;
    delete thread;
}

void JackWorkerThread::start()
{
    thread->start(QThread::InheritPriority);
}
