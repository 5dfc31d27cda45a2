/*
 * Carries bytes both ways between a host session and the simulated device, under one mutex. A read
 * serves scripted chunks first; otherwise it lets the device produce what is due, then cuts the
 * queued bytes by the chunking limit and the marked transfer ends, or sleeps until something
 * changes. The queue and its two byte counters must change together, because reads test the
 * counter and not the deque. The helpers that queue, drop and take bytes do not lock, so their
 * caller must hold the mutex.
 */
#include "camsim/bridgelink.h"

#include <algorithm>
#include <cstring>

#include "camsim/camsimlog.h"

namespace camsim {

bool ReadChunking::isValid() const {
    switch (kind) {
        case Kind::Unlimited:
            return true;
        case Kind::Fixed:
            return sizes.size() == 1 && sizes.front() >= 1;
        case Kind::Sizes:
            return !sizes.empty();
    }
    return false;
}

void Link::attach(std::unique_ptr<LinkDevice> device) {
    std::lock_guard lock(m_mutex);
    m_device = std::move(device);
}

void Link::openSession(std::uint64_t session) {
    std::lock_guard lock(m_mutex);
    m_session = session;
    m_changed.notify_all();
}

void Link::closeSession(std::uint64_t session) {
    std::lock_guard lock(m_mutex);
    // A close that arrives after another session was opened must not end the newer one, so only a
    // matching token is cleared.
    if (m_session == session)
        m_session = 0;
    m_changed.notify_all();
}

void Link::setPowered(bool powered) {
    std::lock_guard lock(m_mutex);
    if (powered == m_powered)
        return;
    m_powered = powered;
    // A power change in either direction ends the session: a handle from before a replug gets
    // InvalidHandle until openSession() runs again. The queue is emptied before powerUp(), so
    // bytes the device queues while starting are kept.
    m_session = 0;
    clearQueue();
    if (powered && m_device)
        m_device->powerUp();
    m_changed.notify_all();
}

ftdi::Status Link::read(std::uint64_t session, void* buffer, std::uint32_t size, std::uint32_t* returned,
                        std::chrono::milliseconds timeout) {
    *returned = 0;
    std::unique_lock lock(m_mutex);
    // Fixed once, so that wake-ups which bring no bytes do not lengthen the time-out.
    const Clock::time_point deadline = Clock::now() + timeout;
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (;;) {
        // Checked again after every wait, since the wait releases the mutex. Power comes first
        // because pulling the bridge also clears the session, and the reader should then see
        // IoError.
        if (!m_powered)
            return ftdi::Status::IoError;
        if (m_session != session)
            return ftdi::Status::InvalidHandle;
        if (size == 0)
            return ftdi::Status::Ok;

        // Scripted chunks bypass the device and the chunking policy. A 10-byte chunk read with
        // size 4 comes out as 4, 4 and 2 bytes; an empty chunk gives one immediate read of 0
        // bytes.
        if (!m_script.empty()) {
            QByteArray& chunk = m_script.front();
            const auto n = static_cast<std::uint32_t>(std::min<qsizetype>(size, chunk.size()));
            if (n > 0)
                std::memcpy(out, chunk.constData(), n);
            if (n < chunk.size()) {
                chunk.remove(0, n);
            } else {
                m_script.pop_front();
            }
            m_bytesRead += n;
            *returned = n;
            m_changed.notify_all();
            return ftdi::Status::Ok;
        }

        const Clock::time_point now = Clock::now();
        if (m_device)
            m_device->produce(now);
        if (m_bytes > 0) {
            // The limit is drawn only when bytes are waiting, so reads that time out do not
            // advance the size cycle.
            const std::uint32_t limit = nextChunkLimit();
            const std::uint32_t n = takeQueued(out, std::min(size, limit));
            m_bytesRead += n;
            *returned = n;
            return ftdi::Status::Ok;
        }
        // Tested after produce(), so a zero time-out still collects what is already due.
        if (now >= deadline)
            return ftdi::Status::Ok;
        Clock::time_point wake = deadline;
        if (m_device)
            wake = std::min(wake, m_device->nextDue());
        m_changed.wait_until(lock, wake);
    }
}

ftdi::Status Link::write(std::uint64_t session, const void* buffer, std::uint32_t size, std::uint32_t* written) {
    *written = 0;
    std::lock_guard lock(m_mutex);
    if (!m_powered)
        return ftdi::Status::IoError;
    if (m_session != session)
        return ftdi::Status::InvalidHandle;
    std::uint32_t accepted = size;
    if (m_shortWriteLimit > 0 && accepted > m_shortWriteLimit)
        accepted = m_shortWriteLimit;
    // The device sees only the accepted prefix; the host learns of a short write from the count,
    // as the status stays Ok.
    if (m_device && accepted > 0)
        m_device->received(static_cast<const std::uint8_t*>(buffer), accepted, Clock::now());
    *written = accepted;
    m_changed.notify_all();
    return ftdi::Status::Ok;
}

void Link::purge(std::uint32_t mask) {
    std::lock_guard lock(m_mutex);
    if (mask & ftdi::PurgeRx)
        clearQueue();
    if ((mask & ftdi::PurgeTx) && m_device)
        m_device->transmitCleared();
}

void Link::reset() {
    purge(ftdi::PurgeRx | ftdi::PurgeTx);
}

void Link::setShortWriteLimit(std::uint32_t limit) {
    std::lock_guard lock(m_mutex);
    m_shortWriteLimit = limit;
}

bool Link::setChunking(ReadChunking chunking) {
    if (!chunking.isValid()) {
        qCWarning(lcCamsim) << "read chunking rejected: a fixed size needs at least 1 byte, a size list an entry";
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_chunking = std::move(chunking);
    m_chunkIndex = 0;
    return true;
}

ReadChunking Link::chunking() const {
    std::lock_guard lock(m_mutex);
    return m_chunking;
}

void Link::scriptReads(std::vector<QByteArray> chunks) {
    std::lock_guard lock(m_mutex);
    // Replaces any chunks still unread from an earlier script.
    m_script.assign(std::make_move_iterator(chunks.begin()), std::make_move_iterator(chunks.end()));
    m_changed.notify_all();
}

std::size_t Link::scriptedReadsLeft() const {
    std::lock_guard lock(m_mutex);
    return m_script.size();
}

bool Link::waitForScriptedReads(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // True at once when no script is pending, false if chunks remain at the time-out.
    return m_changed.wait_for(lock, timeout, [this] { return m_script.empty(); });
}

std::uint64_t Link::bytesRead() const {
    std::lock_guard lock(m_mutex);
    return m_bytesRead;
}

void Link::queue(QByteArray bytes, Origin origin, qsizetype transferEnd) {
    if (bytes.isEmpty())
        return;
    // A mark at the start or end of the bytes would split nothing, so it becomes -1 and a read may
    // run on into the next segment.
    if (transferEnd <= 0 || transferEnd >= bytes.size())
        transferEnd = -1;
    m_bytes += static_cast<std::size_t>(bytes.size());
    if (origin == Origin::Stream)
        m_streamBytes += static_cast<std::size_t>(bytes.size());
    m_queue.push_back(Segment{std::move(bytes), 0, origin, transferEnd});
    m_changed.notify_all();
}

void Link::dropUnstartedStream() {
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        // A segment the host has begun to read stays, so its remainder still arrives; replies are
        // kept as well.
        if (it->origin == Origin::Stream && it->offset == 0) {
            m_bytes -= static_cast<std::size_t>(it->bytes.size());
            m_streamBytes -= static_cast<std::size_t>(it->bytes.size());
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
}

std::uint32_t Link::nextChunkLimit() {
    switch (m_chunking.kind) {
        case ReadChunking::Kind::Unlimited:
            return UINT32_MAX;
        case ReadChunking::Kind::Fixed:
            return m_chunking.sizes.front();
        case ReadChunking::Kind::Sizes: {
            const std::uint32_t limit = m_chunking.sizes[m_chunkIndex % m_chunking.sizes.size()];
            m_chunkIndex = (m_chunkIndex + 1) % m_chunking.sizes.size();
            return limit;
        }
    }
    return UINT32_MAX;
}

std::uint32_t Link::takeQueued(std::uint8_t* out, std::uint32_t size) {
    std::uint32_t taken = 0;
    while (taken < size && !m_queue.empty()) {
        Segment& segment = m_queue.front();
        // With 10 bytes marked at 6, a read of 8 returns 6 and stops; the next starts at offset 6,
        // no longer before the mark, and takes the other 4 and then following segments.
        const bool beforeEnd = segment.transferEnd > segment.offset;
        const qsizetype left = (beforeEnd ? segment.transferEnd : segment.bytes.size()) - segment.offset;
        const auto n = static_cast<std::uint32_t>(std::min<qsizetype>(left, size - taken));
        std::memcpy(out + taken, segment.bytes.constData() + segment.offset, n);
        segment.offset += n;
        taken += n;
        m_bytes -= n;
        if (segment.origin == Origin::Stream)
            m_streamBytes -= n;
        if (segment.offset == segment.bytes.size()) {
            m_queue.pop_front();
        } else if (beforeEnd && segment.offset == segment.transferEnd) {
            break;
        }
    }
    return taken;
}

// Leaves the script and the position in the size cycle alone, so both outlast a purge or power
// change.
void Link::clearQueue() {
    m_queue.clear();
    m_bytes = 0;
    m_streamBytes = 0;
}

}  // namespace camsim
