#include "driver/engine/windows/liveview.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcLiveView, "vexa.engine")
}

namespace liveview {

cv::Mat workPicture(const std::uint8_t* picture, int lensSelect) {
    cv::Mat work(kHeight, kWidth, CV_8UC3);
    constexpr int kPixels = kWidth * kHeight;
    std::uint8_t* out = work.ptr<std::uint8_t>(0);  // a fresh Mat is continuous
    if (lensSelect == kLensTU) {
        for (int i = 0; i < kPixels; ++i) {
            const std::uint8_t grey = picture[i];
            out[3 * i] = grey;
            out[3 * i + 1] = grey;
            out[3 * i + 2] = grey;
        }
    } else {
        // Turned by 180 degrees: pixel (x, y) goes to (639 - x, 479 - y), which in row-major order
        // is index kPixels - 1 - i.
        for (int i = 0; i < kPixels; ++i) {
            const std::uint8_t grey = picture[kPixels - 1 - i];
            out[3 * i] = grey;
            out[3 * i + 1] = grey;
            out[3 * i + 2] = grey;
        }
    }
    return work;
}

QImage IplImage2QImage(const cv::Mat& image) {
    // Only 8-bit three-channel pixels match RGB888; reading any other layout as RGB888 would read
    // past the image's rows.
    if (image.type() != CV_8UC3 || image.empty()) {
        qCWarning(lcLiveView) << "Image cannot be converted.";
        return QImage();
    }
    const QImage view(image.data, image.cols, image.rows, static_cast<qsizetype>(image.step[0]), QImage::Format_RGB888);
    // rgbSwapped makes the copy: the result owns its pixels, in red, green, blue order.
    return view.rgbSwapped();
}

QImage picture(const std::uint8_t* bytes, int lensSelect) {
    return IplImage2QImage(workPicture(bytes, lensSelect));
}

}  // namespace liveview
