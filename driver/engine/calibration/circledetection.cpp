/*
 * Finds the 16 pattern circles as blobs in a target mask and puts them into calibration order.
 * OnAutoCalib() runs ContourMomentProcess() for one threshold and then applies the count, spacing
 * and growth tests; the reference area is the one value carried from threshold to threshold, so
 * beginRun() has to precede each run. SortPoint() is independent of that state and expects a
 * complete set of 16 points.
 */
#include "driver/engine/calibration/circledetection.h"

#include <cmath>

#include <QDebug>

#include <opencv2/imgproc.hpp>

#include "driver/engine/calibration/screendetection.h"
#include "driver/engine/tracking/spotassociation.h"

int CircleDetection::contourLimit(int attempts, int threshold) {
    return attempts == 3 && threshold == 2 ? kLastChanceContourLimit : kContourLimit;
}

TargetSearch CircleDetection::ContourMomentProcess(const cv::Mat& mask, const std::vector<cv::Point>& polygon,
                                                   int contourLimit) {
    TargetSearch search;
    const ScreenDetection::MaskContours found = ScreenDetection::findMaskContours(mask);
    // The limit applies to all contours found, while only the outer ones are examined below. The
    // early return leaves count at 0, which OnAutoCalib() treats as a failed search.
    if (static_cast<long>(found.contours.size()) > contourLimit) {
        search.tooManyContours = true;
        return search;
    }
    for (int i : found.outer) {
        const auto& contour = found.contours[static_cast<std::size_t>(i)];
        const cv::Rect bounds = cv::boundingRect(contour);
        if (bounds.width < kMinSize || bounds.width > kMaxSize || bounds.height < kMinSize || bounds.height > kMaxSize)
            continue;
        const double area = std::fabs(cv::contourArea(contour));
        // Taken before the area limits, so a blob too large to be a target still raises the value
        // that the growth test uses.
        if (area > search.largestArea)
            search.largestArea = area;
        // The area is that of the outline polygon, not a pixel count: an outline through the
        // border pixels of a filled 9 x 9 square gives 8 x 8 = 64 and just passes.
        if (area < kMinArea || area > kMaxArea)
            continue;
        const cv::Moments m = cv::moments(contour);
        if (m.m00 == 0.0)
            continue;
        // Whole pixels, halves to even (the default rounding mode).
        const float x = static_cast<float>(std::nearbyint(m.m10 / m.m00));
        const float y = static_cast<float>(std::nearbyint(m.m01 / m.m00));
        // A polygon needs three points to have an inside. A centre exactly on the edge gives 0 and
        // is rejected too.
        if (polygon.size() < 3 || cv::pointPolygonTest(polygon, cv::Point2f(x, y), false) <= 0.0)
            continue;
        // The array stops filling at 16 but the count goes on, so a 17th blob makes the search
        // fail instead of being dropped unnoticed.
        if (search.count < kTargets)
            search.centres[static_cast<std::size_t>(search.count)] = PointF32{x, y};
        ++search.count;
    }
    return search;
}

bool CircleDetection::OnAutoCalib(const cv::Mat& mask, const std::vector<cv::Point>& polygon, int contourLimit,
                                  TargetSearch& search) {
    search = ContourMomentProcess(mask, polygon, contourLimit);
    if (search.count != kTargets)
        return false;
    for (int i = 0; i < kTargets; ++i) {
        for (int j = i + 1; j < kTargets; ++j) {
            const PointF32& a = search.centres[static_cast<std::size_t>(i)];
            const PointF32& b = search.centres[static_cast<std::size_t>(j)];
            const int d = SpotAssociation::CalcDistance(QPoint(static_cast<int>(a.x), static_cast<int>(a.y)),
                                                        static_cast<int>(b.x), static_cast<int>(b.y));
            // Distance 0 is let through. The count is reset so that the sweep reports 0 targets
            // for this threshold.
            if (d > 0 && d <= kMinSpacing) {
                search.count = 0;
                return false;
            }
        }
    }
    qDebug() << "largest target area :" << search.largestArea;
    // 0 means that no threshold has succeeded yet; a real success has an area of at least 64. The
    // reference is never raised later, so slow growth cannot creep past the limit: with 900
    // stored, 1125 is accepted and 1126 is not.
    if (m_referenceArea == 0.0) {
        m_referenceArea = search.largestArea;
        qDebug() << "reference target area :" << m_referenceArea;
    } else if (search.largestArea > m_referenceArea + kMaxGrowth) {
        // The count is still 16 here, so callers must go by the return value.
        return false;
    } else {
        qDebug() << "reference target area :" << m_referenceArea;
    }
    return true;
}

namespace {

struct Offsets {
    int x[4];
    int y[4];
};

// Per lens and ceiling flag: added to x by column, to y by row.
bool offsetsFor(int lens, bool ceiling, Offsets& o) {
    static const Offsets table[3][2] = {
        {{{1, 1, 2, 3}, {0, 0, 0, 1}}, {{4, 3, 2, 2}, {1, 0, 0, 0}}},
        {{{1, 1, 1, 2}, {-1, -1, -1, 0}}, {{3, 2, 2, 2}, {0, -1, -1, -1}}},
        {{{-3, -2, -1, 0}, {-2, -2, -1, 0}}, {{1, -1, -2, -3}, {0, -1, -2, -2}}},
    };
    if (lens < 0 || lens > 2)
        return false;
    o = table[lens][ceiling ? 1 : 0];
    return true;
}

// Exchange sort over [from, to): j comes before i when `before(j, i)`; equal keys never swap.
template <class Before>
void exchangeSort(std::array<PointF32, 16>& p, int from, int to, Before before) {
    for (int i = from; i < to - 1; ++i) {
        for (int j = i + 1; j < to; ++j) {
            if (before(p[static_cast<std::size_t>(j)], p[static_cast<std::size_t>(i)]))
                std::swap(p[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(j)]);
        }
    }
}

}  // namespace

void CircleDetection::SortPoint(std::array<PointF32, 16>& points, int lens, bool ceiling, bool rear) {
    const bool yAscending = !ceiling;
    // Ascending when neither flag or both are set; each flag alone reverses the columns.
    const bool xAscending = ceiling == rear;
    // Sorting by y across all points must come first, because each consecutive group of four is
    // then taken as a row. This needs every circle of a row to come before those of the next row
    // in y.
    exchangeSort(points, 0, 16,
                 [yAscending](const PointF32& a, const PointF32& b) { return yAscending ? a.y < b.y : a.y > b.y; });
    for (int row = 0; row < 4; ++row) {
        exchangeSort(points, 4 * row, 4 * row + 4,
                     [xAscending](const PointF32& a, const PointF32& b) { return xAscending ? a.x < b.x : a.x > b.x; });
    }
    Offsets o{};
    if (!offsetsFor(lens, ceiling, o))
        return;
    // Offsets are added after sorting so they cannot affect the order. For lens 1 without ceiling,
    // index 7 is column 3 of row 1: (300, 200) becomes (302, 199).
    for (int i = 0; i < 16; ++i) {
        PointF32& p = points[static_cast<std::size_t>(i)];
        p.x += static_cast<float>(o.x[i % 4]);
        p.y += static_cast<float>(o.y[i / 4]);
    }
}
