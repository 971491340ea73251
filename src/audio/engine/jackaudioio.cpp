/*
 * Wraps one JACK client: opening it with retries, registering mono float ports, activating,
 * stopping and closing it, and connecting ports by name or to physical ports. The control thread
 * changes the port vectors and the state. libjack's real-time thread enters through
 * jackProcessCallback, which first applies queued add-port commands so its buffer tables grow
 * within reserved capacity. It then fetches each port's buffer and passes the tables to the
 * subclass's audioCallback. The state goes Closed to Inactive on open, Active on start, Inactive
 * on stop and Closed on close.
 */
#include "audio/engine/jackaudioio.h"

#include "audio/engine/audiolog.h"
#include "audio/engine/jackclientsocketlock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace JackCpp {

namespace {

// Room for add-port commands the real-time side has not read yet; addPort spins while it is full.
constexpr std::size_t commandBufferCapacity = 256;
// Total tries of jack_client_open when the server refuses, the first one included.
constexpr int openAttempts = 10;
constexpr const char* portType = JACK_DEFAULT_AUDIO_TYPE; // "32 bit float mono audio"

// Installed as libjack's error function, so its messages go through the audio logging category.
void error_callback(const char* message)
{
    qCWarning(lcAudio).noquote().nospace() << "Jack:" << message;
}

// arg is the AudioIO given to jack_on_shutdown; the call is virtual, so a subclass's override
// runs.
void shutdown_callback(void* arg)
{
    static_cast<AudioIO*>(arg)->jackShutdownCallback();
}

#if defined(__SANITIZE_THREAD__)
// Only its address is used: TSan acquire and release on it link one process callback's end to the
// next one's start.
char processCallbackOrder;
#endif

} // namespace

void processCallbackBegins()
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&processCallbackOrder);
#endif
}

void processCallbackEnds()
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&processCallbackOrder);
#endif
}

// Starts Closed, so closeClientQuietly does nothing until createClient has opened a client.
AudioIO::AudioIO() : commandBuffer(commandBufferCapacity), state(ClientState::Closed) {}

AudioIO::AudioIO(std::string name, unsigned int inPortCount, unsigned int outPortCount,
                 bool startServer)
    : AudioIO()
{
    // The delegated constructor has finished, so if createClient throws, the destructor still
    // runs.
    createClient(std::move(name), inPortCount, outPortCount, startServer);
}

AudioIO::~AudioIO()
{
    closeClientQuietly();
}

void AudioIO::createClient(std::string name, unsigned int inPortCount,
                           unsigned int outPortCount, bool startServer)
{
    jack_set_error_function(error_callback);
    // JackNoStartServer keeps libjack from launching a server when none is running.
    const jack_options_t options = startServer ? JackNullOption : JackNoStartServer;
    // Other programs opening a client of the same name at the same moment
    // (see JackClientSocketLock) can still make the server refuse ours. That
    // refusal (a server error, unlike a missing server) is worth more tries
    // after short random pauses. A count, not a time budget: one refused open
    // can take two seconds.
    std::minstd_rand jitter(std::random_device{}());
    // With 10 attempts there are at most nine pauses, each from 5 to 44 ms.
    for (int attempt = 1;; ++attempt) {
        jack_status_t status{};
        {
            // The lock covers only the open, not the pause that follows it.
            JackClientSocketLock turn;
            jackClient = jack_client_open(name.c_str(), options, &status);
        }
        // Stops on success, on any failure that is not a server error (such as a missing server),
        // or after the last attempt.
        if (jackClient || !(status & JackServerError) || attempt == openAttempts)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + jitter() % 40));
    }
    if (!jackClient)
        throw std::runtime_error("cannot create client jack server not running?");
    // Inactive before ports are added, so addPort takes its not-active path and a failure below
    // can still close the client.
    state = ClientState::Inactive;
    jack_on_shutdown(jackClient, shutdown_callback, this);

    // A half-made client must not outlive the failure.
    try {
        for (unsigned int i = 0; i < inPortCount; ++i)
            addPort(true, "input" + std::to_string(i));
        for (unsigned int i = 0; i < outPortCount; ++i)
            addPort(false, "output" + std::to_string(i));
        if (jack_set_process_callback(jackClient, jackProcessCallback, this) != 0)
            throw std::runtime_error("cannot register process callback");
    } catch (...) {
        closeClientQuietly();
        throw;
    }
}

void AudioIO::start()
{
    if (state != ClientState::Active) {
        // The real-time side is not running: drop commands it never read
        // and size the tables to the ports, within their reserved capacity.
        cmd_t stale;
        // Leftover commands can be dropped only because the callback is not running; the tables
        // are then rebuilt from the port vectors.
        while (commandBuffer.read(stale)) {
        }
        inputBuffers.resize(inputPorts.size(), nullptr);
        outputBuffers.resize(outputPorts.size(), nullptr);
        // The real-time counts start equal to the port counts; while active, only the callback
        // raises them.
        realTimeOutCount = static_cast<unsigned int>(outputPorts.size());
        realTimeInCount = static_cast<unsigned int>(inputPorts.size());
    }
    if (jack_activate(jackClient) != 0)
        throw std::runtime_error("cannot activate the client");
    state = ClientState::Active;
}

void AudioIO::stop()
{
    if (jack_deactivate(jackClient) != 0)
        throw std::runtime_error("cannot deactivate the client");
    state = ClientState::Inactive;
}

void AudioIO::close()
{
    const int result = closeJackClient();
    // Cleared before throwing, so the destructor does not try to close the client a second time.
    jackClient = nullptr;
    state = ClientState::Closed;
    if (result != 0)
        throw std::runtime_error("cannot close the client");
}

int AudioIO::closeJackClient()
{
    JackClientSocketLock turn; // closing unlinks the client's socket name
    return jack_client_close(jackClient);
}

void AudioIO::closeClientQuietly() noexcept
{
    // Each branch leads into the next: an active client is deactivated and then closed, and a
    // Closed one is left alone.
    if (state == ClientState::Active) {
        if (jack_deactivate(jackClient) != 0)
            qCWarning(lcAudio) << "cannot deactivate the client";
        state = ClientState::Inactive;
    }
    if (state == ClientState::Inactive) {
        if (closeJackClient() != 0)
            qCWarning(lcAudio) << "cannot close the client";
        jackClient = nullptr;
        state = ClientState::Closed;
    }
}

void AudioIO::reserveOutPorts(unsigned int count)
{
    // Reserving may reallocate vectors that the callback is reading.
    if (state == ClientState::Active)
        throw std::runtime_error("reserving ports while the client is running is not supported yet.");
    outputPorts.reserve(count);
    // The table follows the port vector's actual capacity, which may exceed count, so later
    // real-time push_backs fit.
    outputBuffers.reserve(outputPorts.capacity());
}

void AudioIO::reserveInPorts(unsigned int count)
{
    if (state == ClientState::Active)
        throw std::runtime_error("reserving ports while the client is running is not supported yet.");
    inputPorts.reserve(count);
    inputBuffers.reserve(inputPorts.capacity());
}

unsigned int AudioIO::addInPort(std::string name)
{
    return addPort(true, name);
}

unsigned int AudioIO::addOutPort(std::string name)
{
    return addPort(false, name);
}

unsigned int AudioIO::addPort(bool input, const std::string& name)
{
    // Input and output share this code; only the vectors, the libjack flag and the word in
    // messages differ.
    std::vector<jack_port_t*>& ports = input ? inputPorts : outputPorts;
    std::vector<float*>& buffers = input ? inputBuffers : outputBuffers;
    const std::string word = input ? "inport" : "outport";

    const bool active = state == ClientState::Active;
    // Active with no spare capacity: push_back would move the vector under the real-time thread.
    if (active && ports.size() == ports.capacity()) {
        throw std::runtime_error(input
            ? "trying to add input ports while the client is running and there are not reserved ports"
            : "trying to add output ports while the client is running and there are not reserved ports");
    }
    // One name list holds inputs and outputs alike, so an input cannot share a name with an
    // output.
    if (portExists(name))
        throw std::runtime_error("cannot register new " + word + ": " + name
                                 + " port already exists with that name");
    jack_port_t* port = jack_port_register(jackClient, name.c_str(), portType,
                                           input ? JackPortIsInput : JackPortIsOutput, 0);
    if (!port)
        throw std::runtime_error("cannot register new " + word + ": " + name);

    // Within reserved room while active, so the real-time side never sees
    // the vector move.
    ports.push_back(port);
    portNames.push_back(name);
    if (active) {
        const cmd_t command = input ? cmd_t::AddInPort : cmd_t::AddOutPort;
        // Spins until the callback frees room; the callback then grows its table and count by one.
        while (!commandBuffer.write(command))
            std::this_thread::yield();
    } else {
        // The real-time side grows the table in place: keep its capacity
        // at least that of the port vector.
        buffers.reserve(ports.capacity());
        buffers.push_back(nullptr);
    }
    // The index counts within its own direction: the first output port is 0 even after two inputs.
    return static_cast<unsigned int>(ports.size() - 1);
}

void AudioIO::jackShutdownCallback()
{
    qCWarning(lcAudio) << "jack has shutdown";
}

int AudioIO::jackProcessCallback(jack_nframes_t frames, void* arg)
{
    processCallbackBegins();
    // The static entry point; arg is the AudioIO given to jack_set_process_callback.
    const int result = static_cast<AudioIO*>(arg)->jackToClassAudioCallback(frames);
    processCallbackEnds();
    return result;
}

int AudioIO::jackToClassAudioCallback(jack_nframes_t frames)
{
    // Growing stays within reserved capacity: no allocation here.
    cmd_t command;
    // Commands arrive in the order the ports were added, so each push_back matches the next port
    // in its vector.
    while (commandBuffer.read(command)) {
        switch (command) {
        case cmd_t::AddInPort:
            inputBuffers.push_back(nullptr);
            ++realTimeInCount;
            break;
        case cmd_t::AddOutPort:
            outputBuffers.push_back(nullptr);
            ++realTimeOutCount;
            break;
        }
    }
    // The loops run to the real-time counts, not the vectors' sizes, so a port the control thread
    // has pushed is used only once its command has been read.
    for (unsigned int i = 0; i < realTimeInCount; ++i)
        inputBuffers[i] = static_cast<float*>(jack_port_get_buffer(inputPorts[i], frames));
    for (unsigned int i = 0; i < realTimeOutCount; ++i)
        outputBuffers[i] = static_cast<float*>(jack_port_get_buffer(outputPorts[i], frames));
    // The subclass's return value goes back to libjack as the result of the period.
    return audioCallback(frames, inputBuffers, outputBuffers);
}

unsigned int AudioIO::inPorts() const
{
    return static_cast<unsigned int>(inputPorts.size());
}

unsigned int AudioIO::outPorts() const
{
    return static_cast<unsigned int>(outputPorts.size());
}

bool AudioIO::portExists(std::string name) const
{
    return std::find(portNames.begin(), portNames.end(), name) != portNames.end();
}

void AudioIO::checkInIndex(unsigned int index) const
{
    if (index >= inputPorts.size())
        throw std::range_error("inport index out of range");
}

void AudioIO::checkOutIndex(unsigned int index) const
{
    if (index >= outputPorts.size())
        throw std::range_error("outport index out of range");
}

void AudioIO::requireActive(const char* message) const
{
    if (state != ClientState::Active)
        throw std::runtime_error(message);
}

void AudioIO::connectTo(unsigned int index, std::string destPortName)
{
    requireActive("client must be active before connecting ports");
    checkOutIndex(index);
    const std::string own = jack_port_name(outputPorts[index]);
    const int result = jack_connect(jackClient, own.c_str(), destPortName.c_str());
    // An existing connection (EEXIST) counts as success, so connecting twice does not throw.
    if (result != 0 && result != EEXIST)
        throw std::range_error("cannot connect source: " + own + " to dest: " + destPortName
                               + " does dest exist?");
}

void AudioIO::connectFrom(unsigned int index, std::string sourcePortName)
{
    requireActive("client must be active before connecting ports");
    checkInIndex(index);
    const std::string own = jack_port_name(inputPorts[index]);
    const int result = jack_connect(jackClient, sourcePortName.c_str(), own.c_str());
    if (result != 0 && result != EEXIST)
        throw std::range_error("cannot connect source: " + sourcePortName + " to dest: " + own
                               + " does source exist?");
}

void AudioIO::connectToPhysical(unsigned int index, unsigned int physicalIndex)
{
    connectPhysical(true, index, physicalIndex);
}

void AudioIO::connectFromPhysical(unsigned int index, unsigned int physicalIndex)
{
    connectPhysical(false, index, physicalIndex);
}

void AudioIO::connectPhysical(bool toPlayback, unsigned int index, unsigned int physicalIndex)
{
    requireActive("client must be active before connecting ports");
    if (toPlayback)
        checkOutIndex(index);
    else
        checkInIndex(index);

    // Physical playback ports are inputs of the server, capture ports outputs.
    const unsigned long flags = JackPortIsPhysical | (toPlayback ? JackPortIsInput : JackPortIsOutput);
    // A null-terminated list from libjack, freed with jack_free on every path below.
    const char** ports = jack_get_ports(jackClient, nullptr, nullptr, flags);
    if (!ports)
        throw std::range_error(toPlayback ? "no physical inports to connect to"
                                          : "no physical outports to connect to");
    // Walks up to physicalIndex so that an index past the end hits the terminating null instead of
    // being read past it: with two physical ports, index 2 finds ports[2] null and throws.
    for (unsigned int i = 0; i <= physicalIndex; ++i) {
        if (!ports[i]) {
            jack_free(ports);
            throw std::range_error(toPlayback ? "physical inport index out of range"
                                              : "physical outport index out of range");
        }
    }
    // Copied so the list is released even when connecting throws.
    const std::string physicalName = ports[physicalIndex];
    jack_free(ports);
    // Goes through connectTo or connectFrom, so their active check and EEXIST rule apply here too.
    if (toPlayback)
        connectTo(index, physicalName);
    else
        connectFrom(index, physicalName);
}

int AudioIO::disconnectInPort(unsigned int index)
{
    requireActive("client must be active before disconnecting ports");
    checkInIndex(index);
    // libjack's result is returned unchanged, 0 on success.
    return jack_port_disconnect(jackClient, inputPorts[index]);
}

int AudioIO::disconnectOutPort(unsigned int index)
{
    requireActive("client must be active before disconnecting ports");
    checkOutIndex(index);
    return jack_port_disconnect(jackClient, outputPorts[index]);
}

int AudioIO::numConnectionsInPort(unsigned int index) const
{
    checkInIndex(index);
    // Needs no active client, unlike connecting and disconnecting.
    return jack_port_connected(inputPorts[index]);
}

int AudioIO::numConnectionsOutPort(unsigned int index) const
{
    checkOutIndex(index);
    return jack_port_connected(outputPorts[index]);
}

unsigned int AudioIO::countPhysicalPorts(unsigned long flags) const
{
    // The flags narrow physical ports to inputs (destinations) or outputs (sources).
    const char** ports = jack_get_ports(jackClient, nullptr, nullptr, JackPortIsPhysical | flags);
    if (!ports)
        return 0;
    unsigned int count = 0;
    while (ports[count])
        ++count;
    jack_free(ports);
    return count;
}

unsigned int AudioIO::numPhysicalDestinationPorts() const
{
    return countPhysicalPorts(JackPortIsInput);
}

unsigned int AudioIO::numPhysicalSourcePorts() const
{
    return countPhysicalPorts(JackPortIsOutput);
}

std::string AudioIO::getInputPortName(unsigned int index) const
{
    checkInIndex(index);
    const char* name = jack_port_name(inputPorts[index]);
    // An empty string where libjack gives no name.
    return name ? name : std::string();
}

std::string AudioIO::getOutputPortName(unsigned int index) const
{
    checkOutIndex(index);
    const char* name = jack_port_name(outputPorts[index]);
    return name ? name : std::string();
}

jack_client_t* AudioIO::client() const
{
    return jackClient;
}

AudioIO::ClientState AudioIO::getState() const
{
    return state;
}

float AudioIO::getCpuLoad() const
{
    return jack_cpu_load(jackClient);
}

jack_nframes_t AudioIO::getSampleRate() const
{
    return jack_get_sample_rate(jackClient);
}

jack_nframes_t AudioIO::getBufferSize() const
{
    return jack_get_buffer_size(jackClient);
}

} // namespace JackCpp
