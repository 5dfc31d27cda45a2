#include "whiteboard/model/uspline.h"

#include <cmath>

USpline::USpline() = default;

void USpline::InitInput() {
    for (int k = 0; k < kKnots; ++k)
        m_knots[k] = k < kWindow ? 0.0f : 1.0f;
}

void USpline::DownEvent(int x, int y) {
    m_lastOutput = {float(x), float(y)};
    m_lastInput = {x, y};
    for (IntPoint& slot : m_window)
        slot = {x, y};
    m_windowIndex = kWindow - 1;
}

const SplinePointF* USpline::MoveEvent(int x, int y) {
    m_window[m_windowIndex] = {x, y};
    InitInput();
    CalcSpline();
    // After the shift slots 8 and 9 both hold the newest point; the next call overwrites slot 9.
    for (int k = 0; k < kWindow - 1; ++k)
        m_window[k] = m_window[k + 1];
    m_windowIndex = kWindow - 1;

    const float dx = m_splinePoint.x - m_lastOutput.x;
    const float dy = m_splinePoint.y - m_lastOutput.y;
    const float m = std::fabs(dx) > std::fabs(dy) ? std::fabs(dx) : std::fabs(dy);
    // The small addend keeps steps above zero, so the divisions below are defined and a motionless
    // pointer still yields one point.
    const float steps = float(double(m) + 0.000001);

    if (steps > float(kOutputCapacity)) {
        // A jump across most of the screen: the buffer holds kOutputCapacity points, so the run takes
        // that many equal steps, each longer than a pixel, and still ends on the spline point.
        const float capacity = float(kOutputCapacity);
        const float ix = dx / capacity;
        const float iy = dy / capacity;
        SplinePointF p = m_lastOutput;
        for (int n = 0; n < kOutputCapacity - 1; ++n) {
            p.x += ix;
            p.y += iy;
            m_output[n] = p;
        }
        m_output[kOutputCapacity - 1] = m_splinePoint;
        m_outputCount = kOutputCapacity;
    } else {
        const float ix = dx / steps;
        const float iy = dy / steps;
        SplinePointF p = m_lastOutput;
        int n = 0;
        // The step count rounds up: a distance of 1.34 gives points 1 and 2 pixels along, so a run
        // may end just past the spline point.
        while (steps > float(n)) {
            p.x += ix;
            p.y += iy;
            m_output[n] = p;
            ++n;
        }
        m_outputCount = n;
    }

    // Below 0.6 the single emitted point still lies about a pixel away; starting the next run from
    // the spline point keeps that overshoot from adding up.
    if (double(steps) < 0.6)
        m_lastOutput = m_splinePoint;
    else
        m_lastOutput = m_output[m_outputCount - 1];
    m_lastInput = {x, y};
    return m_output.data();
}

std::array<float, USpline::kWindow> USpline::weights() const {
    // N[j][d]: basis function j of degree d. j runs to 18 so that N(j + 1, d) exists for j = 17.
    constexpr int kBasis = kKnots - kWindow + 1;  // 19
    float n[kBasis][kWindow] = {};
    const double t = kParameter;
    for (int j = 0; j < kBasis; ++j) {
        // Only j = 9 is on, as knot 9 is 0 and knot 10 is 1.
        const bool on = double(m_knots[j]) == t || (double(m_knots[j]) <= t && double(m_knots[j + 1]) > t);
        n[j][0] = on ? 1.0f : 0.0f;
    }
    for (int d = 0; d < kWindow - 1; ++d) {
        for (int j = 0; j < kBasis - 1; ++j) {
            double left = 0.0;
            const float leftDen = m_knots[j + d + 1] - m_knots[j];
            if (leftDen != 0.0f)
                left = (t - double(m_knots[j])) * double(n[j][d]) / double(leftDen);
            double right = 0.0;
            // The highest index is 17 + 8 + 2 = 27, the last knot.
            const float rightDen = m_knots[j + d + 2] - m_knots[j + 1];
            if (rightDen != 0.0f)
                right = (double(m_knots[j + d + 2]) - t) * double(n[j + 1][d]) / double(rightDen);
            n[j][d + 1] = float(left + right);
        }
    }
    std::array<float, kWindow> w{};
    for (int k = 0; k < kWindow; ++k)
        w[k] = n[k][kWindow - 1];
    return w;
}

void USpline::CalcSpline() {
    // The knots never change (InitInput always sets the same ones), so neither do the weights: worked
    // out once, by the same arithmetic, for every smoother.
    static const std::array<float, kWindow> w = [] {
        USpline fixed;
        fixed.InitInput();
        return fixed.weights();
    }();
    float sx = 0.0f;
    float sy = 0.0f;
    for (int k = 0; k < kWindow; ++k) {
        sx += w[k] * float(m_window[k].x);
        sy += w[k] * float(m_window[k].y);
    }
    m_splinePoint = {sx, sy};
}
