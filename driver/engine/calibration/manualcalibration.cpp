/*
 * Turns the camera's byte stream into pen positions, averages them into one point per target and
 * solves the calibration model from the completed set. SpotParser draws received pixel runs into
 * an image and, at the end-of-picture packet, reduces it to one spot in the slot. TargetRun reads
 * such slots, takes a target after enough samples and requires the pen to be lifted before the
 * next. finishRun() then feeds the points to the 9-point or 16-point model and changes the camera
 * record only if the model succeeds.
 */
#include "driver/engine/calibration/manualcalibration.h"

#include <vector>

#include <QDebug>

#include <opencv2/imgproc.hpp>

#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"

namespace manualcal {

namespace {
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kStart = 0x24;
constexpr int kTypeRun = 0x37;
constexpr int kTypeEnd = 0x38;
constexpr int kEnd1 = 0x25;
constexpr int kEnd2 = 0x26;
}  // namespace

SpotParser::SpotParser() : m_lit(kHeight, kWidth, CV_8UC1, cv::Scalar(0)) {}

void SpotParser::clearImage() {
    m_lit.setTo(0);
}

void SpotParser::drawRun(int x, int y, int n) {
    if (y < 0 || y >= kHeight || n <= 0 || x >= kWidth)
        return;
    // Clips the run to the row: x 636 with n 10 would end at 645 and is drawn from 636 to 639.
    const int first = std::max(x, 0);
    const int last = std::min(x + n - 1, kWidth - 1);
    std::uint8_t* row = m_lit.ptr<std::uint8_t>(y);
    for (int c = first; c <= last; ++c)
        row[c] = 255;
}

// Collects one byte per call; m_index is the position in the packet, and 0 means waiting for a
// start byte. Values after the type are taken by position, so a coordinate byte equal to 0x24 does
// not restart the packet.
void SpotParser::GetCalibrationCoodinates(std::uint8_t byte, _MultiCoodinates& slot) {
    if (m_index == 0) {
        if (byte == kStart) {
            m_packet[0] = byte;
            m_index = 1;
        }
        return;
    }
    if (m_index < kPacketBytes - 1) {
        m_packet[m_index] = byte;
        if (m_index == 1 && byte != kTypeRun && byte != kTypeEnd) {
            m_index = 0;
            return;
        }
        ++m_index;
        return;
    }
    // The last byte of a packet.
    m_index = 0;
    // The end marker is bytes 8 and 9 together. A packet that fails it is dropped whole, without
    // drawing or ending a picture.
    if (byte != kEnd2 || m_packet[8] != kEnd1)
        return;
    m_packet[9] = byte;
    if (m_packet[1] == kTypeRun) {
        // Values arrive high byte first: 0x01 0x2C is 300.
        const int x = (m_packet[2] << 8) | m_packet[3];
        const int y = (m_packet[4] << 8) | m_packet[5];
        const int n = (m_packet[6] << 8) | m_packet[7];
        drawRun(x, y, n);
    } else {
        endOfPicture(slot);
    }
}

void SpotParser::endOfPicture(_MultiCoodinates& slot) {
    // Too few lit pixels count as a lifted pen: state 0 is what lets TargetRun accept the next
    // target.
    if (cv::countNonZero(m_lit == 255) < kMinSpotPixels) {
        m_candidates.fill(Candidate{});
        slot.x = 0;
        slot.y = 0;
        slot.state = 0;
        clearImage();
        return;
    }
    // The pixel sums below read this copy, because findContours in older OpenCV releases alters
    // its input image.
    const cv::Mat copy = m_lit.clone();
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(m_lit, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
    if (static_cast<int>(contours.size()) > kMaxContours) {
        // The slot is left as it was, so a picture this noisy reports neither a spot nor a lifted
        // pen.
        clearImage();
        return;
    }
    int found = 0;
    // The top level of the two-level hierarchy, in the order the search found it.
    for (int i = contours.empty() ? -1 : 0; i >= 0 && found < kMaxCandidates; i = hierarchy[i][0]) {
        // A contour with a parent is the border of a hole, not a spot of its own.
        if (hierarchy[i][3] >= 0)
            continue;
        const cv::Rect box = cv::boundingRect(contours[i]);
        long long count = 0;
        long long sumX = 0;
        long long sumY = 0;
        for (int y = box.y; y < box.y + box.height; ++y) {
            const std::uint8_t* row = copy.ptr<std::uint8_t>(y);
            for (int x = box.x; x < box.x + box.width; ++x) {
                // Counting lit pixels, not the contour's area, leaves holes out. The centre is
                // their mean with the fraction cut off: sumX 1203 over 4 pixels gives 300.
                if (row[x] == 255) {
                    ++count;
                    sumX += x;
                    sumY += y;
                }
            }
        }
        if (count >= kMinSpotPixels && count <= kMaxSpotPixels) {
            m_candidates[found++] = Candidate{static_cast<int>(sumX / count), static_cast<int>(sumY / count), count};
        }
    }
    int best = -1;
    // Only the first found entries belong to this picture; later ones may still hold older
    // candidates. With equal weights the earlier one wins.
    for (int i = 0; i < found; ++i) {
        if (best < 0 || m_candidates[i].weight > m_candidates[best].weight)
            best = i;
    }
    // A coordinate of 0 is treated as no spot, matching the 0, 0 that an empty slot carries.
    if (best < 0 || m_candidates[best].x == 0 || m_candidates[best].y == 0) {
        slot.x = 0;
        slot.y = 0;
        slot.state = 0;
    } else {
        slot.x = m_candidates[best].x;
        slot.y = m_candidates[best].y;
        slot.state = 1;
    }
    clearImage();
}

void TargetRun::begin(const refpoints::TargetTable& targets, int lens) {
    m_targets = targets;
    m_lens = lens;
    // Only the target number restarts here. Samples and m_taken are cleared by the next slot with
    // state 0.
    m_current = 0;
}

TargetRun::Event TargetRun::onSlot(const _MultiCoodinates& slot, const Calibration& nine, const TargetSettings& s) {
    if (slot.state == 1) {
        ++m_count;
        m_sumX += slot.x;
        m_sumY += slot.y;
        return InputMCoordinate(nine, s);
    }
    // A state other than 0 and 1 changes nothing, so it neither adds a sample nor counts as
    // lifting the pen.
    if (slot.state == 0) {
        m_count = 0;
        m_sumX = 0;
        m_sumY = 0;
        m_taken = false;
    }
    return Event::None;
}

TargetRun::Event TargetRun::InputMCoordinate(const Calibration& nine, const TargetSettings& s) {
    // m_taken blocks further targets while the pen stays down; otherwise one long press would fill
    // several targets with the same position.
    if (m_count < kSamplesPerTarget || m_taken)
        return Event::None;
    const int targets = refpoints::targetCountForLens(s.lens);
    if (targets == 0)
        return Event::None;
    const int k = m_current.load();
    const int ax = m_sumX / m_count;
    const int ay = m_sumY / m_count;
    if (s.lens == 0) {
        m_raw[k] = PointF32{static_cast<float>(ax), static_cast<float>(ay)};
        const QPoint corrected = nine.Undistorted(ax, ay);
        m_model[k] = PointF32{static_cast<float>(corrected.x()), static_cast<float>(corrected.y())};
    } else {
        // The raw point keeps the average as measured; only the model point is mirrored, or
        // undistorted for lens 0 above.
        const QPoint m = refpoints::mirrorToTrackingFrame(s.lens, s.ceiling, s.rear, ax, ay);
        m_raw[k] = PointF32{static_cast<float>(ax), static_cast<float>(ay)};
        m_model[k] = PointF32{static_cast<float>(m.x()), static_cast<float>(m.y())};
    }
    m_current = k + 1;
    m_count = 0;
    m_sumX = 0;
    m_sumY = 0;
    m_taken = true;
    if (k + 1 >= targets) {
        // The number returns to 0 but the stored points stay, so finishRun() can still read them
        // after RunComplete.
        m_current = 0;
        return Event::RunComplete;
    }
    return Event::Taken;
}

FinishResult finishRun(const TargetRun& run, CameraRecord& record, Calibration& nine, CalibrationWide& wide) {
    FinishResult result;
    result.points = run.targetCount();
    const auto& targets = run.targets();
    const auto& points = run.modelPoints();
    if (result.points == 9) {
        const auto oldScreen = nine.screenPoints;
        const auto oldCamera = nine.cameraPoints;
        const auto oldRaw = nine.rawCameraPoints;
        // Must be read before the points are overwritten, since it decides whether there was a
        // working model to bring back.
        const bool wasValid = nine.isValid();
        for (int i = 0; i < Calibration::kPoints; ++i) {
            nine.screenPoints[i] = cv::Point2f(targets[i].x, targets[i].y);
            nine.cameraPoints[i] = cv::Point2f(points[i].x, points[i].y);
            nine.rawCameraPoints[i] =
                cv::Point(static_cast<int>(run.rawPoints()[i].x), static_cast<int>(run.rawPoints()[i].y));
        }
        result.succeeded = nine.CalibrationMain();
        if (!result.succeeded) {
            nine.screenPoints = oldScreen;
            nine.cameraPoints = oldCamera;
            nine.rawCameraPoints = oldRaw;
            // Restoring the points does not restore what was solved from them, so the old model is
            // solved again. The 16-point branch puts its saved parameters back instead.
            if (wasValid)
                nine.CalibrationMain();
            return result;
        }
    } else if (result.points == 16) {
        const auto oldScreen = wide.screenPoints;
        const auto oldCamera = wide.cameraPoints;
        const auto oldParams = wide.parameters();
        for (int i = 0; i < CalibrationWide::kPoints; ++i) {
            wide.screenPoints[i] = cv::Point2f(targets[i].x, targets[i].y);
            wide.cameraPoints[i] = cv::Point2f(points[i].x, points[i].y);
            qDebug() << points[i].x << points[i].y << targets[i].x << targets[i].y;
        }
        result.succeeded = wide.CalibrationMain();
        if (!result.succeeded) {
            wide.screenPoints = oldScreen;
            wide.cameraPoints = oldCamera;
            wide.setParameters(oldParams);
            return result;
        }
    } else {
        // Any other point count leaves the record and both models untouched.
        return result;
    }
    // Reached only after a successful solve, so the record never holds points that the model
    // rejected. With 9 points, entries from index 9 on are not written.
    record.pointCount = result.points;
    for (int i = 0; i < result.points; ++i)
        record.cameraPoints[i] = points[i];
    return result;
}

bool narrowRoiAfterManual(CameraRoi& roi) {
    // Only a full-size ROI is narrowed, to its first 240 rows. One that already has another size
    // is kept, so a second call returns false.
    if (roi.width != 640 || roi.height != 480)
        return false;
    qDebug() << "manual calibration roi";
    roi = CameraRoi{0, 0, 640, 240};
    return true;
}

}  // namespace manualcal
