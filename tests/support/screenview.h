#pragma once

// Camera pictures of what the calibration window shows, for the detection tests and benchmarks: a
// screen image (the window's own painting, grabbed offscreen) is seen through the simulated camera's
// ground truth, with a dim background around the screen, a projector's black level, a brightness
// that falls off towards the picture's corners, the blur of the optics and a little sensor noise.
//
// Spaces: the screen image is W x H screen pixels of the camera's area; pictures are 640 x 480 bytes
// as the camera sends them (row by row, the mounting's turn and the lens applied by the ground
// truth).
//
// Plain value code on the caller's thread; calibrationScreen() makes a widget, so GUI thread only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "camsim/groundtruth/groundtruth.h"
#include "driver/engine/windows/calibdlg.h"

namespace vexatest {

struct ScreenLight {
    double background = 16.0;  // grey level around the screen
    double black = 30.0;       // the screen showing black
    double white = 190.0;      // the screen showing white
    double falloff = 0.30;     // brightness lost at the picture's corners (0: even)
    int noise = 2;             // uniform noise, +/- grey levels
};

class ScreenView {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    explicit ScreenView(const camsim::GroundTruth& truth, ScreenLight light = {})
        : m_light(light),
          m_screenWidth(truth.params().screenWidth),
          m_screenHeight(truth.params().screenHeight),
          m_mapX(kHeight, kWidth, CV_32FC1, cv::Scalar(-1)),
          m_mapY(kHeight, kWidth, CV_32FC1, cv::Scalar(-1)),
          m_gain(kHeight, kWidth, CV_32FC1) {
        const double cornerRadius = std::hypot(320.0, 240.0);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const double r = std::hypot(x - 319.5, y - 239.5) / cornerRadius;
                m_gain.at<float>(y, x) = static_cast<float>(1.0 - light.falloff * r * r);
                const std::optional<camsim::Point2d> s = truth.cameraToScreen({double(x), double(y)});
                if (s && s->x >= 0.0 && s->y >= 0.0 && s->x < m_screenWidth && s->y < m_screenHeight) {
                    m_mapX.at<float>(y, x) = static_cast<float>(s->x);
                    m_mapY.at<float>(y, x) = static_cast<float>(s->y);
                }
            }
        }
        // The optics spread a camera pixel over about one pixel: screen pixels per camera pixel, at
        // the picture's centre.
        const auto a = truth.screenToCamera({m_screenWidth / 2.0, m_screenHeight / 2.0});
        const auto b = truth.screenToCamera({m_screenWidth / 2.0 + 100.0, m_screenHeight / 2.0});
        m_blurSigma = a && b ? 100.0 / std::hypot(b->x - a->x, b->y - a->y) * 0.6 : 2.0;
    }

    // The picture of a screen image (any format; taken as grey) as sent. `seed` varies the noise.
    std::vector<std::uint8_t> render(const QImage& screen, unsigned seed = 0) const {
        const QImage grey = screen.convertToFormat(QImage::Format_Grayscale8)
                                .scaled(m_screenWidth, m_screenHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        cv::Mat content(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                        static_cast<std::size_t>(grey.bytesPerLine()));
        cv::Mat soft;
        cv::GaussianBlur(content, soft, cv::Size(0, 0), m_blurSigma);
        cv::Mat seen;
        cv::remap(soft, seen, m_mapX, m_mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(-1));
        std::vector<std::uint8_t> out(kWidth * kHeight);
        unsigned state = seed * 2654435761u + 12345u;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                double level = m_light.background;
                if (m_mapX.at<float>(y, x) >= 0.0f) {
                    const double g = seen.at<std::uint8_t>(y, x) / 255.0;
                    level = m_light.black + (m_light.white - m_light.black) * g;
                }
                state = state * 1103515245u + 12345u;
                const int n =
                    m_light.noise > 0 ? int((state >> 16) % unsigned(2 * m_light.noise + 1)) - m_light.noise : 0;
                const double v = level * m_gain.at<float>(y, x) + n;
                out[std::size_t(y) * kWidth + x] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
        breakMarkers(out);
        return out;
    }

    // The camera's rule: the marker pattern never appears inside a picture (the run's last byte goes
    // up one level).
    static void breakMarkers(std::vector<std::uint8_t>& picture) {
        for (std::size_t i = 0; i + 8 <= picture.size(); ++i) {
            bool marker = true;
            for (std::size_t k = 0; k < 8 && marker; ++k)
                marker = picture[i + k] == (k % 2 == 0 ? 0x24 : 0x26);
            if (marker)
                picture[i + 7] = 0x27;
        }
    }

    // The stream bytes of pictures: the marker before each, and one after the last, since a picture is
    // usable only once the marker behind it has arrived.
    static QByteArray stream(const std::vector<const std::vector<std::uint8_t>*>& pictures) {
        static const char marker[] = {0x24, 0x26, 0x24, 0x26, 0x24, 0x26, 0x24, 0x26};
        QByteArray bytes;
        for (const auto* p : pictures) {
            bytes.append(marker, 8);
            bytes.append(reinterpret_cast<const char*>(p->data()), static_cast<qsizetype>(p->size()));
        }
        bytes.append(marker, 8);
        return bytes;
    }

private:
    ScreenLight m_light;
    int m_screenWidth;
    int m_screenHeight;
    cv::Mat m_mapX, m_mapY;  // screen pixel of each camera pixel; -1 off the screen
    cv::Mat m_gain;
    double m_blurSigma = 2.0;
};

// What the calibration window paints in `mode` on a W x H area (ceiling: the large-circle row is
// the bottom row), grabbed from an offscreen window.
inline QImage calibrationScreen(int mode, int width, int height, bool ceiling) {
    CalibDlg window;
    window.rectangle = QRect(QPoint(0, 0), QPoint(width, height));
    window.mode = mode;
    window.ceiling = ceiling ? 1 : 0;
    window.InitialACalibration();
    return window.grab().toImage();
}

}  // namespace vexatest
