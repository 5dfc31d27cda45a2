#pragma once

// One screen detection before a manual calibration (lens TU), without the engine: the pictures of
// the black and the white screen accumulated into their maxima, then the screen check at thresholds
// 20 down to 1, the choice among the thresholds that found a screen, and the threshold map of the
// chosen screen (255 outside it, the white screen's brightest value of the cell inside it).
//
// Coordinates: the detection runs only with lens TU, whose pictures are upright, so the work
// picture, polygon, ROI and map cells are all in the camera's own frame. Cell (cx, cy) covers
// pixels 4 cx .. 4 cx + 3, 4 cy .. 4 cy + 3; the map is 120 rows of 160 cells (CV_8UC1).
//
// Threading: begin() on the GUI thread while no reader runs; addPicture() and detect() on the
// camera's reader. detect() checks `cancelled` between thresholds.
//
// Ownership: the work images exist from begin() until release().

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "driver/engine/link/camerarecord.h"

class ScreenDetectionRun {
public:
    static constexpr int kSkippedPictures = 5;
    static constexpr int kAccumulatedTo = 9;  // stage pictures 1 to 9 are accumulated
    static constexpr int kStagePictures = 10;
    static constexpr int kHighestThreshold = 20;
    static constexpr std::uint8_t kExcluded = 255;

    enum Stage : int { Black = 0, White = 3 };
    enum class Step { Ended, Skipped, Accumulated, ToWhite, Detect };

    struct Result {
        bool found = false;
        bool cancelled = false;
        int candidates = 0;
        std::vector<cv::Point> polygon;  // the chosen screen
        CameraRoi roi;                   // the chosen screen's ROI (the camera's own frame)
    };

    void begin(int lens);
    Step addPicture(const std::uint8_t* picture);
    // The detection; on success `map` (160 x 120, CV_8UC1) is filled, otherwise left as it is.
    Result detect(const std::function<bool()>& cancelled, cv::Mat& map);
    void release();

    // Cells whose top-left pixel lies outside the polygon become 255 (a pixel on its edge is not
    // outside), the others take their largest white value.
    static void fillMap(const cv::Mat& whiteMaxima, const std::vector<cv::Point>& polygon, cv::Mat& map);

    int stage() const { return m_stage; }
    int stagePictureCount() const { return m_stageCount; }
    int skipped() const { return m_skipped; }
    bool active() const { return m_active; }
    const cv::Mat& whiteMaxima() const { return m_white; }

private:
    int m_lens = 2;
    int m_stage = Black;
    int m_stageCount = 0;
    int m_skipped = 0;
    bool m_active = false;
    cv::Mat m_black, m_white, m_mask, m_work;
};
