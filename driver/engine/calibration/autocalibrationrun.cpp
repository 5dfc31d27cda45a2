/*
 * Accumulates pictures of the black, white and pattern screens into per-pixel maxima, then looks
 * for the screen and its 16 targets at falling thresholds. begin() has to come first; addPicture()
 * then moves through the stages purely by counting pictures, and the step it returns tells the
 * caller when a stage has ended. After Step::Detect the maxima are final and sweep() can run on
 * them. The sweep uses one mask for both the screen check and the target search, so the points
 * where it is cleared matter.
 */
#include "driver/engine/calibration/autocalibrationrun.h"

#include <QDebug>

#include <opencv2/imgproc.hpp>

#include "driver/engine/calibration/screendetection.h"

namespace {
constexpr int kWidth = ScreenDetection::kPictureWidth;
constexpr int kHeight = ScreenDetection::kPictureHeight;
constexpr int kAutoCalibrationMode = 3;

// Sets every target-mask pixel that the circle left darker than the white screen by more than t
// and that lies strictly inside the screen polygon. The polygon test is exact and runs only where
// the brightness test passed, which is a few thousand pixels.
void markTargets(const cv::Mat& white, const cv::Mat& pattern, int t, const std::vector<cv::Point>& polygon,
                 cv::Mat& mask) {
    const cv::Rect bounds = cv::boundingRect(polygon) & cv::Rect(0, 0, kWidth, kHeight);
    for (int y = bounds.y; y < bounds.y + bounds.height; ++y) {
        const std::uint8_t* w = white.ptr<std::uint8_t>(y);
        const std::uint8_t* p = pattern.ptr<std::uint8_t>(y);
        std::uint8_t* m = mask.ptr<std::uint8_t>(y);
        for (int x = bounds.x; x < bounds.x + bounds.width; ++x) {
            // The sum is computed as int, so a bright pattern pixel cannot wrap past 255. With t =
            // 19, white 120 against pattern 100 passes (120 > 119); with t = 20 it does not.
            if (w[x] > p[x] + t &&
                cv::pointPolygonTest(polygon, cv::Point2f(static_cast<float>(x), static_cast<float>(y)), false) > 0.0)
                m[x] = 255;
        }
    }
}
}  // namespace

void AutoCalibrationRun::toWorkPicture(const std::uint8_t* picture, int lens, cv::Mat& work) {
    // This is only a header over the caller's bytes. The const_cast is acceptable because both
    // branches just read it and write their result into work.
    const cv::Mat sent(kHeight, kWidth, CV_8UC1, const_cast<std::uint8_t*>(picture));
    if (lens == 2)
        sent.copyTo(work);
    else
        cv::flip(sent, work, -1);  // row y, column x -> row 479 - y, column 639 - x
}

CameraRoi AutoCalibrationRun::cameraRoi(const CameraRoi& workRoi, int lens) {
    if (lens == 2)
        return workRoi;
    // The far edge becomes the near one: a ROI with x 100 and width 400 ends at 500, so it starts
    // at 640 - 500 = 140 after the turn.
    return CameraRoi{kWidth - (workRoi.x + workRoi.width), kHeight - (workRoi.y + workRoi.height), workRoi.width,
                     workRoi.height};
}

void AutoCalibrationRun::begin(int lens, int attempts) {
    m_lens = lens;
    m_attempts = attempts;
    m_stage = Black;
    m_stageCount = 0;
    m_skipped = 0;
    for (cv::Mat* m : {&m_black, &m_white, &m_pattern, &m_mask})
        *m = cv::Mat::zeros(kHeight, kWidth, CV_8UC1);
    m_circles.beginRun();
    m_active = true;
}

void AutoCalibrationRun::release() {
    for (cv::Mat* m : {&m_black, &m_white, &m_pattern, &m_mask, &m_work})
        m->release();
    m_stageCount = 0;
    m_skipped = 0;
    m_active = false;
}

cv::Mat& AutoCalibrationRun::currentMaxima() {
    return m_stage == Black ? m_black : m_stage == White ? m_white : m_pattern;
}

AutoCalibrationRun::Step AutoCalibrationRun::addPicture(const std::uint8_t* picture) {
    if (!m_active)
        return Step::Ended;
    // Skipped once per run, not once per stage, so Step::Detect comes with picture 10 + 3 * 20 =
    // 70.
    if (m_skipped < kSkippedPictures) {
        ++m_skipped;
        return Step::Skipped;
    }
    ++m_stageCount;
    if (m_stageCount <= kIgnoredPerStage)
        return Step::Counted;
    if (m_stageCount <= kAccumulatedTo) {
        toWorkPicture(picture, m_lens, m_work);
        cv::Mat& maxima = currentMaxima();
        cv::max(maxima, m_work, maxima);
        return Step::Accumulated;
    }
    // The picture that ends a stage is not accumulated. The stage values do not run in sequence
    // (0, 3, 2), so each successor is named instead of counted up.
    m_stageCount = 0;
    switch (m_stage) {
        case Black:
            m_stage = White;
            return Step::ToWhite;
        case White:
            m_stage = Pattern;
            return Step::ToPattern;
        default:
            // The sweep follows on this thread; pictures after it are discarded.
            m_active = false;
            return Step::Detect;
    }
}

AutoCalibrationRun::SweepResult AutoCalibrationRun::sweep(const std::function<bool()>& cancelled,
                                                          const std::function<void(int)>& beforeThreshold) {
    SweepResult result;
    if (m_black.empty() || m_white.empty() || m_pattern.empty() || m_mask.empty())
        return result;
    if (m_lens == 2) {
        // Both maxima are cleared: with the pattern alone at 0, every bright white pixel down
        // there would pass as a target.
        m_white.rowRange(kTuLowestRow, kHeight).setTo(0);
        m_pattern.rowRange(kTuLowestRow, kHeight).setTo(0);
    }
    cv::Mat brighter;
    cv::subtract(m_white, m_black, brighter);  // saturates at 0
    for (int t = kHighestThreshold; t >= 1; --t) {
        if (cancelled && cancelled()) {
            result.cancelled = true;
            return result;
        }
        if (beforeThreshold)
            beforeThreshold(t);
        // Screen mask: white above black by more than t; what the last target search left stays set.
        m_mask.setTo(255, brighter > t);
        qDebug() << t;
        const std::optional<ScreenFound> screen = ScreenDetection::OnCheckScreen(m_mask, m_lens, kAutoCalibrationMode);
        m_mask.setTo(0);
        if (!screen)
            continue;
        result.lastScreenRoi = screen->roi;

        markTargets(m_white, m_pattern, t, screen->polygon, m_mask);
        TargetSearch search;
        const bool found =
            m_circles.OnAutoCalib(m_mask, screen->polygon, CircleDetection::contourLimit(m_attempts, t), search);
        result.targetCount = search.count;
        if (!found) {
            // Only a failed search clears the mask here. After a success the target pixels remain
            // and join the screen mask of the next lower threshold.
            m_mask.setTo(0);
            continue;
        }
        // Candidates are stored by falling threshold, so chosenIndex() picks from the middle of
        // the thresholds that worked: index 2 of 5.
        result.candidates.push_back(Candidate{search.centres, screen->roi, t});
    }
    return result;
}
