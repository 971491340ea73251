#pragma once

#include "audio/engine/enginesettings.h"
#include "audio/serialworker.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class JackClientAudioEngine;

// Opens audio engines off the GUI thread. Opening a JACK client can take
// long: libjack talks to the server, our processes take turns through
// JackClientSocketLock, and a refused open is tried again after a pause.
// All of that, the engine's activation and its connections to the sound card
// run on a thread of the opener's own; the outcome reaches the GUI thread
// through an outbox under a standard lock that a timer there collects, so no
// Qt event crosses threads out of the thread sanitizer's sight.
//
// Used from the GUI thread; the callback runs there.
class JackEngineOpener : public QObject {
    Q_OBJECT
public:
    // The running engine, or null and the reason it could not be opened.
    using Done = std::function<void(std::unique_ptr<JackClientAudioEngine> engine, const QString& error)>;

    explicit JackEngineOpener(QObject* parent = nullptr);
    // Cancels an open under way and waits for it to close what it opened.
    ~JackEngineOpener() override;

    // Opens a new engine with `settings` applied before it runs, and connects
    // its outputs (and, for live input, its inputs) to the sound card; `done`
    // follows on this thread. Cancels an open under way first.
    void open(const EngineSettings& settings, Done done);
    bool isOpening() const;
    // Drops the open under way: `done` never runs, and what it opens is
    // closed again on the opener's thread.
    void cancel();

private:
    struct Outcome {
        std::unique_ptr<JackClientAudioEngine> engine;
        QString error;
    };
    // Whether the open it belongs to was cancelled; guarded by outboxMutex.
    struct Attempt {
        bool cancelled = false;
    };

    static Outcome openEngine(const EngineSettings& settings);
    void deliver();
    // Closes the engine's client on the opener's thread.
    void closeLater(std::unique_ptr<JackClientAudioEngine> engine);

    std::shared_ptr<Attempt> attempt;
    Done whenDone;
    std::mutex outboxMutex;
    std::optional<Outcome> outbox;
    QTimer deliveryPoll;
    // Last member: destroyed first, so no open outlives the outbox.
    SerialWorker thread;
};
