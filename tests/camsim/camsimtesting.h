#pragma once

// Helpers for the simulated camera's tests: an open camera bridge and byte-level read/write.

#include <chrono>
#include <cstdint>
#include <initializer_list>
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

}  // namespace camsim::testing
