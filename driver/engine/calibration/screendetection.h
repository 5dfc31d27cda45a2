#pragma once

// The screen check of the automatic calibration and of the screen detection before a manual
// calibration: finds the projected screen in a mask and the camera ROI around it.
//
// Coordinates: the mask is a 640 x 480 work picture (CV_8UC1, 255 set, 0 clear) in the frame the
// workflow works in (turned by 180 degrees unless the lens is TU); the polygon and the ROI are in
// the same frame, in pixels. Contour points are pixel positions, so a filled n x n square has a
// bounding rectangle of n x n and an area of (n - 1) squared.
//
// The picture's outer frame (row 0 and 479, column 0 and 639) never takes part: the contour search
// runs on a copy with that frame cleared. A screen that runs into the picture's edge therefore
// ends one pixel inside it, and the ROI and area rules see the same rectangle whether or not the
// camera's picture was cut there.
//
// Pure functions on the caller's thread; nothing is kept between calls.

#include <cstddef>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "driver/engine/link/camerarecord.h"

// The screen one check found.
struct ScreenFound {
    std::vector<cv::Point> polygon;  // Douglas-Peucker of the screen contour, 3 pixels, closed
    CameraRoi roi;                   // bounding rectangle grown by 5 pixels, clamped to the picture
    double area = 0.0;               // absolute contour area, square pixels
};

class ScreenDetection {
public:
    static constexpr int kPictureWidth = 640;
    static constexpr int kPictureHeight = 480;
    static constexpr int kRoiMargin = 5;
    static constexpr double kPolygonAccuracy = 3.0;
    // The engine mode of the screen detection before a manual calibration, whose TU rule bounds the
    // area from above as well.
    static constexpr int kPreManualMode = 7;

    // The screen check of one mask: the largest passing outer contour, its polygon and ROI; empty
    // when no contour passes. ContourScreenProcess is the same search; OnCheckScreen is what the
    // workflows call.
    static std::optional<ScreenFound> OnCheckScreen(const cv::Mat& mask, int lens, int engineMode);
    static std::optional<ScreenFound> ContourScreenProcess(const cv::Mat& mask, int lens, int engineMode);

    // Whether a contour's bounding rectangle (w x h) and area count as a screen for the lens and mode.
    static bool passes(int width, int height, double area, int lens, int engineMode);
    // The ROI of a screen's bounding rectangle: grown by the margin; a negative x or y becomes 0 with
    // the size kept, then the size is cut to the picture's right and bottom edge.
    static CameraRoi roiAround(const cv::Rect& bounds);

    // The contours of a mask as both searches take them: two-level retrieval, simple chain
    // approximation, the picture's outer frame cleared first. `outer` lists the indexes of the outer
    // contours (no parent) in the order the search returns them; `contours` holds outer contours
    // and holes together.
    struct MaskContours {
        std::vector<std::vector<cv::Point>> contours;
        std::vector<int> outer;
    };
    static MaskContours findMaskContours(const cv::Mat& mask);
};
