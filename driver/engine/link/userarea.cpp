/*
 * Keeps the set-up and the calibration in camera 0's user area and asks the cameras for their
 * firmware version. The encode and decode functions fix the byte layout and need no device; the
 * CameraSetupStore methods carry the bytes over the link's bus. A save collects the values from
 * the set-up, the camera record and a solved model, and a load checks the whole area before it
 * takes over any of it. The store methods need the handles that the link's enumeration opens, so
 * that has to run first.
 */
#include "driver/engine/link/userarea.h"

#include <cmath>
#include <limits>

#include <QDebug>

#include "driver/engine/link/cameralink.h"
#include "driver/engine/link/commandframes.h"
#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/setup/driversetup.h"

namespace {

// High and low bytes lie in separate runs. Sixteen points fill bytes 10 to 41 and 50 to 81, right
// up to the ROI at 82, so there is no room for a seventeenth. The x of point 3 has its high byte
// at 16 and its low byte at 56.
constexpr std::size_t kPointHigh = 10;  // bytes 10 + 2i (x), 11 + 2i (y)
constexpr std::size_t kPointLow = 50;   // bytes 50 + 2i (x), 51 + 2i (y)
constexpr std::size_t kRoiHigh = 82;    // bytes 82-85: x, y, width, height
constexpr std::size_t kRoiLow = 86;     // bytes 86-89

// Stores bits 0 to 15 only; the caller has to bring a value that fits. A ROI width of 640 becomes
// 2 at byte 84 and 128 at byte 88.
void putSplit(UserAreaBytes& area, std::size_t highAt, std::size_t lowAt, int value) {
    unsigned short high = 0;
    unsigned short low = 0;
    BinaryFromInt(high, low, value);
    area[highAt] = static_cast<std::uint8_t>(high);
    area[lowAt] = static_cast<std::uint8_t>(low);
}

// For ROI fields, which are never negative: bytes 2 and 128 give 640.
int unsignedAt(const std::uint8_t* data, std::size_t highAt, std::size_t lowAt) {
    return data[highAt] * 256 + data[lowAt];
}

// The save stores points as 16-bit two's complement; read them back signed.
int signedAt(const std::uint8_t* data, std::size_t highAt, std::size_t lowAt) {
    // Bytes 0xFF and 0xFD make 0xFFFD, which the signed cast turns into -3; unsignedAt() would
    // give 65533.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(data[highAt] << 8 | data[lowAt]));
}

bool validLens(int lens) {
    return lens >= 0 && lens <= 2;
}
bool validPointCount(int count) {
    return count == 0 || count == 9 || count == 16;
}
// The value 1 is refused although it lies between accepted ones.
bool validCalibAction(int action) {
    return action == 0 || action == 2 || action == 3;
}

// The far edge may touch the picture border, and a size of zero passes. An all-zero ROI is
// therefore accepted here and replaced later by FirmwareLoad().
bool roiInsidePicture(const CameraRoi& roi) {
    return roi.x >= 0 && roi.y >= 0 && roi.width >= 0 && roi.height >= 0 && roi.x + roi.width <= kPictureWidth &&
           roi.y + roi.height <= kPictureHeight;
}

// A model coordinate in whole pixels, truncated toward zero. Null for a value that is not a
// number or does not fit the 16 bits the area stores.
std::optional<int> wholePixel(float value) {
    // Tested before the cast because converting an out-of-range float to int is undefined. The
    // bounds allow for the truncation: -32768.9 becomes -32768 and 32767.9 becomes 32767, and both
    // fit.
    if (!std::isfinite(value) || value <= -32769.0f || value >= 32768.0f) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace

// The point count is passed in because it lives in the camera record, not in the set-up.
UserAreaHead UserAreaHead::fromSetup(const DriverSetup& setup, int pointCount) {
    UserAreaHead head;
    head.lensSelect = setup.LensSelect.load();
    head.checkCeiling = setup.CheckCeiling.load();
    head.checkRear = setup.CheckRear.load();
    head.pointCount = pointCount;
    head.calibAction = setup.CalibAction.load();
    head.offsetCorrection = setup.OffsetCorrection.load();
    return head;
}

// Nine points only for lens 0 with action 2; lens 0 with action 3, or lens 1 with action 2, gives
// 16. Encoding, decoding and saving share this rule, so changing it would make areas already
// stored read back differently.
int storedPointCount(int lensSelect, int calibAction) {
    return lensSelect == 0 && calibAction == 2 ? 9 : 16;
}

// Byte 5 carries no field and stays zero. decodeUserArea() reads these same positions, so the two
// must change together.
UserAreaHeadBytes encodeUserAreaHead(const UserAreaHead& head) {
    UserAreaHeadBytes bytes{};
    bytes[0] = static_cast<std::uint8_t>(head.lensSelect & 0xFF);
    bytes[1] = head.checkCeiling ? 1 : 0;
    bytes[2] = head.checkRear ? 1 : 0;
    bytes[3] = static_cast<std::uint8_t>(head.pointCount & 0xFF);
    bytes[4] = static_cast<std::uint8_t>(head.calibAction & 0xFF);
    bytes[6] = head.offsetCorrection ? 1 : 0;
    return bytes;
}

UserAreaBytes encodeUserArea(const UserAreaHead& head, const std::vector<QPoint>& cameraPoints, const CameraRoi& roi) {
    UserAreaBytes area{};
    const UserAreaHeadBytes headBytes = encodeUserAreaHead(head);
    std::copy(headBytes.begin(), headBytes.end(), area.begin());

    // Surplus points are dropped, and missing ones stay zero from the initialisation above.
    const std::size_t points =
        std::min<std::size_t>(cameraPoints.size(), storedPointCount(head.lensSelect, head.calibAction));
    for (std::size_t i = 0; i < points; ++i) {
        putSplit(area, kPointHigh + 2 * i, kPointLow + 2 * i, cameraPoints[i].x());
        putSplit(area, kPointHigh + 2 * i + 1, kPointLow + 2 * i + 1, cameraPoints[i].y());
    }
    putSplit(area, kRoiHigh + 0, kRoiLow + 0, roi.x);
    putSplit(area, kRoiHigh + 1, kRoiLow + 1, roi.y);
    putSplit(area, kRoiHigh + 2, kRoiLow + 2, roi.width);
    putSplit(area, kRoiHigh + 3, kRoiLow + 3, roi.height);
    return area;
}

// Returns either a fully checked set-up or nothing, never a partly filled one. The caller's reason
// text is optional and is cleared on success.
std::optional<StoredSetup> decodeUserArea(const std::uint8_t* data, std::size_t size, QString* why) {
    auto refuse = [why](const QString& reason) -> std::optional<StoredSetup> {
        if (why) {
            *why = reason;
        }
        return std::nullopt;
    };
    // Every later read uses a fixed offset without a check of its own, so this test must come
    // first.
    if (!data || size < kUserAreaSize) {
        return refuse(QStringLiteral("the area holds %1 of %2 bytes").arg(data ? size : 0).arg(kUserAreaSize));
    }
    StoredSetup setup;
    setup.head.lensSelect = data[0];
    setup.head.checkCeiling = data[1] != 0;
    setup.head.checkRear = data[2] != 0;
    setup.head.pointCount = data[3];
    setup.head.calibAction = data[4];
    setup.head.offsetCorrection = data[6] != 0;
    // An area filled with 0xFF is refused here as lens 255. One filled with zeros passes all three
    // checks and decodes as lens 0 with no points and no calibration.
    if (!validLens(setup.head.lensSelect)) {
        return refuse(QStringLiteral("lens %1 is none of 0, 1, 2").arg(setup.head.lensSelect));
    }
    if (!validPointCount(setup.head.pointCount)) {
        return refuse(QStringLiteral("point count %1 is none of 0, 9, 16").arg(setup.head.pointCount));
    }
    if (!validCalibAction(setup.head.calibAction)) {
        return refuse(QStringLiteral("calibration action %1 is none of 0, 2, 3").arg(setup.head.calibAction));
    }
    // With action 0 the point and ROI bytes are not looked at, so leftovers there cannot cause a
    // refusal.
    if (setup.head.calibAction == 2 || setup.head.calibAction == 3) {
        setup.hasCalibration = true;
        // The number of points to read follows from lens and action, not from the point count
        // byte.
        setup.pointsStored = storedPointCount(setup.head.lensSelect, setup.head.calibAction);
        for (int i = 0; i < setup.pointsStored; ++i) {
            setup.cameraPoints[i] = QPoint(signedAt(data, kPointHigh + 2 * i, kPointLow + 2 * i),
                                           signedAt(data, kPointHigh + 2 * i + 1, kPointLow + 2 * i + 1));
        }
        setup.roi.x = unsignedAt(data, kRoiHigh + 0, kRoiLow + 0);
        setup.roi.y = unsignedAt(data, kRoiHigh + 1, kRoiLow + 1);
        setup.roi.width = unsignedAt(data, kRoiHigh + 2, kRoiLow + 2);
        setup.roi.height = unsignedAt(data, kRoiHigh + 3, kRoiLow + 3);
        if (!roiInsidePicture(setup.roi)) {
            return refuse(QStringLiteral("ROI %1, %2, %3 x %4 reaches outside the picture")
                              .arg(setup.roi.x)
                              .arg(setup.roi.y)
                              .arg(setup.roi.width)
                              .arg(setup.roi.height));
        }
    }
    if (why) {
        why->clear();
    }
    return setup;
}

// Reads the hexadecimal digits of the second byte as a decimal number and stops at the first
// letter: 0x15 gives "2.15", 0x1A gives "2.1" and 0xA0 gives "2.0". Any first byte other than 2
// counts as no answer, which makes FirmwareVersionCheck() try again.
std::optional<QString> firmwareVersionText(std::uint8_t first, std::uint8_t second) {
    if (first != 0x02) {
        return std::nullopt;
    }
    const QString hex = QString::asprintf("%x", unsigned{second});
    int minor = 0;
    for (const QChar c : hex) {
        if (!c.isDigit()) {
            break;
        }
        minor = minor * 10 + c.digitValue();
    }
    return QString::asprintf("%d.%d", 2, minor);
}

// Writes the head alone, from the start of the area, and passes no point or ROI bytes. The point
// count comes from the record, so it has to be current there.
bool CameraSetupStore::FirmwareSave_Config(const DriverSetup& setup) {
    const CameraRecord* camera0 = m_link.record(0);
    const ftdi::Handle h = m_link.handle(0);
    // Both tests are needed: a record can exist for a camera that is not in use and has no open
    // handle.
    if (!camera0 || !h) {
        qCWarning(lcCamera) << "no camera 0 to store the set-up in";
        return false;
    }
    const UserAreaHeadBytes head = encodeUserAreaHead(UserAreaHead::fromSetup(setup, camera0->pointCount));
    const ftdi::Status status = m_link.bus().userAreaWrite(h, head.data(), static_cast<std::uint32_t>(head.size()));
    if (status != ftdi::Status::Ok) {
        qCWarning(lcCamera) << "set-up head not stored:" << ftdi::statusName(status);
        return false;
    }
    return true;
}

// Every check comes before the stop command and the write, so a refusal leaves both the stream and
// the stored area as they were.
bool CameraSetupStore::FirmwareSave_Param(const DriverSetup& setup, int engineMode, const CameraRoi& roi) {
    const CameraRecord* camera0 = m_link.record(0);
    const ftdi::Handle h = m_link.handle(0);
    if (!camera0 || !h) {
        qCWarning(lcCamera) << "no camera 0 to store the calibration in";
        return false;
    }
    const UserAreaHead head = UserAreaHead::fromSetup(setup, camera0->pointCount);
    qDebug() << "FirmwareSave_Param - point count :" << camera0->pointCount;

    // Only the end of a calibration has points to store. Writing the head with zeroed points
    // (or the head alone over the old points) would leave an area that claims a calibration it
    // does not hold, so any other mode keeps the stored area as it is.
    if (engineMode != 2 && engineMode != 3) {
        qCWarning(lcCamera) << "no calibration has ended (engine mode" << engineMode << "): the stored set-up is kept";
        return false;
    }

    // The model is chosen by the same rule that decodeUserArea() applies when it decides how many
    // points to read.
    const bool ninePoints = storedPointCount(head.lensSelect, head.calibAction) == 9;
    std::vector<QPoint> points;
    if (ninePoints) {
        Calibration* model = m_link.calibration(0);
        if (!model) {
            qCWarning(lcCamera) << "camera 0 has no nine-point model to store";
            return false;
        }
        for (int i = 0; i < 9; ++i) {
            // Fractions are cut off, so 319.8 is stored as 319. A single unusable coordinate gives
            // up the whole save.
            const auto x = wholePixel(model->cameraPoints[i].x);
            const auto y = wholePixel(model->cameraPoints[i].y);
            if (!x || !y) {
                qCWarning(lcCamera) << "camera point" << i << "is no storable pixel: the stored set-up is kept";
                return false;
            }
            points.emplace_back(*x, *y);
        }
    } else {
        CalibrationWide* model = m_link.calibrationWide(0);
        if (!model) {
            qCWarning(lcCamera) << "camera 0 has no sixteen-point model to store";
            return false;
        }
        for (int i = 0; i < 16; ++i) {
            const auto x = wholePixel(model->cameraPoints[i].x);
            const auto y = wholePixel(model->cameraPoints[i].y);
            if (!x || !y) {
                qCWarning(lcCamera) << "camera point" << i << "is no storable pixel: the stored set-up is kept";
                return false;
            }
            points.emplace_back(*x, *y);
        }
    }

    // The calibration's reader may still be streaming; the next workflow start restarts it.
    m_link.sendCommand(0, eCmdStop, FrameValues::fromSetup(setup));

    // The area is encoded in full, with zeros in unused point places, so nine points saved over
    // sixteen leave no old ones behind.
    const UserAreaBytes area = encodeUserArea(head, points, roi);
    const ftdi::Status status = m_link.bus().userAreaWrite(h, area.data(), static_cast<std::uint32_t>(area.size()));
    if (status != ftdi::Status::Ok) {
        qCWarning(lcCamera) << "calibration not stored:" << ftdi::statusName(status);
        return false;
    }
    return true;
}

// A missing camera or a failed read changes nothing. Content that fails the checks resets the
// lens, the check flags, the action and the point count. Only a valid area returns true, even when
// it holds no calibration.
bool CameraSetupStore::FirmwareLoad(DriverSetup& setup, CameraRoi& roi) {
    CameraRecord* camera0 = m_link.record(0);
    const ftdi::Handle h = m_link.handle(0);
    if (!camera0 || !h) {
        return false;
    }
    UserAreaBytes area{};
    std::uint32_t returned = 0;
    const ftdi::Status status =
        m_link.bus().userAreaRead(h, area.data(), static_cast<std::uint32_t>(area.size()), &returned);
    if (status != ftdi::Status::Ok) {
        qCWarning(lcCamera) << "set-up not read:" << ftdi::statusName(status);
        return false;
    }

    QString why;
    // The reported length is capped at the buffer size, so decoding cannot run past the array. A
    // short read is refused by the size test in there.
    const std::optional<StoredSetup> stored =
        decodeUserArea(area.data(), std::min<std::size_t>(returned, area.size()), &why);
    if (!stored) {
        // An erased or damaged area: as if nothing were stored, so the first-run wizard comes up.
        qCWarning(lcCamera) << "camera 0 holds no set-up:" << why;
        setup.LensSelect = 0;
        setup.CheckCeiling = false;
        setup.CheckRear = false;
        setup.CalibAction = 0;
        camera0->pointCount = 0;
        return false;
    }

    setup.LensSelect = stored->head.lensSelect;
    setup.CheckCeiling = stored->head.checkCeiling;
    setup.CheckRear = stored->head.checkRear;
    camera0->pointCount = stored->head.pointCount;
    setup.CalibAction = stored->head.calibAction;
    // Without a stored calibration the record's camera points and the caller's ROI keep their
    // previous values.
    if (stored->hasCalibration) {
        for (int i = 0; i < stored->pointsStored; ++i) {
            camera0->cameraPoints[i].x = static_cast<float>(stored->cameraPoints[i].x());
            camera0->cameraPoints[i].y = static_cast<float>(stored->cameraPoints[i].y());
        }
        roi = stored->roi;
        qDebug() << roi.x << roi.y << roi.width << roi.height;
        // Only a ROI with all four fields zero is replaced, by the full width and upper half of
        // the picture: 640 x 240 at 0, 0.
        if (roi.x == 0 && roi.y == 0 && roi.width == 0 && roi.height == 0) {
            qDebug() << "problem";
            roi = CameraRoi{0, 0, kPictureWidth, kPictureHeight / 2};
        }
    }
    return true;
}

// Reads from the same handles a reader uses and throws stream data away, so it must run while no
// reader does. A camera that gives no valid answer keeps the version text it had.
void CameraSetupStore::FirmwareVersionCheck() {
    const unsigned short count = m_link.cameraCount();
    qDebug() << "device count : " << count;
    // The count can exceed two, but only cameras 0 and 1 can be addressed.
    const int cameras = std::min<int>(count, CameraLink::kMaxCameras);
    std::vector<std::uint8_t> drain(65536);
    for (int c = 0; c < cameras; ++c) {
        const ftdi::Handle h = m_link.handle(c);
        CameraRecord* record = m_link.record(c);
        if (!h || !record) {
            continue;
        }
        // Empties out stream data that is still waiting; otherwise its first two bytes would be
        // taken for the version answer.
        for (int k = 0; k < kVersionDrainReads; ++k) {
            qDebug() << c << k;
            std::uint32_t dropped = 0;
            m_link.bus().read(h, drain.data(), static_cast<std::uint32_t>(drain.size()), &dropped);
        }
        for (int attempt = 0; attempt < kVersionTries; ++attempt) {
            m_link.writeFrame(c, kVersionQueryFrame);
            // Gives the camera time to answer, since the link's read timeout is only 1 ms.
            m_link.pause(kVersionWaitMs);
            // Zeroed afresh for each attempt, so a read that delivers nothing leaves a first byte
            // of 0, which is rejected, rather than the bytes of the previous try.
            std::array<std::uint8_t, 2> reply{};
            std::uint32_t got = 0;
            m_link.bus().read(h, reply.data(), static_cast<std::uint32_t>(reply.size()), &got);
            m_link.pause(kVersionWaitMs);
            if (const std::optional<QString> text = firmwareVersionText(reply[0], reply[1])) {
                record->firmwareVersion = *text;
                qDebug() << "Firmware Version -"
                         << "No." << c << "/" << *text;
                break;
            }
            qDebug() << "fail";
        }
    }
}
