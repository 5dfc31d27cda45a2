#include "driver/engine/tracking/trackingparser.h"

#include <algorithm>
#include <cstring>

using namespace trackingpacket;

namespace {
int be16(const std::array<std::uint8_t, kSize>& p, int at) {
    return (p[at] << 8) | p[at + 1];
}
}  // namespace

TrackingParser::TrackingParser() {
    reset(CameraRoi{});
}

void TrackingParser::reset(const CameraRoi& roi) {
    m_roi = roi;
    // A ROI read from a damaged file must not size a huge image; the picture is the largest ROI.
    const int width = std::clamp(roi.width, 0, kPictureWidth);
    const int height = std::clamp(roi.height, 0, kPictureHeight);
    m_image.create(height, width, CV_8UC1);
    m_image.setTo(0);
    m_litLeft = m_litTop = m_litRight = m_litBottom = 0;
}

void TrackingParser::clearPacketBuffer() {
    m_packet.fill(0);
}

bool TrackingParser::feed(std::uint8_t byte) {
    m_packet[m_index] = byte;
    if (m_index == 0) {
        if (byte == kStart)
            m_index = 1;
        return false;
    }
    if (m_packet[1] != kRun && m_packet[1] != kEndOfPicture) {
        m_index = 0;
        return false;
    }
    if (m_index < kSize - 1) {
        ++m_index;
        return false;
    }
    // Index 9. A broken end mark discards the packet; its last byte is not taken as a new start.
    m_index = 0;
    if (byte != kEndMark2 || m_packet[8] != kEndMark1)
        return false;
    if (m_packet[1] == kRun) {
        drawRun(be16(m_packet, 2), be16(m_packet, 4), be16(m_packet, 6));
        return false;
    }
    m_pictureValue = be16(m_packet, 6);
    return true;
}

void TrackingParser::drawRun(int column, int row, int length) {
    if (length > kMaxRunLength || row >= kPictureHeight)
        return;
    // The run's pixels inside the picture, then inside the ROI and its image, as image coordinates;
    // 64-bit so that no ROI value can overflow. The image is never larger than the ROI.
    const long long lastColumn = std::min(column + length, kPictureWidth);
    const long long r = static_cast<long long>(row) - m_roi.y;
    if (r < 0 || r >= m_image.rows)
        return;
    const long long c0 = std::max<long long>(static_cast<long long>(column) - m_roi.x, 0);
    const long long end = std::min<long long>(lastColumn - m_roi.x, m_image.cols);
    if (end <= c0)
        return;
    const int left = static_cast<int>(c0);
    const int right = static_cast<int>(end);
    const int y = static_cast<int>(r);
    std::memset(m_image.ptr<std::uint8_t>(y) + left, 255, static_cast<std::size_t>(right - left));
    if (!hasLitPixels()) {
        m_litLeft = left;
        m_litRight = right;
        m_litTop = y;
        m_litBottom = y + 1;
    } else {
        m_litLeft = std::min(m_litLeft, left);
        m_litRight = std::max(m_litRight, right);
        m_litTop = std::min(m_litTop, y);
        m_litBottom = std::max(m_litBottom, y + 1);
    }
}

cv::Rect TrackingParser::litBounds() const {
    if (!hasLitPixels())
        return {};
    return {m_litLeft, m_litTop, m_litRight - m_litLeft, m_litBottom - m_litTop};
}

void TrackingParser::clearImage() {
    if (!hasLitPixels())
        return;
    m_image(litBounds()).setTo(0);
    m_litLeft = m_litTop = m_litRight = m_litBottom = 0;
}
