#pragma once

// Helpers shared by the camera-link tests and the engine's: bridges on the simulated bus, an
// enumerated link on them, frames as hex text.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "camsim/simbus.h"
#include "camsim/simcamera.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/link/commandframes.h"
#include "driver/engine/setup/driversetup.h"

namespace linktest {

inline camsim::BridgeConfig cameraBridge(const QByteArray& serial) {
    camsim::BridgeConfig config;
    config.serialNumber = serial;
    // The tests send frames and read replies; pictures stay off unless a test steps them.
    config.camera.pacing = camsim::Pacing::Stepped;
    return config;
}

// Cameras on the simulated bus behind an enumerated link, with a set-up for the frames that carry its
// values: `cameras` bridges CAM-A, CAM-B and on, or the one bridge given on a bus that keeps its state in
// `stateFile` (none when empty).
struct Rig {
    explicit Rig(int cameras = 1) {
        for (int i = 0; i < cameras; ++i) {
            ids.push_back(bus.addBridge(cameraBridge(QByteArray("CAM-") + char('A' + i))));
        }
        link.InitDeviceCheck();
    }
    explicit Rig(const camsim::BridgeConfig& config, const QString& stateFile = {}) : bus(stateFile) {
        ids.push_back(bus.addBridge(config));
        link.InitDeviceCheck();
    }
    camsim::SimCamera& camera(int i = 0) { return *bus.camera(ids.at(i)); }

    camsim::SimBus bus;
    std::vector<int> ids;
    CameraLink link{bus};
    DriverSetup setup;
};

inline camsim::BridgeConfig foreignBridge(const QByteArray& serial, std::uint16_t vendor = 0x0403,
                                          std::uint16_t product = 0x6001) {
    camsim::BridgeConfig config;
    config.vendorId = vendor;
    config.productId = product;
    config.serialNumber = serial;
    config.description = "USB Serial";
    return config;
}

// "24 03 00 10 50 26"
inline std::string hex(const std::uint8_t* bytes, std::size_t size) {
    std::string text;
    static const char* digits = "0123456789ABCDEF";
    for (std::size_t i = 0; i < size; ++i) {
        if (i)
            text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

inline std::string hex(const std::array<std::uint8_t, 6>& frame) {
    return hex(frame.data(), frame.size());
}

inline std::vector<std::string> loggedFrames(const camsim::SimCamera& camera) {
    std::vector<std::string> frames;
    for (const camsim::FrameRecord& record : camera.frameLog()) {
        frames.push_back(hex(record.bytes));
    }
    return frames;
}

inline std::string serialText(const std::array<char, 16>& serial) {
    return std::string(serial.data(), ::strnlen(serial.data(), serial.size()));
}

}  // namespace linktest
