/*
 * Drives a JACK client that tests use as signal source and recorder. The test thread calls
 * setSignal, play and record, which only publish requests through atomics. JACK's real-time thread
 * calls process once per period, and process plays, records and counts the period. Progress comes
 * back to the test thread through framesRecorded and periodCount with acquire/release ordering.
 * The recording buffers are sized at construction, so the callback only copies into them.
 */
#include "jacktestclient.h"

#include "audio/engine/jackaudioio.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// done is polled every 2 ms through QTest::qWait, which keeps the event loop running. done is
// checked before the deadline, so a condition that holds at expiry still returns true.
bool waitUntil(int timeoutMs, const std::function<bool()>& done)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(2);
    }
    return true;
}

} // namespace

JackTestClient::JackTestClient(const QString& name, int inputCount, int outputCount,
                               std::size_t recordCapacityFrames)
{
    const QByteArray clientName = name.toUtf8() + '-' + QByteArray::number(QCoreApplication::applicationPid());
    // JackNoStartServer makes the open fail rather than launch a server. The object then keeps a
    // null client, and isOpen() reports false.
    client = jack_client_open(clientName.constData(), JackNoStartServer, nullptr);
    if (!client)
        return;
    for (int i = 0; i < inputCount; ++i) {
        const QByteArray port = QByteArray("in_") + QByteArray::number(i + 1);
        // A failed registration stores a null port, which isOpen() catches. Each input gets a
        // zero-filled buffer of the full capacity.
        inputs.push_back(jack_port_register(client, port.constData(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
        recorded.emplace_back(recordCapacityFrames, 0.0f);
    }
    for (int i = 0; i < outputCount; ++i) {
        const QByteArray port = QByteArray("out_") + QByteArray::number(i + 1);
        outputs.push_back(jack_port_register(client, port.constData(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    }
    // The callback is set before activate(). The server calls it only once the client is active.
    jack_set_process_callback(client, process, this);
}

JackTestClient::~JackTestClient()
{
    if (client)
        jack_client_close(client);
}

bool JackTestClient::isOpen() const
{
    // This is true only when the client and every registered port exist.
    return client && std::none_of(inputs.begin(), inputs.end(), [](auto* p) { return !p; })
        && std::none_of(outputs.begin(), outputs.end(), [](auto* p) { return !p; });
}

QString JackTestClient::inputPortName(int channel) const
{
    // at() throws std::out_of_range for a channel the client does not have.
    return QString::fromUtf8(jack_port_name(inputs.at(channel)));
}

QString JackTestClient::outputPortName(int channel) const
{
    return QString::fromUtf8(jack_port_name(outputs.at(channel)));
}

bool JackTestClient::activate()
{
    return isOpen() && jack_activate(client) == 0;
}

bool JackTestClient::connectPorts(const QString& source, const QString& destination)
{
    const int result = jack_connect(client, source.toUtf8().constData(), destination.toUtf8().constData());
    // EEXIST counts as success, so connecting an already linked pair is harmless.
    return result == 0 || result == EEXIST;
}

QStringList JackTestClient::connections(const QString& port) const
{
    QStringList names;
    jack_port_t* handle = jack_port_by_name(client, port.toUtf8().constData());
    if (!handle)
        return names;
    // A null list means no connections. The list from libjack is released with jack_free.
    const char** connected = jack_port_get_all_connections(client, handle);
    for (int i = 0; connected && connected[i]; ++i)
        names << QString::fromUtf8(connected[i]);
    jack_free(connected);
    return names;
}

QStringList JackTestClient::ports(const QString& pattern) const
{
    QStringList names;
    const QByteArray regex = pattern.toUtf8();
    // An empty pattern passes null, which lists every port.
    const char** listed = jack_get_ports(client, pattern.isEmpty() ? nullptr : regex.constData(), nullptr, 0);
    for (int i = 0; listed && listed[i]; ++i)
        names << QString::fromUtf8(listed[i]);
    jack_free(listed);
    return names;
}

bool JackTestClient::clientExists(const QString& name) const
{
    // libjack returns a UUID only for a known client name; the UUID is freed straight away.
    char* uuid = jack_get_uuid_for_client_name(client, name.toUtf8().constData());
    if (!uuid)
        return false;
    jack_free(uuid);
    return true;
}

void JackTestClient::setSignal(std::vector<std::vector<float>> channels, bool loop)
{
    // The callback reads signal without a lock. It must therefore be in place before play()
    // publishes the request with release ordering.
    signal = std::move(channels);
    loopSignal = loop;
}

void JackTestClient::play()
{
    playRequested.store(true, std::memory_order_release);
}

void JackTestClient::record()
{
    recordRequested.store(true, std::memory_order_release);
}

std::size_t JackTestClient::recordedFrames() const
{
    return framesRecorded.load(std::memory_order_acquire);
}

bool JackTestClient::waitForRecordedFrames(std::size_t frames, int timeoutMs) const
{
    return waitUntil(timeoutMs, [&] { return recordedFrames() >= frames; });
}

std::vector<float> JackTestClient::recording(int channel) const
{
    const std::vector<float>& all = recorded.at(channel);
    // Only the recorded prefix is copied; the rest of the capacity is still zeros.
    return std::vector<float>(all.begin(), all.begin() + recordedFrames());
}

std::vector<std::vector<float>> JackTestClient::recordings() const
{
    // A single load gives every channel the same cut.
    const std::size_t frames = recordedFrames();
    std::vector<std::vector<float>> all;
    for (const std::vector<float>& channel : recorded)
        all.emplace_back(channel.begin(), channel.begin() + frames);
    return all;
}

std::uint64_t JackTestClient::periods() const
{
    return periodCount.load(std::memory_order_acquire);
}

bool JackTestClient::waitForPeriods(std::uint64_t count, int timeoutMs) const
{
    // The count is relative: at 100 periods with count 5, the wait lasts until 105.
    const std::uint64_t target = periods() + count;
    return waitUntil(timeoutMs, [&] { return periods() >= target; });
}

int JackTestClient::process(jack_nframes_t frames, void* arg)
{
    JackCpp::processCallbackBegins();
    auto* self = static_cast<JackTestClient*>(arg);
    self->playPeriod(frames);
    self->recordPeriod(frames);
    // The count rises after playing and recording. A waiter that sees it also sees this period's
    // recorded frames.
    self->periodCount.fetch_add(1, std::memory_order_release);
    JackCpp::processCallbackEnds();
    return 0;
}

void JackTestClient::playPeriod(jack_nframes_t frames)
{
    // The start latches: playRequested is never cleared, so later play() calls do not rewind the
    // signal.
    if (!playing && playRequested.load(std::memory_order_acquire)) {
        playing = true;
        signalPosition = 0;
    }
    const std::size_t length = signal.empty() ? 0 : signal[0].size();
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        auto* out = static_cast<float*>(jack_port_get_buffer(outputs[k], frames));
        // Every output starts from the same signalPosition, which keeps the channels aligned.
        std::size_t p = signalPosition;
        for (jack_nframes_t i = 0; i < frames; ++i) {
            // With a length of 100, position 90 and 64 frames, a looped signal plays 90–99 and
            // then 0–53.
            if (playing && loopSignal && p >= length)
                p = 0;
            // Outputs beyond the signal's channel count stay silent, as does everything before
            // play or past the end of a one-shot signal.
            out[i] = (playing && p < length && k < signal.size()) ? signal[k][p++] : 0.0f;
        }
    }
    if (playing && length > 0) {
        signalPosition += frames;
        if (loopSignal)
            signalPosition %= length;
    }
}

void JackTestClient::recordPeriod(jack_nframes_t frames)
{
    if (!recordingNow && recordRequested.load(std::memory_order_acquire))
        recordingNow = true;
    if (!recordingNow || recorded.empty())
        return;
    const std::size_t done = framesRecorded.load(std::memory_order_relaxed);
    // The count clamps to the space left: with capacity 1000, 960 done and 64 frames, 40 are
    // copied, and afterwards 0.
    const std::size_t count = std::min<std::size_t>(frames, recorded[0].size() - done);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(inputs[k], frames));
        std::memcpy(recorded[k].data() + done, in, count * sizeof(float));
    }
    // The release store publishes the copied samples before the new count that readers load with
    // acquire.
    framesRecorded.store(done + count, std::memory_order_release);
}
