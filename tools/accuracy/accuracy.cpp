/*
 * Measures how far each calibration model lands from the simulated camera's truth. evaluate()
 * picks a model; its targets go through the ground truth to camera pixels, the model is fitted to
 * those pairs, and judge() maps a dense grid through the fitted model and hands the signed errors
 * to summarise(). The sixteen-point path also mirrors points for the mounting, both before the fit
 * and while judging. standardTable() runs the fixed cases and formatTable() turns the rows into
 * text.
 */
#include "tools/accuracy/accuracy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "tools/accuracy/referencefit.h"

namespace accuracy {

namespace {

using camsim::Point2d;

Point2d rounded(Point2d p, TargetRounding rounding) {
    if (rounding == TargetRounding::TowardZero)
        return {std::trunc(p.x), std::trunc(p.y)};
    return {std::floor(p.x + 0.5), std::floor(p.y + 0.5)};
}

// The frame flips of the sixteen-point set-up, with the far edge at `right` / `bottom`.
Point2d mirror(const camsim::Mounting& m, Point2d p, double right, double bottom) {
    // True for lens 2 on the ceiling, or for another lens off the ceiling. Lens 1 off the ceiling
    // without rear flips both axes, a half turn: with edges 639 and 479, (10, 20) becomes (629,
    // 459). The rear flag toggles the x flip only.
    const bool upsideDown = (m.lensSelect == 2) == m.ceiling;
    const bool mirrorX = upsideDown != m.rear;
    return {mirrorX ? right - p.x : p.x, upsideDown ? bottom - p.y : p.y};
}

// `offsets` holds each judged point's signed error (model minus truth).
ErrorStats summarise(const std::vector<Point2d>& offsets, long unmappable, long unseen) {
    ErrorStats s;
    s.samples = static_cast<long>(offsets.size());
    s.unmappable = unmappable;
    s.unseen = unseen;
    // With no judged point the averages stay 0 and only the counts are filled; going on would
    // divide by zero and dereference the end iterator.
    if (offsets.empty())
        return s;
    std::vector<double> errors;
    double sum = 0.0;
    for (const Point2d& d : offsets) {
        errors.push_back(std::hypot(d.x, d.y));
        sum += errors.back();
        s.offsetX += d.x;
        s.offsetY += d.y;
    }
    s.mean = sum / errors.size();
    s.offsetX /= errors.size();
    s.offsetY /= errors.size();
    s.max = *std::max_element(errors.begin(), errors.end());
    // Nearest-rank percentile as a zero-based index: 30 errors give ceil(28.5) - 1 = 28, and 10
    // give 9, the largest. The min keeps the index inside the vector.
    const size_t k = std::min(errors.size() - 1, static_cast<size_t>(std::ceil(0.95 * errors.size())) - 1);
    // Puts only the k-th smallest error in its place; the vector's order is otherwise unspecified
    // afterwards.
    std::nth_element(errors.begin(), errors.begin() + k, errors.end());
    s.p95 = errors[k];
    return s;
}

// Walks the dense grid; `map` takes a whole camera pixel of the picture as sent and returns the
// model's screen pixel, or nothing when the model calls it unmappable.
template <class Map>
ErrorStats judge(const camsim::GroundTruth& truth, const Options& options, Map map) {
    const auto& p = truth.params();
    std::vector<Point2d> offsets;
    long unmappable = 0, unseen = 0;
    // A step of 0 or less would keep the loops below from ending, so it is raised to 1.
    const int step = std::max(1, options.gridStep);
    // Starts half a step in, so that points sit in the middle of their cells: step 4 on 1024
    // pixels gives x = 2, 6, ... 1022, which is 256 columns.
    for (double y = step / 2.0; y < p.screenHeight; y += step) {
        for (double x = step / 2.0; x < p.screenWidth; x += step) {
            const auto q = truth.screenToCamera({x, y});
            if (!q || !camsim::GroundTruth::inPicture(*q)) {
                ++unseen;
                continue;
            }
            // Always the nearest pixel here; options.rounding affects the fit's targets only.
            const Point2d pixel = rounded(*q, TargetRounding::Nearest);
            // The truth is taken again from the rounded pixel, not from the grid point, so the
            // rounding itself is not charged to the model. A pixel without a screen position
            // counts as unseen.
            const auto where = truth.cameraToScreen(pixel);
            if (!where) {
                ++unseen;
                continue;
            }
            const auto mapped = map(static_cast<int>(pixel.x), static_cast<int>(pixel.y));
            if (!mapped) {
                ++unmappable;
                continue;
            }
            offsets.push_back({mapped->x() - where->x, mapped->y() - where->y});
        }
    }
    return summarise(offsets, unmappable, unseen);
}

// Camera points of the targets, rounded; false when a target is outside the picture.
bool cameraTargets(const camsim::GroundTruth& truth, const std::vector<Point2d>& screen, TargetRounding rounding,
                   std::vector<Point2d>& camera) {
    camera.clear();
    for (const auto& s : screen) {
        const auto q = truth.screenToCamera(s);
        // The test is made on the exact position, before rounding. On false, `camera` may hold the
        // earlier targets, so callers must not use it.
        if (!q || !camsim::GroundTruth::inPicture(*q))
            return false;
        camera.push_back(rounded(*q, rounding));
    }
    return true;
}

FitResult evaluateNine(const camsim::GroundTruth& truth, const Options& options) {
    FitResult r;
    const auto& p = truth.params();
    const auto screen = targets(Calibration::kPoints, p.screenWidth, p.screenHeight);
    std::vector<Point2d> camera;
    // One target out of the picture ends the evaluation with the default result: not fitted, no
    // samples, all errors 0.
    if (!cameraTargets(truth, screen, options.rounding, camera))
        return r;

    Calibration cal;
    cal.MakeParameterMat_78();
    for (int i = 0; i < Calibration::kPoints; ++i) {
        cal.rawCameraPoints[i] = cv::Point(static_cast<int>(camera[i].x), static_cast<int>(camera[i].y));
        // The correction returns a QPoint, so the fit works on whole corrected pixels. The lambda
        // below applies the same correction before mapping; the two must stay alike or the fit and
        // the judging would use different frames.
        const QPoint corrected = cal.Undistorted(cal.rawCameraPoints[i].x, cal.rawCameraPoints[i].y);
        cal.cameraPoints[i] = cv::Point2f(corrected.x(), corrected.y());
        cal.screenPoints[i] = cv::Point2f(static_cast<float>(screen[i].x), static_cast<float>(screen[i].y));
    }
    r.fitted = cal.CalibrationMain();
    // Judged whatever the verdict was, so a failed fit can still carry grid errors. The step
    // counts and RMS stay 0 for nine points.
    r.grid = judge(truth, options, [&](int x, int y) {
        const QPoint c = cal.Undistorted(x, y);
        return cal.CalcNewPoint(c.x(), c.y());
    });
    return r;
}

FitResult evaluateSixteen(const camsim::GroundTruth& truth, const Options& options, bool exactJacobian) {
    FitResult r;
    const auto& p = truth.params();
    const auto screen = targets(CalibrationWide::kPoints, p.screenWidth, p.screenHeight);
    std::vector<Point2d> camera;
    if (!cameraTargets(truth, screen, options.rounding, camera))
        return r;

    CalibrationWide model;
    for (int i = 0; i < CalibrationWide::kPoints; ++i) {
        // Targets enter the model's frame through the calibration mirror, while judged pixels use
        // options.trackingMirror; a difference between the two shows up in the grid errors.
        const Point2d c = calibrationMirror(p.mounting, camera[i]);
        model.cameraPoints[i] = cv::Point2f(static_cast<float>(c.x), static_cast<float>(c.y));
        model.screenPoints[i] = cv::Point2f(static_cast<float>(screen[i].x), static_cast<float>(screen[i].y));
    }
    if (exactJacobian) {
        ReferenceWideFit reference;
        const DampingOutcome outcome = reference.fit(model.cameraPoints, model.screenPoints);
        r.acceptedSteps = outcome.accepted;
        r.steps = outcome.steps;
        r.rmsError = reference.rmsError();
        // The reference only supplies parameters. Mapping still runs through the model's own
        // CalPosition, and fitCounts gives the verdict from the reference's outcome, so the two
        // variants differ in how they were fitted and not in how they are judged.
        model.setParameters(reference.parameters());
        r.fitted = CalibrationWide::fitCounts(outcome, reference.parametersFinite(), r.rmsError);
    } else {
        r.fitted = model.CalibrationMain();
        r.acceptedSteps = model.lastOutcome().accepted;
        r.steps = model.lastOutcome().steps;
        r.rmsError = model.lastRmsError();
    }
    r.grid = judge(truth, options, [&](int x, int y) {
        const Point2d m = options.trackingMirror(p.mounting, {double(x), double(y)});
        // The casts drop any fraction; whole pixels mirrored about whole edges have none.
        return model.CalPosition(static_cast<int>(m.x), static_cast<int>(m.y));
    });
    return r;
}

}  // namespace

// Any count other than 9 gives the 4 x 4 layout. The order matters, as index i pairs a screen
// target with its camera point.
std::vector<Point2d> targets(int count, int W, int H) {
    std::vector<Point2d> out;
    const int n = count == 9 ? 3 : 4;
    const int inset = count == 9 ? 100 : 70;
    // The division is in integers, so inner targets are cut to whole pixels: for 16 targets on
    // width 1920 the columns are 70, 663, 1256 and 1850, where 70 + 1780 / 3 gives 663.
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r)
            out.push_back(
                {double(inset + ((W - 2 * inset) * c) / (n - 1)), double(inset + ((H - 2 * inset) * r) / (n - 1))});
    return out;
}

Point2d calibrationMirror(const camsim::Mounting& m, Point2d p) {
    return mirror(m, p, 639.0, 479.0);
}
Point2d trackingMirror(const camsim::Mounting& m, Point2d p) {
    return mirror(m, p, 639.0, 479.0);
}
Point2d trackingMirrorAt640(const camsim::Mounting& m, Point2d p) {
    return mirror(m, p, 640.0, 480.0);
}

FitResult evaluate(Model model, const camsim::GroundTruth& truth, const Options& options) {
    switch (model) {
        case Model::NinePoint:
            return evaluateNine(truth, options);
        case Model::SixteenPoint:
            return evaluateSixteen(truth, options, false);
        case Model::SixteenPointExactJacobian:
            return evaluateSixteen(truth, options, true);
    }
    // Reached only by a value outside the enumerators; the result then reads as not fitted.
    return {};
}

const char* modelName(Model model) {
    switch (model) {
        case Model::NinePoint:
            return "9-point";
        case Model::SixteenPoint:
            return "16-point";
        case Model::SixteenPointExactJacobian:
            return "16-pt exact J";
    }
    return "?";
}

std::vector<Row> standardTable(const Options& options) {
    struct Lens {
        const char* name;
        camsim::LensDistortion lens;
    };
    const Lens lenses[] = {{"distortion-free", camsim::presets::distortionFree()},
                           {"barrel", camsim::presets::barrel()},
                           {"nine-point match", camsim::presets::ninePointMatch()},
                           {"mismatched", camsim::presets::mismatched()}};
    const int screens[][2] = {{1920, 1080}, {1024, 768}};
    const Model models[] = {Model::NinePoint, Model::SixteenPoint, Model::SixteenPointExactJacobian};

    // The nine-point model gets lensSelect 0 in a copy of the mounting. The row keeps the case as
    // given, which is why formatTable() prints its own mounting name for nine points.
    auto run = [&](Case c, Model model) {
        camsim::Mounting m = c.mounting;
        if (model == Model::NinePoint)
            m.lensSelect = 0;
        const camsim::GroundTruth truth(camsim::presets::scene(c.screenWidth, c.screenHeight, c.lens, m));
        return Row{c, model, evaluate(model, truth, options)};
    };

    // Three models, four lenses and two screens give 24 rows, grouped by model; the turned
    // mounting adds 4 more.
    std::vector<Row> rows;
    for (Model model : models)
        for (const auto& lens : lenses)
            for (const auto& s : screens) {
                Case c{lens.name, lens.lens, s[0], s[1], camsim::Mounting{1, true, false}, "TA ceiling"};
                rows.push_back(run(c, model));
            }
    // The picture turned by the mounting: calibration and tracking mirror it.
    for (Model model : {Model::SixteenPoint, Model::SixteenPointExactJacobian})
        for (const auto& s : screens) {
            Case c{"barrel", camsim::presets::barrel(), s[0], s[1], camsim::Mounting{1, false, false}, "TA table"};
            rows.push_back(run(c, model));
        }
    return rows;
}

std::string formatTable(const std::vector<Row>& rows) {
    std::string out;
    char line[256];
    // The heading and the row pattern below share their column widths, so change them together.
    // snprintf cuts a longer line at 255 characters instead of overrunning the buffer.
    std::snprintf(line, sizeof line, "%-14s %-17s %-10s %-11s %8s %8s %8s  %-5s %6s %9s %6s\n", "model", "lens",
                  "mounting", "screen", "mean", "p95", "max", "fit", "acc/all", "RMS(16)", "unmap");
    out += line;
    for (const auto& r : rows) {
        char screen[32];
        std::snprintf(screen, sizeof screen, "%dx%d", r.c.screenWidth, r.c.screenHeight);
        const bool nine = r.model == Model::NinePoint;
        // Nine-point rows keep the dashes, since no steps or RMS are recorded for them.
        char steps[32] = "-", rms[32] = "-";
        if (!nine) {
            std::snprintf(steps, sizeof steps, "%d/%d", r.result.acceptedSteps, r.result.steps);
            std::snprintf(rms, sizeof rms, "%.3f", r.result.rmsError);
        }
        // FAIL beside errors of 0.000 can mean that nothing was judged, not that the model was
        // exact; the sample and unseen counts are not printed.
        std::snprintf(line, sizeof line, "%-14s %-17s %-10s %-11s %8.3f %8.3f %8.3f  %-5s %6s %9s %6ld\n",
                      modelName(r.model), r.c.lensName.c_str(), nine ? "TB ceiling" : r.c.mountingName.c_str(), screen,
                      r.result.grid.mean, r.result.grid.p95, r.result.grid.max, r.result.fitted ? "ok" : "FAIL", steps,
                      rms, r.result.grid.unmappable);
        out += line;
    }
    return out;
}

}  // namespace accuracy
