#pragma once

// Camera 0's set-up in the user area of its bridge EEPROM (used with one camera; two cameras keep
// theirs in param.ini), and the firmware version query of every camera.
//
// The first 100 bytes of the user area (unsigned bytes):
//   0 lens (0 TB, 1 TA, 2 TU), 1 ceiling (0/1), 2 rear (0/1), 3 camera 0's point count (0, 9, 16),
//   4 calibration action (0 none, 2 manual, 3 automatic), 5 zero, 6 offset correction (0/1, written,
//   never read back), 7-9 zero; 10 + 2i / 50 + 2i the high / low byte of camera point i's x,
//   11 + 2i / 51 + 2i of its y (points 0-8 for a nine-point calibration, 0-15 otherwise; 16-bit
//   two's complement, whole pixels of the 640 x 480 picture as sent); 82-85 / 86-89 the high / low
//   bytes of camera 0's ROI x, y, width, height; everything else zero.
//
// Threading: GUI thread only, while no reader of camera 0 reads (start-up, after a re-enumeration,
// or right after a calibration, whose reader the save stops with the stop command).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <QPoint>
#include <QString>

#include "driver/engine/link/camerarecord.h"

class CameraLink;
struct DriverSetup;

constexpr std::size_t kUserAreaSize = 100;
constexpr std::size_t kUserAreaHeadSize = 10;
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

using UserAreaHeadBytes = std::array<std::uint8_t, kUserAreaHeadSize>;
using UserAreaBytes = std::array<std::uint8_t, kUserAreaSize>;

// The set-up the head carries.
struct UserAreaHead {
    int lensSelect = 0;
    bool checkCeiling = false;
    bool checkRear = false;
    int pointCount = 0;
    int calibAction = 0;
    bool offsetCorrection = false;

    static UserAreaHead fromSetup(const DriverSetup& setup, int pointCount);
};

// Points stored for a set-up: nine for lens TB calibrated by hand, sixteen otherwise.
int storedPointCount(int lensSelect, int calibAction);

UserAreaHeadBytes encodeUserAreaHead(const UserAreaHead& head);

// The whole area: the head, the camera points (whole pixels, storedPointCount of them; missing ones
// are zero, further ones ignored) and the ROI.
UserAreaBytes encodeUserArea(const UserAreaHead& head, const std::vector<QPoint>& cameraPoints, const CameraRoi& roi);

// What a valid area holds. Points and ROI are present only for calibration actions 2 and 3.
struct StoredSetup {
    UserAreaHead head;
    bool hasCalibration = false;
    int pointsStored = 0;                   // 9 or 16 when hasCalibration
    std::array<QPoint, 16> cameraPoints{};  // camera pixels, possibly negative
    CameraRoi roi{0, 0, 0, 0};              // as stored; all zero means "none stored"
};

// Reads an area. Null, with the reason in *why, when it is shorter than 100 bytes or does not hold
// a set-up (lens outside 0-2, point count not 0, 9 or 16, calibration action not 0, 2 or 3, or,
// with a calibration, a ROI reaching outside the 640 x 480 picture): an erased or damaged area.
std::optional<StoredSetup> decodeUserArea(const std::uint8_t* data, std::size_t size, QString* why);

// Version text of a version reply ("%d.%d"), or null when the reply is not of the answering form
// (first byte 2). The minor number is the second byte written in hexadecimal and read back as a
// decimal number up to its first non-digit: 0x43 gives "2.43", 0x4A "2.4", 0xA0 "2.0".
std::optional<QString> firmwareVersionText(std::uint8_t first, std::uint8_t second);

// The EEPROM operations against a CameraLink, with what they need passed in so that the engine's
// methods forward in one line. Returns say whether the bridge took the operation; the engine's
// callers may ignore them.
class CameraSetupStore {
public:
    static constexpr int kVersionDrainReads = 10;
    static constexpr int kVersionTries = 20;
    static constexpr unsigned kVersionWaitMs = 15;

    explicit CameraSetupStore(CameraLink& link) : m_link(link) {}

    // Writes the head (bytes 0-9) from the set-up and camera 0's point count; the rest of the area
    // stays as it was.
    bool FirmwareSave_Config(const DriverSetup& setup);

    // After a calibration (engine mode 2 or 3): stops camera 0's stream and writes the whole area
    // with camera 0's points from its model and its ROI. In any other mode nothing is written, so
    // a good stored calibration is never replaced by zeroed points.
    bool FirmwareSave_Param(const DriverSetup& setup, int engineMode, const CameraRoi& roi);

    // Reads the area and takes the set-up over: lens, mountings and calibration action into the
    // set-up, point count and (with a calibration) points into camera 0's record, the ROI into roi.
    // A failed read changes nothing. An area that holds no set-up reads as none stored: lens 0, no
    // mounting, point count 0, calibration action 0. True when a stored set-up was taken over.
    bool FirmwareLoad(DriverSetup& setup, CameraRoi& roi);

    // Asks every camera for its firmware version and keeps the text in its record.
    void FirmwareVersionCheck();

private:
    CameraLink& m_link;
};
