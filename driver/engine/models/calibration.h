#pragma once

// Nine-point calibration model: a fixed lens correction followed by a projective mapping fitted to
// nine targets by the direct linear method.
//
// Coordinate spaces: camera pixels are pixels of the 640 x 480 picture as the camera sends it (no
// mounting mirror); `Undistorted` maps them to corrected camera pixels, and `CalcNewPoint` maps a
// corrected camera pixel to a screen pixel of the camera's screen area. Callers always chain the two.
//
// Threading: no lock. `CalibrationMain` runs while no thread maps through the same model; the
// mapping operations are const and keep no working state, so any number of threads may map through
// one solved model at once.
//
// Ownership: the model owns its coefficient column and its solve matrices. The point tables are
// plain members that the engine fills before calling `CalibrationMain`.

#include <array>
#include <optional>

#include <QPoint>

#include <opencv2/core.hpp>

class Calibration {
public:
    static constexpr int kPoints = 9;

    Calibration();
    ~Calibration();
    Calibration(const Calibration&) = delete;
    Calibration& operator=(const Calibration&) = delete;

    // Creates the lens-correction coefficient column. Called once, before the first `Undistorted`.
    void MakeParameterMat_78();

    // Fits the projective mapping to the point tables. Returns false, and leaves the model without a
    // mapping (every `CalcNewPoint` is then unmappable), when the tables hold a number that is not
    // finite or do not determine a projective mapping (no four targets in general position on both
    // sides: repeated or collinear points).
    bool CalibrationMain();

    // Lens-corrected position of camera pixel (x, y), truncated toward zero; possibly outside the
    // picture and negative. Any coordinate of the tracking packets' 16-bit range gives a result in
    // int range. Without the coefficient column the pixel is returned unchanged.
    QPoint Undistorted(int x, int y) const;

    // Screen pixel of corrected camera pixel (x, y), rounded as (value + 0.5) truncated toward zero.
    // Empty when the pixel is unmappable: no fitted mapping, a zero or non-finite denominator, or a
    // result outside int range. Callers skip such pixels.
    std::optional<QPoint> CalcNewPoint(int x, int y) const;

    static double Square(double v) { return v * v; }

    // True after a successful `CalibrationMain`.
    bool isValid() const { return m_valid; }
    // Mapping coefficients P0 to P8 row by row (0 when there is no mapping).
    const std::array<double, 9>& coefficients() const { return m_P; }
    // The system matrix of the last solve (2N x 9), exactly as it was built.
    const cv::Mat& matA() const { return m_A; }

    // Point tables, index i of each belonging together.
    std::array<cv::Point2f, kPoints> screenPoints{};   // screen pixels
    std::array<cv::Point2f, kPoints> cameraPoints{};   // corrected camera pixels (`Undistorted` results)
    std::array<cv::Point, kPoints> rawCameraPoints{};  // uncorrected camera pixels; not read here

private:
    // Lens-correction steps, on normalised coordinates.
    static void ConvertCoord(double& x, double& y);
    static double CalcDistanceR(double xn, double yn);

    bool pointsDetermineMapping() const;
    void GetMatA();
    void GetTransMatA();
    void GetCovMat();
    void GetEigenVV();
    void GetMatP();

    cv::Mat m_coefficients;  // 4 x 1, 64-bit
    int m_N = 0;
    cv::Mat m_A;             // 2N x 9
    cv::Mat m_At;            // 9 x 2N
    cv::Mat m_C;             // 9 x 9, At * A
    cv::Mat m_eigenValues;   // 9 values, descending
    cv::Mat m_eigenVectors;  // 9 x 9, one eigenvector per row, same order
    std::array<double, 9> m_P{};
    bool m_valid = false;
};
