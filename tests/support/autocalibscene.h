#pragma once

// The scenes of the automatic calibration's tests and benchmarks: where each lens and mounting looks
// at the screen, the calibration window's three screens, their camera pictures, and how far a fitted
// sixteen-point model lies from the ground truth.
//
// Spaces: as camsim/groundtruth/groundtruth.h; screen images are W x H screen pixels of the camera's
// area; errors are screen pixels.
//
// Plain value code on the caller's thread; calibrationScreens() makes widgets, so GUI thread only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QImage>

#include "camsim/groundtruth/groundtruth.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/windows/calibdlg.h"
#include "tests/support/screenview.h"
#include "tools/accuracy/accuracy.h"

namespace vexatest {

struct LensCase {
    const char* name;
    int lensSelect;
    camsim::LensDistortion (*lens)();
    bool ceiling;
    bool rear;
};

// Lens TU looks at the screen from close below or above it: the screen fills the upper part of the
// picture as sent (rows 40 to 260), the lower part sees the wall.
inline camsim::GroundTruthParams sceneFor(const LensCase& c, int width = 1920, int height = 1080) {
    const camsim::Mounting mounting{c.lensSelect, c.ceiling, c.rear};
    camsim::GroundTruthParams p = camsim::presets::scene(width, height, c.lens(), mounting);
    if (c.lensSelect == 2) {
        const bool upsideDown = c.ceiling;  // (lens TU) == ceiling
        const double top = upsideDown ? 479.0 - 260.0 : 40.0;
        const double bottom = upsideDown ? 479.0 - 40.0 : 260.0;
        p.view = *camsim::presets::viewFromCorners(width, height,
                                                   {{{72, top}, {566, top + 3}, {592, bottom}, {48, bottom - 2}}});
    }
    return p;
}

struct Screens {
    QImage black, white, pattern;
};

inline Screens calibrationScreens(int width, int height, bool ceiling) {
    return {vexatest::calibrationScreen(CalibDlg::BlackScreen, width, height, ceiling),
            vexatest::calibrationScreen(CalibDlg::WhiteScreen, width, height, ceiling),
            vexatest::calibrationScreen(CalibDlg::CirclePattern, width, height, ceiling)};
}

// Camera pictures of the three screens, two noise draws each.
struct Pictures {
    std::vector<std::uint8_t> black[2], white[2], pattern[2];
};

inline Pictures render(const vexatest::ScreenView& view, const Screens& s) {
    Pictures p;
    for (unsigned k = 0; k < 2; ++k) {
        p.black[k] = view.render(s.black, 10 + k);
        p.white[k] = view.render(s.white, 20 + k);
        p.pattern[k] = view.render(s.pattern, 30 + k);
    }
    return p;
}

// The picture stream of one whole automatic calibration as the camera would send it while the window
// shows black (10 skipped and 20 pictures), white (20) and the pattern (20). Without the marker behind
// the last picture when `complete` is false, so that the run stops one picture short of its sweep.
inline QByteArray autoCalibrationStream(const Pictures& p, bool complete = true) {
    std::vector<const std::vector<std::uint8_t>*> pictures;
    for (int i = 0; i < 70; ++i) {
        const int k = i % 2;
        pictures.push_back(i < 30 ? &p.black[k] : i < 50 ? &p.white[k] : &p.pattern[k]);
    }
    QByteArray bytes = ScreenView::stream(pictures);
    if (!complete)
        bytes.chop(8);
    return bytes;
}

// The same for the screen detection: black (5 skipped and 10 pictures), then white (10).
inline QByteArray screenDetectionStream(const Pictures& p) {
    std::vector<const std::vector<std::uint8_t>*> pictures;
    for (int i = 0; i < 25; ++i)
        pictures.push_back(i < 15 ? &p.black[i % 2] : &p.white[i % 2]);
    return ScreenView::stream(pictures);
}

struct ModelErrors {
    double mean = 0, p95 = 0, max = 0;
    long samples = 0;
};

// The model judged as tracking uses it: each screen point's camera pixel, rounded, into the tracking
// frame, through the model, against the true screen point.
inline ModelErrors judge(const CalibrationWide& wide, const camsim::GroundTruth& truth) {
    std::vector<double> e;
    const auto& p = truth.params();
    for (int y = 0; y < p.screenHeight; y += 6) {
        for (int x = 0; x < p.screenWidth; x += 6) {
            const auto cam = truth.screenToCamera({double(x), double(y)});
            if (!cam || !camsim::GroundTruth::inPicture(*cam))
                continue;
            const camsim::Point2d m =
                accuracy::trackingMirror(p.mounting, {std::nearbyint(cam->x), std::nearbyint(cam->y)});
            const auto s = wide.CalPosition(static_cast<int>(m.x), static_cast<int>(m.y));
            if (!s)
                continue;
            e.push_back(std::hypot(s->x() - x, s->y() - y));
        }
    }
    ModelErrors r;
    if (e.empty())
        return r;
    std::sort(e.begin(), e.end());
    double sum = 0;
    for (double v : e)
        sum += v;
    r.samples = static_cast<long>(e.size());
    r.mean = sum / double(e.size());
    r.p95 = e[e.size() * 95 / 100];
    r.max = e.back();
    return r;
}

}  // namespace vexatest
