/*
 * Maps points between desktop, screen and camera picture by chaining a homography, a mounting flip
 * and a lens polynomial. GroundTruth runs the chain forwards in screenToCamera() and backwards in
 * cameraToScreen(), with the view's inverse computed once in the constructor. Steps that can fail
 * return an empty optional, which the chain passes on to its caller. The lens polynomial is
 * evaluated directly in one direction and solved by Newton iteration in the other, and the lens's
 * form decides which. The presets build ready parameter sets from the same pieces.
 */
#include "camsim/groundtruth/groundtruth.h"

#include <algorithm>
#include <cmath>

namespace camsim {

namespace {

bool finite(Point2d p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Solves the n x n system a x = b in place by Gaussian elimination with partial pivoting; false
// when the matrix is singular.
template <int N>
bool solve(std::array<std::array<double, N + 1>, N>& a) {
    // Column N holds the right-hand side and ends up as the solution. Each column is cleared above
    // and below its pivot, so no back substitution is needed and a division by the diagonal
    // finishes.
    for (int col = 0; col < N; ++col) {
        int pivot = col;
        for (int r = col + 1; r < N; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        }
        // Written as a negated comparison so that a NaN pivot counts as singular too.
        if (!(std::fabs(a[pivot][col]) > 1e-300))
            return false;
        std::swap(a[col], a[pivot]);
        for (int r = 0; r < N; ++r) {
            if (r == col)
                continue;
            const double f = a[r][col] / a[col][col];
            for (int c = col; c <= N; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < N; ++r)
        a[r][N] /= a[r][r];
    return true;
}

// Twice the signed area of the triangle o, a, b; it is 0 when the points lie on one line.
double cross(Point2d o, Point2d a, Point2d b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool noThreeCollinear(const std::array<Point2d, 4>& q) {
    static constexpr int kTriples[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    for (const auto& t : kTriples) {
        if (std::fabs(cross(q[t[0]], q[t[1]], q[t[2]])) < 1e-9)
            return false;
    }
    return true;
}

// The lens polynomial on normalised coordinates, and its Jacobian.
struct LensPoly {
    const LensDistortion& lens;

    Point2d value(Point2d n) const {
        const double R = n.x * n.x + n.y * n.y;
        const double rad = lens.k1 * R + lens.k2 * R * R + lens.k3 * R * R * R;
        return {n.x + n.x * rad + lens.p1 * (2 * n.x * n.x + R) + 2 * lens.p2 * n.x * n.y,
                n.y + n.y * rad + lens.p2 * (2 * n.y * n.y + R) + 2 * lens.p1 * n.x * n.y};
    }
    // d(value) / d(n): a b / c d.
    std::array<double, 4> jacobian(Point2d n) const {
        const double R = n.x * n.x + n.y * n.y;
        const double rad = lens.k1 * R + lens.k2 * R * R + lens.k3 * R * R * R;
        const double radR = lens.k1 + 2 * lens.k2 * R + 3 * lens.k3 * R * R;
        return {1 + rad + 2 * n.x * n.x * radR + 6 * lens.p1 * n.x + 2 * lens.p2 * n.y,
                2 * n.x * n.y * radR + 2 * lens.p1 * n.y + 2 * lens.p2 * n.x,
                2 * n.x * n.y * radR + 2 * lens.p2 * n.x + 2 * lens.p1 * n.y,
                1 + rad + 2 * n.y * n.y * radR + 6 * lens.p2 * n.y + 2 * lens.p1 * n.x};
    }
    // Inside the region where the lens maps one to one: the radial factor keeps its sign (beyond it
    // points flip through the centre) and the Jacobian's determinant is positive (beyond it the lens
    // folds over).
    bool unfolded(Point2d n) const {
        const double R = n.x * n.x + n.y * n.y;
        if (!(1.0 + lens.k1 * R + lens.k2 * R * R + lens.k3 * R * R * R > 0.0))
            return false;
        const auto j = jacobian(n);
        return j[0] * j[3] - j[1] * j[2] > 0.0;
    }
    std::optional<Point2d> forward(Point2d n) const {
        // Beyond the fold the polynomial still gives a number, but one that a nearer point may
        // share, so the result could not be traced back.
        if (!unfolded(n))
            return std::nullopt;
        const Point2d v = value(n);
        if (!finite(v))
            return std::nullopt;
        return v;
    }
    // Newton's method for value(n) = target, from n = target.
    std::optional<Point2d> inverse(Point2d target) const {
        Point2d n = target;
        for (int i = 0; i < 60; ++i) {
            const Point2d v = value(n);
            const double ex = v.x - target.x, ey = v.y - target.y;
            if (std::fabs(ex) < 1e-14 && std::fabs(ey) < 1e-14)
                break;
            const auto j = jacobian(n);
            const double det = j[0] * j[3] - j[1] * j[2];
            // A determinant at or below 0 means the iteration has reached a fold, where the step
            // would have no size or the wrong direction.
            if (!(det > 0.0))
                return std::nullopt;
            n.x -= (j[3] * ex - j[1] * ey) / det;
            n.y -= (-j[2] * ex + j[0] * ey) / det;
            if (!finite(n))
                return std::nullopt;
        }
        // The loop can also end after 60 steps without meeting its tolerance, so the result is
        // tested again, against the wider limit of 1e-10.
        const Point2d v = value(n);
        if (std::fabs(v.x - target.x) > 1e-10 || std::fabs(v.y - target.y) > 1e-10)
            return std::nullopt;
        // A solution on the far side of the fold can fit the equation too, but forward() would
        // refuse it.
        if (!unfolded(n))
            return std::nullopt;
        return n;
    }
};

Point2d normalise(const LensDistortion& lens, Point2d p) {
    return {(p.x - lens.cx) / lens.norm, (p.y - lens.cy) / lens.norm};
}
Point2d denormalise(const LensDistortion& lens, Point2d n) {
    return {lens.cx + n.x * lens.norm, lens.cy + n.y * lens.norm};
}

}  // namespace

std::optional<Homography> Homography::fromQuad(const std::array<Point2d, 4>& from, const std::array<Point2d, 4>& to) {
    if (!noThreeCollinear(from) || !noThreeCollinear(to))
        return std::nullopt;
    // m8 = 1; two rows per pair.
    std::array<std::array<double, 9>, 8> a{};
    for (int i = 0; i < 4; ++i) {
        const double x = from[i].x, y = from[i].y, u = to[i].x, v = to[i].y;
        // From u = (m0 x + m1 y + m2) / (m6 x + m7 y + 1), multiplied out and with the unknowns on
        // the left; the next row does the same for v.
        a[2 * i] = {x, y, 1, 0, 0, 0, -x * u, -y * u, u};
        a[2 * i + 1] = {0, 0, 0, x, y, 1, -x * v, -y * v, v};
    }
    if (!solve<8>(a))
        return std::nullopt;
    Homography h;
    for (int i = 0; i < 8; ++i)
        h.m[i] = a[i][8];
    h.m[8] = 1.0;
    return h;
}

std::optional<Point2d> Homography::apply(Point2d p) const {
    const double w = m[6] * p.x + m[7] * p.y + m[8];
    if (w == 0.0)
        return std::nullopt;
    const Point2d r{(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
    if (!finite(r))
        return std::nullopt;
    return r;
}

std::optional<Homography> Homography::inverted() const {
    const auto& a = m;
    const double c00 = a[4] * a[8] - a[5] * a[7];
    const double c01 = a[5] * a[6] - a[3] * a[8];
    const double c02 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    if (det == 0.0 || !std::isfinite(det))
        return std::nullopt;
    Homography h;
    // The transposed cofactors divided by the determinant. m8 need not come out as 1, which
    // apply() tolerates because it divides by w.
    h.m = {c00 / det, (a[2] * a[7] - a[1] * a[8]) / det, (a[1] * a[5] - a[2] * a[4]) / det,
           c01 / det, (a[0] * a[8] - a[2] * a[6]) / det, (a[2] * a[3] - a[0] * a[5]) / det,
           c02 / det, (a[1] * a[6] - a[0] * a[7]) / det, (a[0] * a[4] - a[1] * a[3]) / det};
    return h;
}

std::optional<Point2d> LensDistortion::distort(Point2d ideal) const {
    const LensPoly poly{*this};
    const Point2d n = normalise(*this, ideal);
    // The polynomial runs in the direction that form names, so a Correcting lens needs the inverse
    // here and undistort() needs the forward pass.
    const auto r = form == Form::Distorting ? poly.forward(n) : poly.inverse(n);
    if (!r)
        return std::nullopt;
    return denormalise(*this, *r);
}

std::optional<Point2d> LensDistortion::undistort(Point2d picture) const {
    const LensPoly poly{*this};
    const Point2d n = normalise(*this, picture);
    const auto r = form == Form::Distorting ? poly.inverse(n) : poly.forward(n);
    if (!r)
        return std::nullopt;
    return denormalise(*this, *r);
}

Point2d Mounting::turn(Point2d p) const {
    // With the default lens 1 on the ceiling neither flag is set and the point stays as it is.
    // Lens 2 on the ceiling sets both, so (0, 0) goes to (639, 479); with rear projection added it
    // keeps x and goes to (0, 479).
    const bool upsideDown = (lensSelect == 2) == ceiling;
    const bool mirrorX = upsideDown != rear;
    return {mirrorX ? 639.0 - p.x : p.x, upsideDown ? 479.0 - p.y : p.y};
}

GroundTruth::GroundTruth(const GroundTruthParams& params) : m_params(params), m_inverseView(params.view.inverted()) {}

std::optional<Point2d> GroundTruth::screenToCamera(Point2d screen) const {
    const auto upright = m_params.view.apply(screen);
    if (!upright)
        return std::nullopt;
    return m_params.lens.distort(m_params.mounting.turn(*upright));
}

std::optional<Point2d> GroundTruth::cameraToScreen(Point2d picture) const {
    if (!m_inverseView)
        return std::nullopt;
    // The steps of screenToCamera() in reverse order; turn() serves both ways because a flip
    // undoes itself.
    const auto ideal = m_params.lens.undistort(picture);
    if (!ideal)
        return std::nullopt;
    return m_inverseView->apply(m_params.mounting.turn(*ideal));
}

std::optional<Point2d> GroundTruth::desktopToCamera(Point2d desktop) const {
    return screenToCamera({desktop.x - m_params.areaLeft, desktop.y - m_params.areaTop});
}

std::optional<Point2d> GroundTruth::cameraToDesktop(Point2d picture) const {
    const auto screen = cameraToScreen(picture);
    if (!screen)
        return std::nullopt;
    return Point2d{screen->x + m_params.areaLeft, screen->y + m_params.areaTop};
}

bool GroundTruth::inPicture(Point2d p) {
    // Column 639 covers 638.5 up to but not including 639.5; a point at 639.5 would belong to
    // column 640.
    return p.x >= -0.5 && p.x < 639.5 && p.y >= -0.5 && p.y < 479.5;
}

namespace presets {

LensDistortion distortionFree() {
    return LensDistortion{};
}

LensDistortion barrel() {
    LensDistortion lens;
    lens.cx = 326.0;
    lens.cy = 236.0;
    lens.k1 = -0.06;
    lens.k2 = 0.004;
    return lens;
}

LensDistortion ninePointMatch() {
    // The correction's two radial coefficients both act on R, so they add up into one k1.
    LensDistortion lens;
    // In this form undistort() evaluates the polynomial directly and distort() has to solve it.
    lens.form = LensDistortion::Form::Correcting;
    lens.k1 = 0.022203 + 0.034614;
    lens.p1 = 0.000317;
    lens.p2 = -0.004374;
    return lens;
}

LensDistortion mismatched() {
    LensDistortion lens;
    lens.cx = 306.0;
    lens.cy = 252.0;
    lens.k1 = 0.035;
    lens.p1 = -0.002;
    lens.p2 = 0.003;
    return lens;
}

Homography standardView(int screenWidth, int screenHeight) {
    const double W = screenWidth, H = screenHeight;
    // The scale fits the screen into 560 x 400 pixels. For 1920 x 1080 the width decides: s is
    // 0.2917, a is 280 and b is 157.5, so the top-left corner lands at (56.8, 84.5).
    const double s = std::min(560.0 / W, 400.0 / H);
    const double a = W * s / 2.0, b = H * s / 2.0;
    // Screen corners TL, TR, BR, BL in the upright frame: upper edge 6% shorter on each side, the
    // right side a few pixels higher than the left.
    const std::array<Point2d, 4> screen{{{0, 0}, {W, 0}, {W, H}, {0, H}}};
    const std::array<Point2d, 4> upright{
        {{320 - 0.94 * a, 240 - b + 2}, {320 + 0.94 * a, 240 - b - 4}, {320 + a, 240 + b - 5}, {320 - a, 240 + b + 3}}};
    // Both sizes have to be above 0: a screen without area has collinear corners, and fromQuad()
    // would return nothing to dereference.
    return *Homography::fromQuad(screen, upright);
}

std::optional<Homography> viewFromCorners(int screenWidth, int screenHeight, const std::array<Point2d, 4>& corners) {
    if (screenWidth <= 0 || screenHeight <= 0)
        return std::nullopt;
    const double W = screenWidth, H = screenHeight;
    return Homography::fromQuad({{{0, 0}, {W, 0}, {W, H}, {0, H}}}, corners);
}

GroundTruthParams scene(int screenWidth, int screenHeight, const LensDistortion& lens, const Mounting& mounting) {
    // The area's offset stays 0, so desktop and screen pixels coincide until a caller sets
    // areaLeft and areaTop.
    GroundTruthParams p;
    p.screenWidth = screenWidth;
    p.screenHeight = screenHeight;
    p.view = standardView(screenWidth, screenHeight);
    p.lens = lens;
    p.mounting = mounting;
    return p;
}

}  // namespace presets

}  // namespace camsim
