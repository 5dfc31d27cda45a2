// The replay's own stroke drawing against the painter's: a round-capped, round-joined antialiased pen
// must come out as the painter draws it, up to the shading of edge pixels, and drawing many strokes in
// bands of rows on several threads must give exactly what drawing them one by one gives.

#include "whiteboard/view/strokeraster.h"

#include <cmath>
#include <cstdlib>
#include <random>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace {

// RGB32 has no transparency, so an untouched pixel reads back as exactly qRgb(255, 255, 255).
// compare() and the check outside the touched rectangle both rely on that value.
QImage blank(QSize size = {200, 160}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The reference picture. `points` must hold at least one point, because first() is taken without a
// check.
QImage painted(const QVector<QPointF>& points, double width, const QColor& colour) {
    QImage image = blank();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // All segments go into one path, so the painter blends a translucent stroke once even where it
    // crosses or doubles back on itself. Separate lines would darken at each joint.
    QPainterPath path(points.first());
    for (const QPointF& p : points.mid(1))
        path.lineTo(p);
    painter.drawPath(path);
    return image;
}

struct Difference {
    int largest = 0;
    int large = 0;      // pixels off by more than a quarter
    double mean = 0.0;  // over the pixels either picture changed
    int changed = 0;
};

// Both pictures must have the same size: the loops run over a's dimensions and read b at the same
// places.
Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Background common to both is left out, otherwise a thin stroke's errors would be
            // averaged away by thousands of equal white pixels.
            if (p == qRgb(255, 255, 255) && q == qRgb(255, 255, 255))
                continue;
            ++d.changed;
            // A pixel's error is its worst channel, not the sum: differences of 10, 70 and 5 count
            // as 70, which is also above the limit of 64 below.
            const int e =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            d.largest = std::max(d.largest, e);
            d.large += e > 64 ? 1 : 0;
            sum += e;
        }
    }
    d.mean = d.changed ? double(sum) / d.changed : 0.0;
    return d;
}

}  // namespace

TEST(StrokeRaster, DrawsWhatThePainterDraws) {
    QVector<QPointF> curve;
    // x runs from 20 to 170 and y stays within 30 to 130, so even the wide pen keeps inside the
    // 200 x 160 picture.
    for (int i = 0; i <= 60; ++i)
        curve.append(QPointF(20 + i * 2.5, 80 + 50 * std::sin(i / 9.0)));
    const struct {
        const char* what;
        QVector<QPointF> points;
        double width;
        QColor colour;
    } cases[] = {
        {"a horizontal line", {{20, 40}, {180, 40}}, 2, Qt::black},
        {"a diagonal", {{10, 10}, {190, 150}}, 2, Qt::black},
        {"a curve of short steps", curve, 2, QColor(20, 40, 200)},
        {"a wide curve", curve, 7, Qt::red},
        {"a translucent curve", curve, 7, QColor(255, 200, 0, 127)},
        {"a sharp turn, translucent", {{20, 20}, {180, 100}, {20, 140}}, 7, QColor(0, 0, 0, 127)},
        {"a short dash", {{100, 80}, {101, 80}}, 4, Qt::black},
        {"half off the picture", {{-50, -20}, {100, 80}}, 3, Qt::black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage own = blank();
        QRect touched;
        ASSERT_TRUE(drawRoundStroke(own, c.points, c.width, c.colour, &touched));
        const QImage expected = painted(c.points, c.width, c.colour);
        const Difference d = compare(own, expected);
        // Two blank pictures would meet every limit below with zeros, so this has to stop the test
        // first.
        ASSERT_GT(d.changed, 0) << "nothing drawn";
        // Edge pixels shade a little differently; the body of the stroke and its extent are the same.
        EXPECT_LE(d.largest, 128);
        // Whole-number division: 1000 changed pixels allow 20 large errors, fewer than 50 allow
        // none.
        EXPECT_LE(d.large, d.changed / 50) << "of " << d.changed << ", largest " << d.largest;
        EXPECT_LE(d.mean, 12.0);
        // Nothing changed outside the rectangle reported.
        for (int y = 0; y < own.height(); ++y) {
            for (int x = 0; x < own.width(); ++x) {
                if (!touched.contains(x, y)) {
                    ASSERT_EQ(own.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
                }
            }
        }
    }
}

TEST(StrokeRaster, ManyStrokesOnThreadsMatchOneByOne) {
    // The fixed seed repeats the same strokes on each run, so a failure can be reproduced.
    std::mt19937 random(3);
    QVector<RoundStroke> strokes;
    for (int s = 0; s < 120; ++s) {
        RoundStroke stroke;
        QPointF at(random() % 640, random() % 480);
        for (int i = 0; i < 400; ++i) {
            // The cast comes before the subtraction because the generator's values are unsigned: 0
            // - 3 would wrap to a huge number. Each step is -3 to 3 in both directions, and a walk
            // may leave the picture.
            at += QPointF(int(random() % 7) - 3, int(random() % 7) - 3);
            stroke.points.append(at);
        }
        stroke.width = 1 + s % 6;
        // Every third stroke is translucent, so where strokes overlap the result depends on their
        // order, and a band that blended them in another order would show.
        stroke.colour = QColor::fromHsv(s * 3 % 360, 200, 200, s % 3 == 0 ? 127 : 255);
        strokes.append(stroke);
    }
    QImage together = blank({640, 480});
    QImage oneByOne = together.copy();
    drawRoundStrokes(together, strokes);
    for (const RoundStroke& stroke : std::as_const(strokes))
        ASSERT_TRUE(drawRoundStroke(oneByOne, stroke.points, stroke.width, stroke.colour, nullptr));
    // Compares the pixels exactly, with no tolerance for edges.
    EXPECT_TRUE(together == oneByOne);
}

TEST(StrokeRaster, APolylineThatGoesNowhereDrawsNothingAsWithThePainter) {
    QImage own = blank();
    // Starts out non-empty, so the last check proves that the call itself reset it.
    QRect touched(1, 1, 1, 1);
    ASSERT_TRUE(drawRoundStroke(own, {{100, 80}, {100, 80}}, 4, Qt::black, &touched));
    EXPECT_TRUE(own == painted({{100, 80}, {100, 80}}, 4, Qt::black));
    EXPECT_TRUE(touched.isEmpty());
}

TEST(StrokeRaster, LeavesWhatItCannotDrawToThePainter) {
    QImage indexed(20, 20, QImage::Format_Indexed8);
    EXPECT_FALSE(canDrawRoundStroke(indexed, {{{1, 1}, {5, 5}}, 2, Qt::black}));
    QImage image = blank();
    EXPECT_FALSE(canDrawRoundStroke(image, {{{1, 1}, {5, 5}}, 0, Qt::black})) << "a cosmetic pen";
    QVector<QPointF> jumps;
    // Each of the 199 segments is about 2147 pixels long, far beyond the 200 x 160 picture.
    for (int i = 0; i < 200; ++i)
        jumps.append(i % 2 ? QPointF(1900, 1000) : QPointF(0, 0));
    EXPECT_FALSE(canDrawRoundStroke(image, {jumps, 2, Qt::black})) << "a stroke of long jumps";
    // The same short stroke is accepted here, which ties the refusals above to the image format,
    // the zero width and the jumps.
    EXPECT_TRUE(canDrawRoundStroke(image, {{{1, 1}, {5, 5}}, 2, Qt::black}));
}
