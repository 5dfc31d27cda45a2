#pragma once

// A camera that was calibrated before: the set-up a successful automatic calibration leaves in camera
// 0's EEPROM user area, made from the camera's ground truth, so that a scene can start the driver
// straight into tracking. The camera points are where the ground truth puts the calibration window's
// sixteen targets (row by row, inset 70 pixels from the screen area), as whole pixels of the picture
// the driver tracks in: the automatic calibration's work picture is turned by 180 degrees unless the
// lens is TU, then the mounting's mirror about 639 and 479 brings the points into the tracking frame.
//
// The area's first 100 bytes (the rest of a larger area is left as it is):
//   0 lens, 1 ceiling, 2 rear, 3 point count (16), 4 calibration action (3, automatic), 5-9 zero;
//   10 + 2i / 50 + 2i the high / low byte of camera point i's x, 11 + 2i / 51 + 2i of its y;
//   82-85 / 86-89 the high / low bytes of the ROI x, y, width, height (0, 0, 640, 480).
// This is the firmware's side of the layout, written apart from the driver's encoder on purpose.

#include <array>
#include <optional>

#include <QByteArray>

#include "camsim/groundtruth/groundtruth.h"

namespace camsim {

constexpr int kCalibrationTargets = 16;
constexpr int kTargetInset = 70;

// The sixteen targets on a width x height screen area, in the automatic calibration's order
// (index column + 4 row), screen pixels of the area.
std::array<Point2d, kCalibrationTargets> automaticTargets(int width, int height);

// Where the automatic calibration records the target at `screen` (tracking-frame camera pixels, whole);
// empty when the camera does not see it.
std::optional<Point2d> recordedCameraPoint(const GroundTruth& truth, Point2d screen);

// The stored set-up for `truth` (its mounting gives lens and mountings); empty when a target lies
// outside the picture.
std::optional<QByteArray> automaticSetupArea(const GroundTruth& truth);

}  // namespace camsim
