#pragma once

// A sixteen-point calibration made from the simulated camera's ground truth, as a successful automatic
// calibration leaves it: the sixteen targets of the calibration window (row by row, inset 70 pixels from
// the camera's screen area), each found where the ground truth puts it in the picture, as whole camera
// pixels, then brought into the tracking frame the way the automatic calibration does (its work picture
// is turned by 180 degrees unless the lens is TU, then the mounting's mirror with 639 and 479). The
// record gets the points and the count 16, the model the same tables, fitted.
//
// Spaces: screen points are screen pixels of the camera's own area (the model of camera 1 maps into its
// area; tracking adds the area's left edge); camera points are camera pixels of the tracking frame.
//
// Pure computation on the caller's thread; the engine's readers must be stopped while a model is fitted.

#include <array>
#include <cmath>
#include <optional>

#include "camsim/groundtruth/groundtruth.h"
#include "driver/engine/calibrationwide.h"
#include "driver/engine/camerarecord.h"

namespace vexatest {

constexpr int kTargetInset = 70;

// The targets of an automatic calibration on a width x height area, in its order (index column + 4 row).
inline std::array<PointF32, 16> automaticTargets(int width, int height) {
    std::array<PointF32, 16> out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out[static_cast<std::size_t>(c + 4 * r)] =
                PointF32{static_cast<float>(kTargetInset + ((width - 2 * kTargetInset) * c) / 3),
                         static_cast<float>(kTargetInset + ((height - 2 * kTargetInset) * r) / 3)};
        }
    }
    return out;
}

// Where the automatic calibration records the target at `screen`; empty when the camera does not see it.
inline std::optional<PointF32> recordedCameraPoint(const camsim::GroundTruth& truth, PointF32 screen) {
    const std::optional<camsim::Point2d> seen = truth.screenToCamera({screen.x, screen.y});
    if (!seen || !camsim::GroundTruth::inPicture(*seen))
        return std::nullopt;
    const camsim::Mounting& m = truth.params().mounting;
    double x = std::lround(seen->x);
    double y = std::lround(seen->y);
    if (m.lensSelect != 2) {
        x = 639 - x;
        y = 479 - y;
    }
    if (m.ceiling)
        y = 479 - y;
    if (m.ceiling != m.rear)
        x = 639 - x;
    return PointF32{static_cast<float>(x), static_cast<float>(y)};
}

// Fills `record` and `model` from the ground truth and fits the model. False when a target lies outside
// the picture or the fit does not count.
inline bool calibrateFromGroundTruth(const camsim::GroundTruth& truth, CameraRecord& record, CalibrationWide& model) {
    const std::array<PointF32, 16> targets = automaticTargets(truth.params().screenWidth, truth.params().screenHeight);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const std::optional<PointF32> camera = recordedCameraPoint(truth, targets[i]);
        if (!camera)
            return false;
        record.cameraPoints[i] = *camera;
        record.screenPoints[i] = targets[i];
        model.cameraPoints[i] = cv::Point2f(camera->x, camera->y);
        model.screenPoints[i] = cv::Point2f(targets[i].x, targets[i].y);
    }
    record.pointCount = 16;
    return model.CalibrationMain();
}

}  // namespace vexatest
