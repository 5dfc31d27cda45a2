#pragma once

// The free-hand stroke smoother, one per pointer. It keeps the ten most recent input points of a stroke
// (window pixels), evaluates the degree-9 B-spline they control at the fixed parameter 0.8 after each new
// point, and hands back the straight run of about one-pixel steps from the previous smoothed point to
// the new one. With ten zero knots followed by ones, the weights are the Bernstein weights of degree 9:
// the newest point weighs 0.134, the three before it 0.302, 0.302 and 0.176, so the curve trails the
// pointer and irons out jitter.
//
// The arithmetic follows a fixed order and precision (single-precision storage, double-precision terms
// where stated) so that a stroke replayed from its stored samples gives the same runs bit for bit as its
// live drawing; build without FMA contraction.
//
// All storage lies inside the object; MoveEvent allocates nothing. No locking: one smoother is used by
// the GUI thread only.

#include <array>

// A smoothed point in window pixels, single precision.
struct SplinePointF {
    float x = 0.0f;
    float y = 0.0f;
};

class USpline {
public:
    static constexpr int kOutputCapacity = 1000;  // points one MoveEvent can return
    static constexpr int kWindow = 10;            // input points the spline is made of
    static constexpr int kKnots = 28;
    static constexpr double kParameter = 0.8;

    // Window points (0, 0), window index 9, everything else zero; call InitInput before use.
    USpline();

    // Knots 0 to 9 := 0.0, knots 10 to 27 := 1.0.
    void InitInput();

    // Starts a stroke at (x, y): all ten window points and the run's starting point become (x, y).
    void DownEvent(int x, int y);

    // Adds (x, y) and returns the output buffer, whose first GetArrayIndex() points are the run from the
    // previous smoothed point to the new one (at least one point). The buffer belongs to the smoother and
    // is overwritten by the next call. A run longer than kOutputCapacity steps is emitted as
    // kOutputCapacity equal, longer steps ending on the spline point.
    const SplinePointF* MoveEvent(int x, int y);

    // Number of valid points from the last MoveEvent.
    int GetArrayIndex() const { return m_outputCount; }

    // The value of the last evaluation, and where the next run starts.
    SplinePointF splinePoint() const { return m_splinePoint; }
    SplinePointF lastOutputPoint() const { return m_lastOutput; }

    // The ten blending weights at the fixed parameter, entry 0 for the oldest window point.
    std::array<float, kWindow> weights() const;

private:
    struct IntPoint {
        int x = 0;
        int y = 0;
    };

    // Spline point := the weighted sum of the window points.
    void CalcSpline();

    std::array<SplinePointF, kOutputCapacity> m_output{};
    IntPoint m_lastInput;  // kept as the last input point; nothing reads it
    int m_windowIndex = kWindow - 1;
    int m_outputCount = 0;
    SplinePointF m_lastOutput;
    SplinePointF m_splinePoint;
    std::array<IntPoint, kWindow> m_window{};  // slot 0 oldest, slot 9 newest
    std::array<float, kKnots> m_knots{};
};
