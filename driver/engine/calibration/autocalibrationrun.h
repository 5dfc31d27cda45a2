#pragma once

// One automatic calibration run of one camera, without the engine: the pictures of the black,
// white and circle-pattern screens accumulated into their maxima, then the detection sweep over
// thresholds 20 down to 1 (screen check, target search) and the choice among the thresholds that
// found all 16 targets.
//
// Coordinates: pictures arrive as the camera sends them (640 x 480 bytes, row by row); the work
// picture is upright with lens TU and turned by 180 degrees otherwise. Maxima, masks, polygons,
// centres and candidate ROIs are in the work picture. cameraRoi() turns a ROI back into the
// camera's own frame.
//
// Threading: begin() on the GUI thread while no reader runs; addPicture() and sweep() on the
// calibrating camera's reader; the engine reads the results there or after the reader is joined.
// sweep() checks `cancelled` between thresholds so that a stop during the sweep ends it quickly.
//
// Ownership: the four work images (307200 bytes each) exist from begin() until release().

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "driver/engine/calibration/circledetection.h"
#include "driver/engine/link/camerarecord.h"

class AutoCalibrationRun {
public:
    static constexpr int kSkippedPictures = 10;
    static constexpr int kIgnoredPerStage = 9;    // stage pictures 1 to 9 let the screen settle
    static constexpr int kAccumulatedTo = 19;     // stage pictures 10 to 19 are accumulated
    static constexpr int kStagePictures = 20;     // the 20th ends the stage
    static constexpr int kHighestThreshold = 20;  // the sweep runs 20 down to 1
    static constexpr int kTuLowestRow = 300;      // lens TU: rows from here down are dark

    // The window's screen (and the workflow stage) for each stage.
    enum Stage : int { Black = 0, Pattern = 2, White = 3 };
    enum class Step { Ended, Skipped, Counted, Accumulated, ToWhite, ToPattern, Detect };

    struct Candidate {
        std::array<PointF32, 16> centres{};  // in the order found
        CameraRoi roi;                       // work picture
        int threshold = 0;
    };
    struct SweepResult {
        std::vector<Candidate> candidates;
        std::optional<CameraRoi> lastScreenRoi;  // of the last successful screen check, work picture
        int targetCount = 0;                     // of the last target search
        bool cancelled = false;
    };

    // A new run: images zero, stage black, counts 0, reference area 0. `lens` fixes the turn and the
    // TU rules; `attempts` (failed runs before this one) the contour limit.
    void begin(int lens, int attempts);
    // One complete picture. Step::Ended once the run has reached its sweep (later pictures are
    // discarded) or before begin().
    Step addPicture(const std::uint8_t* picture);
    // The detection. `beforeThreshold(t)` is called first at each threshold.
    SweepResult sweep(const std::function<bool()>& cancelled, const std::function<void(int)>& beforeThreshold);
    // The work images go; the run is ended.
    void release();

    // The chosen candidate of n: number n / 2 + 1 counting from 1, so the index n / 2.
    static int chosenIndex(int n) { return n / 2; }
    // A work-picture ROI in the camera's own frame (turned back unless the lens is TU).
    static CameraRoi cameraRoi(const CameraRoi& workRoi, int lens);
    // The picture as sent into the work picture.
    static void toWorkPicture(const std::uint8_t* picture, int lens, cv::Mat& work);

    int stage() const { return m_stage; }
    int stagePictureCount() const { return m_stageCount; }
    int skipped() const { return m_skipped; }
    bool active() const { return m_active; }
    int lens() const { return m_lens; }
    const cv::Mat& blackMaxima() const { return m_black; }
    const cv::Mat& whiteMaxima() const { return m_white; }
    const cv::Mat& patternMaxima() const { return m_pattern; }

private:
    cv::Mat& currentMaxima();

    int m_lens = 1;
    int m_attempts = 0;
    int m_stage = Black;
    int m_stageCount = 0;
    int m_skipped = 0;
    bool m_active = false;
    cv::Mat m_black, m_white, m_pattern, m_mask, m_work;
    CircleDetection m_circles;
};
