/*
 * Fits lens correction and projective mapping together by damped least squares, then maps single
 * pixels through the result. CalibrationMain runs CalDistortion, which resets the parameters and
 * lets the damping schedule drive the steps through a small adapter, and then judges the outcome
 * by fitCounts. Within a step the order is fixed: MakeMatAB builds the system from the working
 * points, CalDeltaTheta changes m_params, and CalDistortionUP refreshes the working points so that
 * CalDistortionSSE measures the new parameters. CalPosition reads m_params alone and does not
 * check whether the fit counted.
 */
#include "driver/engine/models/calibrationwide.h"

#include <cmath>

#include <QDebug>
#include <QLoggingCategory>

#include "driver/engine/models/modelmath.h"

namespace {
Q_LOGGING_CATEGORY(lcModels, "vexa.engine.models")

const char* endName(DampingEnd end) {
    switch (end) {
        case DampingEnd::Stalled:
            return "stalled";
        case DampingEnd::NonFinite:
            return "not a finite number";
        case DampingEnd::StepLimit:
            return "step limit reached";
    }
    return "?";
}
}  // namespace

CalibrationWide::CalibrationWide() {
    setStartValues();
}

void CalibrationWide::setStartValues() {
    m_params.fill(0.0);
    m_params[H0] = 1.0;
    m_params[H4] = 1.0;
    m_params[CX] = 320.0;
    m_params[CY] = 240.0;
}

bool CalibrationWide::parametersFinite() const {
    for (double p : m_params) {
        if (!std::isfinite(p))
            return false;
    }
    return true;
}

bool CalibrationWide::fitCounts(const DampingOutcome& outcome, bool parametersFinite, double rmsError) {
    // At least five accepted steps are needed. A NaN error fails too, since the comparison is then
    // false, while a fit stopped by the step limit can still count.
    return outcome.accepted > 4 && outcome.end != DampingEnd::NonFinite && parametersFinite && rmsError < kMaxRmsError;
}

bool CalibrationWide::CalibrationMain() {
    for (int i = 0; i < kPoints; ++i)
        qDebug() << cameraPoints[i].x << cameraPoints[i].y << screenPoints[i].x << screenPoints[i].y;

    CalDistortion();  // leaves the working points projected under the parameters it reached
    // The mean is per point, not per coordinate: if every point is off by (3, 4), the sum is 16 *
    // 25 = 400 and the error 5.
    m_rms = std::sqrt(CalDistortionSSE() / kPoints);
    const bool finite = parametersFinite();
    const bool counts = fitCounts(m_outcome, finite, m_rms);
    if (!counts) {
        qCWarning(lcModels).nospace() << "sixteen-point fit failed: " << m_outcome.accepted << " accepted of "
                                      << m_outcome.steps << " steps (" << endName(m_outcome.end) << "), RMS error "
                                      << m_rms << " px, parameters " << (finite ? "finite" : "not finite");
    }
    return counts;
}

int CalibrationWide::CalDistortion() {
    m_lambda = 0.001;
    m_normalMat.create(kParams, kParams, CV_64F);
    m_inverseMat.create(kParams, kParams, CV_64F);
    m_gradientMat.create(kParams, 1, CV_64F);
    m_stepMat.create(kParams, 1, CV_64F);
    setStartValues();
    // Makes the projected points match the start values, so that a sum of squares taken before the
    // first step is not computed from an earlier fit's points.
    CalDistortionUP();

    // Adapter through which the schedule drives this model's mathematics.
    struct Problem {
        CalibrationWide& m;
        double sumOfSquares() { return m.CalDistortionSSE(); }
        double step(double lambda) {
            // The member is set first because CalDeltaTheta takes the damping from it, not as an
            // argument.
            m.m_lambda = lambda;
            m.MakeMatAB();
            m.CalDeltaTheta();
            m.CalDistortionUP();
            return m.CalDistortionSSE();
        }
        bool parametersFinite() const { return m.parametersFinite(); }
    } problem{*this};

    DampingLimits limits;
    limits.maxSteps = kMaxSteps;
    m_outcome = runDampingSchedule(problem, limits);

    qDebug() << "calibration loop : " << m_outcome.accepted;
    // The next fit, or a direct call of CalDeltaTheta, creates the matrices again.
    releaseMatrices();
    return m_outcome.accepted;
}

void CalibrationWide::releaseMatrices() {
    m_normalMat.release();
    m_inverseMat.release();
    m_gradientMat.release();
    m_stepMat.release();
}

void CalibrationWide::CalDistortionUP() {
    const auto& p = m_params;
    for (int i = 0; i < kPoints; ++i) {
        const double dx = cameraPoints[i].x - p[CX];
        const double dy = cameraPoints[i].y - p[CY];
        const double r2 = dx * dx + dy * dy;
        // With k1 = 0.000001, k2 = k3 = 0 and a point 100 pixels right of the centre, r2 = 10000
        // and L = 1.01, so the point moves out to 101 pixels from the centre.
        const double L = 1.0 + p[K1] * r2 + p[K2] * r2 * r2 + p[K3] * r2 * r2 * r2;
        correctedPoints[i].x = static_cast<float>(p[CX] + dx * L);
        correctedPoints[i].y = static_cast<float>(p[CY] + dy * L);
        // From here on the stored float values.
        const double ux = correctedPoints[i].x;
        const double uy = correctedPoints[i].y;
        const double w = p[H6] * ux + p[H7] * uy + 1.0;
        projectedPoints[i].x = static_cast<float>((p[H0] * ux + p[H1] * uy + p[H2]) / w);
        projectedPoints[i].y = static_cast<float>((p[H3] * ux + p[H4] * uy + p[H5]) / w);
    }
}

double CalibrationWide::CalDistortionSSE() const {
    double sum = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        const float ex = screenPoints[i].x - projectedPoints[i].x;
        const float ey = screenPoints[i].y - projectedPoints[i].y;
        sum += double(ex) * double(ex) + double(ey) * double(ey);
    }
    return sum;
}

void CalibrationWide::MakeMatAB() {
    const auto& p = m_params;
    for (auto& row : m_normal)
        for (double& e : row)
            e = 0.0;
    m_gradient.fill(0.0);
    // Entries H3 to H5 of m_Jx and H0 to H2 of m_Jy are not set in the loop and keep this zero:
    // the x result does not depend on h3 to h5, nor the y result on h0 to h2.
    m_Jx.fill(0.0);
    m_Jy.fill(0.0);

    for (int i = 0; i < kPoints; ++i) {
        const double Sx = screenPoints[i].x;
        const double Sy = screenPoints[i].y;
        const double ux = correctedPoints[i].x;
        const double uy = correctedPoints[i].y;
        const double dx = cameraPoints[i].x - p[CX];
        const double dy = cameraPoints[i].y - p[CY];
        const double r2 = dx * dx + dy * dy;
        const double L = 1.0 + p[K1] * r2 + p[K2] * r2 * r2 + p[K3] * r2 * r2 * r2;
        const double w = p[H6] * ux + p[H7] * uy + 1.0;
        const double nx = p[H0] * ux + p[H1] * uy + p[H2];
        const double ny = p[H3] * ux + p[H4] * uy + p[H5];

        // Projective entries. The x row takes the screen point where the exact derivative takes the
        // corrected point (h0, h1) or the projected point (h6, h7); this form decides the number of
        // steps a fit takes, and with it whether the fit counts.
        m_Jx[H0] = Sx / w;
        m_Jx[H1] = Sy / w;
        m_Jx[H2] = 1.0 / w;
        m_Jx[H6] = -Sx * ux / w;
        m_Jx[H7] = -Sx * uy / w;
        m_Jy[H3] = ux / w;
        m_Jy[H4] = uy / w;
        m_Jy[H5] = 1.0 / w;
        m_Jy[H6] = -Sy * ux / w;
        m_Jy[H7] = -Sy * uy / w;

        // Derivatives of the projection by the corrected point.
        const double w2 = w * w;
        // Quotient rule on nx / w and ny / w. Under the start values w = 1, so A = D = 1 and B = C
        // = 0: the projection moves exactly as the corrected point does.
        const double A = (p[H0] * w - p[H6] * nx) / w2;
        const double B = (p[H1] * w - p[H7] * nx) / w2;
        const double C = (p[H3] * w - p[H6] * ny) / w2;
        const double D = (p[H4] * w - p[H7] * ny) / w2;

        // Derivatives of the corrected point by cx, cy, k1, k2, k3.
        const double Lp = p[K1] + 2.0 * p[K2] * r2 + 3.0 * p[K3] * r2 * r2;
        const double dux[5] = {-(L - 1.0) - 2.0 * Lp * dx * dx, -2.0 * Lp * dx * dy, dx * r2, dx * r2 * r2,
                               dx * r2 * r2 * r2};
        const double duy[5] = {-2.0 * Lp * dx * dy, -(L - 1.0) - 2.0 * Lp * dy * dy, dy * r2, dy * r2 * r2,
                               dy * r2 * r2 * r2};
        for (int j = 0; j < 5; ++j) {
            // Relies on CX, CY, K1, K2, K3 being consecutive in the enum, in the order of dux and
            // duy.
            m_Jx[CX + j] = A * dux[j] + B * duy[j];
            m_Jy[CX + j] = C * dux[j] + D * duy[j];
        }

        for (int a = 0; a < kParams; ++a)
            for (int b = 0; b < kParams; ++b)
                m_normal[a][b] += m_Jx[a] * m_Jx[b] + m_Jy[a] * m_Jy[b];
        // The residual is projected minus screen and is subtracted below, so the solved step is
        // added to the parameters, not taken from them.
        const float rx = projectedPoints[i].x - screenPoints[i].x;
        const float ry = projectedPoints[i].y - screenPoints[i].y;
        for (int a = 0; a < kParams; ++a)
            m_gradient[a] -= double(rx) * m_Jx[a] + double(ry) * m_Jy[a];
    }
}

void CalibrationWide::CalDeltaTheta() {
    // Damps m_normal in place, so each call needs a fresh MakeMatAB before it; a second call on
    // the same matrix with lambda 0.001 would damp by 0.002 in total.
    for (int i = 0; i < kParams; ++i)
        m_normal[i][i] += m_lambda;
    // Outside a fit (a caller stepping by hand) the matrices are made here; create() keeps them otherwise.
    m_normalMat.create(kParams, kParams, CV_64F);
    m_inverseMat.create(kParams, kParams, CV_64F);
    m_gradientMat.create(kParams, 1, CV_64F);
    m_stepMat.create(kParams, 1, CV_64F);
    for (int i = 0; i < kParams; ++i) {
        double* row = m_normalMat.ptr<double>(i);
        for (int j = 0; j < kParams; ++j)
            row[j] = m_normal[i][j];
        m_gradientMat.at<double>(i) = m_gradient[i];
    }
    // With DECOMP_LU, cv::invert returns 0 for a singular matrix; the zeroed inverse then makes
    // the step zero and leaves the parameters unchanged.
    if (cv::invert(m_normalMat, m_inverseMat, cv::DECOMP_LU) == 0.0) {
        // Singular: no step; the schedule rejects it and damps harder.
        m_inverseMat.setTo(0.0);
    }
    cv::gemm(m_inverseMat, m_gradientMat, 1.0, cv::noArray(), 0.0, m_stepMat);
    for (int i = 0; i < kParams; ++i)
        m_params[i] += m_stepMat.at<double>(i);
}

std::optional<QPoint> CalibrationWide::CalPosition(int x, int y) const {
    const auto& p = m_params;
    const double dx = x - p[CX];
    const double dy = y - p[CY];
    const double r2 = dx * dx + dy * dy;
    // Same formulas as CalDistortionUP, but in double throughout where the fit stores floats, so
    // results can differ slightly from projectedPoints.
    const double L = 1.0 + p[K1] * r2 + p[K2] * r2 * r2 + p[K3] * r2 * r2 * r2;
    const double ux = p[CX] + dx * L;
    const double uy = p[CY] + dy * L;
    const double w = p[H6] * ux + p[H7] * uy + 1.0;
    if (w == 0.0 || !std::isfinite(w))
        return std::nullopt;
    const double ex = (p[H0] * ux + p[H1] * uy + p[H2]) / w;
    const double ey = (p[H3] * ux + p[H4] * uy + p[H5]) / w;
    // Checked before the casts, since converting a double outside int range is undefined. No 0.5
    // is added, so 99.9 gives pixel 99.
    if (!modelmath::fitsInt(ex) || !modelmath::fitsInt(ey))
        return std::nullopt;
    return QPoint(static_cast<int>(ex), static_cast<int>(ey));
}
