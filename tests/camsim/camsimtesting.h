#pragma once

// Helpers for the simulated camera's tests: an open camera bridge, byte-level read/write, the
// threshold-map upload and a strict reader of the tracking stream.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <QByteArray>

#include <gtest/gtest.h>

#include "camsim/simbus.h"

namespace camsim::testing {

inline QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int value : values)
        out.append(static_cast<char>(value));
    return out;
}

inline QByteArray frame(int command, int a1, int a2, int a3) {
    return bytes({0x24, command, a1, a2, a3, 0x26});
}

inline std::array<std::uint8_t, 6> frameArray(const QByteArray& frame) {
    std::array<std::uint8_t, 6> out{};
    for (int i = 0; i < 6; ++i)
        out[i] = static_cast<std::uint8_t>(frame.at(i));
    return out;
}

inline const QByteArray kMarker = bytes({0x24, 0x26, 0x24, 0x26, 0x24, 0x26, 0x24, 0x26});
constexpr int kPicture = 640 * 480;
constexpr int kStreamPicture = kPicture + 8;

// A bus with one camera bridge, opened, with a short read time-out.
struct CameraBench {
    explicit CameraBench(BridgeConfig config = {}, QString stateFile = {}) : bus(stateFile) {
        id = bus.addBridge(config);
        camera = bus.camera(id);
        EXPECT_EQ(bus.open(0, &handle), ftdi::Status::Ok);
        EXPECT_EQ(bus.setTimeouts(handle, 20, 1000), ftdi::Status::Ok);
    }

    ftdi::Status write(const QByteArray& data, std::uint32_t* written = nullptr) {
        std::uint32_t count = 0;
        const auto status = bus.write(handle, data.constData(), static_cast<std::uint32_t>(data.size()), &count);
        if (written)
            *written = count;
        return status;
    }

    // One read of up to `size` bytes.
    QByteArray readOnce(std::uint32_t size, ftdi::Status* status = nullptr) {
        QByteArray buffer(static_cast<qsizetype>(size), '\0');
        std::uint32_t returned = 0;
        const auto result = bus.read(handle, buffer.data(), size, &returned);
        if (status)
            *status = result;
        buffer.resize(returned);
        return buffer;
    }

    // Reads until `size` bytes have come or a read returns nothing `idleReads` times in a row.
    QByteArray readAll(qsizetype size, std::uint32_t chunk = 65536, int idleReads = 50) {
        QByteArray out;
        int idle = 0;
        while (out.size() < size && idle < idleReads) {
            const QByteArray part = readOnce(static_cast<std::uint32_t>(std::min<qsizetype>(chunk, size - out.size())));
            idle = part.isEmpty() ? idle + 1 : 0;
            out += part;
        }
        return out;
    }

    SimBus bus;
    int id = -1;
    SimCamera* camera = nullptr;
    ftdi::Handle handle = nullptr;
};

// Streams pictures on demand: stepped pacing, stream on, format 1.
inline void startSteppedPictures(CameraBench& bench) {
    bench.camera->setStepped(true);
    ASSERT_EQ(bench.write(frame(0x06, 0, 0, 1) + frame(0x01, 0, 0, 1)), ftdi::Status::Ok);
    ASSERT_TRUE(bench.camera->isStreaming());
}

// The upload as the driver sends it: 80 blocks of a header and 121 row frames; within a row frame
// the odd column's cell comes first; row 120 repeats row 119.
inline QByteArray encodeUpload(const std::vector<std::uint8_t>& map) {
    QByteArray out;
    for (int block = 0; block < 80; ++block) {
        out += frame(0x10, 0x00, 0x00, block);
        for (int row = 0; row <= 120; ++row) {
            const int source = std::min(row, 119);
            out += frame(0x11, row, map[source * 160 + 2 * block + 1], map[source * 160 + 2 * block]);
        }
    }
    return out;
}

// The register frames of the driver's tracking sequences, in order, start command first and the
// two format commands last (the laser sequence then sends the cell count and the re-adjust
// request). Contrast 40 and gain 30 are the first-run sensor values.
inline QByteArray penTrackingSequence() {
    return frame(0x01, 0, 0, 1) + frame(0x03, 0x00, 0xA6, 0x24) + frame(0x03, 0x00, 0x9B, 0x00) +
           frame(0x03, 0x00, 0x9C, 0xFF) + frame(0x03, 0x00, 0x13, 0x88) + frame(0x03, 0x00, 0x01, 0x04) +
           frame(0x03, 0x00, 0x03, 0x04) + frame(0x03, 0x00, 0x02, 0x04) + frame(0x03, 0x00, 0x10, 0x50) +
           frame(0x03, 0x00, 0x08, 0x00) + frame(0x03, 0x00, 0x00, 0x14) + frame(0x06, 0, 0, 0) + frame(0x06, 0, 0, 4);
}

inline QByteArray laserTrackingSequence(int cellCount = 19200) {
    return frame(0x01, 0, 0, 1) + frame(0x02, 0, 0, 60) + frame(0x03, 0x00, 0xA6, 0x24) +
           frame(0x03, 0x00, 0x9B, 0x00) + frame(0x03, 0x00, 0x9C, 40) + frame(0x03, 0x00, 0x13, 0x88) +
           frame(0x03, 0x00, 0x01, 0x50) + frame(0x03, 0x00, 0x03, 0x50) + frame(0x03, 0x00, 0x02, 0x50) +
           frame(0x03, 0x00, 0x10, 0xFF) + frame(0x03, 0x00, 0x08, 0xFF) + frame(0x03, 0x00, 0x00, 30) +
           frame(0x06, 0, 0, 0) + frame(0x06, 0, 0, 4) + frame(0x13, 1, cellCount >> 8, cellCount & 0xFF) +
           frame(0x14, 0x01, 0x04, 0x08);
}

// Stepped tracking pictures under the pen or laser tracking settings.
inline void startSteppedTracking(CameraBench& bench, bool laser = false) {
    bench.camera->setStepped(true);
    ASSERT_EQ(bench.write(laser ? laserTrackingSequence() : penTrackingSequence()), ftdi::Status::Ok);
    ASSERT_TRUE(bench.camera->isStreaming());
    ASSERT_EQ(bench.camera->streamFormat(), StreamFormat::TrackingPackets);
}

struct LitRun {
    int x = 0;
    int y = 0;
    int length = 0;
    bool operator==(const LitRun&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LitRun& run) {
    return out << "(" << run.x << ", " << run.y << ", " << run.length << ")";
}

struct TrackingPicture {
    std::vector<LitRun> runs;
    int value = -1;  // the end-of-picture packet's picture value
};

struct TrackingStream {
    std::vector<TrackingPicture> pictures;
    std::string problem;  // empty when every byte belonged to a well-formed packet of a whole picture
};

// Reads a tracking stream strictly: 10-byte packets 24 37|38 .. .. .. .. .. .. 25 26, bytes 2-5 of an
// end-of-picture packet 0, and nothing after the last end-of-picture packet.
inline TrackingStream parseTracking(const QByteArray& stream) {
    TrackingStream out;
    TrackingPicture current;
    const auto* b = reinterpret_cast<const std::uint8_t*>(stream.constData());
    const auto word = [&](qsizetype at) { return (int(b[at]) << 8) | int(b[at + 1]); };
    qsizetype at = 0;
    for (; at + 10 <= stream.size(); at += 10) {
        if (b[at] != 0x24 || b[at + 8] != 0x25 || b[at + 9] != 0x26 || (b[at + 1] != 0x37 && b[at + 1] != 0x38)) {
            out.problem = "malformed packet at byte " + std::to_string(at);
            return out;
        }
        if (b[at + 1] == 0x37) {
            current.runs.push_back({word(at + 2), word(at + 4), word(at + 6)});
            continue;
        }
        if (word(at + 2) != 0 || word(at + 4) != 0) {
            out.problem = "end-of-picture packet with bytes 2-5 set at byte " + std::to_string(at);
            return out;
        }
        current.value = word(at + 6);
        out.pictures.push_back(std::move(current));
        current = {};
    }
    if (at != stream.size() || !current.runs.empty())
        out.problem = "the stream ends inside a picture";
    return out;
}

// Everything the camera has queued, read in big pieces until a read comes back empty twice.
inline QByteArray readQueued(CameraBench& bench) {
    return bench.readAll(1 << 24, 65536, 2);
}

// The lit pixels of one picture's runs.
inline std::vector<std::pair<int, int>> litPixels(const TrackingPicture& picture) {
    std::vector<std::pair<int, int>> pixels;
    for (const LitRun& run : picture.runs) {
        for (int x = run.x; x < run.x + run.length; ++x)
            pixels.emplace_back(x, run.y);
    }
    return pixels;
}

}  // namespace camsim::testing
