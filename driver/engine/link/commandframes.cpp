/*
 * Turns camera commands into bytes without touching a device. A command number becomes one
 * six-byte frame through a switch, and a sequence name becomes a fixed list of such numbers. The
 * caller walks that list and builds each frame with the same FrameValues. Two more builders pack a
 * threshold map and a typed register write, refusing bad input instead of cutting it down. Frames
 * built here go through frame(), which alone sets the start and end bytes. The only state kept is
 * the constant sequence tables.
 */
#include "driver/engine/link/commandframes.h"

#include <opencv2/core.hpp>

#include "driver/engine/setup/driversetup.h"

Q_LOGGING_CATEGORY(lcCamera, "vexa.camera")

namespace {

constexpr std::uint8_t kFrameStart = 0x24;
constexpr std::uint8_t kFrameEnd = 0x26;
constexpr std::uint8_t kRegisterWrite = 0x03;

// Keeps bits 0 to 7 without a range check, so 300 goes out as 44 and -1 as 255.
std::uint8_t lowByte(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

CommandFrame frame(std::uint8_t command, std::uint8_t a1, std::uint8_t a2, std::uint8_t a3) {
    return CommandFrame{kFrameStart, command, a1, a2, a3, kFrameEnd};
}

// The address is the second argument byte and the value the third. registerFrame(0xA6, 0x24) gives
// 24 03 00 A6 24 26.
CommandFrame registerFrame(std::uint8_t address, std::uint8_t value) {
    return frame(kRegisterWrite, 0x00, address, value);
}

}  // namespace

// Each value is loaded on its own, so a change from another thread can fall between two loads.
// Once returned, the copy stays fixed, and frames built from it agree with each other.
FrameValues FrameValues::fromSetup(const DriverSetup& setup) {
    FrameValues values;
    values.contrast = setup.Contrast.load();
    values.contrast2 = setup.Contrast2.load();
    values.gain = setup.Gain.load();
    values.command11Arg = setup.Command11Arg.load();
    values.command12Arg = setup.Command12Arg.load();
    values.cellsHigh = setup.ThresholdCellCountHigh.load();
    values.cellsLow = setup.ThresholdCellCountLow.load();
    return values;
}

// Only eCmd11, eCmd12, eCmd18, eCmd19, eCmd34 and eCmd35 read the set-up values; the other frames
// are constant. The switch has no default, so a compiler can warn about an enumerator that was
// added without a frame.
std::optional<CommandFrame> buildCommandFrame(_eDeviceCommand command, const FrameValues& v) {
    switch (command) {
        case eCmd2:
            return frame(0x07, 0x00, 0x00, 0x01);
        case eCmd3:
            return frame(0x07, 0x00, 0x00, 0x00);
        case eCmdStart:
            return frame(0x01, 0x00, 0x00, 0x01);
        case eCmdStop:
            return frame(0x01, 0x00, 0x00, 0x00);
        case eCmd6:
            return frame(0x06, 0x00, 0x00, 0x00);
        case eCmd7:
            return frame(0x06, 0x00, 0x00, 0x01);
        case eCmd8:
            return frame(0x06, 0x00, 0x00, 0x03);
        case eCmd9:
            return frame(0x06, 0x00, 0x00, 0x02);
        case eCmd11:
            return frame(0x02, 0x00, 0x00, lowByte(v.command11Arg));
        // The two cell bytes are halves of one count and must come from the same split: a count of
        // 300 is cellsHigh 1 and cellsLow 44.
        case eCmd12:
            return frame(0x13, lowByte(v.command12Arg), lowByte(v.cellsHigh), lowByte(v.cellsLow));
        case eCmd13:
            return frame(0x14, 0x01, 0x04, 0x08);
        case eCmd14:
            return registerFrame(0xA6, 0x24);
        // Both numbers give the same frame. The pen sequences list eCmd15, the laser and picture
        // ones eCmd16.
        case eCmd15:
        case eCmd16:
            return registerFrame(0x9B, 0x00);
        // eCmd17, eCmd18 and eCmd19 write the same register with 0xFF, contrast2 or contrast. Each
        // sequence holds exactly one of the three, so none overwrites another's value.
        case eCmd17:
            return registerFrame(0x9C, 0xFF);
        case eCmd18:
            return registerFrame(0x9C, lowByte(v.contrast2));
        case eCmd19:
            return registerFrame(0x9C, lowByte(v.contrast));
        case eCmd20:
            return registerFrame(0x13, 0x88);
        case eCmd21:
            return registerFrame(0x13, 0x8A);
        case eCmd22:
            return registerFrame(0x13, 0x8B);
        case eCmd23:
            return registerFrame(0x01, 0x04);
        case eCmd24:
            return registerFrame(0x02, 0x04);
        case eCmd25:
            return registerFrame(0x03, 0x04);
        case eCmd26:
            return registerFrame(0x01, 0x50);
        case eCmd27:
            return registerFrame(0x02, 0x50);
        case eCmd28:
            return registerFrame(0x03, 0x50);
        case eCmd29:
            return registerFrame(0x10, 0x50);
        case eCmd30:
            return registerFrame(0x08, 0x00);
        case eCmd31:
            return registerFrame(0x10, 0xFF);
        case eCmd32:
            return registerFrame(0x08, 0xFF);
        case eCmd33:
            return registerFrame(0x00, 0x14);
        // Same register as eCmd33, but with the adjustable gain in place of the fixed 0x14. The
        // pen sequences use eCmd33, the others eCmd34 or eCmd35.
        case eCmd34:
        case eCmd35:
            return registerFrame(0x00, lowByte(v.gain));
        case eCmd36:
            return registerFrame(0x14, 0x0A);
        case eCmd37:
            return registerFrame(0x90, 0xFF);
        case eCmd38:
            return frame(0x08, 0x00, 0x00, 0x01);
        case eCmd39:
            return frame(0x08, 0x00, 0x00, 0x1E);
        case eCmd40:
            return frame(0x06, 0x00, 0x00, 0x04);
        case eCmd41:
        case eCmd43:
            return frame(0x12, 0x08, 0x00, 0x01);
        case eCmd42:
            return frame(0x12, 0x08, 0x00, 0x00);
        case eCmd44:
            return frame(0x12, 0x08, 0x00, 0x02);
        case eCmdNone:
            break;
    }
    // Reached by eCmdNone and by an integer cast to the enum that matches no enumerator, such as 1
    // or 10.
    return std::nullopt;
}

// Returns a reference to a table that is built on the first call and lives until the program ends,
// so callers may keep it. The order within a table is the order of sending.
const std::vector<_eDeviceCommand>& commandSequence(CommandSequence sequence) {
    static const std::vector<_eDeviceCommand> picture{eCmdStart, eCmd7,  eCmd14, eCmd16, eCmd18,
                                                      eCmd21,    eCmd31, eCmd32, eCmd34};
    static const std::vector<_eDeviceCommand> analysisPen{eCmdStart, eCmd7,  eCmd14, eCmd15, eCmd17, eCmd20,
                                                          eCmd23,    eCmd25, eCmd24, eCmd29, eCmd30, eCmd33};
    static const std::vector<_eDeviceCommand> analysisLaser{eCmdStart, eCmd7,  eCmd14, eCmd16, eCmd19,
                                                            eCmd21,    eCmd31, eCmd32, eCmd35};
    // The tracking tables lack the eCmd7 that follows eCmdStart in the picture and analysis ones.
    // They send eCmd6 and eCmd40 instead, which use the same command byte 0x06, and only after the
    // register writes.
    static const std::vector<_eDeviceCommand> trackingPen{eCmdStart, eCmd14, eCmd15, eCmd17, eCmd20, eCmd23, eCmd25,
                                                          eCmd24,    eCmd29, eCmd30, eCmd33, eCmd6,  eCmd40};
    // The only table with eCmd11, eCmd12 and eCmd13, so command11Arg, command12Arg and the cell
    // count matter to this sequence alone.
    static const std::vector<_eDeviceCommand> trackingLaser{eCmdStart, eCmd11, eCmd14, eCmd16, eCmd19, eCmd20,
                                                            eCmd26,    eCmd28, eCmd27, eCmd31, eCmd32, eCmd35,
                                                            eCmd6,     eCmd40, eCmd12, eCmd13};
    // Holds no eCmdStart: it changes registers only.
    static const std::vector<_eDeviceCommand> sensor{eCmd14, eCmd22, eCmd34, eCmd18};

    switch (sequence) {
        case CommandSequence::LiveView:
        case CommandSequence::AutoCalibration:
        case CommandSequence::PreManualCalibration:
            return picture;
        case CommandSequence::AnalysisPen:
            return analysisPen;
        case CommandSequence::AnalysisLaser:
            return analysisLaser;
        case CommandSequence::TrackingPen:
        case CommandSequence::ManualCalibrationPen:
            return trackingPen;
        case CommandSequence::TrackingLaser:
        case CommandSequence::ManualCalibrationLaser:
            return trackingLaser;
        case CommandSequence::Sensor:
            return sensor;
    }
    // For a value outside the enum. The function returns a reference, so even the empty list has
    // to be static.
    static const std::vector<_eDeviceCommand> none;
    return none;
}

// For example, 300 gives high 1 and low 44, and -3 gives 0xFF and 0xFD.
void BinaryFromInt(unsigned short& high, unsigned short& low, int value) {
    // Through unsigned so that a negative value splits as its two's complement without relying on
    // the sign behaviour of a right shift.
    const auto bits = static_cast<unsigned int>(value);
    high = static_cast<unsigned short>((bits >> 8) & 0xFFu);
    low = static_cast<unsigned short>(bits & 0xFFu);
}

std::vector<std::uint8_t> buildThresholdUpload(const cv::Mat& map) {
    // The loops below read rows through raw pointers without bounds checks, so the type and size
    // must be settled first. A default-constructed map is refused here by its size.
    if (map.type() != CV_8UC1 || map.cols != kThresholdMapColumns || map.rows != kThresholdMapRows) {
        qCWarning(lcCamera) << "threshold map of" << map.cols << "x" << map.rows << "type" << map.type()
                            << "cannot be uploaded";
        return {};
    }
    constexpr int kBlocks = kThresholdMapColumns / 2;
    constexpr int kUploadRows = kThresholdMapRows + 1;  // the last row goes out twice

    std::vector<std::uint8_t> buffer;
    buffer.reserve(kThresholdUploadSize);
    auto put = [&buffer](const CommandFrame& f) { buffer.insert(buffer.end(), f.begin(), f.end()); };
    for (int block = 0; block < kBlocks; ++block) {
        // The header frame names the column pair, 0 to 79, that the next 121 row frames belong to,
        // so it has to precede them.
        put(frame(0x10, 0x00, 0x00, static_cast<std::uint8_t>(block)));
        const int even = 2 * block;
        for (int r = 0; r < kUploadRows; ++r) {
            // Row 120 does not exist in the map, so the last pass reads row 119 again.
            const std::uint8_t* row = map.ptr<std::uint8_t>(r < kThresholdMapRows ? r : kThresholdMapRows - 1);
            // In block 5, row 7, this gives 24 11 07, then column 11, column 10 and 26. The row
            // number is at most 120 and fits its byte.
            put(frame(0x11, static_cast<std::uint8_t>(r), row[even + 1], row[even]));
        }
    }
    return buffer;
}

std::optional<CommandFrame> registerWriteFrame(const QString& addr, const QString& value, QString* why) {
    auto refuse = [why](const QString& reason) -> std::optional<CommandFrame> {
        if (why) {
            *why = reason;
        }
        return std::nullopt;
    };
    if (addr.isEmpty() || value.isEmpty()) {
        return refuse(QString());
    }
    bool addressOk = false;
    // Parsed into 64 bits and checked before narrowing, so "1A6" is refused as above FF rather
    // than sent as A6.
    const qulonglong address = addr.toULongLong(&addressOk, 16);
    if (!addressOk) {
        return refuse(QStringLiteral("The address \"%1\" is not a hexadecimal number.").arg(addr));
    }
    if (address > 0xFF) {
        return refuse(QStringLiteral("The address \"%1\" is above FF.").arg(addr));
    }
    bool valueOk = false;
    const qulonglong number = value.toULongLong(&valueOk, 10);
    if (!valueOk) {
        return refuse(QStringLiteral("The value \"%1\" is not a decimal number.").arg(value));
    }
    if (number > 255) {
        return refuse(QStringLiteral("The value \"%1\" is above 255.").arg(value));
    }
    // Clears a reason left from an earlier call, so that text in *why means a refusal.
    if (why) {
        why->clear();
    }
    // The texts "9C" and "64" give 24 03 00 9C 40 26, as the value is decimal.
    return registerFrame(static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(number));
}
