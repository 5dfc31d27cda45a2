/*
 * Plays the infrared camera's firmware behind a bridge: host bytes become command frames that set
 * registers, stream mode and the threshold map, and pictures or tracking packets are queued on the
 * link in return. received() feeds the parser, which hands frames to handleFrame(); produce()
 * works out from the pacing what is due and calls queuePicture(). Rendering starts from scene
 * radiance, applies the sensor transfer given by the registers, then adds noise, and redraws the
 * pixels that contact spots reach. State is shared under the link's mutex: received(), produce(),
 * nextDue(), powerUp(), transmitCleared() and the private helpers touch it without locking, so
 * their callers must already hold it.
 */
#include "camsim/simcamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camsim/camsimlog.h"
#include "camsim/simbus.h"

namespace camsim {

namespace {

// Commands are told apart by frame[1]; frame[2] to frame[4] are their arguments.
constexpr std::uint8_t kCmdStream = 0x01;
constexpr std::uint8_t kCmdRegister = 0x03;
constexpr std::uint8_t kCmdFormat = 0x06;
constexpr std::uint8_t kCmdVersion = 0x09;
constexpr qsizetype kStreamPictureBytes = SimCamera::kPictureBytes + 8;
// Picture bytes that share the bridge's last USB packet of a picture with the marker behind it.
constexpr qsizetype kLastPacketPictureBytes = 64;
constexpr std::size_t kNoiseTableSize = 65521;  // prime, so the per-picture shift cycles the whole table
// A run packet carries x, y and length of a lit stretch; the end packet closes a picture and
// carries its mean level in the third field.
constexpr std::uint8_t kRunPacket = 0x37;
constexpr std::uint8_t kEndPacket = 0x38;
// Spot radiance is added where it is above peak * exp(-30), as for the background's hot spots.
constexpr double kSpotReach = 30.0;

struct FaultRun {
    std::uint16_t x, y, length;
};
// For a 640 by 480 picture these start right of the last column, start inside but run over the
// right edge (630 + 20 = 650), lie below the last row, and have every field at its maximum.
constexpr FaultRun kOutsideRuns[] = {{640, 10, 1}, {630, 100, 20}, {0, 480, 10}, {65535, 65535, 65535}};

// The three values go out high byte first between a fixed head and tail: a run at x 300, y 5,
// length 12 becomes 24 37 01 2C 00 05 00 0C 25 26 in hex.
void appendPacket(QByteArray& out, std::uint8_t type, std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    const char packet[SimCamera::kPacketBytes] = {
        0x24,           char(type),   char(a >> 8),   char(a & 0xFF), char(b >> 8),
        char(b & 0xFF), char(c >> 8), char(c & 0xFF), 0x25,           0x26};
    out.append(packet, SimCamera::kPacketBytes);
}

// One picture's levels: signal plus noise, clamped. Distinct buffers and a fixed count let the
// compiler vectorise the loop.
void addNoise(std::uint8_t* __restrict out, const std::int16_t* __restrict signal,
              const std::int8_t* __restrict noise) {
    // The sum is taken as int before the clamp, so signal 1 with noise -3 gives 0 instead of
    // wrapping to 254.
    for (int i = 0; i < SimCamera::kPictureBytes; ++i)
        out[i] = static_cast<std::uint8_t>(std::clamp(signal[i] + noise[i], 0, 255));
}

std::uint32_t rowSum(const std::uint8_t* __restrict row) {
    std::uint32_t sum = 0;
    for (int x = 0; x < SimCamera::kWidth; ++x)
        sum += row[x];
    return sum;
}

// lit[x] := 1 where the level is above the threshold, else 0; true when any is.
bool markLit(const std::uint8_t* __restrict row, const std::uint8_t* __restrict thresholds,
             std::uint8_t* __restrict lit) {
    // There is no early exit at the first lit pixel: on true the caller goes on to read the flags
    // of the whole row.
    std::uint8_t any = 0;
    for (int x = 0; x < SimCamera::kWidth; ++x) {
        lit[x] = row[x] > thresholds[x] ? 1 : 0;
        any |= lit[x];
    }
    return any != 0;
}

// The same index gives the same shift, so a picture can be rendered again with identical noise.
// Index 0 gives 0, index 1 gives 49009, and index 2 gives 32497 (98018 - 65521).
std::size_t noiseShift(std::uint64_t index) {
    return static_cast<std::size_t>((index * 2654435761ull) % kNoiseTableSize);
}

// Advances the caller's state, so successive calls differ while the same starting state repeats
// the same sequence; the noise table, junk and flood runs are reproducible because of this.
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
    // Written as a sum because size - marker.size() would wrap for a buffer shorter than the
    // marker.
    for (std::size_t i = 0; i + marker.size() <= size; ++i) {
        if (std::equal(marker.begin(), marker.end(), picture + i))
            picture[i + marker.size() - 1] += 1;
    }
    // Half a pattern at an edge is broken too: 0x26 becomes 0x27, a change of one level.
    if (size >= 2 && picture[0] == 0x24 && picture[1] == 0x26)
        picture[1] += 1;
    if (size >= 2 && picture[size - 2] == 0x24 && picture[size - 1] == 0x26)
        picture[size - 1] += 1;
}

}  // namespace

// m_truth is built from m_config because the parameter has been moved from, so m_config must stay
// declared before m_truth in the class.
SimCamera::SimCamera(Link& link, CameraConfig config, SimBus* bus, int bridgeId)
    : m_link(link),
      m_bus(bus),
      m_bridgeId(bridgeId),
      m_config(std::move(config)),
      m_truth(m_config.groundTruth),
      m_contactsOrigin(Clock::now()) {
    // Negated so that NaN is caught as well as zero and negative rates; period() divides by this
    // value.
    if (!(m_config.pictureRate > 0)) {
        qCWarning(lcCamsim) << "picture rate" << m_config.pictureRate << "is not above 0; using 60";
        m_config.pictureRate = 60.0;
    }
    renderBackground(m_config.background, m_radiance);
    std::uint64_t state = m_config.background.seed;
    // The limit of 64 keeps the noise within int8_t, and whole levels are used: 2.4 becomes an
    // amplitude of 2.
    const int amplitude = static_cast<int>(std::lround(std::clamp(m_config.background.noise, 0.0, 64.0)));
    // The cyclic table, followed by a picture's worth of its own start, so that a picture's noise is
    // one straight stretch from any shift.
    m_noise.resize(kNoiseTableSize + kPictureBytes);
    for (std::size_t i = 0; i < kNoiseTableSize; ++i) {
        // With amplitude 3 the remainder is 0 to 6 and the result -3 to 3. The cast to int comes
        // before the subtraction, which would otherwise wrap in unsigned arithmetic.
        m_noise[i] =
            amplitude == 0 ? 0 : static_cast<std::int8_t>(int(splitmix(state) % (2 * amplitude + 1)) - amplitude);
    }
    // The modulo lets the copy go round the table as often as needed when a picture is longer than
    // the table.
    for (std::size_t i = kNoiseTableSize; i < m_noise.size(); ++i)
        m_noise[i] = m_noise[i % kNoiseTableSize];
    if (!m_link.setChunking(m_config.readChunking))
        m_config.readChunking = ReadChunking::unlimited();
    powerUp();
}

SimCamera::~SimCamera() = default;

// Returns a copy made under the lock, so the caller can walk it while further frames are logged.
std::vector<FrameRecord> SimCamera::frameLog() const {
    std::lock_guard lock(m_link.mutex());
    return m_log;
}

void SimCamera::clearFrameLog() {
    std::lock_guard lock(m_link.mutex());
    m_log.clear();
}

// `count` is the total logged since the last clearFrameLog(), not the number of new frames, so the
// call returns at once when that many are already there. The wait releases the mutex, which lets
// frames arrive meanwhile; false means the time-out passed first.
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

// Tells what the selected mode would send, even while the stream is off. The modes listed here
// must agree with streamFlows().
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

// The last arguments seen for a command since power-up, kept for commands the camera does not act
// on too; empty when it has not arrived.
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

std::uint8_t SimCamera::thresholdAt(int x, int y) const {
    std::lock_guard lock(m_link.mutex());
    const auto& map = m_thresholds.map();
    if (!map || x < 0 || x >= kWidth || y < 0 || y >= kHeight)
        return kDefaultThreshold;
    // A cell covers 4 by 4 pixels: x 13, y 9 falls in column 3 of row 2, so the index is 2 *
    // kColumns + 3.
    return (*map)[static_cast<std::size_t>((y / 4) * ThresholdMapDecoder::kColumns + x / 4)];
}

GroundTruthParams SimCamera::groundTruth() const {
    std::lock_guard lock(m_link.mutex());
    return m_config.groundTruth;
}

void SimCamera::setGroundTruth(const GroundTruthParams& params) {
    std::lock_guard lock(m_link.mutex());
    m_config.groundTruth = params;
    m_truth = GroundTruth(params);
    m_screenRenderer.invalidate();
    // An empty generation matches no content generation, so the next sceneRadiance() renders the
    // screens again although their content has not changed. It also drops the cached signal then.
    m_screenGeneration.reset();
}

ScreenLook SimCamera::screenLook() const {
    std::lock_guard lock(m_link.mutex());
    return m_config.screen;
}

void SimCamera::setScreenLook(const ScreenLook& look) {
    std::lock_guard lock(m_link.mutex());
    m_config.screen = look;
    m_screenRenderer.invalidate();
    m_screenGeneration.reset();
}

// Passing one origin to several cameras puts their real-time scripts on the same clock. The other
// pacings count pictures instead, hence the counter restarts at 0 here.
void SimCamera::setContacts(ContactScript script, std::optional<Clock::time_point> origin) {
    std::lock_guard lock(m_link.mutex());
    m_contacts = std::move(script);
    m_contactsOrigin = origin.value_or(Clock::now());
    m_contactPictures = 0;
}

ContactScript SimCamera::contacts() const {
    std::lock_guard lock(m_link.mutex());
    return m_contacts;
}

// Contacts of the last tracking picture, including those that map to no camera position. Pictures
// sent in mode 1 do not update the list.
std::vector<DrawnContact> SimCamera::lastDrawnContacts() const {
    std::lock_guard lock(m_link.mutex());
    return m_drawn;
}

bool SimCamera::setPictureRate(double picturesPerSecond) {
    // Negation rejects NaN. Infinity must go too, since it would give a period of zero, by which
    // produce() divides.
    if (!(picturesPerSecond > 0) || !std::isfinite(picturesPerSecond)) {
        qCWarning(lcCamsim) << "picture rate" << picturesPerSecond << "rejected: it must be above 0";
        return false;
    }
    std::lock_guard lock(m_link.mutex());
    m_config.pictureRate = picturesPerSecond;
    // Setting a rate also ends stepped or unpaced operation.
    m_config.pacing = Pacing::RealTime;
    // The schedule starts afresh one period from now, so no pictures fall due for time spent under
    // the old pacing.
    m_nextPictureAt = Clock::now() + period();
    m_link.changed().notify_all();
    return true;
}

// The rate is kept and still matters: without real-time pacing, scriptTime() divides the picture
// count by it to get seconds.
void SimCamera::setUnpaced() {
    std::lock_guard lock(m_link.mutex());
    m_config.pacing = Pacing::Unpaced;
    m_link.changed().notify_all();
}

// Passing false selects real time whatever the pacing was before, including unpaced.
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

// Works under every pacing and skips the backlog check, so pictures may pile up on the link; the
// result is 0 when no stream flows. The pictures share one due time, but under stepped pacing
// contacts still move, because their script time comes from the picture count.
int SimCamera::step(int count) {
    std::lock_guard lock(m_link.mutex());
    if (!streamFlows())
        return 0;
    const Clock::time_point now = Clock::now();
    int queued = 0;
    for (; queued < count; ++queued)
        queuePicture(now);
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

void SimCamera::setTrackingFaults(const TrackingFaults& faults) {
    std::lock_guard lock(m_link.mutex());
    m_config.trackingFaults = faults;
}

TrackingFaults SimCamera::trackingFaults() const {
    std::lock_guard lock(m_link.mutex());
    return m_config.trackingFaults;
}

void SimCamera::setVersionReply(VersionReply reply) {
    std::lock_guard lock(m_link.mutex());
    m_config.versionReply = reply;
}

// Goes straight to the bus without taking the link's mutex; a camera without a bus has an empty
// area and refuses writes.
QByteArray SimCamera::userArea() const {
    return m_bus ? m_bus->userArea(m_bridgeId) : QByteArray();
}

bool SimCamera::setUserArea(const QByteArray& bytes) {
    return m_bus && m_bus->setUserArea(m_bridgeId, bytes);
}

// Renders what mode 1 would send for this index with the present registers and scene, without
// contacts or markers. Counters stay as they are, but the mutable render caches are filled, so the
// lock is needed despite const.
QByteArray SimCamera::renderPicture(std::uint64_t index) const {
    std::lock_guard lock(m_link.mutex());
    QByteArray picture(kPictureBytes, Qt::Uninitialized);
    auto* out = reinterpret_cast<std::uint8_t*>(picture.data());
    renderInto(out, index, {});
    breakFalseMarkers(out, kPictureBytes);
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

// handleFrame() runs inside feed(), so frames completed by one call share its arrival time.
void SimCamera::received(const std::uint8_t* data, std::size_t size, Clock::time_point at) {
    m_parser.feed(data, size, [&](const CommandFrame& frame) { handleFrame(frame, at); });
}

void SimCamera::produce(Clock::time_point now) {
    if (!streamFlows())
        return;
    switch (m_config.pacing) {
        case Pacing::Stepped:
            return;
        case Pacing::Unpaced:
            // The next picture waits until the stream queue is empty, so the reader sets the
            // speed, and no picture is dropped.
            if (m_link.queuedStreamBytes() == 0)
                queuePicture(now);
            return;
        case Pacing::RealTime: {
            if (now < m_nextPictureAt)
                return;
            const Clock::duration each = period();
            // Saved before m_nextPictureAt moves on, because pictures are stamped with their own
            // due times rather than with now.
            const Clock::time_point first = m_nextPictureAt;
            // With a period of 10 ms and now 25 ms past the due time, 25 / 10 + 1 = 3 pictures are
            // due, at +0, +10 and +20 ms. The next is set to +30 ms, the first is counted as
            // dropped, and those at +10 and +20 ms are tried.
            const std::int64_t due = (now - m_nextPictureAt) / each + 1;
            // Moving on by whole periods keeps the original grid, so a late call does not delay
            // later pictures.
            m_nextPictureAt += due * each;
            // Of a long stall only the last two pictures could still fit the backlog.
            const std::int64_t considered = std::min<std::int64_t>(due, 2);
            m_picturesDropped += static_cast<std::uint64_t>(due - considered);
            for (std::int64_t k = due - considered; k < due; ++k) {
                if (m_link.queuedStreamBytes() < backlogLimit()) {
                    queuePicture(first + k * each);
                } else {
                    ++m_picturesDropped;
                }
            }
            return;
        }
    }
}

// The latest possible time stands for no timed work: unpaced pictures wait for the reader and
// stepped ones for step().
Clock::time_point SimCamera::nextDue() const {
    if (streamFlows() && m_config.pacing == Pacing::RealTime)
        return m_nextPictureAt;
    return Clock::time_point::max();
}

// Puts back the power-up registers, mode 1 with the stream off, and no threshold map. The frame
// log, picture counters, contacts and configuration are left alone.
void SimCamera::powerUp() {
    m_registers.fill(0);
    m_registers[reg::kGain] = 0x20;
    m_registers[reg::kBlackLevel] = 0x40;
    m_registers[reg::kAmplifier] = 0x88;
    m_registers[reg::kExposure] = 0xFF;
    m_registers[reg::kExposureFine] = 0xFF;
    m_streaming = false;
    m_pictureMarkerSent = false;
    m_mode = 1;
    m_arguments.clear();
    m_parser.clear();
    m_thresholds.reset();
}

// Clears the parser only; registers, stream state and threshold map survive, unlike in powerUp().
void SimCamera::transmitCleared() {
    m_parser.clear();
}

void SimCamera::handleFrame(const CommandFrame& frame, Clock::time_point at) {
    // Logged before the command is looked at, so unknown commands appear too; the log grows until
    // clearFrameLog().
    m_log.push_back(FrameRecord{frame, at});
    const std::uint8_t command = frame[1];
    m_arguments[command] = {frame[2], frame[3], frame[4]};
    switch (command) {
        case kCmdStream:
            // Only 1 and 0 have an effect; with another value the frame is just recorded.
            if (frame[4] == 1) {
                startStream(at);
            } else if (frame[4] == 0) {
                // Said at debug level, so that a system test can see the driver's stop command.
                if (m_streaming)
                    qCDebug(lcCamsim) << "stream off";
                m_streaming = false;
                m_link.dropUnstartedStream();
            }
            break;
        case kCmdRegister:
            // The address is sent high byte first: 0x30 and 0x0A select 0x300A. A change that
            // alters the sensor transfer takes effect in the next picture rendered, as
            // renderInto() derives the transfer anew.
            m_registers[(frame[2] << 8) | frame[3]] = frame[4];
            break;
        case kCmdFormat:
            // Repeating the current mode disturbs neither the schedule nor the marker state. After
            // a real change the next picture must bring its own leading marker, since the one sent
            // earlier may have tracking packets behind it. Modes that send nothing are stored as
            // well.
            if (frame[4] != m_mode) {
                m_mode = frame[4];
                m_pictureMarkerSent = false;
                m_nextPictureAt = at + period();
            }
            break;
        case kCmdVersion:
            // With no reply configured the camera stays silent.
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
    // A repeated start must not reset the schedule or send a second leading marker in mid-stream.
    if (m_streaming)
        return;
    m_streaming = true;
    m_pictureMarkerSent = false;
    m_nextPictureAt = at + period();
}

void SimCamera::queuePicture(Clock::time_point due) {
    if (m_mode == 1) {
        // [junk, marker] when the stream begins, the picture, then the junk and the marker that open
        // the next picture: the stream runs on through a picture's end into the next marker.
        const QByteArray leading = m_pictureMarkerSent ? QByteArray() : markerWithJunk(m_picturesSent);
        // Junk depends only on the seed and the picture number, so the next picture's junk is the
        // same whether it is sent here or, after a restart, as leading bytes.
        const QByteArray trailing = markerWithJunk(m_picturesSent + 1);
        QByteArray bytes(leading.size() + kPictureBytes + trailing.size(), Qt::Uninitialized);
        auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
        std::memcpy(out, leading.constData(), static_cast<std::size_t>(leading.size()));
        std::uint8_t* picture = out + leading.size();
        // No spots are passed: contacts show up only in tracking mode.
        renderInto(picture, m_picturesSent, {});
        // Only the picture's own bytes are handed over, so the real markers around it stay whole.
        breakFalseMarkers(picture, kPictureBytes);
        std::memcpy(picture + kPictureBytes, trailing.constData(), static_cast<std::size_t>(trailing.size()));
        // The picture's last bytes and the marker behind it come in the bridge's last USB packet of
        // the picture, so a reader that keeps up gets them in one read.
        const qsizetype transferEnd = leading.size() + kPictureBytes - kLastPacketPictureBytes;
        m_link.queue(std::move(bytes), Link::Origin::Stream, transferEnd);
        m_pictureMarkerSent = true;
        ++m_picturesSent;
        // Counts since the last setContacts(), while m_picturesSent runs on and selects noise and
        // junk.
        ++m_contactPictures;
    } else {
        queueTrackingPicture(due);
    }
}

void SimCamera::queueGarbage() {
    if (m_config.garbageBytesPerPicture == 0)
        return;
    m_link.queue(junk(m_picturesSent), Link::Origin::Stream);
}

QByteArray SimCamera::junk(std::uint64_t index) const {
    QByteArray junk(static_cast<qsizetype>(m_config.garbageBytesPerPicture), Qt::Uninitialized);
    // The constant differs from the one in trackingPackets(), so junk and flood runs draw
    // different sequences for the same seed and index.
    std::uint64_t state = (std::uint64_t(m_config.background.seed) << 32) ^ index ^ 0xA5A5A5A5ull;
    for (char& byte : junk)
        byte = static_cast<char>(splitmix(state) & 0xFF);
    return junk;
}

QByteArray SimCamera::markerWithJunk(std::uint64_t index) const {
    return junk(index) + QByteArray(reinterpret_cast<const char*>(kMarker.data()), kMarker.size());
}

// The levels are rendered only to find the lit runs and are not sent, so breakFalseMarkers() is
// not needed. Junk is queued before the counter moves, which gives it this picture's number.
void SimCamera::queueTrackingPicture(Clock::time_point due) {
    queueGarbage();
    const std::vector<Spot> spots = spotsAt(scriptTime(due));
    m_trackingLevels.resize(kPictureBytes);
    renderInto(m_trackingLevels.data(), m_picturesSent, spots);
    m_link.queue(trackingPackets(m_trackingLevels.data(), m_picturesSent), Link::Origin::Stream);
    ++m_picturesSent;
    ++m_contactPictures;
}

// In real time the script follows the clock, so dropped pictures still move contacts on: at 60
// pictures a second, a due time 0.5 s after the origin is 0.5 seconds or 30 pictures. Otherwise
// the 31st picture since setContacts(), with the counter at 30, gives the same values.
double SimCamera::scriptTime(Clock::time_point due) const {
    double pictures = static_cast<double>(m_contactPictures);
    double seconds = pictures / m_config.pictureRate;
    if (m_config.pacing == Pacing::RealTime) {
        seconds = std::chrono::duration<double>(due - m_contactsOrigin).count();
        pictures = seconds * m_config.pictureRate;
    }
    return m_contacts.unit() == ContactScript::TimeUnit::Seconds ? seconds : pictures;
}

std::vector<SimCamera::Spot> SimCamera::spotsAt(double scriptTime) {
    m_drawn.clear();
    std::vector<Spot> spots;
    for (const ActiveContact& contact : m_contacts.at(scriptTime)) {
        DrawnContact drawn{contact.id, contact.kind, contact.at, m_truth.desktopToCamera(contact.at),
                           m_contacts.look(contact.kind)};
        if (drawn.camera && drawn.look.radius > 0 && drawn.look.peak > 0)
            spots.push_back({*drawn.camera, drawn.look});
        // Recorded even when no spot was made, so a contact outside the camera's view can still be
        // seen in lastDrawnContacts().
        m_drawn.push_back(drawn);
    }
    if (m_bus != nullptr) {
        // advance() is called once per tracking picture, so a further call elsewhere would move
        // the simulated user on between pictures.
        if (const auto tap = m_bus->targetTapper().advance(m_bridgeId)) {
            const int id = m_bus->targetTapper().config().contactId;
            DrawnContact drawn{id, ContactKind::Pen, *tap, m_truth.desktopToCamera(*tap),
                               m_contacts.look(ContactKind::Pen)};
            if (drawn.camera && drawn.look.radius > 0 && drawn.look.peak > 0)
                spots.push_back({*drawn.camera, drawn.look});
            m_drawn.push_back(drawn);
        }
    }
    return spots;
}

// The screens' light is rendered once per content generation (and ground truth and look); a picture
// then costs what it cost without it.
const float* SimCamera::sceneRadiance() const {
    if (m_bus == nullptr)
        return m_radiance.data();
    const ScreenContent& screen = m_bus->screenContent();
    if (m_screenGeneration != screen.generation()) {
        const ScreenContent::Snapshot content = screen.snapshot();
        m_screenLit = m_screenRenderer.render(m_truth, m_config.screen, content, m_screenRadiance);
        if (m_screenLit) {
            m_sceneRadiance.resize(kPictureBytes);
            for (int i = 0; i < kPictureBytes; ++i)
                m_sceneRadiance[i] = m_radiance[i] + m_screenRadiance[i];
        }
        // Takes the generation of the snapshot that was drawn, not a fresh reading: content that
        // changes meanwhile then still differs and is rendered for the next picture.
        m_screenGeneration = content.generation;
        // m_signal was computed from the old radiance, so it must be rebuilt even if the registers
        // are unchanged.
        m_signalTransfer.reset();
    }
    return m_screenLit ? m_sceneRadiance.data() : m_radiance.data();
}

void SimCamera::renderInto(std::uint8_t* out, std::uint64_t index, const std::vector<Spot>& spots) const {
    const SensorTransfer transfer = SensorTransfer::fromRegisters(m_registers);
    // Must come before the transfer is compared, because it may reset m_signalTransfer when the
    // scene has changed.
    const float* radiance = sceneRadiance();
    if (m_signalTransfer != transfer) {
        m_signal.resize(kPictureBytes);
        for (int i = 0; i < kPictureBytes; ++i) {
            // Adding 0.5 before floor rounds to the nearest level: radiance 50.3, scale 2 and
            // black 10 give 91.1, hence 91.
            const double value = std::floor(radiance[i] * transfer.scale - transfer.black + 0.5);
            // The limits fit int16_t and lie far enough out that noise of at most 64 cannot bring
            // a saturated level back into 0 to 255.
            m_signal[i] = static_cast<std::int16_t>(std::clamp(value, -1024.0, 1024.0));
        }
        m_signalTransfer = transfer;
    }
    addNoise(out, m_signal.data(), m_noise.data() + noiseShift(index));
    if (!spots.empty())
        addSpots(out, index, transfer, spots);
}

// Spots add radiance before the sensor transfer, so they saturate and fall off as the registers say;
// overlapping spots add up. Only the pixels they reach are rendered again.
void SimCamera::addSpots(std::uint8_t* out, std::uint64_t index, const SensorTransfer& transfer,
                         const std::vector<Spot>& spots) const {
    // Between calls this buffer must be zero throughout; the last loop clears just the pixels it
    // used, which saves wiping a whole picture.
    m_spotRadiance.resize(kPictureBytes, 0.0f);
    m_spotPixels.clear();
    for (const Spot& spot : spots) {
        const double sigma = std::clamp(spot.look.radius, SpotLook::kMinRadius, SpotLook::kMaxRadius);
        // Solves d * d / (2 * sigma * sigma) = 30 for d, about 7.75 sigma: a radius of 2 reaches
        // some 15.5 pixels.
        const double reach = sigma * std::sqrt(2.0 * kSpotReach);
        // The window is cut to the picture before it becomes ints: a contact far off maps far off.
        const double left = std::max(0.0, std::floor(spot.at.x - reach));
        const double right = std::min(kWidth - 1.0, std::ceil(spot.at.x + reach));
        const double top = std::max(0.0, std::floor(spot.at.y - reach));
        const double bottom = std::min(kHeight - 1.0, std::ceil(spot.at.y + reach));
        // A spot wholly outside leaves an empty window: at x 5000 the left edge lies beyond the
        // last column.
        if (!(left <= right && top <= bottom))
            continue;
        const int x0 = static_cast<int>(left), x1 = static_cast<int>(right);
        const int y0 = static_cast<int>(top), y1 = static_cast<int>(bottom);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const double dx = x - spot.at.x, dy = y - spot.at.y;
                const double d2 = (dx * dx + dy * dy) / (2.0 * sigma * sigma);
                // Skips the corners of the square window, which lie outside the round spot.
                if (d2 >= kSpotReach)
                    continue;
                const int i = y * kWidth + x;
                // Zero means not touched yet, so a pixel under two spots is listed once while both
                // add their radiance.
                if (m_spotRadiance[i] == 0.0f)
                    m_spotPixels.push_back(i);
                m_spotRadiance[i] += static_cast<float>(spot.look.peak * std::exp(-d2));
            }
        }
    }
    const float* scene = sceneRadiance();
    const std::size_t shift = noiseShift(index);
    for (const int i : m_spotPixels) {
        // The pixel is computed anew from scene plus spots, with the same rounding and noise as
        // the base picture; adding the spot to the finished level would miss saturation.
        const double radiance = double(scene[i]) + double(m_spotRadiance[i]);
        const double level = std::clamp(std::floor(radiance * transfer.scale - transfer.black + 0.5), -1024.0, 1024.0);
        const int value = static_cast<int>(level) + m_noise[shift + static_cast<std::size_t>(i)];
        out[i] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
        m_spotRadiance[i] = 0.0f;
    }
}

QByteArray SimCamera::trackingPackets(const std::uint8_t* levels, std::uint64_t index) const {
    // Each pixel's threshold, spread from the cells whenever another map has arrived.
    const int uploads = m_thresholds.map() ? m_thresholds.completedUploads() : 0;
    // The per-pixel map is rebuilt on first use and when the upload count changes, not for every
    // picture.
    if (m_pixelThresholds.empty() || uploads != m_pixelThresholdsFrom) {
        m_pixelThresholds.assign(kPictureBytes, kDefaultThreshold);
        if (const auto& map = m_thresholds.map()) {
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x)
                    m_pixelThresholds[y * kWidth + x] = (*map)[(y / 4) * ThresholdMapDecoder::kColumns + x / 4];
            }
        }
        m_pixelThresholdsFrom = uploads;
    }

    QByteArray out;
    std::uint64_t sum = 0;
    // A pixel is lit when its level is above its threshold; a cell of 255 can never be passed.
    std::array<std::uint8_t, kWidth> lit;
    for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* row = levels + y * kWidth;
        // Summed before dark rows are skipped, because the end packet's mean covers the whole
        // picture.
        sum += rowSum(row);
        if (!markLit(row, m_pixelThresholds.data() + y * kWidth, lit.data()))
            continue;
        int runStart = -1;
        // Goes one step past the row to close a run that touches the right edge: in a row of 640,
        // pixels 636 to 639 end at x 640 with length 4.
        for (int x = 0; x <= kWidth; ++x) {
            const bool on = x < kWidth && lit[x];
            if (on && runStart < 0) {
                runStart = x;
            } else if (!on && runStart >= 0) {
                appendPacket(out, kRunPacket, std::uint16_t(runStart), std::uint16_t(y), std::uint16_t(x - runStart));
                runStart = -1;
            }
        }
    }

    const TrackingFaults& faults = m_config.trackingFaults;
    for (std::uint32_t k = 0; k < faults.outsideRuns; ++k) {
        // Cycles through the table: six runs are its four entries and then the first two again.
        const FaultRun& run = kOutsideRuns[k % std::size(kOutsideRuns)];
        appendPacket(out, kRunPacket, run.x, run.y, run.length);
    }
    std::uint64_t state = (std::uint64_t(m_config.background.seed) << 32) ^ index ^ 0x5A5A5A5Aull;
    for (std::uint32_t k = 0; k < faults.floodRuns; ++k) {
        const std::uint64_t r = splitmix(state);
        const int x = static_cast<int>(r % kWidth);
        const int y = static_cast<int>((r >> 16) % kHeight);
        // Lengths are 1 to 8, cut at the right edge so that flood runs stay inside the picture: in
        // a row of 640, x 637 with length 8 becomes 3.
        const int length = std::min(1 + static_cast<int>((r >> 32) % 8), kWidth - x);
        appendPacket(out, kRunPacket, std::uint16_t(x), std::uint16_t(y), std::uint16_t(length));
    }

    // Half the pixel count is added to round the mean: 100.5 becomes 101. Fault runs do not change
    // it, and it cannot exceed 255.
    const auto value = static_cast<std::uint16_t>((sum + kPictureBytes / 2) / kPictureBytes);
    // Sent even when nothing is lit, so an empty picture still yields one packet.
    appendPacket(out, kEndPacket, 0, 0, value);
    return out;
}

// Needs a rate above 0, which the constructor and setPictureRate() see to. The cast cuts the
// result to whole clock ticks.
Clock::duration SimCamera::period() const {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / m_config.pictureRate));
}

bool SimCamera::streamFlows() const {
    return m_streaming && (m_mode == 1 || m_mode == 0 || m_mode == 4);
}

// produce() checks this before it queues, so the backlog can pass the limit by the picture just
// added.
std::size_t SimCamera::backlogLimit() const {
    return m_mode == 1 ? static_cast<std::size_t>(kStreamPictureBytes) : kTrackingBacklogBytes;
}

}  // namespace camsim
