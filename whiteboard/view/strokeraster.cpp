#include "whiteboard/view/strokeraster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <QThread>

namespace {

// Strokes longer than this (in pixels of polyline) go to the painter, whose cost does not grow with
// the area each segment's box covers.
constexpr double kMaxLength = 200000.0;
// Long segments are walked in pieces of at most this length, so that each piece's rows stay short.
constexpr double kPiece = 16.0;

inline quint32 blend(quint32 dst, quint32 colour, int alpha, bool premultipliedDst) {
    const int inverse = 255 - alpha;
    const auto channel = [&](int shift) {
        const int s = int((colour >> shift) & 0xff);
        const int d = int((dst >> shift) & 0xff);
        return quint32((s * alpha + d * inverse + 127) / 255) << shift;
    };
    const quint32 a =
        premultipliedDst ? quint32((255 * alpha + int(dst >> 24) * inverse + 127) / 255) << 24 : 0xff000000u;
    return a | channel(16) | channel(8) | channel(0);
}

// The coverage of one stroke: a byte per pixel of its box, and per row the span touched so far, so that
// only those pixels are blended and cleared.
struct Coverage {
    QRect box;
    // Coverage by squared distance from the line, in kSteps steps up to the reach.
    static constexpr int kSteps = 512;
    float stepsPerD2 = 0.0f;
    quint8 byD2[kSteps + 1] = {};
    std::vector<quint8> values;
    std::vector<int> first;
    std::vector<int> last;

    void reset(const QRect& area, float reach) {
        stepsPerD2 = float(kSteps) / (reach * reach);
        for (int i = 0; i <= kSteps; ++i) {
            const float d = std::sqrt(float(i) / stepsPerD2);
            byD2[i] = i == kSteps ? quint8(0) : quint8(std::clamp(reach - d, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
        box = area;
        values.assign(size_t(area.width()) * size_t(area.height()), 0);
        first.assign(size_t(area.height()), std::numeric_limits<int>::max());
        last.assign(size_t(area.height()), std::numeric_limits<int>::min());
    }
    quint8* row(int y) { return values.data() + size_t(y - box.top()) * size_t(box.width()) - box.left(); }
    void touch(int y, int x0, int x1) {
        const size_t r = size_t(y - box.top());
        first[r] = std::min(first[r], x0);
        last[r] = std::max(last[r], x1);
    }
};

// The pixels whose centres lie within `reach` of the segment a-b (a capsule), as their coverage:
// 1 inside `reach - 1`, falling to 0 at `reach`. Each row is walked only across the capsule's span.
void coverSegment(Coverage& c, QPointF a, QPointF b, float reach) {
    const float ax = float(a.x());
    const float ay = float(a.y());
    const float dx = float(b.x() - a.x());
    const float dy = float(b.y() - a.y());
    const float length2 = dx * dx + dy * dy;
    const float inverse = length2 > 0.0f ? 1.0f / length2 : 0.0f;
    const float reach2 = reach * reach;
    const float stepsPerD2 = c.stepsPerD2;
    const quint8* byD2 = c.byD2;
    const QRect& box = c.box;
    const int y0 = std::max(box.top(), int(std::floor(std::min(a.y(), b.y()) - reach)));
    const int y1 = std::min(box.bottom(), int(std::ceil(std::max(a.y(), b.y()) + reach)));
    // Per segment, not per row: the band's half width along the row and the reciprocals.
    const float band = reach * std::sqrt(length2);
    const float perDy = dy != 0.0f ? 1.0f / dy : 0.0f;
    const float perDx = dx != 0.0f ? 1.0f / dx : 0.0f;
    const float minX = float(std::min(a.x(), b.x())) - reach;
    const float maxX = float(std::max(a.x(), b.x())) + reach;
    for (int y = y0; y <= y1; ++y) {
        const float py = float(y) + 0.5f - ay;
        // The capsule's span on this row: from the end discs and from the band along the segment.
        float lo = std::numeric_limits<float>::max();
        float hi = std::numeric_limits<float>::lowest();
        const auto disc = [&](float centreX, float offsetY) {
            const float h = reach2 - offsetY * offsetY;
            if (h > 0.0f) {
                const float w = std::sqrt(h);
                lo = std::min(lo, centreX - w);
                hi = std::max(hi, centreX + w);
            }
        };
        disc(0.0f, py);
        disc(dx, py - dy);
        if (length2 > 0.0f && dy != 0.0f) {
            // Where the band |cross| <= reach * length crosses the row, cut to 0 <= t <= 1.
            // cross((px, py), (dx, dy)) = px dy - py dx, so the band's edges lie at px = (py dx -+ reach length) / dy.
            const float cross0 = dx * py;
            float u0 = (cross0 - band) * perDy;
            float u1 = (cross0 + band) * perDy;
            if (u0 > u1)
                std::swap(u0, u1);
            // t length2 = px dx + py dy lies within 0..length2.
            const float t0 = -py * dy;
            const float t1 = length2 - py * dy;
            if (dx != 0.0f) {
                float v0 = t0 * perDx;
                float v1 = t1 * perDx;
                if (v0 > v1)
                    std::swap(v0, v1);
                u0 = std::max(u0, v0);
                u1 = std::min(u1, v1);
            } else if (t0 > 0.0f || t1 < 0.0f) {
                u1 = u0 - 1.0f;  // the row lies beyond both ends
            }
            if (u0 <= u1) {
                lo = std::min(lo, u0);
                hi = std::max(hi, u1);
            }
        } else if (length2 > 0.0f && std::fabs(py) < reach) {
            lo = std::min(lo, std::min(0.0f, dx));
            hi = std::max(hi, std::max(0.0f, dx));
        }
        if (lo > hi)
            continue;
        const int x0 = std::max(box.left(), int(std::floor(ax + std::max(lo, minX - ax) - 0.5f)));
        const int x1 = std::min(box.right(), int(std::ceil(ax + std::min(hi, maxX - ax) - 0.5f)));
        if (x0 > x1)
            continue;
        quint8* row = c.row(y);
        for (int x = x0; x <= x1; ++x) {
            const float px = float(x) + 0.5f - ax;
            const float t = std::clamp((px * dx + py * dy) * inverse, 0.0f, 1.0f);
            const float ex = px - t * dx;
            const float ey = py - t * dy;
            const int step = std::min(int((ex * ex + ey * ey) * stepsPerD2), Coverage::kSteps);
            row[x] = std::max(row[x], byD2[step]);
        }
        c.touch(y, x0, x1);
    }
}

// The picture as the strokes are drawn into it: its pixels, taken once on the calling thread (a QImage
// must not be detached from several threads), and the rows one call may change.
struct Target {
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    QRect rows;  // the picture's rectangle, cut to the rows of this call
    bool premultiplied = false;
};

bool supported(const QImage& image) {
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
}

double polylineLength(const QVector<QPointF>& points) {
    double length = 0.0;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF step = points[i] - points[i - 1];
        length += std::sqrt(step.x() * step.x() + step.y() * step.y());
    }
    return length;
}

// The pixels the stroke may change, cut to the picture.
QRect strokeBox(const QVector<QPointF>& points, double reach, const QRect& picture) {
    double left = points[0].x(), right = left, top = points[0].y(), bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRect(QPoint(int(std::floor(left - reach)), int(std::floor(top - reach))),
                 QPoint(int(std::ceil(right + reach)), int(std::ceil(bottom + reach))))
        .intersected(picture);
}

void rasterStroke(const Target& target, const RoundStroke& stroke) {
    const QVector<QPointF>& points = stroke.points;
    // The painter draws nothing for a path that goes nowhere, the live drawing of a tap included.
    if (polylineLength(points) == 0.0)
        return;
    // Coverage reaches half a pixel past the edge of the pen.
    const double reach = stroke.width / 2.0 + 0.5;
    const QRect box = strokeBox(points, reach, target.rows);
    if (box.isEmpty())
        return;

    thread_local Coverage coverage;
    coverage.reset(box, float(reach));
    if (points.size() == 1)
        coverSegment(coverage, points[0], points[0], float(reach));
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        const QPointF step = b - a;
        const double span = std::sqrt(step.x() * step.x() + step.y() * step.y());
        if (span <= kPiece) {
            coverSegment(coverage, a, b, float(reach));
            continue;
        }
        const int pieces = int(std::ceil(span / kPiece));
        for (int k = 0; k < pieces; ++k)
            coverSegment(coverage, a + step * (double(k) / pieces), a + step * (double(k + 1) / pieces), float(reach));
    }

    const quint32 rgb = stroke.colour.rgb() & 0x00ffffffu;
    const int alpha = stroke.colour.alpha();
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const size_t r = size_t(y - box.top());
        if (coverage.first[r] > coverage.last[r])
            continue;
        auto* line = reinterpret_cast<quint32*>(target.bits + qsizetype(y) * target.bytesPerLine);
        const quint8* row = coverage.row(y);
        for (int x = coverage.first[r]; x <= coverage.last[r]; ++x) {
            if (row[x] != 0)
                line[x] = blend(line[x], rgb, (row[x] * alpha + 127) / 255, target.premultiplied);
        }
    }
}

}  // namespace

bool canDrawRoundStroke(const QImage& image, const RoundStroke& stroke) {
    return supported(image) && !stroke.points.isEmpty() && stroke.width > 0.0 &&
           polylineLength(stroke.points) <= kMaxLength;
}

bool drawRoundStroke(QImage& image, const QVector<QPointF>& points, double width, const QColor& colour,
                     QRect* touched) {
    const RoundStroke stroke{points, width, colour};
    if (!canDrawRoundStroke(image, stroke))
        return false;
    if (touched)
        *touched = polylineLength(points) > 0.0 ? strokeBox(points, width / 2.0 + 0.5, image.rect()) : QRect();
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    rasterStroke({image.bits(), image.bytesPerLine(), image.rect(), premultiplied}, stroke);
    return true;
}

void drawRoundStrokes(QImage& image, const QVector<RoundStroke>& strokes) {
    if (strokes.isEmpty() || !supported(image))
        return;
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    uchar* bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    qsizetype points = 0;
    for (const RoundStroke& stroke : strokes)
        points += stroke.points.size();
    // Each band of rows gets every stroke in order, so every pixel is blended in the same order as one
    // thread would blend it. Small batches are not worth the threads.
    constexpr qsizetype kPointsPerThread = 20000;
    const int bands = int(std::clamp<qsizetype>(
        std::min<qsizetype>(points / kPointsPerThread, std::max(1, QThread::idealThreadCount())), 1, 8));
    auto drawBand = [&](int band) {
        const int top = image.height() * band / bands;
        const int bottom = image.height() * (band + 1) / bands - 1;
        const Target target{bits, bytesPerLine, QRect(0, top, image.width(), bottom - top + 1), premultiplied};
        for (const RoundStroke& stroke : strokes)
            rasterStroke(target, stroke);
    };
    std::vector<std::thread> helpers;
    for (int band = 1; band < bands; ++band)
        helpers.emplace_back(drawBand, band);
    drawBand(0);
    for (std::thread& helper : helpers)
        helper.join();
}
