#pragma once

// One camera's tracking-packet parser: rebuilds the lit runs the camera sends into a black-and-white
// image of the camera ROI, and tells when a picture is complete.
//
// Packet (10 bytes): 0x24, type ('7' run, '8' end of picture), three big-endian 16-bit values, 0x25,
// 0x26. A run packet carries the first column, the row and the length of one horizontal run of lit
// pixels, in pixels of the camera's 640 x 480 picture as sent. An end-of-picture packet carries the
// picture value in its third field (the laser rules use it).
//
// The ROI image is CV_8UC1 in ROI pixels: image (c, r) is picture pixel (c + ROI x, r + ROI y); 255 lit,
// 0 dark. Its sides are the ROI's, limited to 0..640 and 0..480. A run pixel that lies outside the ROI
// or outside the image is ignored, so no packet can write outside the image.
//
// The parser also keeps the bounding box of the pixels lit since the last clear: every lit pixel lies
// inside it, which lets the picture processing and the clear look at that box only.
//
// Threading: none of its own. The parser belongs to one camera's reader thread while tracking runs;
// reset() and clearPacketBuffer() run on the GUI thread while that reader is stopped.

#include <array>
#include <cstdint>

#include <opencv2/core.hpp>

#include "driver/engine/link/camerarecord.h"

namespace trackingpacket {
constexpr std::uint8_t kStart = 0x24;
constexpr std::uint8_t kRun = 0x37;
constexpr std::uint8_t kEndOfPicture = 0x38;
constexpr std::uint8_t kEndMark1 = 0x25;
constexpr std::uint8_t kEndMark2 = 0x26;
constexpr int kSize = 10;
// Runs longer than this are no pen or laser spot and are not drawn.
constexpr int kMaxRunLength = 50;
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
}  // namespace trackingpacket

class TrackingParser {
public:
    TrackingParser();

    // A new ROI and a zeroed ROI image of its size (sides limited to the picture); the packet buffer
    // and the parser index are left as they are.
    void reset(const CameraRoi& roi);

    // Zeroes the ten stored bytes. The index is kept: every well-formed packet ends with it at 0.
    void clearPacketBuffer();

    // Takes one byte of the stream. Returns true when the byte completed an end-of-picture packet;
    // pictureValue() then tells its value. Run packets are drawn into the ROI image on the way.
    bool feed(std::uint8_t byte);

    // The value of the last end-of-picture packet.
    int pictureValue() const { return m_pictureValue; }

    const CameraRoi& roi() const { return m_roi; }
    const cv::Mat& image() const { return m_image; }

    // True when a pixel was lit since the last clear. litBounds() then holds every lit pixel (image
    // coordinates); it is empty otherwise.
    bool hasLitPixels() const { return m_litRight > m_litLeft; }
    cv::Rect litBounds() const;

    // Zeroes the ROI image (only the lit box needs it: everything else is dark already).
    void clearImage();

    // Parser state, for tests.
    int index() const { return m_index; }
    const std::array<std::uint8_t, trackingpacket::kSize>& packet() const { return m_packet; }

private:
    void drawRun(int column, int row, int length);

    std::array<std::uint8_t, trackingpacket::kSize> m_packet{};
    int m_index = 0;
    int m_pictureValue = 0;
    CameraRoi m_roi;
    cv::Mat m_image;
    // Lit box, half-open, in image coordinates; empty when right <= left.
    int m_litLeft = 0;
    int m_litTop = 0;
    int m_litRight = 0;
    int m_litBottom = 0;
};
