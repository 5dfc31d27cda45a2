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
#include <optional>

#include "camsim/groundtruth/groundtruth.h"
#include "camsim/storedsetup.h"
#include "driver/engine/link/camerarecord.h"
#include "driver/engine/models/calibrationwide.h"

namespace vexatest {

inline std::array<PointF32, 16> automaticTargets(int width, int height) {
    std::array<PointF32, 16> out{};
    const auto targets = camsim::automaticTargets(width, height);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = PointF32{static_cast<float>(targets[i].x), static_cast<float>(targets[i].y)};
    return out;
}

inline std::optional<PointF32> recordedCameraPoint(const camsim::GroundTruth& truth, PointF32 screen) {
    const std::optional<camsim::Point2d> point = camsim::recordedCameraPoint(truth, {screen.x, screen.y});
    if (!point)
        return std::nullopt;
    return PointF32{static_cast<float>(point->x), static_cast<float>(point->y)};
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
