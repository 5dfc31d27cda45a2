#pragma once

// Finds the pen or laser spots of one completed tracking picture: the outer contours of the ROI image,
// filtered by size, area and shape, each mapped pixel by pixel through the camera's calibration model
// to screen pixels and averaged. At most ten positions come out, in contour order.
//
// Contours come from cv::findContours (two-level hierarchy, simple chains). Lit pixels on the ROI
// image's outer frame count like any other: a spot that touches the edge of the ROI keeps its full size.
// Contour order is cv::findContours' order (the later start point in raster order first).
//
// Coordinate spaces: the ROI image is in ROI pixels; a lit pixel maps as picture pixel (image column +
// ROI x, image row + ROI y). Positions out are screen (desktop) pixels; for camera 1 the area's left
// edge is added to x, since its model maps into its own area.
//
// Threading: none of its own. One detector per camera, used on that camera's reader thread; the models
// are only read (their mapping is const).

#include <array>
#include <vector>

#include <QPoint>
#include <QRect>

#include <opencv2/core.hpp>

#include "driver/engine/link/camerarecord.h"

class Calibration;
class CalibrationWide;

// The set-up values one picture is processed with, read when the picture completes.
struct TrackingSettings {
    int penTouchMode = 0;  // 0 pen, 1 laser, anything else finds no spot
    int lensSelect = 0;    // 0 TB, 1 TA, 2 TU
    int calibAction = 0;   // lens 0 with action 2 selects the nine-point model
    bool checkCeiling = false;
    bool checkRear = false;
    int pointCount = 0;  // the camera's calibration point count: 0, 9 or 16
};

class SpotDetector {
public:
    static constexpr int kMaxSpots = 10;
    static constexpr int kMaxContours = 100;  // outer contours and holes together
    static constexpr int kLaserMaxOuterContours = 10;
    static constexpr int kMaxSpotSide = 50;  // pixels
    static constexpr double kMinArea = 1.0;
    static constexpr double kMaxArea = 2000.0;
    static constexpr int kMaxAspect = 3;     // longer side / shorter side, integer division
    static constexpr int kHotSpotArea = 50;  // laser: smaller spots near the area's bottom middle are hot spots
    static constexpr int kHotSpotHalfWidth = 150;
    static constexpr int kHotSpotHeight = 149;

    enum class Outcome {
        Spots,             // the positions below are the picture's spots (possibly none)
        TooManyContours,   // more than kMaxContours contours: the picture is dropped
        LaserTooManySpots  // laser mode, more than kLaserMaxOuterContours outer contours: dropped
    };

    struct Result {
        Outcome outcome = Outcome::Spots;
        int count = 0;                              // positions collected, 0..kMaxSpots
        std::array<QPoint, kMaxSpots> positions{};  // screen pixels, contour order
    };

    // What the detector needs of the camera besides the picture.
    struct Camera {
        int index = 0;  // 0 or 1
        CameraRoi roi;  // picture pixels
        QRect area;     // the camera's screen area (x1, y1, x2, y2 as left, top, right, bottom)
        const Calibration* calibration = nullptr;          // nine-point model, or null
        const CalibrationWide* calibrationWide = nullptr;  // sixteen-point model, or null
    };

    // Processes the ROI image. `litBounds` must hold every lit pixel of `image` (image coordinates);
    // only that box, with a margin, is looked at. The image is not changed.
    const Result& detect(const cv::Mat& image, const cv::Rect& litBounds, const Camera& camera,
                         const TrackingSettings& settings);

    const Result& result() const { return m_result; }

private:
    struct Spot {
        bool valid = true;
        int area = 0;
        cv::Rect bounds;  // in work-image coordinates
        QPoint position;
    };

    QPoint mapSpot(const cv::Mat& work, const cv::Rect& bounds, const cv::Point& workOrigin, const Camera& camera,
                   const TrackingSettings& settings) const;

    Result m_result;
    // Reused from picture to picture.
    cv::Mat m_closed;
    cv::Mat m_kernel;
    std::vector<std::vector<cv::Point>> m_contours;
    std::vector<cv::Vec4i> m_hierarchy;
    std::vector<Spot> m_spots;
};
