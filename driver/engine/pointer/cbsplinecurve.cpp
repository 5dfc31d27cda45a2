/*
 * Smooths each pointer's track by evaluating a spline over a window of ten points.
 * insertConnerPoint() shifts a new position in, calBSpline() sums the window with the weights from
 * basis(), and the caller hands the result back through setLastSmoothedPoint() for insertions that
 * use it. Clearing the started flag at the end of a contact keeps the old window points from
 * bending the next track.
 */
#include "driver/engine/pointer/cbsplinecurve.h"

CBSplineCurve::CBSplineCurve() {
    for (int c = 0; c < kChannels; ++c) {
        m_window[c].fill(QPoint(0, 0));
        m_lastInserted[c] = QPoint(0, 0);
        for (int i = 0; i < kKnots; ++i) {
            // The only knot span with any width runs from knot 9 (0.0) to knot 10 (1.0), so t must
            // satisfy 0 <= t < 1. At t = 1 the weights, and with them the point, come out as 0.
            m_knots[c][i] = i < kWindow ? 0.0f : 1.0f;
        }
        m_insertionIndex[c] = 0;
        m_lastSmoothed[c] = QPoint(0, 0);
        m_started[c] = false;
    }
}

void CBSplineCurve::insertConnerPoint(int channel, QPoint point, bool windowFlag) {
    if (!valid(channel)) {
        return;
    }
    std::array<QPoint, kWindow>& w = m_window[channel];
    // Tested before the duplicate check: a new contact at the very point where the last one ended
    // must still refill the window.
    if (!m_started[channel]) {
        w.fill(point);
        m_lastInserted[channel] = point;
        m_insertionIndex[channel] = kWindow - 1;
        m_started[channel] = true;
        return;
    }
    // A pointer that holds still must not flush the window with copies of one point.
    if (point == m_lastInserted[channel]) {
        return;
    }
    const QPoint newest = w[kWindow - 1];
    // Entries 1 to 8 move down one place and the oldest drops out; entry 8 is then filled
    // separately below.
    for (int i = 0; i < kWindow - 2; ++i) {
        w[i] = w[i + 1];
    }
    w[kWindow - 2] = windowFlag ? newest : m_lastSmoothed[channel];
    w[kWindow - 1] = point;
    m_lastInserted[channel] = point;
    m_insertionIndex[channel] = kWindow - 1;
}

std::array<float, CBSplineCurve::kWindow> CBSplineCurve::basis(int channel, float t) const {
    std::array<float, kWindow> n{};
    if (!valid(channel)) {
        return n;
    }
    const std::array<float, kKnots>& u = m_knots[channel];
    for (int j = 0; j < kWindow; ++j) {
        // At t = 0.8 only entry 9 starts at 1. The nine passes below spread it to about 0.13 for
        // the newest point and about 0.30 for each of the two before it.
        n[j] = (t == u[j] || (u[j] <= t && t < u[j + 1])) ? 1.0f : 0.0f;
    }
    // Cox-de Boor, one order at a time from the previous order's values; N_10 is 0 throughout. Each term
    // is a single-precision product then quotient; the pair is summed in double and rounded once.
    for (int k = 2; k <= kWindow; ++k) {
        std::array<float, kWindow> next{};
        for (int j = 0; j < kWindow; ++j) {
            const float nj = n[j];
            const float nj1 = j + 1 < kWindow ? n[j + 1] : 0.0f;
            float a = 0.0f;
            const float da = u[j + k - 1] - u[j];
            // Equal knots give a zero divisor; the term then counts as 0, since 0 / 0 would turn
            // the weights into NaN.
            if (da != 0.0f) {
                const float product = nj * (t - u[j]);
                a = product / da;
            }
            float b = 0.0f;
            const float db = u[j + k] - u[j + 1];
            if (db != 0.0f) {
                const float product = nj1 * (u[j + k] - t);
                b = product / db;
            }
            next[j] = static_cast<float>(static_cast<double>(a) + static_cast<double>(b));
        }
        n = next;
    }
    return n;
}

QPoint CBSplineCurve::calBSpline(int channel, float t) const {
    if (!valid(channel)) {
        return QPoint(0, 0);
    }
    const std::array<float, kWindow> n = basis(channel, t);
    const std::array<QPoint, kWindow>& w = m_window[channel];
    float x = 0.0f;
    float y = 0.0f;
    for (int j = 0; j < kWindow; ++j) {
        const float px = n[j] * static_cast<float>(w[j].x());
        x = x + px;
        const float py = n[j] * static_cast<float>(w[j].y());
        y = y + py;
    }
    // Truncation, not rounding: a constant window can land one pixel below its own value.
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

void CBSplineCurve::setLastSmoothedPoint(int channel, QPoint point) {
    if (valid(channel)) {
        m_lastSmoothed[channel] = point;
    }
}

QPoint CBSplineCurve::lastSmoothedPoint(int channel) const {
    return valid(channel) ? m_lastSmoothed[channel] : QPoint(0, 0);
}

void CBSplineCurve::setStarted(int channel, bool started) {
    if (valid(channel)) {
        m_started[channel] = started;
    }
}

bool CBSplineCurve::started(int channel) const {
    return valid(channel) && m_started[channel];
}

const std::array<QPoint, CBSplineCurve::kWindow>& CBSplineCurve::window(int channel) const {
    // Static because a reference to it is returned and must outlive the call.
    static const std::array<QPoint, kWindow> none{};
    return valid(channel) ? m_window[channel] : none;
}

QPoint CBSplineCurve::lastInsertedPoint(int channel) const {
    return valid(channel) ? m_lastInserted[channel] : QPoint(0, 0);
}

int CBSplineCurve::insertionIndex(int channel) const {
    return valid(channel) ? m_insertionIndex[channel] : 0;
}
