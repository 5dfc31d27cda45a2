#pragma once

// The byte channel of one simulated bridge: what the host writes goes to the device behind it, what
// the device sends waits here until the host reads it. Reads are cut by a chunking policy or taken
// from a script, so tests can place stream markers exactly at read boundaries.
//
// Threading: every public call may come from any thread; one mutex guards the channel and the
// device behind it (LinkDevice hooks run with it held). A waiting read sleeps on a condition
// variable until bytes arrive, the device has a picture due, the read time-out passes, or the
// bridge is pulled or its handle closed. Lock order: the bus's mutex before this one, never the
// reverse.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>

#include "platform/ftdi/ftdibus.h"

namespace camsim {

using Clock = std::chrono::steady_clock;

// How the bytes waiting in a bridge are cut into reads: a read returns
// min(requested, waiting, policy limit), and never goes on past the end of a USB transfer that the
// device marked (Link::queue).
struct ReadChunking {
    enum class Kind { Unlimited, Fixed, Sizes };
    Kind kind = Kind::Unlimited;
    // Fixed: one size (at least 1). Sizes: the limits of successive reads that return bytes, used
    // in turn and then again from the first; a 0 makes that read return nothing at once.
    std::vector<std::uint32_t> sizes;

    static ReadChunking unlimited() { return {}; }
    static ReadChunking fixed(std::uint32_t size) { return {Kind::Fixed, {size}}; }
    static ReadChunking cycle(std::vector<std::uint32_t> sizes) { return {Kind::Sizes, std::move(sizes)}; }
    bool isValid() const;
    bool operator==(const ReadChunking&) const = default;
};

// What sits behind a bridge: the camera firmware. Every hook is called with the link's mutex held
// and must not call back into the link's locking functions.
class LinkDevice {
public:
    virtual ~LinkDevice() = default;
    // Bytes the host wrote, in order, with their time of arrival.
    virtual void received(const std::uint8_t* data, std::size_t size, Clock::time_point at) = 0;
    // Queues whatever has become due by `now` (paced pictures, pictures for an unpaced reader).
    virtual void produce(Clock::time_point now) = 0;
    // When produce() will next have something to queue; Clock::time_point::max() for "not by itself".
    virtual Clock::time_point nextDue() const = 0;
    // The bridge was plugged in: the device starts from its power-up state.
    virtual void powerUp() = 0;
    // The bridge's transmit buffer was purged or reset: a half-received frame is lost.
    virtual void transmitCleared() = 0;
};

class Link {
public:
    enum class Origin { Stream, Reply };

    Link() = default;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Gives the link its device (once, before any host call); the link owns it.
    void attach(std::unique_ptr<LinkDevice> device);

    // Host side. `session` is the open handle's token; a read or write of another session gets
    // InvalidHandle, any call while the bridge is unpowered gets IoError.
    void openSession(std::uint64_t session);
    void closeSession(std::uint64_t session);
    void setPowered(bool powered);
    ftdi::Status read(std::uint64_t session, void* buffer, std::uint32_t size, std::uint32_t* returned,
                      std::chrono::milliseconds timeout);
    ftdi::Status write(std::uint64_t session, const void* buffer, std::uint32_t size, std::uint32_t* written);
    void purge(std::uint32_t mask);
    void reset();

    // Faults and read shaping (any thread).
    void setShortWriteLimit(std::uint32_t limit);  // 0: writes are taken whole
    bool setChunking(ReadChunking chunking);
    ReadChunking chunking() const;
    void scriptReads(std::vector<QByteArray> chunks);
    std::size_t scriptedReadsLeft() const;
    bool waitForScriptedReads(std::chrono::milliseconds timeout) const;
    std::uint64_t bytesRead() const;

    // Device side: call only with mutex() held (from a LinkDevice hook, or after locking it).
    std::mutex& mutex() const { return m_mutex; }
    std::condition_variable& changed() const { return m_changed; }
    // `transferEnd`: an offset into `bytes` at which the bridge ends a USB transfer, so that no read
    // goes on past it (-1: none). A read that reaches it returns with what it has.
    void queue(QByteArray bytes, Origin origin, qsizetype transferEnd = -1);
    std::size_t queuedStreamBytes() const { return m_streamBytes; }
    std::size_t queuedBytes() const { return m_bytes; }
    // A stream that stops keeps only the rest of what the host has begun to read.
    void dropUnstartedStream();

private:
    struct Segment {
        QByteArray bytes;
        qsizetype offset = 0;
        Origin origin = Origin::Stream;
        qsizetype transferEnd = -1;
    };

    std::uint32_t nextChunkLimit();
    std::uint32_t takeQueued(std::uint8_t* out, std::uint32_t size);
    void clearQueue();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::unique_ptr<LinkDevice> m_device;
    bool m_powered = true;
    std::uint64_t m_session = 0;
    std::deque<Segment> m_queue;
    std::size_t m_bytes = 0;
    std::size_t m_streamBytes = 0;
    std::deque<QByteArray> m_script;
    ReadChunking m_chunking;
    std::size_t m_chunkIndex = 0;
    std::uint32_t m_shortWriteLimit = 0;
    std::uint64_t m_bytesRead = 0;
};

}  // namespace camsim
