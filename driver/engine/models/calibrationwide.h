#pragma once

// Sixteen-point calibration model: a radial lens correction about a free centre (cx, cy; k1, k2, k3
// on the squared radius in camera pixels) followed by a projective mapping with eight free
// coefficients (h0 to h7, the ninth fixed at 1); all 13 parameters are fitted together to sixteen
// targets by a Levenberg-Marquardt iteration (damping schedule in dampingschedule.h).
//
// Coordinate spaces: camera points and the pixels handed to `CalPosition` are camera pixels of the
// 640 x 480 picture in the tracking frame (the picture as sent, mirrored by the mounting as the
// engine does); the model knows nothing of mountings. Screen points and results are screen pixels
// of the camera's screen area.
//
// Threading: no lock. A fit runs while no thread maps through the same model; `CalPosition` is
// const, so any number of threads may map through one fitted model at once.

#include <array>
#include <optional>

#include <QPoint>

#include <opencv2/core.hpp>

#include "driver/engine/models/dampingschedule.h"

class CalibrationWide {
public:
    static constexpr int kPoints = 16;
    static constexpr int kParams = 13;
    // Parameter indexes.
    enum : int { H0, H1, H2, H3, H4, H5, H6, H7, CX, CY, K1, K2, K3 };

    // A fit counts only when the RMS distance between the screen points and the fitted positions of
    // their camera points is below this, in screen pixels. Ground-truth fits of every preset lens on
    // 1920 x 1080 and 1024 x 768 stay below 1.4; targets touched with a scatter of 3 camera pixels
    // (about 10 screen pixels) stay below 21; two swapped targets give 54 and more, a diverged fit
    // hundreds. The bound sits between, so that a sloppy but usable calibration still counts.
    static constexpr double kMaxRmsError = 30.0;
    // Upper bound on the steps of one fit, accepted and rejected; ground-truth fits take under 70.
    static constexpr int kMaxSteps = 1000;

    CalibrationWide();

    // Fits the model to the point tables and tells whether the fit counts: more than 4 accepted
    // steps, every parameter finite, the sum of squares finite throughout and the RMS error below
    // kMaxRmsError. A failed fit keeps the parameters it reached.
    bool CalibrationMain();

    // The fit from the start values; returns the number of accepted steps.
    int CalDistortion();
    // Corrects and projects the 16 camera points under the current parameters.
    void CalDistortionUP();
    // Sum of squared differences between screen points and projected points (screen pixels squared).
    double CalDistortionSSE() const;
    // Normal matrix and gradient at the current parameters, from the last `CalDistortionUP`.
    void MakeMatAB();
    // Adds the damping to the normal matrix's diagonal, solves for the step and applies it.
    void CalDeltaTheta();

    // Screen pixel of camera pixel (x, y), truncated toward zero. Empty when the pixel is
    // unmappable: a zero or non-finite denominator, or a result that is not finite or outside int
    // range. Callers skip such pixels.
    std::optional<QPoint> CalPosition(int x, int y) const;

    // Sets the start values (the identity mapping: h0 = h4 = 1, cx = 320, cy = 240, all others 0).
    void setStartValues();

    const std::array<double, kParams>& parameters() const { return m_params; }
    void setParameters(const std::array<double, kParams>& p) { m_params = p; }
    double lambda() const { return m_lambda; }
    // The normal matrix (row by row; damped once `CalDeltaTheta` ran) and the gradient of the last
    // `MakeMatAB`.
    const double (&normalMatrix() const)[kParams][kParams] { return m_normal; }
    const std::array<double, kParams>& gradient() const { return m_gradient; }
    void setLambda(double lambda) { m_lambda = lambda; }

    // What the last fit did, and its RMS error in screen pixels at the parameters it left.
    const DampingOutcome& lastOutcome() const { return m_outcome; }
    double lastRmsError() const { return m_rms; }

    // The rule by which a finished fit counts as a success.
    static bool fitCounts(const DampingOutcome& outcome, bool parametersFinite, double rmsError);

    // Point tables, index i of each belonging together.
    std::array<cv::Point2f, kPoints> cameraPoints{};  // camera pixels, tracking frame
    std::array<cv::Point2f, kPoints> screenPoints{};  // screen pixels
    // Working values of the last `CalDistortionUP`.
    std::array<cv::Point2f, kPoints> correctedPoints{};  // camera pixels after the lens correction
    std::array<cv::Point2f, kPoints> projectedPoints{};  // screen pixels

private:
    bool parametersFinite() const;
    void releaseMatrices();

    double m_lambda = 0.0;
    cv::Mat m_normalMat;    // 13 x 13, damped
    cv::Mat m_inverseMat;   // 13 x 13
    cv::Mat m_gradientMat;  // 13 x 1
    cv::Mat m_stepMat;      // 13 x 1
    std::array<double, kParams> m_params{};
    double m_normal[kParams][kParams]{};
    std::array<double, kParams> m_gradient{};
    std::array<double, kParams> m_Jx{};
    std::array<double, kParams> m_Jy{};
    DampingOutcome m_outcome;
    double m_rms = 0.0;
};
