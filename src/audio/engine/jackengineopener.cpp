#include "audio/engine/jackengineopener.h"

#include "audio/engine/jackclientaudioengine.h"

#include <exception>

namespace {

// How soon an opened engine reaches the screen: well below what a listener
// notices, and a small share of an open's own time.
constexpr int deliveryPollMs = 5;

} // namespace

JackEngineOpener::JackEngineOpener(QObject* parent) : QObject(parent)
{
    deliveryPoll.setInterval(deliveryPollMs);
    connect(&deliveryPoll, &QTimer::timeout, this, &JackEngineOpener::deliver);
}

JackEngineOpener::~JackEngineOpener()
{
    cancel();
}

bool JackEngineOpener::isOpening() const
{
    return attempt != nullptr;
}

void JackEngineOpener::open(const EngineSettings& settings, Done done)
{
    cancel();
    attempt = std::make_shared<Attempt>();
    whenDone = std::move(done);
    thread.post([this, settings, ownAttempt = attempt] {
        {
            std::lock_guard<std::mutex> lock(outboxMutex);
            if (ownAttempt->cancelled)
                return;
        }
        Outcome outcome = openEngine(settings);
        {
            std::lock_guard<std::mutex> lock(outboxMutex);
            if (!ownAttempt->cancelled) {
                outbox = std::move(outcome);
                return;
            }
        }
        // Cancelled meanwhile: the engine closes here, before any later open.
    });
    deliveryPoll.start();
}

JackEngineOpener::Outcome JackEngineOpener::openEngine(const EngineSettings& settings)
{
    Outcome outcome;
    try {
        // Closes its client again if anything below fails.
        auto engine = std::make_unique<JackClientAudioEngine>();
        settings.applyTo(*engine);
        engine->start();
        if (engine->numPhysicalDestinationPorts() >= 2) {
            engine->connectToPhysical(0, 0);
            engine->connectToPhysical(1, 1);
        }
        if (engine->numPhysicalSourcePorts() >= 2 && settings.source == SourceType::JackInput) {
            engine->connectFromPhysical(0, 0);
            engine->connectFromPhysical(1, 1);
        }
        outcome.engine = std::move(engine);
    } catch (const std::exception& error) {
        outcome.error = QString::fromStdString(error.what());
    }
    return outcome;
}

void JackEngineOpener::cancel()
{
    if (!attempt)
        return;
    std::optional<Outcome> unwanted;
    {
        std::lock_guard<std::mutex> lock(outboxMutex);
        attempt->cancelled = true;
        unwanted.swap(outbox);
    }
    attempt.reset();
    whenDone = nullptr;
    deliveryPoll.stop();
    if (unwanted && unwanted->engine)
        closeLater(std::move(unwanted->engine));
}

void JackEngineOpener::closeLater(std::unique_ptr<JackClientAudioEngine> engine)
{
    // A task must be copyable; the engine goes with its last copy.
    thread.post([engine = std::shared_ptr<JackClientAudioEngine>(std::move(engine))]() mutable { engine.reset(); });
}

void JackEngineOpener::deliver()
{
    std::optional<Outcome> outcome;
    {
        std::lock_guard<std::mutex> lock(outboxMutex);
        outcome.swap(outbox);
    }
    if (!outcome)
        return;
    deliveryPoll.stop();
    attempt.reset();
    // Last: the callback may start the next open.
    const Done done = std::move(whenDone);
    whenDone = nullptr;
    done(std::move(outcome->engine), outcome->error);
}
