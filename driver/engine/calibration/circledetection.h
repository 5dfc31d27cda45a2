#pragma once

// The target search of the automatic calibration: the 16 dark circles of the pattern, found as
// blobs of a target mask inside the screen polygon, and the order they are given as calibration
// points.
//
// Coordinates: masks, polygons and centres are in the 640 x 480 work picture (turned by 180
// degrees unless the lens is TU), pixels. Centres are whole pixels (the contour's centroid rounded
// half to even) held as floats, as the camera record keeps them.
//
// Threading: one object per run, used by one thread at a time (the calibrating camera's reader);
// it keeps only the run's reference target area. SortPoint is a pure function.

#include <array>
#include <vector>

#include <opencv2/core.hpp>

#include "driver/engine/link/camerarecord.h"

// What one target search found.
struct TargetSearch {
    std::array<PointF32, 16> centres{};  // the first 16 accepted centres, in the order found
    int count = 0;                       // accepted centres (goes on counting past 16)
    double largestArea = 0.0;            // largest area among the target-shaped contours
    bool tooManyContours = false;        // more contours than the limit: nothing accepted
};

class CircleDetection {
public:
    static constexpr int kTargets = 16;
    static constexpr int kContourLimit = 1024;
    // Allowed at threshold 2 of the fourth run in a row, when a noisy mask is the last chance.
    static constexpr int kLastChanceContourLimit = 4096;
    static constexpr int kMinSize = 8;  // bounding rectangle, pixels, both sides
    static constexpr int kMaxSize = 120;
    static constexpr double kMinArea = 64.0;  // square pixels
    static constexpr double kMaxArea = 10000.0;
    static constexpr int kMinSpacing = 25;  // centres this close (truncated distance, > 0) fail
    // A later threshold whose largest blob grew by more than this over the run's first success has
    // let circles merge with their surroundings.
    static constexpr double kMaxGrowth = 225.0;

    // The contour limit of threshold t in a run that follows `attempts` failed runs.
    static int contourLimit(int attempts, int threshold);

    // Starts a run: the reference target area becomes 0.
    void beginRun() { m_referenceArea = 0.0; }
    double referenceArea() const { return m_referenceArea; }

    // The blobs of the mask that are target-shaped and lie strictly inside the polygon.
    static TargetSearch ContourMomentProcess(const cv::Mat& mask, const std::vector<cv::Point>& polygon,
                                             int contourLimit);
    // One threshold's search with the count, spacing and growth tests; true when it found the 16
    // targets. The first success of the run sets the reference area. `search` receives what the
    // search found, its count 0 when the spacing test failed.
    bool OnAutoCalib(const cv::Mat& mask, const std::vector<cv::Point>& polygon, int contourLimit,
                     TargetSearch& search);

    // Orders 16 points into the target order of the mounting (rows by y, each row of four by x;
    // directions by ceiling and rear) and moves each by the lens's fixed offset of its row and
    // column. A lens other than 0, 1 and 2 moves nothing.
    static void SortPoint(std::array<PointF32, 16>& points, int lens, bool ceiling, bool rear);

private:
    double m_referenceArea = 0.0;
};
