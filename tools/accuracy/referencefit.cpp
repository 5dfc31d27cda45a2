/*
 * Fits the 13-parameter model by damped least squares. fit() loads both point tables and a
 * starting guess, then hands this object to the damping schedule, which drives it through the
 * public problem interface. project() turns the current parameters into corrected and projected
 * points, and step() and sumOfSquares() read those cached arrays, so it must run after each
 * parameter change.
 */
#include "tools/accuracy/referencefit.h"

#include <cmath>

namespace accuracy {

namespace {
// Positions in m_params. step() addresses the last five as CX + j, so CX to K3 must stay adjacent
// and in this order.
enum : int { H0, H1, H2, H3, H4, H5, H6, H7, CX, CY, K1, K2, K3 };
}

DampingOutcome ReferenceWideFit::fit(const std::array<cv::Point2f, kPoints>& camera,
                                     const std::array<cv::Point2f, kPoints>& screen, int maxSteps) {
    m_camera = camera;
    m_screen = screen;
    // The start is an identity homography without distortion: L and w are both 1, so camera point
    // (100, 50) projects to (100, 50).
    m_params.fill(0.0);
    m_params[H0] = m_params[H4] = 1.0;
    m_params[CX] = 320.0;
    m_params[CY] = 240.0;
    project();
    DampingLimits limits;
    limits.maxSteps = maxSteps;
    return runDampingSchedule(*this, limits);
}

void ReferenceWideFit::project() {
    const auto& p = m_params;
    for (int i = 0; i < kPoints; ++i) {
        const double dx = m_camera[i].x - p[CX], dy = m_camera[i].y - p[CY];
        const double r2 = dx * dx + dy * dy;
        // With K1 = 1e-6 and the other two zero, a point 100 pixels right of the centre has r2 =
        // 10000 and L = 1.01, and moves to 101 pixels.
        const double L = 1.0 + p[K1] * r2 + p[K2] * r2 * r2 + p[K3] * r2 * r2 * r2;
        m_corrected[i] = {static_cast<float>(p[CX] + dx * L), static_cast<float>(p[CY] + dy * L)};
        const double ux = m_corrected[i].x, uy = m_corrected[i].y;
        const double w = p[H6] * ux + p[H7] * uy + 1.0;
        m_projected[i] = {static_cast<float>((p[H0] * ux + p[H1] * uy + p[H2]) / w),
                          static_cast<float>((p[H3] * ux + p[H4] * uy + p[H5]) / w)};
    }
}

double ReferenceWideFit::sumOfSquares() const {
    double sum = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        const float ex = m_screen[i].x - m_projected[i].x, ey = m_screen[i].y - m_projected[i].y;
        sum += double(ex) * ex + double(ey) * ey;
    }
    return sum;
}

double ReferenceWideFit::rmsError() const {
    // Divides by points, not coordinates: if each point is off by (3, 4), the result is 5.
    return std::sqrt(sumOfSquares() / kPoints);
}

bool ReferenceWideFit::parametersFinite() const {
    for (double v : m_params) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

// Adds one damped Gauss-Newton step to the parameters, whether or not it lowers the error, and
// returns the new sum of squares.
double ReferenceWideFit::step(double lambda) {
    const auto& p = m_params;
    cv::Mat normal = cv::Mat::zeros(kParams, kParams, CV_64F);
    cv::Mat gradient = cv::Mat::zeros(kParams, 1, CV_64F);
    for (int i = 0; i < kPoints; ++i) {
        std::array<double, kParams> jx{}, jy{};
        const double ux = m_corrected[i].x, uy = m_corrected[i].y;
        const double ex = m_projected[i].x, ey = m_projected[i].y;
        const double dx = m_camera[i].x - p[CX], dy = m_camera[i].y - p[CY];
        const double r2 = dx * dx + dy * dy;
        const double L = 1.0 + p[K1] * r2 + p[K2] * r2 * r2 + p[K3] * r2 * r2 * r2;
        const double w = p[H6] * ux + p[H7] * uy + 1.0;
        const double nx = p[H0] * ux + p[H1] * uy + p[H2];
        const double ny = p[H3] * ux + p[H4] * uy + p[H5];
        jx[H0] = ux / w;
        jx[H1] = uy / w;
        jx[H2] = 1.0 / w;
        jx[H6] = -ex * ux / w;
        jx[H7] = -ex * uy / w;
        jy[H3] = ux / w;
        jy[H4] = uy / w;
        jy[H5] = 1.0 / w;
        jy[H6] = -ey * ux / w;
        jy[H7] = -ey * uy / w;
        const double w2 = w * w;
        // Quotient rule: how the projected x (A, B) and y (C, D) change with the corrected point.
        const double A = (p[H0] * w - p[H6] * nx) / w2, B = (p[H1] * w - p[H7] * nx) / w2;
        const double C = (p[H3] * w - p[H6] * ny) / w2, D = (p[H4] * w - p[H7] * ny) / w2;
        // Derivative of L by r2; the centre columns need it because moving the centre also changes
        // the radius.
        const double Lp = p[K1] + 2.0 * p[K2] * r2 + 3.0 * p[K3] * r2 * r2;
        const double dux[5] = {-(L - 1.0) - 2.0 * Lp * dx * dx, -2.0 * Lp * dx * dy, dx * r2, dx * r2 * r2,
                               dx * r2 * r2 * r2};
        const double duy[5] = {-2.0 * Lp * dx * dy, -(L - 1.0) - 2.0 * Lp * dy * dy, dy * r2, dy * r2 * r2,
                               dy * r2 * r2 * r2};
        for (int j = 0; j < 5; ++j) {
            jx[CX + j] = A * dux[j] + B * duy[j];
            jy[CX + j] = C * dux[j] + D * duy[j];
        }
        const float rx = m_projected[i].x - m_screen[i].x, ry = m_projected[i].y - m_screen[i].y;
        for (int a = 0; a < kParams; ++a) {
            for (int b = 0; b < kParams; ++b)
                normal.at<double>(a, b) += jx[a] * jx[b] + jy[a] * jy[b];
            // Accumulates the negative gradient, so delta is added below, not subtracted.
            gradient.at<double>(a) -= double(rx) * jx[a] + double(ry) * jy[a];
        }
    }
    for (int i = 0; i < kParams; ++i)
        normal.at<double>(i, i) += lambda;
    cv::Mat inverse;
    // A singular matrix makes invert return 0; the zero inverse then leaves the parameters
    // unchanged.
    if (cv::invert(normal, inverse, cv::DECOMP_LU) == 0.0)
        inverse = cv::Mat::zeros(kParams, kParams, CV_64F);
    const cv::Mat delta = inverse * gradient;
    for (int i = 0; i < kParams; ++i)
        m_params[i] += delta.at<double>(i);
    project();
    return sumOfSquares();
}

}  // namespace accuracy
