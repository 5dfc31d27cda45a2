#pragma once

// The camera's command frames: six bytes 0x24, command, three argument bytes, 0x26. This file holds
// the numbered command set, the command sequences the workflows send before they start a reader,
// the threshold-map upload and the engineer dialog's raw register write, all as pure functions of
// their inputs. Sending them is CameraLink's job.
//
// Threading: everything here is pure; callable from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QLoggingCategory>
#include <QString>

namespace cv {
class Mat;
}
struct DriverSetup;

Q_DECLARE_LOGGING_CATEGORY(lcCamera)

using CommandFrame = std::array<std::uint8_t, 6>;

// Numbered camera commands; 0, 1, 10 and numbers above 44 name no frame.
enum _eDeviceCommand : int {
    eCmdNone = 0,
    eCmd2 = 2,
    eCmd3,
    eCmdStart /* 4 */,
    eCmdStop /* 5 */,
    eCmd6,
    eCmd7,
    eCmd8,
    eCmd9,
    eCmd11 = 11,
    eCmd12,
    eCmd13,
    eCmd14,
    eCmd15,
    eCmd16,
    eCmd17,
    eCmd18,
    eCmd19,
    eCmd20,
    eCmd21,
    eCmd22,
    eCmd23,
    eCmd24,
    eCmd25,
    eCmd26,
    eCmd27,
    eCmd28,
    eCmd29,
    eCmd30,
    eCmd31,
    eCmd32,
    eCmd33,
    eCmd34,
    eCmd35,
    eCmd36,
    eCmd37,
    eCmd38,
    eCmd39,
    eCmd40,
    eCmd41,
    eCmd42,
    eCmd43,
    eCmd44,
};

// The set-up values some frames carry. Only the low byte of each reaches the camera. Taken from
// DriverSetup when a frame or a sequence is sent, so a sequence carries the values of that moment.
struct FrameValues {
    int contrast = 0;
    int contrast2 = 0;
    int gain = 0;
    int command11Arg = 60;
    int command12Arg = 1;
    int cellsHigh = 0;  // ThresholdCellCount, high byte
    int cellsLow = 0;   // ThresholdCellCount, low byte

    static FrameValues fromSetup(const DriverSetup& setup);
};

// The frame of a numbered command, or nullopt for a number that names no frame.
std::optional<CommandFrame> buildCommandFrame(_eDeviceCommand command, const FrameValues& values);

// The command sequences of the workflow starts. The live-view, automatic-calibration and
// pre-manual sequences are the same; so are the tracking and manual-calibration ones of a mode.
enum class CommandSequence {
    LiveView,
    AutoCalibration,
    PreManualCalibration,
    AnalysisPen,
    AnalysisLaser,
    TrackingPen,
    TrackingLaser,
    ManualCalibrationPen,
    ManualCalibrationLaser,
    Sensor,
};

const std::vector<_eDeviceCommand>& commandSequence(CommandSequence sequence);

// The version query (command byte 0x09); its two-byte answer is read back.
constexpr CommandFrame kVersionQueryFrame{0x24, 0x09, 0x00, 0x00, 0x00, 0x26};

// Splits a value into bits 8-15 (high) and bits 0-7 (low); higher bits are dropped, so a negative
// value gives the bytes of its two's complement.
void BinaryFromInt(unsigned short& high, unsigned short& low, int value);

// The threshold-map upload: the map is 160 columns x 120 rows of one-byte cell thresholds
// (CV_8UC1, each cell 4 x 4 pixels of the picture as sent, 255 excludes the cell). The buffer holds
// 80 blocks, one per column pair, each a header frame and 121 row frames (row 120 repeats row 119,
// the odd column first): 58560 bytes, written in one go. A map of another size or type gives an
// empty buffer.
constexpr int kThresholdMapColumns = 160;
constexpr int kThresholdMapRows = 120;
constexpr std::size_t kThresholdUploadSize = 80 * 122 * 6;
std::vector<std::uint8_t> buildThresholdUpload(const cv::Mat& map);

// The engineer dialog's register write: addr is a register address in hexadecimal (0 to 0xFF: the
// frame carries only the low address byte, the high byte is 0), value a decimal byte (0 to 255).
// Either text empty: nullopt with an empty reason (nothing is sent). A text that is no number or
// out of range: nullopt with the reason in *why, so nothing is sent rather than a cut-down value.
std::optional<CommandFrame> registerWriteFrame(const QString& addr, const QString& value, QString* why);
