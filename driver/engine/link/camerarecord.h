#pragma once

#include <array>

#include <QString>

#include "platform/ftdi/ftdibus.h"

// A point of a calibration table, 32-bit floats as the models and the EEPROM layout use them.
// Whether it is in camera pixels (640 x 480 picture as sent) or screen pixels is said by the field
// that holds it.
struct PointF32 {
    float x = 0.0f;
    float y = 0.0f;
};

struct CameraRecord {
    ftdi::Handle handle = nullptr;
    QString firmwareVersion;                  // "%d.%d", empty until the camera answers
    std::array<char, 16> serialNumber{};      // zero-terminated, at most 15 characters
    std::array<PointF32, 16> cameraPoints{};  // camera pixels, 640 x 480 picture as sent
    std::array<PointF32, 16> screenPoints{};  // screen pixels
    int pointCount = 0;                       // 0, 9 or 16
};

// Region of interest of the tracking, in camera pixels of the picture as sent.
struct CameraRoi {
    int x = 0;
    int y = 0;
    int width = 640;
    int height = 480;
};
