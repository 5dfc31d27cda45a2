#pragma once

// The command sequences the workflow starts send, spelled out byte by byte from the camera's command
// table, for comparing with what a simulated camera logged. The values some frames carry (contrast,
// contrast2, gain, the threshold map's cell count) are the arguments; everything else is literal, so a
// wrong frame or a wrong order in the production tables cannot agree with itself here.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vexatest {

using Frame = std::array<std::uint8_t, 6>;

// "24 01 00 00 01 26" as six bytes.
inline Frame hexFrame(const std::string& text) {
    Frame f{};
    unsigned b[6] = {};
    std::sscanf(text.c_str(), "%x %x %x %x %x %x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    for (int i = 0; i < 6; ++i)
        f[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b[i]);
    return f;
}

// A register write: 24 03 00 address value 26.
inline Frame registerFrame(std::uint8_t address, int value) {
    return Frame{0x24, 0x03, 0x00, address, static_cast<std::uint8_t>(value & 0xFF), 0x26};
}

inline const Frame kStopFrame = hexFrame("24 01 00 00 00 26");
inline const Frame kStartFrame = hexFrame("24 01 00 00 01 26");

// Live view, automatic calibration and the screen detection: 4, 7, 14, 16, 18, 21, 31, 32, 34.
inline std::vector<Frame> pictureFrames(int contrast2, int gain) {
    return {kStartFrame,
            hexFrame("24 06 00 00 01 26"),
            hexFrame("24 03 00 A6 24 26"),
            hexFrame("24 03 00 9B 00 26"),
            registerFrame(0x9C, contrast2),
            hexFrame("24 03 00 13 8A 26"),
            hexFrame("24 03 00 10 FF 26"),
            hexFrame("24 03 00 08 FF 26"),
            registerFrame(0x00, gain)};
}

// Background analysis in pen mode: 4, 7, 14, 15, 17, 20, 23, 25, 24, 29, 30, 33.
inline std::vector<Frame> penAnalysisFrames() {
    return {kStartFrame,
            hexFrame("24 06 00 00 01 26"),
            hexFrame("24 03 00 A6 24 26"),
            hexFrame("24 03 00 9B 00 26"),
            hexFrame("24 03 00 9C FF 26"),
            hexFrame("24 03 00 13 88 26"),
            hexFrame("24 03 00 01 04 26"),
            hexFrame("24 03 00 03 04 26"),
            hexFrame("24 03 00 02 04 26"),
            hexFrame("24 03 00 10 50 26"),
            hexFrame("24 03 00 08 00 26"),
            hexFrame("24 03 00 00 14 26")};
}

// Background analysis in laser mode: 4, 7, 14, 16, 19, 21, 31, 32, 35, the picture sequence's frames
// with the black level set from contrast instead of contrast2.
inline std::vector<Frame> laserAnalysisFrames(int contrast, int gain) {
    return pictureFrames(contrast, gain);
}

// Tracking and manual calibration in pen mode: 4, 14, 15, 17, 20, 23, 25, 24, 29, 30, 33, 6, 40.
inline std::vector<Frame> penTrackingFrames() {
    return {kStartFrame,
            hexFrame("24 03 00 A6 24 26"),
            hexFrame("24 03 00 9B 00 26"),
            hexFrame("24 03 00 9C FF 26"),
            hexFrame("24 03 00 13 88 26"),
            hexFrame("24 03 00 01 04 26"),
            hexFrame("24 03 00 03 04 26"),
            hexFrame("24 03 00 02 04 26"),
            hexFrame("24 03 00 10 50 26"),
            hexFrame("24 03 00 08 00 26"),
            hexFrame("24 03 00 00 14 26"),
            hexFrame("24 06 00 00 00 26"),
            hexFrame("24 06 00 00 04 26")};
}

// Tracking and manual calibration in laser mode, with the fixed arguments 60 (command 11) and 1
// (command 12): 4, 11, 14, 16, 19, 20, 26, 28, 27, 31, 32, 35, 6, 40, 12, 13.
inline std::vector<Frame> laserTrackingFrames(int contrast, int gain, int cellsHigh, int cellsLow) {
    return {kStartFrame,
            hexFrame("24 02 00 00 3C 26"),
            hexFrame("24 03 00 A6 24 26"),
            hexFrame("24 03 00 9B 00 26"),
            registerFrame(0x9C, contrast),
            hexFrame("24 03 00 13 88 26"),
            hexFrame("24 03 00 01 50 26"),
            hexFrame("24 03 00 03 50 26"),
            hexFrame("24 03 00 02 50 26"),
            hexFrame("24 03 00 10 FF 26"),
            hexFrame("24 03 00 08 FF 26"),
            registerFrame(0x00, gain),
            hexFrame("24 06 00 00 00 26"),
            hexFrame("24 06 00 00 04 26"),
            Frame{0x24, 0x13, 0x01, static_cast<std::uint8_t>(cellsHigh), static_cast<std::uint8_t>(cellsLow), 0x26},
            hexFrame("24 14 01 04 08 26")};
}

// New sensor values: 14, 22, 34, 18.
inline std::vector<Frame> sensorFrames(int contrast2, int gain) {
    return {hexFrame("24 03 00 A6 24 26"), hexFrame("24 03 00 13 8B 26"), registerFrame(0x00, gain),
            registerFrame(0x9C, contrast2)};
}

// `first` followed by `rest`.
inline std::vector<Frame> then(std::vector<Frame> first, const std::vector<Frame>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

}  // namespace vexatest
