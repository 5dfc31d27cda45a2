#pragma once

// A reference for the sixteen-point fit: the same 13-parameter model, the same working precision,
// linear algebra and damping schedule, but with the exact Jacobian of the projection. Used only by
// the accuracy tool, to tell how much of a fit's error comes from the model's built-in Jacobian and
// how much from the model form itself.

#include <array>

#include <opencv2/core.hpp>

#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/models/dampingschedule.h"

namespace accuracy {

class ReferenceWideFit {
public:
    static constexpr int kPoints = CalibrationWide::kPoints;
    static constexpr int kParams = CalibrationWide::kParams;

    // Fits to the tables; the parameters are in CalibrationWide's order.
    DampingOutcome fit(const std::array<cv::Point2f, kPoints>& camera, const std::array<cv::Point2f, kPoints>& screen,
                       int maxSteps = CalibrationWide::kMaxSteps);
    const std::array<double, kParams>& parameters() const { return m_params; }
    double rmsError() const;

    // The schedule's problem interface.
    double sumOfSquares() const;
    double step(double lambda);
    bool parametersFinite() const;

private:
    void project();

    std::array<cv::Point2f, kPoints> m_camera{}, m_screen{}, m_corrected{}, m_projected{};
    std::array<double, kParams> m_params{};
};

}  // namespace accuracy
