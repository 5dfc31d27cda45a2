#pragma once

// Track smoothing for up to four pointers (channel p for pointer p: 0 the system cursor, 1 to 3 the pens).
// Each channel keeps the last ten distinct positions of its pointer (screen pixels) and returns the point
// of the degree-9 B-spline they control at a fixed parameter t. With ten zero knots followed by ones that
// curve is the Bezier curve of the ten points: the result trails the newest position a little and irons
// out jitter.
//
// The arithmetic is done in a fixed order and precision (single-precision terms, their pair sums rounded
// from double) so that results are reproducible to the last bit; build without FMA contraction.
//
// Threading: no lock. A channel is used by one thread at a time (the reader that drives its pointer);
// channels share nothing but the object.

#include <array>

#include <QPoint>

class CBSplineCurve {
public:
    static constexpr int kChannels = 4;
    static constexpr int kWindow = 10;  // control points per channel; also the spline's order
    static constexpr int kKnots = 28;

    CBSplineCurve();

    // Insert a position into channel 0..3. windowFlag false puts the channel's last smoothed point in
    // the place of the previous newest entry.
    void InsertConnerPoint(QPoint point, bool windowFlag) { insertConnerPoint(0, point, windowFlag); }
    void InsertConnerPoint1(QPoint point, bool windowFlag) { insertConnerPoint(1, point, windowFlag); }
    void InsertConnerPoint2(QPoint point, bool windowFlag) { insertConnerPoint(2, point, windowFlag); }
    void InsertConnerPoint3(QPoint point, bool windowFlag) { insertConnerPoint(3, point, windowFlag); }

    // The curve point of channel 0..3 at t, each coordinate truncated toward zero (screen pixels).
    QPoint CalBSpline(float t) const { return calBSpline(0, t); }
    QPoint CalBSpline1(float t) const { return calBSpline(1, t); }
    QPoint CalBSpline2(float t) const { return calBSpline(2, t); }
    QPoint CalBSpline3(float t) const { return calBSpline(3, t); }

    // The same operations for a channel given by number (0..3; others are ignored and evaluate to (0, 0)).
    void insertConnerPoint(int channel, QPoint point, bool windowFlag);
    QPoint calBSpline(int channel, float t) const;

    // The ten blending weights of a channel at t, entry 0 for the oldest window point.
    std::array<float, kWindow> basis(int channel, float t) const;

    // The caller stores each evaluation's result here; it feeds insertions with windowFlag false.
    void setLastSmoothedPoint(int channel, QPoint point);
    QPoint lastSmoothedPoint(int channel) const;

    // Cleared at the end of a contact: the next insertion fills the whole window with its point.
    void setStarted(int channel, bool started);
    bool started(int channel) const;

    const std::array<QPoint, kWindow>& window(int channel) const;
    QPoint lastInsertedPoint(int channel) const;
    int insertionIndex(int channel) const;

private:
    static bool valid(int channel) { return channel >= 0 && channel < kChannels; }

    std::array<std::array<QPoint, kWindow>, kChannels> m_window;  // entry 0 oldest, entry 9 newest
    std::array<QPoint, kChannels> m_lastInserted;
    std::array<std::array<float, kKnots>, kChannels> m_knots;
    std::array<int, kChannels> m_insertionIndex;
    std::array<QPoint, kChannels> m_lastSmoothed;
    std::array<bool, kChannels> m_started;
};
