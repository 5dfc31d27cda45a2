#include "camsim/simcamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camsim/camsimlog.h"
#include "camsim/simbus.h"

namespace camsim {

namespace {

constexpr std::uint8_t kCmdStream = 0x01;
constexpr std::uint8_t kCmdRegister = 0x03;
constexpr std::uint8_t kCmdFormat = 0x06;
constexpr std::uint8_t kCmdVersion = 0x09;
constexpr qsizetype kStreamPictureBytes = SimCamera::kPictureBytes + 8;
constexpr std::size_t kNoiseTableSize = 65521;  // prime, so the per-picture shift cycles the whole table

std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Breaks every run of the marker pattern inside a picture and at its edges, where it would join the
// markers before and after it.
void breakFalseMarkers(std::uint8_t* picture, std::size_t size) {
    const auto& marker = SimCamera::kMarker;
    for (std::size_t i = 0; i + marker.size() <= size; ++i) {
        if (std::equal(marker.begin(), marker.end(), picture + i))
            picture[i + marker.size() - 1] += 1;
    }
    if (size >= 2 && picture[0] == 0x24 && picture[1] == 0x26)
        picture[1] += 1;
    if (size >= 2 && picture[size - 2] == 0x24 && picture[size - 1] == 0x26)
        picture[size - 1] += 1;
}

}  // namespace

SimCamera::SimCamera(Link& link, CameraConfig config, SimBus* bus, int bridgeId)
    : m_link(link), m_bus(bus), m_bridgeId(bridgeId), m_config(std::move(config)) {
    if (!(m_config.pictureRate > 0)) {
        qCWarning(lcCamsim) << "picture rate" << m_config.pictureRate << "is not above 0; using 60";
        m_config.pictureRate = 60.0;
    }
    renderBackground(m_config.background, m_radiance);
    std::uint64_t state = m_config.background.seed;
    const int amplitude = static_cast<int>(std::lround(std::clamp(m_config.background.noise, 0.0, 64.0)));
    m_noise.resize(kNoiseTableSize);
    for (auto& value : m_noise) {
        value = amplitude == 0 ? 0 : static_cast<std::int8_t>(int(splitmix(state) % (2 * amplitude + 1)) - amplitude);
    }
    if (!m_link.setChunking(m_config.readChunking))
        m_config.readChunking = ReadChunking::unlimited();
    powerUp();
}

SimCamera::~SimCamera() = default;

std::vector<FrameRecord> SimCamera::frameLog() const {
    std::lock_guard lock(m_link.mutex());
    return m_log;
}

void SimCamera::clearFrameLog() {
    std::lock_guard lock(m_link.mutex());
    m_log.clear();
}

bool SimCamera::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_link.mutex());
    return m_link.changed().wait_for(lock, timeout, [&] { return m_log.size() >= count; });
}

std::uint64_t SimCamera::rejectedFrames() const {
    std::lock_guard lock(m_link.mutex());
    return m_parser.rejectedFrames();
}

std::uint64_t SimCamera::strayBytes() const {
    std::lock_guard lock(m_link.mutex());
    return m_parser.strayBytes();
}

bool SimCamera::isStreaming() const {
    std::lock_guard lock(m_link.mutex());
    return m_streaming;
}

std::uint8_t SimCamera::streamMode() const {
    std::lock_guard lock(m_link.mutex());
    return m_mode;
}

StreamFormat SimCamera::streamFormat() const {
    std::lock_guard lock(m_link.mutex());
    switch (m_mode) {
        case 1:
            return StreamFormat::Pictures;
        case 0:
        case 4:
            return StreamFormat::TrackingPackets;
        default:
            return StreamFormat::None;
    }
}

std::uint8_t SimCamera::registerValue(std::uint16_t address) const {
    std::lock_guard lock(m_link.mutex());
    return m_registers[address];
}

std::optional<std::array<std::uint8_t, 3>> SimCamera::commandArguments(std::uint8_t command) const {
    std::lock_guard lock(m_link.mutex());
    const auto it = m_arguments.find(command);
    if (it == m_arguments.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::vector<std::uint8_t>> SimCamera::thresholdMap() const {
    std::lock_guard lock(m_link.mutex());
    return m_thresholds.map();
}

int SimCamera::thresholdUploads() const {
    std::lock_guard lock(m_link.mutex());
    return m_thresholds.completedUploads();
}

bool SimCamera::setPictureRate(double picturesPerSecond) {
    if (!(picturesPerSecond > 0) || !std::isfinite(picturesPerSecond)) {
        qCWarning(lcCamsim) << "picture rate" << picturesPerSecond << "rejected: it must be above 0";
        return false;
    }
    std::lock_guard lock(m_link.mutex());
    m_config.pictureRate = picturesPerSecond;
    m_config.pacing = Pacing::RealTime;
    m_nextPictureAt = Clock::now() + period();
    m_link.changed().notify_all();
    return true;
}

void SimCamera::setUnpaced() {
    std::lock_guard lock(m_link.mutex());
    m_config.pacing = Pacing::Unpaced;
    m_link.changed().notify_all();
}

void SimCamera::setStepped(bool stepped) {
    std::lock_guard lock(m_link.mutex());
    m_config.pacing = stepped ? Pacing::Stepped : Pacing::RealTime;
    m_nextPictureAt = Clock::now() + period();
    m_link.changed().notify_all();
}

Pacing SimCamera::pacing() const {
    std::lock_guard lock(m_link.mutex());
    return m_config.pacing;
}

double SimCamera::pictureRate() const {
    std::lock_guard lock(m_link.mutex());
    return m_config.pictureRate;
}

int SimCamera::step(int count) {
    std::lock_guard lock(m_link.mutex());
    if (!picturesFlow())
        return 0;
    int queued = 0;
    for (; queued < count; ++queued)
        queuePicture();
    return queued;
}

bool SimCamera::setReadChunking(ReadChunking chunking) {
    return m_link.setChunking(std::move(chunking));
}

void SimCamera::scriptReads(std::vector<QByteArray> chunks) {
    m_link.scriptReads(std::move(chunks));
}

std::size_t SimCamera::scriptedReadsLeft() const {
    return m_link.scriptedReadsLeft();
}

bool SimCamera::waitForScriptedReads(std::chrono::milliseconds timeout) const {
    return m_link.waitForScriptedReads(timeout);
}

void SimCamera::injectBytes(const QByteArray& bytes) {
    std::lock_guard lock(m_link.mutex());
    // Not part of a picture: a stop command does not take it back.
    m_link.queue(bytes, Link::Origin::Reply);
}

void SimCamera::setGarbageBytesPerPicture(std::uint32_t count) {
    std::lock_guard lock(m_link.mutex());
    m_config.garbageBytesPerPicture = count;
}

void SimCamera::setVersionReply(VersionReply reply) {
    std::lock_guard lock(m_link.mutex());
    m_config.versionReply = reply;
}

QByteArray SimCamera::userArea() const {
    return m_bus ? m_bus->userArea(m_bridgeId) : QByteArray();
}

bool SimCamera::setUserArea(const QByteArray& bytes) {
    return m_bus && m_bus->setUserArea(m_bridgeId, bytes);
}

QByteArray SimCamera::renderPicture(std::uint64_t index) const {
    std::lock_guard lock(m_link.mutex());
    QByteArray picture(kPictureBytes, Qt::Uninitialized);
    renderInto(reinterpret_cast<std::uint8_t*>(picture.data()), index);
    return picture;
}

std::uint64_t SimCamera::picturesSent() const {
    std::lock_guard lock(m_link.mutex());
    return m_picturesSent;
}

std::uint64_t SimCamera::picturesDropped() const {
    std::lock_guard lock(m_link.mutex());
    return m_picturesDropped;
}

std::uint64_t SimCamera::bytesRead() const {
    return m_link.bytesRead();
}

void SimCamera::received(const std::uint8_t* data, std::size_t size, Clock::time_point at) {
    m_parser.feed(data, size, [&](const CommandFrame& frame) { handleFrame(frame, at); });
}

void SimCamera::produce(Clock::time_point now) {
    if (!picturesFlow())
        return;
    switch (m_config.pacing) {
        case Pacing::Stepped:
            return;
        case Pacing::Unpaced:
            if (m_link.queuedStreamBytes() == 0)
                queuePicture();
            return;
        case Pacing::RealTime: {
            if (now < m_nextPictureAt)
                return;
            const Clock::duration each = period();
            const std::int64_t due = (now - m_nextPictureAt) / each + 1;
            m_nextPictureAt += due * each;
            // Of a long stall only the last two pictures could still fit the backlog.
            const std::int64_t considered = std::min<std::int64_t>(due, 2);
            m_picturesDropped += static_cast<std::uint64_t>(due - considered);
            for (std::int64_t k = 0; k < considered; ++k) {
                if (m_link.queuedStreamBytes() < static_cast<std::size_t>(kStreamPictureBytes)) {
                    queuePicture();
                } else {
                    ++m_picturesDropped;
                }
            }
            return;
        }
    }
}

Clock::time_point SimCamera::nextDue() const {
    if (picturesFlow() && m_config.pacing == Pacing::RealTime)
        return m_nextPictureAt;
    return Clock::time_point::max();
}

void SimCamera::powerUp() {
    m_registers.fill(0);
    m_registers[reg::kGain] = 0x20;
    m_registers[reg::kBlackLevel] = 0x40;
    m_registers[reg::kAmplifier] = 0x88;
    m_registers[reg::kExposure] = 0xFF;
    m_registers[reg::kExposureFine] = 0xFF;
    m_streaming = false;
    m_mode = 1;
    m_arguments.clear();
    m_parser.clear();
    m_thresholds.reset();
}

void SimCamera::transmitCleared() {
    m_parser.clear();
}

void SimCamera::handleFrame(const CommandFrame& frame, Clock::time_point at) {
    m_log.push_back(FrameRecord{frame, at});
    const std::uint8_t command = frame[1];
    m_arguments[command] = {frame[2], frame[3], frame[4]};
    switch (command) {
        case kCmdStream:
            if (frame[4] == 1) {
                startStream(at);
            } else if (frame[4] == 0) {
                m_streaming = false;
                m_link.dropUnstartedStream();
            }
            break;
        case kCmdRegister:
            m_registers[(frame[2] << 8) | frame[3]] = frame[4];
            break;
        case kCmdFormat:
            if (frame[4] != m_mode) {
                m_mode = frame[4];
                m_nextPictureAt = at + period();
            }
            break;
        case kCmdVersion:
            if (m_config.versionReply) {
                const auto& reply = *m_config.versionReply;
                m_link.queue(QByteArray(reinterpret_cast<const char*>(reply.data()), 2), Link::Origin::Reply);
            }
            break;
        case ThresholdMapDecoder::kHeaderCommand:
            m_thresholds.header(frame[4]);
            break;
        case ThresholdMapDecoder::kRowCommand:
            m_thresholds.row(frame[2], frame[3], frame[4]);
            break;
        default:
            break;
    }
}

void SimCamera::startStream(Clock::time_point at) {
    if (m_streaming)
        return;
    m_streaming = true;
    m_nextPictureAt = at + period();
}

void SimCamera::queuePicture() {
    if (m_config.garbageBytesPerPicture > 0) {
        QByteArray junk(static_cast<qsizetype>(m_config.garbageBytesPerPicture), Qt::Uninitialized);
        std::uint64_t state = (std::uint64_t(m_config.background.seed) << 32) ^ m_picturesSent ^ 0xA5A5A5A5ull;
        for (char& byte : junk)
            byte = static_cast<char>(splitmix(state) & 0xFF);
        m_link.queue(std::move(junk), Link::Origin::Stream);
    }
    QByteArray bytes(kStreamPictureBytes, Qt::Uninitialized);
    auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
    std::memcpy(out, kMarker.data(), kMarker.size());
    renderInto(out + kMarker.size(), m_picturesSent);
    m_link.queue(std::move(bytes), Link::Origin::Stream);
    ++m_picturesSent;
}

void SimCamera::renderInto(std::uint8_t* out, std::uint64_t index) const {
    const SensorTransfer transfer = SensorTransfer::fromRegisters(m_registers);
    if (m_signalTransfer != transfer) {
        m_signal.resize(kPictureBytes);
        for (int i = 0; i < kPictureBytes; ++i) {
            const double value = std::floor(m_radiance[i] * transfer.scale - transfer.black + 0.5);
            m_signal[i] = static_cast<std::int16_t>(std::clamp(value, -1024.0, 1024.0));
        }
        m_signalTransfer = transfer;
    }
    std::size_t shift = static_cast<std::size_t>((index * 2654435761ull) % kNoiseTableSize);
    for (int i = 0; i < kPictureBytes; ++i) {
        const int value = m_signal[i] + m_noise[shift];
        out[i] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
        if (++shift == kNoiseTableSize)
            shift = 0;
    }
    breakFalseMarkers(out, kPictureBytes);
}

Clock::duration SimCamera::period() const {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / m_config.pictureRate));
}

bool SimCamera::picturesFlow() const {
    return m_streaming && m_mode == 1;
}

}  // namespace camsim
