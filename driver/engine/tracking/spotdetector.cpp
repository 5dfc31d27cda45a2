#include "driver/engine/tracking/spotdetector.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/tracking/trackingparser.h"

namespace {

// Margin around the lit box that the processing looks at. cv::findContours takes everything outside its
// input for dark, so the pen needs none. The laser closing (4 x 4 element anchored at (2, 2)) grows the
// lit box by up to two pixels and then looks two pixels further: its result inside a margin of three or
// more equals the whole image's; 8 leaves room. Where the margin meets the image frame the frame itself
// bounds both, as it does for the whole image.
constexpr int kPenMargin = 0;
constexpr int kLaserMargin = 8;

enum class Model { NinePoint, SixteenPoint, None };

Model modelFor(const TrackingSettings& s, const SpotDetector::Camera& camera) {
    if (s.lensSelect == 0 && s.calibAction == 2) {
        return s.pointCount == 9 && camera.calibration != nullptr ? Model::NinePoint : Model::None;
    }
    return s.pointCount == 16 && camera.calibrationWide != nullptr ? Model::SixteenPoint : Model::None;
}

}  // namespace

const SpotDetector::Result& SpotDetector::detect(const cv::Mat& image, const cv::Rect& litBounds, const Camera& camera,
                                                 const TrackingSettings& settings) {
    m_result = Result{};
    m_contours.clear();
    m_hierarchy.clear();
    m_spots.clear();

    const bool laser = settings.penTouchMode == 1;
    if (settings.penTouchMode != 0 && !laser)
        return m_result;
    if (image.empty() || litBounds.empty())
        return m_result;

    const int margin = laser ? kLaserMargin : kPenMargin;
    const cv::Rect window = (litBounds - cv::Point(margin, margin) + cv::Size(2 * margin, 2 * margin)) &
                            cv::Rect(0, 0, image.cols, image.rows);
    if (window.empty())
        return m_result;

    cv::Mat work;
    if (laser) {
        if (m_kernel.empty())
            m_kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(4, 4), cv::Point(2, 2));
        // The closed picture is both what the contours are found in and what the spots are mapped from.
        if (m_closed.size() != image.size()) {
            m_closed.create(image.size(), CV_8UC1);
            m_closed.setTo(0);
        }
        work = m_closed(window);
        // Isolated: the window's own pixels only, never what an earlier picture left around it.
        cv::morphologyEx(image(window), work, cv::MORPH_CLOSE, m_kernel, cv::Point(2, 2), 1,
                         cv::BORDER_CONSTANT | cv::BORDER_ISOLATED);
    } else {
        work = image(window);
    }
    cv::findContours(work, m_contours, m_hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
    if (m_contours.size() > static_cast<std::size_t>(kMaxContours)) {
        m_result.outcome = Outcome::TooManyContours;
        return m_result;
    }

    if (laser) {
        const auto outer =
            std::count_if(m_hierarchy.begin(), m_hierarchy.end(), [](const cv::Vec4i& h) { return h[3] < 0; });
        if (outer > kLaserMaxOuterContours) {
            m_result.outcome = Outcome::LaserTooManySpots;
            return m_result;
        }
    }

    const QRect& area = camera.area;
    for (std::size_t i = 0; i < m_contours.size(); ++i) {
        if (m_hierarchy[i][3] >= 0)
            continue;  // a hole
        const std::vector<cv::Point>& contour = m_contours[i];
        Spot spot;
        spot.bounds = cv::boundingRect(contour);
        const double contourArea = cv::contourArea(contour);
        spot.area = static_cast<int>(contourArea);
        if (spot.bounds.width > kMaxSpotSide || spot.bounds.height > kMaxSpotSide || contourArea < kMinArea ||
            contourArea > kMaxArea) {
            spot.valid = false;
        }
        const int longer = std::max(spot.bounds.width, spot.bounds.height);
        const int shorter = std::max(std::min(spot.bounds.width, spot.bounds.height), 1);
        if (longer / shorter > kMaxAspect)
            spot.valid = false;
        // A rejected spot's position is never used (the hot-spot rule only rejects), so it is not mapped.
        if (spot.valid) {
            spot.position = mapSpot(work, spot.bounds, window.tl(), camera, settings);
            if (camera.index == 1)
                spot.position.rx() += area.left();
        }
        m_spots.push_back(spot);
    }

    if (laser && !settings.checkCeiling) {
        const int middle = area.left() + (area.right() - area.left() + 1) / 2;
        const int height = area.bottom() - area.top();
        for (Spot& spot : m_spots) {
            const QPoint p = spot.position;
            if (spot.area < kHotSpotArea && middle - kHotSpotHalfWidth < p.x() && p.x() < middle + kHotSpotHalfWidth &&
                height - kHotSpotHeight < p.y() && p.y() < height + 1) {
                spot.valid = false;
            }
        }
    }

    for (const Spot& spot : m_spots) {
        if (!spot.valid)
            continue;
        if (m_result.count == kMaxSpots)
            break;
        m_result.positions[m_result.count++] = spot.position;
    }
    return m_result;
}

QPoint SpotDetector::mapSpot(const cv::Mat& work, const cv::Rect& bounds, const cv::Point& workOrigin,
                             const Camera& camera, const TrackingSettings& settings) const {
    const Model model = modelFor(settings, camera);
    // The sixteen-point model works in the tracking frame: the picture mirrored by the mounting.
    const bool turned = (settings.lensSelect == 2) == settings.checkCeiling;
    // Sums of up to 50 x 50 mapped pixels, each anywhere in int range.
    long long sumX = 0;
    long long sumY = 0;
    long long counted = 0;
    const int offsetX = workOrigin.x + camera.roi.x;
    const int offsetY = workOrigin.y + camera.roi.y;
    for (int r = bounds.y; r < bounds.y + bounds.height; ++r) {
        const std::uint8_t* row = work.ptr<std::uint8_t>(r);
        const int py = r + offsetY;
        for (int c = bounds.x; c < bounds.x + bounds.width; ++c) {
            if (row[c] != 255)
                continue;
            const int px = c + offsetX;
            std::optional<QPoint> mapped;
            switch (model) {
                case Model::NinePoint: {
                    const QPoint corrected = camera.calibration->Undistorted(px, py);
                    mapped = camera.calibration->CalcNewPoint(corrected.x(), corrected.y());
                    break;
                }
                case Model::SixteenPoint: {
                    using trackingpacket::kPictureHeight;
                    using trackingpacket::kPictureWidth;
                    // Mirrored about the last column and row (639, 479), as the calibrations mirror
                    // their camera points: stored calibrations were made that way, so tracking meets
                    // them pixel for pixel.
                    constexpr int kLastColumn = kPictureWidth - 1;
                    constexpr int kLastRow = kPictureHeight - 1;
                    int x = px;
                    int y = py;
                    if (turned) {
                        y = kLastRow - py;
                        x = settings.checkRear ? px : kLastColumn - px;
                    } else if (settings.checkRear) {
                        x = kLastColumn - px;
                    }
                    mapped = camera.calibrationWide->CalPosition(x, y);
                    break;
                }
                case Model::None:
                    // Without a usable calibration every pixel counts as the screen's corner, which the
                    // association ignores.
                    mapped = QPoint(0, 0);
                    break;
            }
            if (!mapped)
                continue;  // an unmappable pixel does not count
            sumX += mapped->x();
            sumY += mapped->y();
            ++counted;
        }
    }
    if (counted == 0)
        return {};
    return QPoint(static_cast<int>(sumX / counted), static_cast<int>(sumY / counted));
}
