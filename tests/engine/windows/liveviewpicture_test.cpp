// The live view's picture step: the turn by lens and the conversion into a QImage, pixel for pixel.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include "driver/engine/windows/liveview.h"

namespace {

// The warnings written while it lives.
class WarningCapture {
public:
    WarningCapture() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&WarningCapture::handle);
    }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    static std::vector<QString> take() { return std::exchange(s_lines, {}); }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg)
            s_lines.push_back(message);
    }
    static inline std::vector<QString> s_lines;
    QtMessageHandler m_previous = nullptr;
};

using liveview::kHeight;
using liveview::kWidth;

// A picture in which (almost) every pixel differs from its turned partner, so a wrong turn or a
// mirror along one axis shows.
std::vector<std::uint8_t> patternPicture() {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            bytes[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
    }
    return bytes;
}

struct LensCase {
    int lensSelect;
    bool turned;
};

class LiveViewTurn : public ::testing::TestWithParam<LensCase> {};

TEST_P(LiveViewTurn, EveryCameraByteLandsOnItsPixelInAllThreeChannels) {
    const auto [lens, turned] = GetParam();
    const std::vector<std::uint8_t> bytes = patternPicture();

    const QImage image = liveview::picture(bytes.data(), lens);

    ASSERT_EQ(image.format(), QImage::Format_RGB888);
    ASSERT_EQ(image.width(), kWidth);
    ASSERT_EQ(image.height(), kHeight);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int sx = turned ? kWidth - 1 - x : x;
            const int sy = turned ? kHeight - 1 - y : y;
            const int grey = bytes[static_cast<std::size_t>(sy) * kWidth + sx];
            if (image.pixel(x, y) != qRgb(grey, grey, grey) && ++wrong <= 3) {
                ADD_FAILURE() << "lens " << lens << ": pixel (" << x << ", " << y << ") is " << std::hex
                              << image.pixel(x, y) << ", camera byte " << std::dec << grey;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // The first camera byte: top left for TU, bottom right for the other lenses.
    const QPoint first = turned ? QPoint(kWidth - 1, kHeight - 1) : QPoint(0, 0);
    EXPECT_EQ(qRed(image.pixel(first)), bytes[0]);
}

INSTANTIATE_TEST_SUITE_P(Lenses, LiveViewTurn,
                         ::testing::Values(LensCase{0, true}, LensCase{1, true}, LensCase{2, false}),
                         [](const ::testing::TestParamInfo<LensCase>& info) {
                             return std::string("lens") + std::to_string(info.param.lensSelect);
                         });

// ---- IplImage2QImage ------------------------------------------------------------------------------

// Each channel of each pixel its own value: a swap or a shift of channels, rows or columns shows.
cv::Mat colourPicture(int rows, int cols) {
    cv::Mat image(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            image.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(y & 0xFF),
                          static_cast<std::uint8_t>((x * 3 + y * 5 + 1) & 0xFF));
        }
    }
    return image;
}

int mismatches(const cv::Mat& bgr, const QImage& image) {
    int wrong = 0;
    for (int y = 0; y < bgr.rows; ++y) {
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            if (image.pixel(x, y) != qRgb(p[2], p[1], p[0]))
                ++wrong;
        }
    }
    return wrong;
}

TEST(IplImage2QImage, KeepsEveryPixelWithRedAndBlueInQImageOrder) {
    const cv::Mat bgr = colourPicture(kHeight, kWidth);
    const QImage image = liveview::IplImage2QImage(bgr);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    EXPECT_EQ(image.size(), QSize(kWidth, kHeight));
    EXPECT_EQ(mismatches(bgr, image), 0);
}

TEST(IplImage2QImage, ReadsRowsByTheImageStepOfASubPicture) {
    // A region of a larger picture: its rows are further apart than its width, and an odd width
    // gives rows whose length is no multiple of four.
    const cv::Mat whole = colourPicture(120, 331);
    const cv::Mat part = whole(cv::Rect(17, 9, 203, 61));
    ASSERT_FALSE(part.isContinuous());
    const QImage image = liveview::IplImage2QImage(part);
    ASSERT_EQ(image.size(), QSize(203, 61));
    EXPECT_EQ(mismatches(part, image), 0);
}

TEST(IplImage2QImage, OwnsItsPixels) {
    cv::Mat bgr = colourPicture(48, 64);
    const cv::Mat before = bgr.clone();
    const QImage image = liveview::IplImage2QImage(bgr);
    bgr.setTo(cv::Scalar(9, 9, 9));
    bgr.release();
    EXPECT_EQ(mismatches(before, image), 0) << "the image still reads the buffer it was made from";
}

TEST(IplImage2QImage, RefusesImagesThatAreNotEightBitThreeChannel) {
    struct Case {
        const char* name;
        cv::Mat image;
    };
    const Case cases[] = {
        {"16-bit, three channels", cv::Mat(48, 64, CV_16UC3, cv::Scalar(1000, 2000, 3000))},
        {"float, three channels", cv::Mat(48, 64, CV_32FC3, cv::Scalar(0.5, 0.5, 0.5))},
        {"8-bit, one channel", cv::Mat(48, 64, CV_8UC1, cv::Scalar(7))},
        {"8-bit, four channels", cv::Mat(48, 64, CV_8UC4, cv::Scalar(1, 2, 3, 4))},
        {"empty", cv::Mat()},
    };
    WarningCapture warnings;
    for (const Case& c : cases) {
        EXPECT_TRUE(liveview::IplImage2QImage(c.image).isNull()) << c.name;
        EXPECT_EQ(WarningCapture::take(), std::vector<QString>{QStringLiteral("Image cannot be converted.")}) << c.name;
    }
}

}  // namespace
