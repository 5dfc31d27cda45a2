/*
 * Evaluates a brightness formula once per pixel to fill a row-major map: a level that darkens
 * towards the corners, two linear ramps and Gaussian blobs, with negative sums cut to 0. The
 * config's noise and seed are not read here.
 */
#include "camsim/background.h"

#include <algorithm>
#include <cmath>

namespace camsim {

void renderBackground(const BackgroundConfig& config, std::vector<float>& radiance) {
    constexpr int kWidth = 640;
    constexpr int kHeight = 480;
    radiance.assign(kWidth * kHeight, 0.0f);
    const double vignette = std::clamp(config.vignette, 0.0, 1.0);
    for (int y = 0; y < kHeight; ++y) {
        const double ny = (y - (kHeight - 1) / 2.0) / ((kHeight - 1) / 2.0);
        for (int x = 0; x < kWidth; ++x) {
            const double nx = (x - (kWidth - 1) / 2.0) / ((kWidth - 1) / 2.0);
            // Fall-off reaches the full vignette in the corners (nx, ny = +-1).
            const double rim = (nx * nx + ny * ny) / 2.0;
            // nx / 2 runs from -0.5 to 0.5, so gradientX is the whole change across the picture:
            // -10 adds 5 at the left edge and takes 5 away at the right.
            double value =
                config.level * (1.0 - vignette * rim) + config.gradientX * (nx / 2.0) + config.gradientY * (ny / 2.0);
            for (const HotSpot& spot : config.hotSpots) {
                const double dx = x - spot.x;
                const double dy = y - spot.y;
                const double sigma = std::max(spot.radius, 0.1);
                const double d2 = (dx * dx + dy * dy) / (2.0 * sigma * sigma);
                if (d2 < 30.0)
                    value += spot.peak * std::exp(-d2);
            }
            radiance[y * kWidth + x] = static_cast<float>(std::max(value, 0.0));
        }
    }
}

}  // namespace camsim
