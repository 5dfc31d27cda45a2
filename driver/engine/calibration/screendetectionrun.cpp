#include "driver/engine/calibration/screendetectionrun.h"

#include <QDebug>

#include <opencv2/imgproc.hpp>

#include "driver/engine/calibration/autocalibrationrun.h"
#include "driver/engine/calibration/screendetection.h"

namespace {
constexpr int kWidth = ScreenDetection::kPictureWidth;
constexpr int kHeight = ScreenDetection::kPictureHeight;
constexpr int kCell = 4;
constexpr int kCellsX = kWidth / kCell;
constexpr int kCellsY = kHeight / kCell;
}  // namespace

void ScreenDetectionRun::begin(int lens) {
    m_lens = lens;
    m_stage = Black;
    m_stageCount = 0;
    m_skipped = 0;
    for (cv::Mat* m : {&m_black, &m_white, &m_mask})
        *m = cv::Mat::zeros(kHeight, kWidth, CV_8UC1);
    m_active = true;
}

void ScreenDetectionRun::release() {
    for (cv::Mat* m : {&m_black, &m_white, &m_mask, &m_work})
        m->release();
    m_stageCount = 0;
    m_skipped = 0;
    m_active = false;
}

ScreenDetectionRun::Step ScreenDetectionRun::addPicture(const std::uint8_t* picture) {
    if (!m_active)
        return Step::Ended;
    if (m_skipped < kSkippedPictures) {
        ++m_skipped;
        return Step::Skipped;
    }
    ++m_stageCount;
    if (m_stageCount <= kAccumulatedTo) {
        AutoCalibrationRun::toWorkPicture(picture, m_lens, m_work);
        cv::Mat& maxima = m_stage == Black ? m_black : m_white;
        cv::max(maxima, m_work, maxima);
        return Step::Accumulated;
    }
    m_stageCount = 0;
    if (m_stage == Black) {
        m_stage = White;
        return Step::ToWhite;
    }
    m_active = false;
    return Step::Detect;
}

void ScreenDetectionRun::fillMap(const cv::Mat& whiteMaxima, const std::vector<cv::Point>& polygon, cv::Mat& map) {
    cv::Mat cells;
    // Each cell's largest value among its 16 pixels.
    cv::Mat grown;
    cv::dilate(whiteMaxima, grown, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kCell, kCell)), cv::Point(0, 0));
    map.create(kCellsY, kCellsX, CV_8UC1);
    for (int cy = 0; cy < kCellsY; ++cy) {
        std::uint8_t* out = map.ptr<std::uint8_t>(cy);
        for (int cx = 0; cx < kCellsX; ++cx) {
            const cv::Point2f corner(static_cast<float>(kCell * cx), static_cast<float>(kCell * cy));
            const bool outside = polygon.size() < 3 || cv::pointPolygonTest(polygon, corner, false) < 0.0;
            out[cx] = outside ? kExcluded : grown.at<std::uint8_t>(kCell * cy, kCell * cx);
        }
    }
}

ScreenDetectionRun::Result ScreenDetectionRun::detect(const std::function<bool()>& cancelled, cv::Mat& map) {
    Result result;
    if (m_black.empty() || m_white.empty() || m_mask.empty())
        return result;
    struct Candidate {
        std::vector<cv::Point> polygon;
        CameraRoi roi;
    };
    std::vector<Candidate> candidates;
    cv::Mat brighter;
    cv::subtract(m_white, m_black, brighter);
    for (int t = kHighestThreshold; t >= 1; --t) {
        if (cancelled && cancelled()) {
            result.cancelled = true;
            return result;
        }
        m_mask.setTo(255, brighter > t);
        std::optional<ScreenFound> screen =
            ScreenDetection::OnCheckScreen(m_mask, m_lens, ScreenDetection::kPreManualMode);
        m_mask.setTo(0);
        if (screen)
            candidates.push_back(Candidate{std::move(screen->polygon), screen->roi});
    }
    result.candidates = static_cast<int>(candidates.size());
    if (candidates.empty())
        return result;
    qDebug() << "total success count :" << result.candidates;
    Candidate& chosen = candidates[static_cast<std::size_t>(AutoCalibrationRun::chosenIndex(result.candidates))];
    result.found = true;
    result.polygon = std::move(chosen.polygon);
    result.roi = AutoCalibrationRun::cameraRoi(chosen.roi, m_lens);
    fillMap(m_white, result.polygon, map);
    return result;
}
