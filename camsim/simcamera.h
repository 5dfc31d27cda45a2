#pragma once

// The infrared camera's firmware behind one simulated bridge, and the test API to watch and steer
// it.
//
// What the firmware does with the host's bytes (6-byte frames 0x24, cmd, a1, a2, a3, 0x26):
//   0x01  stream: a3 = 1 starts, a3 = 0 stops (other values are ignored). Stopping drops the
//         pictures the host has not begun to read; the rest of a half-read one still arrives.
//   0x03  register write: register (a1 << 8 | a2) := a3. The sensor registers shape the picture's
//         brightness (camsim/sensor.h).
//   0x06  stream format by a3: 1 whole pictures; 0 and 4 tracking packets; 2, 3 and any other
//         value select no format the firmware knows, and the stream sends nothing while one of them
//         is set (a driver that picks one sees a silent camera rather than misread data).
//   0x09  firmware version query: answers two bytes (default 0x02 0x43), or nothing when set silent.
//   0x10, 0x11  threshold-map upload (camsim/thresholdmap.h).
//   any other command (0x02, 0x07, 0x08, 0x12, 0x13, 0x14, ...): its arguments are kept.
// Every well-formed frame goes into the frame log with its time of arrival; damaged ones are counted.
//
// Picture stream (format 1, streaming): each picture is the marker 24 26 24 26 24 26 24 26 and
// 640 x 480 grey bytes, row-major, as the sensor renders the scene. The firmware never lets the
// marker pattern appear inside a picture or across its edges (it raises the last byte of such a run
// by one level), so only real markers start pictures. Pacing:
//   real time  one picture per 1/rate s from the start command; a picture that falls due while a
//              whole picture or more still waits unread is dropped (a reader that stalls loses
//              pictures, as on the real link);
//   unpaced    the next picture is queued as soon as the previous one has been read completely;
//   stepped    nothing by itself; step(n) queues n pictures at once.
// Tracking packets (formats 0 and 4) are not produced yet: the stream is silent in them.
//
// Power-up (the bridge plugged in): stream off, format 1, registers at their power-up values,
// no threshold map, no pending frame. The frame log, counters and test settings survive.
//
// Threading: every call may come from any thread. The camera shares its bridge link's mutex; the
// object lives as long as the SimBus that made it.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QByteArray>

#include "camsim/background.h"
#include "camsim/bridgelink.h"
#include "camsim/frameparser.h"
#include "camsim/sensor.h"
#include "camsim/thresholdmap.h"

namespace camsim {

class SimBus;

struct FrameRecord {
    std::array<std::uint8_t, 6> bytes{};
    Clock::time_point at;  // when the write that completed the frame arrived
};

enum class Pacing { RealTime, Unpaced, Stepped };
enum class StreamFormat { Pictures, TrackingPackets, None };

using VersionReply = std::optional<std::array<std::uint8_t, 2>>;

struct CameraConfig {
    double pictureRate = 60.0;  // pictures per second in real-time pacing (> 0)
    Pacing pacing = Pacing::RealTime;
    ReadChunking readChunking;
    VersionReply versionReply = std::array<std::uint8_t, 2>{0x02, 0x43};
    BackgroundConfig background;
    std::uint32_t garbageBytesPerPicture = 0;  // fault: deterministic junk before every marker
};

class SimCamera final : public LinkDevice {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr int kPictureBytes = kWidth * kHeight;
    static constexpr std::array<std::uint8_t, 8> kMarker{0x24, 0x26, 0x24, 0x26, 0x24, 0x26, 0x24, 0x26};

    // Made by SimBus for every bridge that carries the camera firmware.
    SimCamera(Link& link, CameraConfig config, SimBus* bus, int bridgeId);
    ~SimCamera() override;

    // Frame log.
    std::vector<FrameRecord> frameLog() const;
    void clearFrameLog();
    // Waits until the log holds at least `count` frames; false on time-out.
    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    std::uint64_t rejectedFrames() const;  // frames whose sixth byte was not 0x26
    std::uint64_t strayBytes() const;      // bytes outside any frame

    // Firmware state.
    bool isStreaming() const;
    std::uint8_t streamMode() const;  // the last a3 of command 0x06 (1 at power-up)
    StreamFormat streamFormat() const;
    std::uint8_t registerValue(std::uint16_t address) const;
    // Arguments a1, a2, a3 of the last frame of `command`; none when it never came since power-up.
    std::optional<std::array<std::uint8_t, 3>> commandArguments(std::uint8_t command) const;
    // The last complete threshold-map upload, 160 x 120 row-major; none before one.
    std::optional<std::vector<std::uint8_t>> thresholdMap() const;
    int thresholdUploads() const;

    // Pacing. setPictureRate selects real-time pacing (false for a rate that is not > 0).
    bool setPictureRate(double picturesPerSecond);
    void setUnpaced();
    void setStepped(bool stepped);  // false returns to real time at the last rate
    Pacing pacing() const;
    double pictureRate() const;
    // Stepped pacing: queues n pictures now if the camera streams pictures; returns how many.
    int step(int count);

    // How reads are cut (the policy applies to every later read that returns bytes).
    bool setReadChunking(ReadChunking chunking);
    // Each later read returns exactly the next chunk (an empty one: a read that returns nothing at
    // once), ahead of and without consuming the stream; a chunk larger than the read asks for is
    // continued by the next read. Replaces an earlier script.
    void scriptReads(std::vector<QByteArray> chunks);
    std::size_t scriptedReadsLeft() const;
    bool waitForScriptedReads(std::chrono::milliseconds timeout) const;

    // Faults: bytes queued now, and junk before every picture's marker.
    void injectBytes(const QByteArray& bytes);
    void setGarbageBytesPerPicture(std::uint32_t count);

    // Version answer: two bytes, or none for a camera that stays silent.
    void setVersionReply(VersionReply reply);

    // The bridge's EEPROM user area (the same as SimBus::userArea / setUserArea).
    QByteArray userArea() const;
    bool setUserArea(const QByteArray& bytes);

    // Picture number `index` as the current registers render it (without the marker).
    QByteArray renderPicture(std::uint64_t index) const;

    std::uint64_t picturesSent() const;     // queued for the host since the camera was made
    std::uint64_t picturesDropped() const;  // fell due while the reader lagged
    std::uint64_t bytesRead() const;        // returned by the host's reads, script included

    // LinkDevice (called by the link with its mutex held).
    void received(const std::uint8_t* data, std::size_t size, Clock::time_point at) override;
    void produce(Clock::time_point now) override;
    Clock::time_point nextDue() const override;
    void powerUp() override;
    void transmitCleared() override;

private:
    void handleFrame(const CommandFrame& frame, Clock::time_point at);
    void startStream(Clock::time_point at);
    void queuePicture();
    void renderInto(std::uint8_t* out, std::uint64_t index) const;
    Clock::duration period() const;
    bool picturesFlow() const;

    Link& m_link;
    SimBus* m_bus;
    int m_bridgeId;
    CameraConfig m_config;

    // Firmware state (power-up values in powerUp()).
    std::array<std::uint8_t, 65536> m_registers{};
    bool m_streaming = false;
    std::uint8_t m_mode = 1;
    std::map<std::uint8_t, std::array<std::uint8_t, 3>> m_arguments;
    FrameParser m_parser;
    ThresholdMapDecoder m_thresholds;
    Clock::time_point m_nextPictureAt;

    // Scene rendering.
    std::vector<float> m_radiance;
    std::vector<std::int8_t> m_noise;
    mutable std::vector<std::int16_t> m_signal;  // noiseless levels for m_signalTransfer
    mutable std::optional<SensorTransfer> m_signalTransfer;

    std::vector<FrameRecord> m_log;
    std::uint64_t m_picturesSent = 0;
    std::uint64_t m_picturesDropped = 0;
};

}  // namespace camsim
