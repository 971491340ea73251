#pragma once

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace JackCpp {

// Typed single-reader, single-writer lock-free queue over a libjack ring
// buffer. Items are copied byte-wise, so they must be trivially copyable.
// libjack keeps one byte free, so one item less than the capacity fits.
//
// Both sides also count the items they moved, in atomics of our own: their
// release/acquire pairs order the items' contents and whatever they point
// to, and a slot is reused only once its reader is done with it. That holds
// on any processor, and ThreadSanitizer can see it, which it cannot inside
// the uninstrumented libjack.
template <class Item>
class RingBuffer {
    static_assert(std::is_trivially_copyable_v<Item>, "items are copied byte-wise");

public:
    explicit RingBuffer(std::size_t capacityInItems)
        : buffer(jack_ringbuffer_create(capacityInItems * sizeof(Item)))
    {
        if (!buffer)
            throw std::runtime_error("cannot create the ring buffer");
        itemsThatFit = jack_ringbuffer_write_space(buffer) / sizeof(Item);
    }
    ~RingBuffer() { jack_ringbuffer_free(buffer); }
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    std::size_t getReadSpace() const { return jack_ringbuffer_read_space(buffer); }
    std::size_t getWriteSpace() const { return jack_ringbuffer_write_space(buffer); }

    // Reader side. False, and nothing read, when no whole item is waiting.
    bool read(Item& item)
    {
        const std::uint64_t read = itemsRead.load(std::memory_order_relaxed);
        if (itemsWritten.load(std::memory_order_acquire) == read)
            return false;
        jack_ringbuffer_read(buffer, reinterpret_cast<char*>(&item), sizeof(Item));
        itemsRead.store(read + 1, std::memory_order_release);
        return true;
    }

    // Writer side. False, and nothing written, when no room for a whole item.
    bool write(const Item& item)
    {
        const std::uint64_t written = itemsWritten.load(std::memory_order_relaxed);
        if (written - itemsRead.load(std::memory_order_acquire) >= itemsThatFit
            || getWriteSpace() < sizeof(Item))
            return false;
        jack_ringbuffer_write(buffer, reinterpret_cast<const char*>(&item), sizeof(Item));
        itemsWritten.store(written + 1, std::memory_order_release);
        return true;
    }

private:
    jack_ringbuffer_t* buffer;
    std::size_t itemsThatFit = 0;
    std::atomic<std::uint64_t> itemsWritten{0}; // changed by the writer only
    std::atomic<std::uint64_t> itemsRead{0};    // changed by the reader only
};

// libjack runs the process callbacks of a server's clients one after another
// and hands port buffers from one to the next through futexes that
// ThreadSanitizer cannot see. Every process callback in the process brackets
// its work with these two calls, so that TSan knows that order too. They do
// nothing in other builds.
void processCallbackBegins();
void processCallbackEnds();

// One JACK client with mono float ports. Subclasses implement audioCallback,
// which JACK's real-time thread calls once per period with the buffers of
// all ports. Failures throw std::runtime_error (state, libjack) or
// std::range_error (indices, connections).
//
// Thread use: the control thread calls the public operations; the real-time
// thread runs the callbacks. Ports added while active go through reserved
// room and a command in a lock-free ring buffer, so nothing the real-time
// thread reads ever moves, and the real-time side never allocates.
class AudioIO {
public:
    enum class cmd_t : std::int32_t {
        AddInPort = 0,
        AddOutPort = 1,
    };
    enum class ClientState : int {
        Inactive = 0, // open, not activated
        Active = 1,   // activated, process callback running
        Closed = 2,
    };

    // Client name, input and output port counts, whether libjack may start
    // a server. Throws what createClient throws.
    AudioIO(std::string name, unsigned int inPortCount, unsigned int outPortCount,
            bool startServer = true);

    // Real-time: one period. The tables hold this period's port buffers,
    // inputs and outputs in port order. Return 0 for success.
    virtual int audioCallback(unsigned int frames, const std::vector<float*>& inBufs,
                              const std::vector<float*>& outBufs) = 0;
    // Deactivates and closes the client if still open; never throws.
    virtual ~AudioIO();
    // Capacity (total entries) for output/input ports, so that ports added
    // while active never move memory the real-time side reads. Not while active.
    virtual void reserveOutPorts(unsigned int count);
    virtual void reserveInPorts(unsigned int count);
    // Register one more port; returns its index.
    virtual unsigned int addInPort(std::string name);
    virtual unsigned int addOutPort(std::string name);
    // Called from a libjack thread when the server goes away. Prints a notice.
    virtual void jackShutdownCallback();

    AudioIO(const AudioIO&) = delete;
    AudioIO& operator=(const AudioIO&) = delete;

    void start();
    void stop();
    // Releases the client. libjack frees it even when closing fails, so the
    // object ends Closed either way; a failure is still reported by throwing.
    void close();

    unsigned int inPorts() const;
    unsigned int outPorts() const;
    bool portExists(std::string name) const;

    void connectTo(unsigned int index, std::string destPortName);
    void connectFrom(unsigned int index, std::string sourcePortName);
    void connectToPhysical(unsigned int index, unsigned int physicalIndex);
    void connectFromPhysical(unsigned int index, unsigned int physicalIndex);
    int disconnectInPort(unsigned int index);
    int disconnectOutPort(unsigned int index);
    int numConnectionsInPort(unsigned int index) const;
    int numConnectionsOutPort(unsigned int index) const;
    unsigned int numPhysicalDestinationPorts() const;
    unsigned int numPhysicalSourcePorts() const;
    std::string getInputPortName(unsigned int index) const;
    std::string getOutputPortName(unsigned int index) const;

    jack_client_t* client() const;
    ClientState getState() const;
    float getCpuLoad() const;
    jack_nframes_t getSampleRate() const;
    jack_nframes_t getBufferSize() const;

protected:
    // Only the command buffer and empty tables; the subclass then calls
    // createClient itself.
    AudioIO();
    void createClient(std::string name, unsigned int inPortCount, unsigned int outPortCount,
                      bool startServer);
    // Deactivates and closes whatever is still open, never throws. A subclass
    // calls it first in its destructor, so that the real-time thread has
    // stopped before the subclass's members go away.
    void closeClientQuietly() noexcept;

private:
    static int jackProcessCallback(jack_nframes_t frames, void* arg);
    int jackToClassAudioCallback(jack_nframes_t frames);
    unsigned int addPort(bool input, const std::string& name);
    int closeJackClient();
    void checkInIndex(unsigned int index) const;
    void checkOutIndex(unsigned int index) const;
    void requireActive(const char* message) const;
    unsigned int countPhysicalPorts(unsigned long flags) const;
    void connectPhysical(bool toPlayback, unsigned int index, unsigned int physicalIndex);

    RingBuffer<cmd_t> commandBuffer;
    jack_client_t* jackClient = nullptr;
    std::vector<jack_port_t*> outputPorts;
    std::vector<jack_port_t*> inputPorts;
    unsigned int realTimeOutCount = 0;
    unsigned int realTimeInCount = 0;
    std::vector<float*> inputBuffers;
    std::vector<float*> outputBuffers;
    ClientState state = ClientState::Inactive;
    std::vector<std::string> portNames;
};

} // namespace JackCpp
