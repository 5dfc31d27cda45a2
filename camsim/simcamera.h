#pragma once

// The infrared camera's firmware behind one simulated bridge, and the test API to watch and steer
// it.
//
// What the firmware does with the host's bytes (6-byte frames 0x24, cmd, a1, a2, a3, 0x26):
//   0x01  stream: a3 = 1 starts, a3 = 0 stops (other values are ignored). Stopping drops the
//         pictures the host has not begun to read; the rest of a half-read one still arrives.
//   0x03  register write: register (a1 << 8 | a2) := a3. The sensor registers shape the picture's
//         brightness (camsim/sensor.h), in both stream formats.
//   0x06  stream format by a3: 1 whole pictures; 0 and 4 tracking packets; 2, 3 and any other
//         value select no format the firmware knows, and the stream sends nothing while one of them
//         is set (a driver that picks one sees a silent camera rather than misread data).
//   0x09  firmware version query: answers two bytes (default 0x02 0x43), or nothing when set silent.
//   0x10, 0x11  threshold-map upload (camsim/thresholdmap.h); the tracking stream applies the map.
//   any other command (0x02, 0x07, 0x08, 0x12, 0x13, 0x14, ...): its arguments are kept and nothing
//         else happens. This covers the laser sequence's 0x02 and 0x13 (the map's cell count) and the
//         re-adjust request 0x14 01 04 08 that the driver sends from its tracking in laser mode: the
//         frame log shows each of them with its time.
// Every well-formed frame goes into the frame log with its time of arrival; damaged ones are counted.
//
// Picture stream (format 1, streaming): each picture is the marker 24 26 24 26 24 26 24 26 and
// 640 x 480 grey bytes, row-major, as the sensor renders the scene's background and the light of
// what the screens show (the bus's ScreenContent seen through the ground truth, camsim/screenrenderer.h). The stream
// runs on through a picture's end: the marker of the next picture goes out right behind it, queued with it, and only
// the first picture after a start command, a format change or power-up brings a marker of its own. So the stream reads
// marker, picture, marker, picture, marker... A picture's last 64 bytes and the marker behind it come in one USB packet
// of the bridge: no read cuts between them, and a reader that keeps up meets a picture's last byte and the next marker
// in the same read. The firmware never lets the marker pattern appear inside a picture or across its edges (it raises
// the last byte of such a run by one level), so only real markers start pictures. Pen and laser contacts do not appear
// in whole pictures (nobody touches the screen during the picture workflows).
//
// Tracking stream (formats 0 and 4, streaming): per picture, the sensor renders the background and
// the screens' light plus
// a spot for every contact of the script (camsim/contacts.h) at its picture clock time, and one for
// the bus's target tapper while it presses (camsim/targettapper.h), mapped
// from desktop pixels through the camera's ground truth (camsim/groundtruth/groundtruth.h) into the
// picture as sent; a pixel is lit when its level is above its cell's threshold (cell = 4 x 4 pixels,
// the last uploaded 160 x 120 map, kDefaultThreshold for every cell before any upload; a cell of 255
// never lights). The camera then sends, in this order:
//   - one run packet per horizontal segment of lit pixels, rows top to bottom, left to right:
//       24 37 xh xl yh yl nh nl 25 26   (first column x, row y, length n; big-endian, picture pixels).
//     A segment is never split: a lit blob wider than the driver's 50-pixel run limit gives runs the
//     driver ignores, as a real camera would;
//   - the fault runs, when set (see TrackingFaults);
//   - one end-of-picture packet 24 38 00 00 00 00 vh vl 25 26, whose picture value v is the mean
//     grey level of the whole picture before the threshold cut (0..255, rounded): it follows the
//     scene's brightness and the sensor registers, which is what the driver's laser rule watches.
// A picture's packets are queued as one piece, so a stop command keeps a picture the host has begun
// to read whole and drops the ones not begun.
//
// Pacing (both formats):
//   real time  one picture per 1/rate s from the start command; a picture that falls due while the
//              host lags is dropped (pictures: a whole picture or more waits unread; tracking: more
//              than kTrackingBacklogBytes wait), as on the real link;
//   unpaced    the next picture is queued as soon as the previous one has been read completely;
//   stepped    nothing by itself; step(n) queues n pictures at once.
// The contacts' clock: the script's time 0 is the moment it was set (setContacts, or the bus's).
// In real time a picture's time is the moment it falls due (the world goes on while the stream is
// stopped or pictures are dropped); stepped and unpaced, picture k queued since the script was set
// (either format) has time k pictures, k / rate seconds.
//
// Power-up (the bridge plugged in): stream off, format 1, registers at their power-up values,
// no threshold map, no pending frame. The frame log, counters, test settings, ground truth and
// contacts survive.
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
#include "camsim/contacts.h"
#include "camsim/frameparser.h"
#include "camsim/groundtruth/groundtruth.h"
#include "camsim/screenrenderer.h"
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

// Faults of the tracking stream, per picture, for the driver's robustness. Fault runs come after the
// picture's real runs and before its end-of-picture packet.
struct TrackingFaults {
    // Run packets that lie wholly or partly outside the 640 x 480 picture, taken in turn from a fixed
    // set: a run starting at column 640, one from column 630 that ends 10 pixels beyond the right
    // edge, one in row 480, and one with column, row and length all 65535.
    std::uint32_t outsideRuns = 0;
    // A flood: short runs (1 to 8 pixels) at deterministic pseudo-random places inside the picture,
    // as glare or a sunlit wall would give.
    std::uint32_t floodRuns = 0;
    bool operator==(const TrackingFaults&) const = default;
};

struct CameraConfig {
    double pictureRate = 60.0;  // pictures per second in real-time pacing (> 0)
    Pacing pacing = Pacing::RealTime;
    ReadChunking readChunking;
    VersionReply versionReply = std::array<std::uint8_t, 2>{0x02, 0x43};
    BackgroundConfig background;
    std::uint32_t garbageBytesPerPicture = 0;  // fault: deterministic junk before every picture
    TrackingFaults trackingFaults;
    // Where the camera looks: by default a 1920 x 1080 area at the desktop's origin, seen whole,
    // without lens distortion, lens TA on the ceiling (the picture as sent is upright).
    GroundTruthParams groundTruth = presets::scene(1920, 1080, presets::distortionFree());
    // How the screens' light reaches the camera (camsim/screenrenderer.h).
    ScreenLook screen;
};

// Where a contact of the last tracking picture was drawn.
struct DrawnContact {
    int id = 0;
    ContactKind kind = ContactKind::Pen;
    Point2d desktop;                // desktop pixels
    std::optional<Point2d> camera;  // picture pixels as sent; none where the ground truth has no image
    SpotLook look;
};

class SimCamera final : public LinkDevice {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr int kPictureBytes = kWidth * kHeight;
    static constexpr std::array<std::uint8_t, 8> kMarker{0x24, 0x26, 0x24, 0x26, 0x24, 0x26, 0x24, 0x26};
    static constexpr int kPacketBytes = 10;
    // Every cell's threshold until the first map arrives: a grey level that the background and its
    // hot spots stay below under the tracking settings and a pen tip passes.
    static constexpr std::uint8_t kDefaultThreshold = 128;
    // Real-time pacing drops a tracking picture that falls due while more than this waits unread.
    static constexpr std::size_t kTrackingBacklogBytes = 65536;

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

    // The threshold every pixel of the tracking stream is compared with: the cell's value in the
    // last map, or kDefaultThreshold before any upload. (x, y) picture pixels, 0..639, 0..479.
    std::uint8_t thresholdAt(int x, int y) const;

    // Where the camera looks. Takes effect with the next picture.
    GroundTruthParams groundTruth() const;
    void setGroundTruth(const GroundTruthParams& params);

    // How what the screens show (the bus's ScreenContent) lights this camera. Takes effect with the
    // next picture.
    ScreenLook screenLook() const;
    void setScreenLook(const ScreenLook& look);

    // Pen and laser contacts (camsim/contacts.h); the script's clock starts at `origin` (now when
    // not given; the bus gives all its cameras one origin). Replaces an earlier script.
    void setContacts(ContactScript script, std::optional<Clock::time_point> origin = std::nullopt);
    ContactScript contacts() const;
    // The contacts of the last tracking picture queued, where the ground truth placed them.
    std::vector<DrawnContact> lastDrawnContacts() const;

    // Pacing. setPictureRate selects real-time pacing (false for a rate that is not > 0).
    bool setPictureRate(double picturesPerSecond);
    void setUnpaced();
    void setStepped(bool stepped);  // false returns to real time at the last rate
    Pacing pacing() const;
    double pictureRate() const;
    // Stepped pacing: queues n pictures (whole pictures or tracking pictures, by the format) now if
    // the camera streams in a format it knows; returns how many.
    int step(int count);

    // How reads are cut (the policy applies to every later read that returns bytes).
    bool setReadChunking(ReadChunking chunking);
    // Each later read returns exactly the next chunk (an empty one: a read that returns nothing at
    // once), ahead of and without consuming the stream; a chunk larger than the read asks for is
    // continued by the next read. Replaces an earlier script.
    void scriptReads(std::vector<QByteArray> chunks);
    std::size_t scriptedReadsLeft() const;
    bool waitForScriptedReads(std::chrono::milliseconds timeout) const;

    // Faults: bytes queued now, junk before every picture (before the marker, or before a tracking
    // picture's first packet), and the tracking stream's fault runs.
    void injectBytes(const QByteArray& bytes);
    void setGarbageBytesPerPicture(std::uint32_t count);
    void setTrackingFaults(const TrackingFaults& faults);
    TrackingFaults trackingFaults() const;

    // Version answer: two bytes, or none for a camera that stays silent.
    void setVersionReply(VersionReply reply);

    // The bridge's EEPROM user area (the same as SimBus::userArea / setUserArea).
    QByteArray userArea() const;
    bool setUserArea(const QByteArray& bytes);

    // Picture number `index` as the current registers render it (without the marker): the background
    // and the screens' light, no contacts.
    QByteArray renderPicture(std::uint64_t index) const;

    std::uint64_t picturesSent() const;     // queued for the host since the camera was made, either format
    std::uint64_t picturesDropped() const;  // fell due while the reader lagged
    std::uint64_t bytesRead() const;        // returned by the host's reads, script included

    // LinkDevice (called by the link with its mutex held).
    void received(const std::uint8_t* data, std::size_t size, Clock::time_point at) override;
    void produce(Clock::time_point now) override;
    Clock::time_point nextDue() const override;
    void powerUp() override;
    void transmitCleared() override;

private:
    struct Spot {
        Point2d at;  // picture pixels
        SpotLook look;
    };

    void handleFrame(const CommandFrame& frame, Clock::time_point at);
    void startStream(Clock::time_point at);
    // Queues the next picture of the current format; `due` is when it fell due (real time).
    void queuePicture(Clock::time_point due);
    void queueGarbage();
    // The junk bytes (the fault) queued before the marker of picture `index`, and those with the marker.
    QByteArray junk(std::uint64_t index) const;
    QByteArray markerWithJunk(std::uint64_t index) const;
    void queueTrackingPicture(Clock::time_point due);
    double scriptTime(Clock::time_point due) const;
    std::vector<Spot> spotsAt(double scriptTime);
    // The background plus the screens' light, brought up to the content's generation.
    const float* sceneRadiance() const;
    void renderInto(std::uint8_t* out, std::uint64_t index, const std::vector<Spot>& spots) const;
    void addSpots(std::uint8_t* out, std::uint64_t index, const SensorTransfer& transfer,
                  const std::vector<Spot>& spots) const;
    QByteArray trackingPackets(const std::uint8_t* levels, std::uint64_t index) const;
    Clock::duration period() const;
    bool streamFlows() const;
    std::size_t backlogLimit() const;

    Link& m_link;
    SimBus* m_bus;
    int m_bridgeId;
    CameraConfig m_config;

    // Firmware state (power-up values in powerUp()).
    std::array<std::uint8_t, 65536> m_registers{};
    bool m_streaming = false;
    // The marker of the next whole picture has gone out behind the picture before it; false at
    // stream start, format change and power-up, when the next picture brings its own.
    bool m_pictureMarkerSent = false;
    std::uint8_t m_mode = 1;
    std::map<std::uint8_t, std::array<std::uint8_t, 3>> m_arguments;
    FrameParser m_parser;
    ThresholdMapDecoder m_thresholds;
    Clock::time_point m_nextPictureAt;

    // Scene.
    GroundTruth m_truth;
    ContactScript m_contacts;
    Clock::time_point m_contactsOrigin;
    std::uint64_t m_contactPictures = 0;  // pictures queued since the script was set
    std::vector<DrawnContact> m_drawn;

    // Scene rendering.
    std::vector<float> m_radiance;
    std::vector<std::int8_t> m_noise;
    mutable ScreenRenderer m_screenRenderer;
    mutable std::vector<float> m_screenRadiance;  // the screens' light alone
    mutable std::vector<float> m_sceneRadiance;   // background + screens, when the screens show anything
    mutable bool m_screenLit = false;
    mutable std::optional<std::uint64_t> m_screenGeneration;  // the content m_sceneRadiance was made from
    mutable std::vector<std::int16_t> m_signal;               // noiseless levels for m_signalTransfer
    mutable std::optional<SensorTransfer> m_signalTransfer;
    mutable std::vector<float> m_spotRadiance;            // all 0 between pictures
    mutable std::vector<int> m_spotPixels;                // the pixels a picture's spots touched
    std::vector<std::uint8_t> m_trackingLevels;           // the tracking picture being cut
    mutable std::vector<std::uint8_t> m_pixelThresholds;  // the map spread to pixels
    mutable int m_pixelThresholdsFrom = -1;               // the upload it was spread from; 0: none

    std::vector<FrameRecord> m_log;
    std::uint64_t m_picturesSent = 0;
    std::uint64_t m_picturesDropped = 0;
};

}  // namespace camsim
