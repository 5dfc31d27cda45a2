#pragma once

// The infrared background a camera sees when nothing is in front of the screen: a dark, smooth
// gradient with a darker rim (lens fall-off) and a few hot spots (lamps, sunlit patches).
//
// Units: radiance in sensor units, where 1 unit gives one grey level at the sensor's neutral
// settings (see SensorTransfer). Coordinates in camera pixels of the 640 x 480 picture as sent.

#include <cstdint>
#include <vector>

namespace camsim {

struct HotSpot {
    double x = 0;  // centre, camera pixels
    double y = 0;
    double radius = 1;  // standard deviation of the Gaussian blob, pixels (> 0)
    double peak = 0;    // radiance added at the centre
    bool operator==(const HotSpot&) const = default;
};

struct BackgroundConfig {
    double level = 60;       // radiance at the picture's centre
    double gradientX = -10;  // change from the left edge to the right edge
    double gradientY = 20;   // change from the top edge to the bottom edge
    double vignette = 0.3;   // fraction of the level lost in the corners (0..1)
    std::vector<HotSpot> hotSpots{{520, 60, 6, 1500}, {90, 400, 4, 900}, {330, 250, 3, 400}};
    double noise = 2;        // amplitude of the sensor noise, grey levels (0..64)
    std::uint32_t seed = 1;  // makes the noise repeatable
    bool operator==(const BackgroundConfig&) const = default;
};

// Fills `radiance` with 640 x 480 values, row-major.
void renderBackground(const BackgroundConfig& config, std::vector<float>& radiance);

}  // namespace camsim
