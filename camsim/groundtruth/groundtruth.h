#pragma once

// Ground truth of the simulated camera: where a screen pixel appears in the camera's picture, and
// the way back.
//
// Spaces:
//   desktop     desktop pixels, the space in which the driver's screen areas and the scene's pen
//               contacts lie;
//   screen      screen pixels of one screen area, (0, 0) its top-left corner, W x H wide; the area's
//               top-left corner is desktop pixel (areaLeft, areaTop);
//   upright     ideal (distortion-free) camera pixels in the frame in which the driver's models
//               work after it has undone the mounting (the tracking frame): the screen appears
//               the right way up and not mirrored;
//   picture     camera pixels of the 640 x 480 picture as the camera sends it, pixel centres at
//               integer coordinates: the upright frame turned by the mounting, then distorted by
//               the lens about its centre (the lens sits on the sensor, so its distortion lives in
//               the picture as sent).
//
// screen --view homography--> upright --mounting turn--> ideal picture --lens--> picture
//
// Everything here is plain value maths with no state beyond the parameters: safe on any thread.

#include <array>
#include <optional>

namespace camsim {

struct Point2d {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point2d&) const = default;
};

// A projective mapping, 3 x 3 row by row: (x, y) -> ((m0 x + m1 y + m2) / w, (m3 x + m4 y + m5) / w)
// with w = m6 x + m7 y + m8.
struct Homography {
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

    // The mapping that takes from[i] to to[i]; empty when three of either set are collinear.
    static std::optional<Homography> fromQuad(const std::array<Point2d, 4>& from, const std::array<Point2d, 4>& to);
    // Empty where the denominator is 0 or the result not finite.
    std::optional<Point2d> apply(Point2d p) const;
    std::optional<Homography> inverted() const;
};

// Lens distortion about a centre. With n = (p - centre) / norm and R = |n|^2 the lens polynomial is
//   n' = n (1 + k1 R + k2 R^2 + k3 R^3) + tangential terms
//   tangential x: p1 (2 nx^2 + R) + 2 p2 nx ny,   tangential y: p2 (2 ny^2 + R) + 2 p1 nx ny
// Form::Distorting: the polynomial takes the ideal picture point to the picture point (a physical lens
// description; k1 < 0 is barrel). Form::Correcting: it takes the picture point to the ideal one (the
// way a correction in the driver is written), so a lens can be made that a given correction undoes
// exactly. The other direction is found by Newton iteration.
struct LensDistortion {
    enum class Form { Distorting, Correcting };
    Form form = Form::Distorting;
    double cx = 320.0;  // centre, picture pixels
    double cy = 240.0;
    double norm = 240.0;  // pixels per unit of normalised radius
    double k1 = 0.0, k2 = 0.0, k3 = 0.0;
    double p1 = 0.0, p2 = 0.0;

    // Ideal picture point -> picture point; empty where the lens folds or the iteration fails.
    std::optional<Point2d> distort(Point2d ideal) const;
    // Picture point -> ideal picture point; empty likewise.
    std::optional<Point2d> undistort(Point2d picture) const;
};

// The camera's mounting, as the driver's set-up records it.
struct Mounting {
    int lensSelect = 1;  // 0 TB, 1 TA, 2 TU
    bool ceiling = true;
    bool rear = false;

    // Upright frame <-> ideal picture (the turn is its own inverse). The picture is upside down
    // (turned by 180 degrees, or mirrored top to bottom with rear projection) when (lens TU) equals
    // (ceiling mounting); rear projection mirrors it left to right. Flips are pixel for pixel:
    // column i <-> 639 - i, row j <-> 479 - j.
    Point2d turn(Point2d p) const;
};

struct GroundTruthParams {
    int screenWidth = 1920;  // the screen area, screen pixels
    int screenHeight = 1080;
    Homography view;  // screen -> upright
    LensDistortion lens;
    Mounting mounting;
    int areaLeft = 0;  // where the area lies on the desktop: its top-left corner, desktop pixels
    int areaTop = 0;
};

class GroundTruth {
public:
    explicit GroundTruth(const GroundTruthParams& params);

    const GroundTruthParams& params() const { return m_params; }

    // Screen pixel -> picture point; empty where the chain is not defined (behind the camera, where the
    // lens folds).
    std::optional<Point2d> screenToCamera(Point2d screen) const;
    // Picture point -> screen pixel, the inverse of screenToCamera.
    std::optional<Point2d> cameraToScreen(Point2d picture) const;
    // The same with desktop pixels on the screen side (the area's offset added or taken off).
    std::optional<Point2d> desktopToCamera(Point2d desktop) const;
    std::optional<Point2d> cameraToDesktop(Point2d picture) const;

    // Inside the 640 x 480 picture (pixel centres 0..639, 0..479, and their half-pixel borders).
    static bool inPicture(Point2d picture);

private:
    GroundTruthParams m_params;
    std::optional<Homography> m_inverseView;
};

// Named set-ups for scenes and tests.
namespace presets {

LensDistortion distortionFree();
// A wide-angle barrel lens, slightly off centre (about 11% at the picture's corners).
LensDistortion barrel();
// The lens that the nine-point model's built-in correction undoes exactly.
LensDistortion ninePointMatch();
// A lens the nine-point correction does not fit: mild pincushion with an off-centre axis and
// tangential terms of the other sign.
LensDistortion mismatched();

// The camera sees the whole W x H screen area in most of its picture, a little in perspective
// (upper edge shorter) and turned by about a degree.
Homography standardView(int screenWidth, int screenHeight);
// The view under which the area's corners top-left, top-right, bottom-right and bottom-left (screen
// pixels (0, 0), (W, 0), (W, H), (0, H)) appear at `corners` of the upright frame; empty for a
// degenerate area or quad.
std::optional<Homography> viewFromCorners(int screenWidth, int screenHeight, const std::array<Point2d, 4>& corners);

GroundTruthParams scene(int screenWidth, int screenHeight, const LensDistortion& lens,
                        const Mounting& mounting = Mounting{});

}  // namespace presets

}  // namespace camsim
