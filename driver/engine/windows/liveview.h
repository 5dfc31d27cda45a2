#pragma once

// The live view's picture step: one whole camera picture (640 x 480 bytes, 8-bit grey, row by row,
// as sent) becomes the picture the alignment window shows, turned by 180 degrees unless the lens is
// TU, which sees the screen upright.
//
// Threading: pure functions; the live view calls them on the camera's reader thread. Every QImage
// they return is an independent copy that owns its pixels, so it may cross to the GUI thread while
// the reader reuses its picture buffer.

#include <cstdint>

#include <QImage>

#include <opencv2/core.hpp>

namespace liveview {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kLensTU = 2;  // DriverSetup::LensSelect of the lens that needs no turn

// The work picture: 640 x 480, three 8-bit channels, each pixel grey (all channels the camera
// byte). The byte at index y * 640 + x becomes pixel (x, y) for lens TU and pixel (639 - x, 479 - y)
// for every other lens. `picture` holds 307200 bytes.
cv::Mat workPicture(const std::uint8_t* picture, int lensSelect);

// An 8-bit three-channel image (channels in OpenCV's blue, green, red order) as an RGB888 QImage of
// the same size, an independent copy. Any other image gives the warning "Image cannot be
// converted." and a null QImage.
QImage IplImage2QImage(const cv::Mat& image);

// Both steps: the QImage the live view hands to its window for one camera picture.
QImage picture(const std::uint8_t* picture, int lensSelect);

}  // namespace liveview
