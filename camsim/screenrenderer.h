#pragma once

// The light a camera receives from what the screens show: for every camera pixel, the desktop point
// it sees through the ground truth, the luminance shown there (bilinear between desktop pixels),
// times the screen's white radiance and its uneven brightness, then blurred by the optics.
//
// Units: radiance in the background's sensor units (camsim/background.h); the blur in camera pixels
// of the picture as sent; the falloff over screen pixels of the camera's area.
//
// Threading: none of its own; the camera calls it with its link's mutex held.

#include <cstdint>
#include <vector>

#include "camsim/groundtruth/groundtruth.h"
#include "camsim/screencontent.h"

namespace camsim {

struct ScreenLook {
    double white = 120.0;  // radiance of a pixel at full luminance (0 .. 100000)
    double blur = 0.7;     // standard deviation of the optics' Gaussian blur, camera pixels (0: sharp; .. 20)
    // Fraction of the brightness lost at the area's corner farthest from the centre, falling off with
    // the square of the distance, as a projector's hot spot does (0: even; .. 1).
    double falloff = 0.2;
    Point2d falloffCentre{0.5, 0.5};  // fractions of the camera's screen area
    bool operator==(const ScreenLook&) const = default;
};

class ScreenRenderer {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    // Forget the per-pixel lookup (another ground truth or look).
    void invalidate();

    // Fills `radiance` (640 x 480, row-major) with the screen's light; false, and `radiance` left as
    // it is, when the content is empty.
    bool render(const GroundTruth& truth, const ScreenLook& look, const ScreenContent::Snapshot& content,
                std::vector<float>& radiance);

private:
    void buildLookup(const GroundTruth& truth, const ScreenLook& look);
    static void blur(std::vector<float>& image, double sigma);

    bool m_valid = false;
    // Per camera pixel: the desktop pixel at or above-left of the point it sees (kNowhere: none), the
    // point's fraction towards the next pixel in x and y, and the screen's brightness there.
    std::vector<int> m_desktopX;
    std::vector<int> m_desktopY;
    std::vector<float> m_fractionX;
    std::vector<float> m_fractionY;
    std::vector<float> m_gain;
};

}  // namespace camsim
