#pragma once

// Accuracy of the calibration models against the simulated camera's ground truth.
//
// A fit is made as the driver makes it: the calibration window's targets (screen pixels) go through
// the ground truth into the picture, are rounded to whole camera pixels as the camera reports them,
// pass the driver's own treatment (the lens correction for nine points, the mounting mirror of the
// manual calibration for sixteen) and are fitted. The fitted model is then judged over a dense grid
// of the whole screen area: each grid point's camera pixel (rounded) is mapped the way tracking maps
// a lit pixel, and compared with the true screen position of that same pixel. Errors are Euclidean,
// in screen pixels.
//
// Pure computation on the caller's thread.

#include <string>
#include <vector>

#include "camsim/groundtruth/groundtruth.h"

namespace accuracy {

enum class Model {
    NinePoint,                  // Calibration
    SixteenPoint,               // CalibrationWide
    SixteenPointExactJacobian,  // the same model fitted with the exact Jacobian (reference only)
};

enum class TargetRounding {
    Nearest,     // the camera pixel nearest to the target's true position
    TowardZero,  // truncated, as an integer average of lit pixels gives it
};

// The driver's mirrors of a camera point into the tracking frame of the sixteen-point model, about the
// last column and row (639 / 479): the one manual calibration applies to a target and the one tracking
// applies to a lit pixel. They are one convention, so calibrations already stored stay valid.
camsim::Point2d calibrationMirror(const camsim::Mounting& m, camsim::Point2d p);
camsim::Point2d trackingMirror(const camsim::Mounting& m, camsim::Point2d p);
// The tracking mirror the driver once used (640 / 480), one pixel off the calibration's; only to compare.
camsim::Point2d trackingMirrorAt640(const camsim::Mounting& m, camsim::Point2d p);

struct Options {
    int gridStep = 4;  // screen pixels between grid points, in x and in y
    TargetRounding rounding = TargetRounding::Nearest;
    // How a lit pixel enters the sixteen-point model's frame when the model is judged.
    camsim::Point2d (*trackingMirror)(const camsim::Mounting&, camsim::Point2d) = accuracy::trackingMirror;
};

struct ErrorStats {
    double mean = 0.0;
    double p95 = 0.0;
    double max = 0.0;
    double offsetX = 0.0;  // mean signed error (model minus truth), x and y
    double offsetY = 0.0;
    long samples = 0;     // grid points mapped and compared
    long unmappable = 0;  // grid points the model reported as unmappable
    long unseen = 0;      // grid points outside the camera picture (not judged)
};

struct FitResult {
    bool fitted = false;    // the model's own verdict on its fit
    int acceptedSteps = 0;  // sixteen-point fits
    int steps = 0;
    double rmsError = 0.0;  // sixteen-point fits: RMS over the 16 targets, screen pixels
    ErrorStats grid;
};

// The calibration window's targets on a W x H area, in the manual order (column by column):
// 9 targets inset 100 pixels, 16 targets inset 70 pixels.
std::vector<camsim::Point2d> targets(int count, int screenWidth, int screenHeight);

FitResult evaluate(Model model, const camsim::GroundTruth& truth, const Options& options = {});

struct Case {
    std::string lensName;
    camsim::LensDistortion lens;
    int screenWidth = 1920;
    int screenHeight = 1080;
    camsim::Mounting mounting;  // lensSelect is set per model (TB for nine points, else as given)
    std::string mountingName;
};

struct Row {
    Case c;
    Model model = Model::NinePoint;
    FitResult result;
};

// Every preset lens on 1920 x 1080 and 1024 x 768 with the ceiling mounting, for every model; then
// the sixteen-point model with its picture turned by the mounting.
std::vector<Row> standardTable(const Options& options = {});
std::string formatTable(const std::vector<Row>& rows);
const char* modelName(Model model);

}  // namespace accuracy
