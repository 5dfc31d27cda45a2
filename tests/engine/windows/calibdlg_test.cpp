// The calibration window: its target tables, its four screens as painted, and Escape.

#include "driver/engine/windows/calibdlg.h"

#include <QImage>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// A window on an area of w x h (MonitorArea: right and bottom exclusive), painted into an image.
struct Painted {
    CalibDlg dlg;
    QImage image;
    // Sets the area and the lens before InitialMCalibration, which builds the target table from
    // them. The corner given to QRect is (w, h), one past the last pixel, so QRect's own width()
    // would say w + 1.
    Painted(int mode, int w, int h, int lens = 1, int ceiling = 0) {
        dlg.rectangle = QRect(QPoint(0, 0), QPoint(w, h));
        dlg.lens = lens;
        dlg.ceiling = ceiling;
        dlg.mode = mode;
        dlg.InitialMCalibration();
    }
    // Renders the dialog without showing it and keeps the picture for black() and white(), so call
    // it before them. Painting can also change the dialog: the circle pattern rewrites the target
    // table.
    QImage paint() {
        image = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return image;
    }
    // The two limits leave a gap: a grey between 40 and 215, as on a smoothed edge, is neither
    // black nor white.
    bool black(int x, int y) const { return qGray(image.pixel(x, y)) < 40; }
    bool white(int x, int y) const { return qGray(image.pixel(x, y)) > 215; }
};

TEST(CalibDlgTables, ManualAndAutomaticOrder) {
    CalibDlg dlg;
    dlg.rectangle = QRect(QPoint(0, 0), QPoint(1920, 1080));
    dlg.lens = 1;
    dlg.InitialMCalibration();
    // The size is 1920 and not 1921, which shows that the dialog treats the right and bottom of
    // the rectangle as exclusive.
    EXPECT_EQ(dlg.geometry().size(), QSize(1920, 1080));
    // The manual table runs down the columns, so target 1 lies below target 0 at (70, 383). The
    // automatic table runs along the rows, which puts target 1 at (663, 70).
    EXPECT_EQ(dlg.targets[1].x, 70.0f);
    EXPECT_EQ(dlg.targets[1].y, 383.0f);
    EXPECT_EQ(dlg.targets[15].x, 1850.0f);
    dlg.InitialACalibration();
    EXPECT_EQ(dlg.targets[1].x, 663.0f);
    EXPECT_EQ(dlg.targets[1].y, 70.0f);

    dlg.rectangle = QRect(QPoint(0, 0), QPoint(1024, 768));
    dlg.lens = 0;
    dlg.InitialMCalibration();
    // Nine targets also run down the columns: index 3 opens the middle column at 1024 / 2 = 512,
    // and index 8 is the last row at 768 - 100 = 668.
    EXPECT_EQ(dlg.targets[3].x, 512.0f);
    EXPECT_EQ(dlg.targets[8].y, 668.0f);
    // Entries past the ninth keep what the 16-target table left.
    EXPECT_EQ(dlg.targets[15].x, 1850.0f);

    dlg.lens = 9;
    dlg.InitialMCalibration();
    EXPECT_EQ(dlg.targets[3].x, 512.0f) << "an unknown lens leaves the table";
}

TEST(CalibDlgScreens, BlackAndWhiteFillTheAreaWithOnePixelEdge) {
    Painted white(CalibDlg::WhiteScreen, 400, 300);
    white.paint();
    EXPECT_TRUE(white.black(0, 0));
    EXPECT_TRUE(white.black(0, 150));
    EXPECT_TRUE(white.black(200, 0));
    EXPECT_TRUE(white.white(1, 1));
    EXPECT_TRUE(white.white(200, 150));
    // The last pixel inside the one-pixel edge: a 400 x 300 area ends at (399, 299).
    EXPECT_TRUE(white.white(398, 298));

    Painted black(CalibDlg::BlackScreen, 400, 300);
    black.paint();
    for (QPoint p : {QPoint(0, 0), QPoint(200, 150), QPoint(398, 298)})
        EXPECT_TRUE(black.black(p.x(), p.y()));
}

TEST(CalibDlgScreens, PatternMarkerRowFollowsCeilingAndOverwritesTable) {
    for (int ceiling : {0, 1}) {
        // Lens 0 gives the nine-target table first, whose target 1 lies at half the height, 1080 /
        // 2 = 540. Only the painting below replaces it.
        Painted p(CalibDlg::CirclePattern, 1920, 1080, 0, ceiling);
        // A 9-target table that the pattern must replace with 16 row-by-row targets.
        EXPECT_EQ(p.dlg.targets[1].y, 540.0f);
        p.paint();
        EXPECT_EQ(p.dlg.targets[1].x, 663.0f);
        EXPECT_EQ(p.dlg.targets[1].y, 70.0f);
        const int xs[] = {70, 663, 1256, 1850};
        const int ys[] = {70, 383, 696, 1010};
        // Ceiling mounting puts the full row of large circles at the bottom, otherwise it is the
        // top row. Either way 10 of the 16 circles are large: four in that row and the two outer
        // ones in the other three rows.
        const int markerRow = ceiling == 1 ? 3 : 0;
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 4; ++col) {
                const bool large = col == 0 || col == 3 || row == markerRow;
                const int x = xs[col];
                const int y = ys[row];
                EXPECT_TRUE(p.black(x, y));
                // 50 pixels out lies inside a large circle (radius 60) and outside a small one (40).
                EXPECT_EQ(p.black(x + 50, y), large) << "ceiling " << ceiling << " row " << row << " col " << col;
                // About 92 pixels from the centre on the diagonal, outside even a large circle, so
                // the background must show.
                EXPECT_TRUE(p.white(x + 65, y + 65));
            }
        }
    }
}

TEST(CalibDlgScreens, ManualScreenShowsMarkerOnlyForValidTarget) {
    struct Case {
        int lens, target;
        bool marker;
    };
    // Covers both ends of the valid range: 0 to 15 for lens 1 and 0 to 8 for lens 0. The indexes
    // 16, 9 and -1 must draw no marker.
    const Case cases[] = {{1, 0, true}, {1, 15, true}, {1, 16, false}, {0, 8, true}, {0, 9, false}, {0, -1, false}};
    for (const Case& c : cases) {
        Painted p(CalibDlg::ManualTargets, 1024, 768, c.lens);
        p.dlg.currentTarget = c.target;
        p.paint();
        int redNearTargets = 0;
        const int count = c.lens == 0 ? 9 : 16;
        // Samples the picture at each target position, so the count finds a marker on a wrong
        // target as well as a missing one.
        for (int i = 0; i < count; ++i) {
            const QRgb px = p.image.pixel(static_cast<int>(p.dlg.targets[i].x), static_cast<int>(p.dlg.targets[i].y));
            if (qRed(px) > 150 && qGreen(px) < 80)
                ++redNearTargets;
        }
        EXPECT_EQ(redNearTargets, c.marker ? 1 : 0) << "lens " << c.lens << " target " << c.target;
        // Needed before the lookup: an index such as -1 would read outside the table.
        if (c.marker) {
            const PointF32 t = p.dlg.targets[c.target];
            const QRgb centre = p.image.pixel(static_cast<int>(t.x), static_cast<int>(t.y));
            EXPECT_GT(qRed(centre), 150) << "the marker's centre lies on the target";
        }
    }
}

TEST(CalibDlgScreens, InstructionLinesBelowMiddleInWhite) {
    Painted p(CalibDlg::ManualTargets, 1024, 768, 1);
    // No target has this index, so no marker is drawn into the picture that is searched for text.
    p.dlg.currentTarget = 99;
    p.dlg.instructionText1 = QStringLiteral("Touch the centre of each target");
    p.dlg.instructionText2 = QStringLiteral("Escape cancels");
    p.paint();
    int whiteInBox = 0;
    int whiteAboveMiddle = 0;
    for (int y = 0; y < 768; ++y) {
        // Columns 62 to 961 are a 900-pixel box centred in the width of 1024: (1024 - 900) / 2 =
        // 62. Its rows start at the middle, 768 / 2 = 384, and span 100.
        for (int x = 62; x < 962; ++x) {
            if (!p.white(x, y))
                continue;
            if (y >= 384 && y < 484)
                ++whiteInBox;
            else if (y > 250 && y < 380)
                ++whiteAboveMiddle;
        }
    }
    // A low floor rather than an exact count, because the number of white pixels depends on the
    // font.
    EXPECT_GT(whiteInBox, 50);
    EXPECT_EQ(whiteAboveMiddle, 0);
}

TEST(CalibDlgKeys, EscapeResetsHidesAndSignalsCameraZero) {
    for (int mode : {0, 1, 2, 3}) {
        CalibDlg dlg;
        // Attached before any key is sent, so it counts each workingDone of this dialog.
        QSignalSpy done(&dlg, &CalibDlg::workingDone);
        dlg.mode = mode;
        dlg.currentTarget = 5;
        dlg.show();
        QTest::keyClick(&dlg, Qt::Key_Return);
        QTest::keyClick(&dlg, Qt::Key_Enter);
        EXPECT_TRUE(dlg.isVisible()) << "Return and Enter do nothing";
        EXPECT_EQ(done.count(), 0);
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.mode, 0);
        EXPECT_EQ(dlg.currentTarget, 0);
        // An ASSERT, since the next line reads the first recorded signal.
        ASSERT_EQ(done.count(), 1);
        EXPECT_EQ(done.at(0).at(0).toInt(), 0);
    }
}

TEST(CalibDlgConstruction, CoversPrimaryScreenAndIsFrameless) {
    CalibDlg dlg;
    EXPECT_EQ(dlg.objectName(), QStringLiteral("CalibDlg"));
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Only the corner is checked; the size depends on the screen of the machine running the test.
    EXPECT_EQ(dlg.rectangle.topLeft(), QPoint(0, 0));
    EXPECT_EQ(dlg.mode, 0);
    EXPECT_EQ(dlg.cameraNumber, 0);
    EXPECT_FALSE(dlg.rightToLeft);
}

}  // namespace
