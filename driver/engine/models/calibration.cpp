/*
 * Fits a projective mapping from corrected camera pixels to screen pixels and maps single pixels
 * through it. CalibrationMain checks the nine pairs, then runs five solve steps in a fixed order,
 * each reading what the one before left in a member, and ends with the coefficients in m_P.
 * Undistorted depends on the coefficient column alone and CalcNewPoint on m_P alone, so the lens
 * correction works before any fit. The fit applies no lens correction itself, so its camera points
 * must already be corrected.
 */
#include "driver/engine/models/calibration.h"

#include <algorithm>
#include <cmath>

#include <QLoggingCategory>

#include "driver/engine/models/modelmath.h"

namespace {
Q_LOGGING_CATEGORY(lcModels, "vexa.engine.models")

// The lens correction of the nine-point set-up, as its coefficient column stores it.
constexpr double kLensColumn[4] = {-0.022203, -0.034614, 0.000317, -0.004374};

// Points closer to a line than this, in pixels of their own space, count as on it.
constexpr double kCollinearTolerance = 1.0;

// Smallest altitude of triangle a, b, c (0 for repeated points).
double smallestAltitude(const cv::Point2f& a, const cv::Point2f& b, const cv::Point2f& c) {
    // Twice the area divided by the longest side is the shortest altitude. For (0, 0), (10, 0),
    // (5, 0.5) that is 5 / 10 = 0.5, below the tolerance of 1, so the three count as collinear.
    const double abx = double(b.x) - a.x, aby = double(b.y) - a.y;
    const double acx = double(c.x) - a.x, acy = double(c.y) - a.y;
    const double bcx = double(c.x) - b.x, bcy = double(c.y) - b.y;
    const double twiceArea = std::fabs(abx * acy - aby * acx);
    const double longest = std::sqrt(std::max({abx * abx + aby * aby, acx * acx + acy * acy, bcx * bcx + bcy * bcy}));
    return longest > 0.0 ? twiceArea / longest : 0.0;
}

bool inGeneralPosition(const std::array<cv::Point2f, 4>& q) {
    static constexpr int kTriples[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    for (const auto& t : kTriples) {
        if (smallestAltitude(q[t[0]], q[t[1]], q[t[2]]) < kCollinearTolerance)
            return false;
    }
    return true;
}
}  // namespace

Calibration::Calibration() = default;
Calibration::~Calibration() = default;

void Calibration::MakeParameterMat_78() {
    m_coefficients.create(4, 1, CV_64F);
    for (int i = 0; i < 4; ++i)
        m_coefficients.at<double>(i) = kLensColumn[i];
}

void Calibration::ConvertCoord(double& x, double& y) {
    // Both axes are divided by 240, half the picture height, so that a circle round the centre
    // stays a circle; x then reaches about 1.33 at the picture's sides.
    x = (x - 320.0) / 240.0;
    y = (y - 240.0) / 240.0;
}

double Calibration::CalcDistanceR(double xn, double yn) {
    return std::sqrt(Square(xn) + Square(yn));
}

QPoint Calibration::Undistorted(int x, int y) const {
    if (m_coefficients.empty())
        return QPoint(x, y);
    const double* column = m_coefficients.ptr<double>();
    const double k1 = -column[0];
    const double k2 = -column[1];
    const double c = column[2];
    const double d = column[3];

    // Pixel (560, 240) becomes xn = 1, yn = 0, so R = 1 and rad = 0.056817; xd = 1.057768 and yd =
    // -0.004374 give pixel (573, 238).
    double xn = x;
    double yn = y;
    ConvertCoord(xn, yn);
    const double r = CalcDistanceR(xn, yn);
    const double R = Square(r);
    const double rad = R * k1 + R * k2;  // both terms on R: the correction has no R^2 term
    const double xd = xn * rad + xn + c * (2.0 * Square(xn) + R) + 2.0 * d * xn * yn;
    const double yd = d * (2.0 * Square(yn) + R) + yn * rad + yn + 2.0 * c * xn * yn;
    return QPoint(static_cast<int>(xd * 240.0 + 320.0), static_cast<int>(yd * 240.0 + 240.0));
}

std::optional<QPoint> Calibration::CalcNewPoint(int x, int y) const {
    const auto& P = m_P;
    const double u = P[0] * x + P[1] * y + P[2];
    const double v = P[3] * x + P[4] * y + P[5];
    const double w = P[6] * x + P[7] * y + P[8];
    // Without a fit m_P is all zeros, so w is 0 and every pixel ends here. With one, the overall
    // scale and sign of m_P cancel in the divisions below.
    if (w == 0.0 || !std::isfinite(w))
        return std::nullopt;
    const double sx = u / w + 0.5;
    const double sy = v / w + 0.5;
    if (!modelmath::fitsInt(sx) || !modelmath::fitsInt(sy))
        return std::nullopt;
    return QPoint(static_cast<int>(sx), static_cast<int>(sy));
}

bool Calibration::CalibrationMain() {
    m_N = kPoints;
    // Cleared before the checks, so that an early return leaves no mapping of an earlier fit in
    // use.
    m_valid = false;
    m_P.fill(0.0);

    for (int i = 0; i < kPoints; ++i) {
        if (!std::isfinite(cameraPoints[i].x) || !std::isfinite(cameraPoints[i].y) ||
            !std::isfinite(screenPoints[i].x) || !std::isfinite(screenPoints[i].y)) {
            qCWarning(lcModels) << "nine-point fit: point" << i << "is not a finite number";
            return false;
        }
    }
    // The eigenvector step yields some vector even for degenerate points, so they have to be
    // refused before it.
    if (!pointsDetermineMapping()) {
        qCWarning(lcModels) << "nine-point fit: the points do not determine a projective mapping"
                            << "(repeated or collinear points)";
        return false;
    }

    GetMatA();
    GetTransMatA();
    GetCovMat();
    GetEigenVV();
    GetMatP();

    for (double p : m_P) {
        if (!std::isfinite(p)) {
            qCWarning(lcModels) << "nine-point fit: the solve gave a coefficient that is not finite";
            m_P.fill(0.0);
            return false;
        }
    }
    m_valid = true;
    return true;
}

// A projective mapping is fixed by four pairs in general position on both sides; the nine targets
// determine one when some four of them are (same indices on both sides).
bool Calibration::pointsDetermineMapping() const {
    // Tries up to 126 index sets (9 choose 4) and stops at the first that passes on both sides.
    for (int a = 0; a < kPoints; ++a)
        for (int b = a + 1; b < kPoints; ++b)
            for (int c = b + 1; c < kPoints; ++c)
                for (int d = c + 1; d < kPoints; ++d) {
                    if (inGeneralPosition({cameraPoints[a], cameraPoints[b], cameraPoints[c], cameraPoints[d]}) &&
                        inGeneralPosition({screenPoints[a], screenPoints[b], screenPoints[c], screenPoints[d]}))
                        return true;
                }
    return false;
}

void Calibration::GetMatA() {
    // Each pair gives two rows, from u * w = P0 X + P1 Y + P2 and v * w = P3 X + P4 Y + P5 with w
    // = P6 X + P7 Y + P8. Entries not set below rely on the zero fill.
    m_A = cv::Mat::zeros(2 * m_N, 9, CV_64F);
    for (int i = 0; i < m_N; ++i) {
        const float X = cameraPoints[i].x, Y = cameraPoints[i].y;
        const float u = screenPoints[i].x, v = screenPoints[i].y;
        // The products are formed in float from the stored floats, then widened.
        const float Xu = X * u, Yu = Y * u, Xv = X * v, Yv = Y * v;
        double* r0 = m_A.ptr<double>(2 * i);
        double* r1 = m_A.ptr<double>(2 * i + 1);
        r0[0] = X;
        r0[1] = Y;
        r0[2] = 1.0;
        r0[6] = -double(Xu);
        r0[7] = -double(Yu);
        r0[8] = -double(u);
        r1[3] = X;
        r1[4] = Y;
        r1[5] = 1.0;
        r1[6] = -double(Xv);
        r1[7] = -double(Yv);
        r1[8] = -double(v);
    }
}

void Calibration::GetTransMatA() {
    cv::transpose(m_A, m_At);
}

void Calibration::GetCovMat() {
    // The product is symmetric, which cv::eigen requires.
    cv::gemm(m_At, m_A, 1.0, cv::noArray(), 0.0, m_C);
}

void Calibration::GetEigenVV() {
    cv::eigen(m_C, m_eigenValues, m_eigenVectors);
}

void Calibration::GetMatP() {
    // The eigenvalues come in descending order, so row 8 belongs to the smallest: the unit vector
    // p that makes the length of A p least. Its unit length rules out the useless solution p = 0.
    const double* row = m_eigenVectors.ptr<double>(8);
    for (int i = 0; i < 9; ++i)
        m_P[i] = row[i];
}
