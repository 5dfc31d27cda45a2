#include "driver/engine/calibration/screendetection.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

ScreenDetection::MaskContours ScreenDetection::findMaskContours(const cv::Mat& mask) {
    MaskContours found;
    if (mask.empty() || mask.type() != CV_8UC1)
        return found;
    // The older contour search ignored the picture's outer frame; this one would trace it. Cleared on
    // a copy, so the caller's mask keeps what it holds (the sweep builds on a mask it did not clear).
    cv::Mat work = mask.clone();
    work.row(0).setTo(0);
    work.row(work.rows - 1).setTo(0);
    work.col(0).setTo(0);
    work.col(work.cols - 1).setTo(0);
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(work, found.contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
    for (int i = 0; i < static_cast<int>(hierarchy.size()); ++i) {
        if (hierarchy[static_cast<std::size_t>(i)][3] < 0)
            found.outer.push_back(i);
    }
    return found;
}

bool ScreenDetection::passes(int width, int height, double area, int lens, int engineMode) {
    if (lens == 2) {
        if (width < 400 || height < 100)
            return false;
        if (engineMode == kPreManualMode)
            return area >= 90000.0 && area <= 140000.0;
        return area >= 14400.0;
    }
    return width >= 80 && height >= 60 && area >= 14400.0;
}

CameraRoi ScreenDetection::roiAround(const cv::Rect& bounds) {
    CameraRoi roi{bounds.x - kRoiMargin, bounds.y - kRoiMargin, bounds.width + 2 * kRoiMargin,
                  bounds.height + 2 * kRoiMargin};
    roi.x = std::max(roi.x, 0);
    roi.y = std::max(roi.y, 0);
    if (roi.x + roi.width > kPictureWidth)
        roi.width = kPictureWidth - roi.x;
    if (roi.y + roi.height > kPictureHeight)
        roi.height = kPictureHeight - roi.y;
    return roi;
}

std::optional<ScreenFound> ScreenDetection::ContourScreenProcess(const cv::Mat& mask, int lens, int engineMode) {
    const MaskContours found = findMaskContours(mask);
    const std::vector<cv::Point>* chosen = nullptr;
    double chosenArea = 0.0;
    for (int i : found.outer) {
        const auto& contour = found.contours[static_cast<std::size_t>(i)];
        const cv::Rect bounds = cv::boundingRect(contour);
        const double area = std::fabs(cv::contourArea(contour));
        if (!passes(bounds.width, bounds.height, area, lens, engineMode))
            continue;
        // A later contour replaces the choice only when it is larger than the choice's whole-number
        // area: of two equal screens the first in the list stays.
        if (chosen == nullptr || area > std::trunc(chosenArea)) {
            chosen = &contour;
            chosenArea = area;
        }
    }
    if (chosen == nullptr)
        return std::nullopt;
    ScreenFound screen;
    cv::approxPolyDP(*chosen, screen.polygon, kPolygonAccuracy, true);
    screen.roi = roiAround(cv::boundingRect(*chosen));
    screen.area = chosenArea;
    return screen;
}

std::optional<ScreenFound> ScreenDetection::OnCheckScreen(const cv::Mat& mask, int lens, int engineMode) {
    return ContourScreenProcess(mask, lens, engineMode);
}
