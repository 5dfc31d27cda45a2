/*
 * Builds the 100-byte set-up area that a calibration would leave for a given ground truth. The
 * screen targets are laid out first, each is projected into the camera picture and turned into the
 * recorded orientation, and the results are packed as split 16-bit words. One target without a
 * usable image makes the whole area fail.
 */
#include "camsim/storedsetup.h"

#include <cmath>
#include <cstdint>

namespace camsim {

namespace {

constexpr int kAreaSize = 100;
constexpr int kHighBytes = 10;
constexpr int kLowBytes = 50;
constexpr int kRoiHigh = 82;
constexpr int kRoiLow = 86;

// High and low bytes live in separate blocks: 640 is 0x0280, so 0x02 goes to highAt and 0x80 to
// lowAt.
void putWord(QByteArray& area, int highAt, int lowAt, int value) {
    const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    area[highAt] = static_cast<char>(word >> 8);
    area[lowAt] = static_cast<char>(word & 0xFF);
}

}  // namespace

// Targets run row by row, and the packing relies on that index order. Column 3 lands exactly on
// width - kTargetInset, since the division by 3 then leaves no remainder.
std::array<Point2d, kCalibrationTargets> automaticTargets(int width, int height) {
    std::array<Point2d, kCalibrationTargets> out{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Whole-number steps: the product is divided, as the calibration window does.
            out[static_cast<std::size_t>(column + 4 * row)] =
                Point2d{static_cast<double>(kTargetInset + ((width - 2 * kTargetInset) * column) / 3),
                        static_cast<double>(kTargetInset + ((height - 2 * kTargetInset) * row) / 3)};
        }
    }
    return out;
}

std::optional<Point2d> recordedCameraPoint(const GroundTruth& truth, Point2d screen) {
    const std::optional<Point2d> seen = truth.screenToCamera(screen);
    if (!seen || !GroundTruth::inPicture(*seen))
        return std::nullopt;
    const Mounting& m = truth.params().mounting;
    double x = std::lround(seen->x);
    double y = std::lround(seen->y);
    // Rounding comes first, so these mirrors map whole pixels to whole pixels. With ceiling set,
    // rear clear and lensSelect not 2, (100, 50) becomes (539, 429), and the two flips below bring
    // it back to (100, 50).
    if (m.lensSelect != 2) {
        x = 639 - x;
        y = 479 - y;
    }
    if (m.ceiling)
        y = 479 - y;
    if (m.ceiling != m.rear)
        x = 639 - x;
    return Point2d{x, y};
}

std::optional<QByteArray> automaticSetupArea(const GroundTruth& truth) {
    const GroundTruthParams& params = truth.params();
    QByteArray area(kAreaSize, '\0');
    area[0] = static_cast<char>(params.mounting.lensSelect);
    area[1] = static_cast<char>(params.mounting.ceiling ? 1 : 0);
    area[2] = static_cast<char>(params.mounting.rear ? 1 : 0);
    area[3] = static_cast<char>(kCalibrationTargets);
    area[4] = 3;
    const auto targets = automaticTargets(params.screenWidth, params.screenHeight);
    for (int i = 0; i < kCalibrationTargets; ++i) {
        const std::optional<Point2d> point = recordedCameraPoint(truth, targets[static_cast<std::size_t>(i)]);
        if (!point)
            return std::nullopt;
        // Each point takes two neighbouring words, x then y: target 1 uses bytes 12 and 13 for the
        // high halves, 52 and 53 for the low.
        putWord(area, kHighBytes + 2 * i, kLowBytes + 2 * i, static_cast<int>(point->x));
        putWord(area, kHighBytes + 2 * i + 1, kLowBytes + 2 * i + 1, static_cast<int>(point->y));
    }
    const int roi[] = {0, 0, 640, 480};
    for (int k = 0; k < 4; ++k)
        putWord(area, kRoiHigh + k, kRoiLow + k, roi[k]);
    return area;
}

}  // namespace camsim
