/*
 * Turns a desktop snapshot into the light one camera receives, in two stages. The geometry, which
 * desktop point each camera pixel sees and how bright the screen is there, is worked out once and
 * kept; render then samples each new snapshot through those tables and blurs the result. The
 * tables are not compared with the ground truth and look passed in, so invalidate must be called
 * before render when either has changed. The desktop's origin is not part of the tables, so moving
 * it needs no rebuild.
 */
#include "camsim/screenrenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace camsim {

namespace {

// Cannot clash with a real coordinate: buildLookup stores only points within 1e7 of zero.
constexpr int kNowhere = std::numeric_limits<int>::min();

// Luminance of an RGB32 pixel, 0 .. 1 (Rec. 601 weights).
inline float luminance(QRgb pixel) {
    return (0.299f * qRed(pixel) + 0.587f * qGreen(pixel) + 0.114f * qBlue(pixel)) / 255.0f;
}

}  // namespace

// Only drops the flag; the tables are rebuilt by the next render that has content to show.
void ScreenRenderer::invalidate() {
    m_valid = false;
}

void ScreenRenderer::buildLookup(const GroundTruth& truth, const ScreenLook& look) {
    const GroundTruthParams& p = truth.params();
    m_desktopX.assign(kWidth * kHeight, kNowhere);
    m_desktopY.assign(kWidth * kHeight, kNowhere);
    m_fractionX.assign(kWidth * kHeight, 0.0f);
    m_fractionY.assign(kWidth * kHeight, 0.0f);
    m_gain.assign(kWidth * kHeight, 0.0f);
    // The falloff centre in desktop pixels: an area starting at 1920, 1000 wide, with fraction 0.5
    // gives 2420.
    const double centreX = p.areaLeft + look.falloffCentre.x * p.screenWidth;
    const double centreY = p.areaTop + look.falloffCentre.y * p.screenHeight;
    // Squared distance from the centre to the farthest of the four corners. It scales the falloff,
    // so that corner loses exactly look.falloff wherever the centre lies.
    double farthest2 = 0.0;
    for (const double cornerX : {double(p.areaLeft), double(p.areaLeft + p.screenWidth)}) {
        for (const double cornerY : {double(p.areaTop), double(p.areaTop + p.screenHeight)})
            farthest2 = std::max(farthest2,
                                 (cornerX - centreX) * (cornerX - centreX) + (cornerY - centreY) * (cornerY - centreY));
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const auto desktop = truth.cameraToDesktop({double(x), double(y)});
            // A pixel that sees no usable point keeps kNowhere and stays dark. The limit keeps the
            // casts to int below in range.
            if (!desktop || !std::isfinite(desktop->x) || !std::isfinite(desktop->y) || std::fabs(desktop->x) > 1e7 ||
                std::fabs(desktop->y) > 1e7)
                continue;
            const int i = y * kWidth + x;
            // Floor, not truncation, so the fraction stays in 0 .. 1 left of or above zero too:
            // -0.25 gives pixel -1 and fraction 0.75.
            const double left = std::floor(desktop->x), top = std::floor(desktop->y);
            m_desktopX[i] = static_cast<int>(left);
            m_desktopY[i] = static_cast<int>(top);
            m_fractionX[i] = static_cast<float>(desktop->x - left);
            m_fractionY[i] = static_cast<float>(desktop->y - top);
            const double d2 =
                (desktop->x - centreX) * (desktop->x - centreX) + (desktop->y - centreY) * (desktop->y - centreY);
            // With white 120 and falloff 0.2, the farthest corner gets 120 * 0.8 = 96; halfway
            // there d2 is a quarter, so the gain is 114. An area without size would divide by
            // zero.
            const double fall = farthest2 > 0 ? look.falloff * d2 / farthest2 : 0.0;
            // Points outside the area can lie beyond the farthest corner, where fall may pass 1;
            // the gain must not turn negative.
            m_gain[i] = static_cast<float>(look.white * std::max(0.0, 1.0 - fall));
        }
    }
    m_valid = true;
}

bool ScreenRenderer::render(const GroundTruth& truth, const ScreenLook& look, const ScreenContent::Snapshot& content,
                            std::vector<float>& radiance) {
    if (content.isEmpty())
        return false;
    if (!m_valid)
        buildLookup(truth, look);
    radiance.assign(kWidth * kHeight, 0.0f);
    const QImage& image = content.desktop;
    const int w = image.width(), h = image.height();
    // Read-only access, so the shared pixels are not copied; the snapshot holds them for the whole
    // call.
    const uchar* bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    const int ox = content.origin.x(), oy = content.origin.y();
    const auto pixel = [&](int u, int v) -> float {
        if (u < 0 || v < 0 || u >= w || v >= h)
            return 0.0f;  // beyond the desktop: no screen there
        return luminance(reinterpret_cast<const QRgb*>(bits + v * stride)[u]);
    };
    for (int i = 0; i < kWidth * kHeight; ++i) {
        if (m_desktopX[i] == kNowhere)
            continue;
        const int u0 = m_desktopX[i] - ox, v0 = m_desktopY[i] - oy;
        // -1 is let through: the neighbour to the right or below is then pixel 0, so the light
        // fades out over one pixel at the desktop's edge.
        if (u0 < -1 || v0 < -1 || u0 >= w || v0 >= h)
            continue;
        const float fu = m_fractionX[i], fv = m_fractionY[i];
        float p00, p10, p01, p11;
        // All four neighbours lie inside the image, so the bounds checks of pixel() can be
        // skipped.
        if (u0 >= 0 && v0 >= 0 && u0 + 1 < w && v0 + 1 < h) {
            const auto* row = reinterpret_cast<const QRgb*>(bits + v0 * stride) + u0;
            const auto* next = reinterpret_cast<const QRgb*>(bits + (v0 + 1) * stride) + u0;
            p00 = luminance(row[0]);
            p10 = luminance(row[1]);
            p01 = luminance(next[0]);
            p11 = luminance(next[1]);
        } else {
            p00 = pixel(u0, v0);
            p10 = pixel(u0 + 1, v0);
            p01 = pixel(u0, v0 + 1);
            p11 = pixel(u0 + 1, v0 + 1);
        }
        const float top = p00 + (p10 - p00) * fu;
        const float bottom = p01 + (p11 - p01) * fu;
        radiance[i] = m_gain[i] * (top + (bottom - top) * fv);
    }
    // Below this the weight of a neighbouring pixel is practically zero, exp(-200) at 0.05. The
    // test also keeps a sigma of 0 out of blur, which divides by its square.
    if (look.blur > 0.05)
        blur(radiance, look.blur);
    return true;
}

// Separable Gaussian, the picture's edge pixels repeated beyond it.
void ScreenRenderer::blur(std::vector<float>& image, double sigma) {
    // Three standard deviations hold nearly all the weight: sigma 0.7 gives reach 3 and 7 taps.
    const int reach = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<float> kernel(2 * reach + 1);
    float sum = 0.0f;
    for (int k = -reach; k <= reach; ++k) {
        kernel[k + reach] = static_cast<float>(std::exp(-(k * k) / (2.0 * sigma * sigma)));
        sum += kernel[k + reach];
    }
    // The weights must add up to 1, or the blur would brighten or darken even areas.
    for (float& weight : kernel)
        weight /= sum;
    std::vector<float> pass(image.size(), 0.0f);
    // For x from inner to kWidth - inner every tap stays within the row. A reach over half the
    // width leaves that range empty, and the clamped loop below does the whole row.
    const int inner = std::min(reach, kWidth / 2);
    for (int y = 0; y < kHeight; ++y) {
        const float* row = image.data() + y * kWidth;
        float* out = pass.data() + y * kWidth;
        // Along the row a kernel tap at a time, so the inner loop runs along memory.
        for (int k = -reach; k <= reach; ++k) {
            const float weight = kernel[k + reach];
            for (int x = inner; x < kWidth - inner; ++x)
                out[x] += weight * row[x + k];
        }
        for (int x = 0; x < kWidth; ++x) {
            if (x >= inner && x < kWidth - inner)
                continue;
            float value = 0.0f;
            for (int k = -reach; k <= reach; ++k)
                value += kernel[k + reach] * row[std::clamp(x + k, 0, kWidth - 1)];
            out[x] = value;
        }
    }
    // Down the columns a whole row at a time, so the inner loop runs along memory.
    for (int y = 0; y < kHeight; ++y) {
        // The result can overwrite the input here, because this pass reads only from `pass`.
        float* out = image.data() + y * kWidth;
        std::fill(out, out + kWidth, 0.0f);
        for (int k = -reach; k <= reach; ++k) {
            const float weight = kernel[k + reach];
            const float* source = pass.data() + std::clamp(y + k, 0, kHeight - 1) * kWidth;
            for (int x = 0; x < kWidth; ++x)
                out[x] += weight * source[x];
        }
    }
}

}  // namespace camsim
