#pragma once

// The manual calibration's own reading of the tracking stream and its target bookkeeping.
//
// SpotParser rebuilds each camera picture from the lit-run packets (10 bytes: 24, type, six data
// bytes, 25, 26; type '7' a lit run x, y, n big-endian; type '8' the end of a picture) as a binary
// image and reports the largest lit spot of the picture. TargetRun averages the first 8 spot
// pictures of a touch into the current target's camera point. finishRun fits the model at the end.
//
// Coordinates: camera pixels of the 640 x 480 picture as sent; the sixteen-point model's camera
// points are mirrored into the tracking frame (refpoints::mirrorToTrackingFrame). Target tables are
// screen pixels of the camera's area.
//
// Threading: SpotParser and TargetRun belong to the reader of the camera being calibrated while a
// run lasts; the GUI thread sets them up (begin) only with that reader stopped. The current target
// is also readable from other threads (atomic) so the window can be given copies. finishRun runs on
// the reader at the end of the run, while no reader maps through the models.

#include <array>
#include <atomic>
#include <cstdint>

#include <opencv2/core.hpp>

#include "driver/engine/calibration/referencepoints.h"
#include "driver/engine/link/camerarecord.h"
#include "driver/engine/tracking/spotassociation.h"

class Calibration;
class CalibrationWide;

namespace manualcal {

constexpr int kPacketBytes = 10;
constexpr int kMaxContours = 10;      // a picture with more is dropped (noise, a hand)
constexpr int kMinSpotPixels = 3;     // fewer lit pixels: no spot
constexpr int kMaxSpotPixels = 299;   // a larger blob is no pen
constexpr int kSamplesPerTarget = 8;  // spot pictures averaged into one target
constexpr int kMaxCandidates = 10;

class SpotParser {
public:
    SpotParser();
    // All lit pixels off (the start of a run).
    void clearImage();
    // One byte of the stream. When it ends a picture that is not dropped, slot gets x, y and state
    // 1 (a spot) or 0 (none); otherwise the slot is left as it is.
    void GetCalibrationCoodinates(std::uint8_t byte, _MultiCoodinates& slot);

    const cv::Mat& litImage() const { return m_lit; }

private:
    void drawRun(int x, int y, int n);
    void endOfPicture(_MultiCoodinates& slot);

    int m_index = 0;
    std::array<int, kPacketBytes> m_packet{};
    cv::Mat m_lit;  // 480 x 640, 8-bit, 255 lit
    struct Candidate {
        int x = 0;
        int y = 0;
        long long weight = 0;
    };
    std::array<Candidate, kMaxCandidates> m_candidates{};
};

struct TargetSettings {
    int lens = 0;
    bool ceiling = false;
    bool rear = false;
};

class TargetRun {
public:
    enum class Event { None, Taken, RunComplete };

    // A new run: the engine's own copy of the window's target table, current target 0. The
    // samples are not reset: a stale touch is ended by the next picture without a spot.
    void begin(const refpoints::TargetTable& targets, int lens);
    // The parser's report for one byte (state -2 when the byte ended no picture).
    Event onSlot(const _MultiCoodinates& slot, const Calibration& nine, const TargetSettings& s);

    int currentTarget() const { return m_current.load(); }
    int targetCount() const { return refpoints::targetCountForLens(m_lens); }
    const refpoints::TargetTable& targets() const { return m_targets; }
    // Camera points of the targets taken so far: raw (nine-point model) and model points
    // (corrected for the nine-point model, mirrored into the tracking frame for sixteen).
    const std::array<PointF32, 16>& rawPoints() const { return m_raw; }
    const std::array<PointF32, 16>& modelPoints() const { return m_model; }
    int sampleCount() const { return m_count; }
    bool taken() const { return m_taken; }

private:
    Event InputMCoordinate(const Calibration& nine, const TargetSettings& s);

    refpoints::TargetTable m_targets{};
    int m_lens = 0;
    std::atomic<int> m_current{0};
    int m_count = 0;
    int m_sumX = 0;
    int m_sumY = 0;
    bool m_taken = false;
    std::array<PointF32, 16> m_raw{};
    std::array<PointF32, 16> m_model{};
};

// The end of a run: the run's points into the model, the model fitted. Only a fit that succeeds is
// kept: then the record's point count and camera points are the run's. A failed fit leaves the
// record and the model as they were before the run (the previous calibration stays usable).
struct FinishResult {
    bool succeeded = false;
    int points = 0;  // 9 or 16
};
FinishResult finishRun(const TargetRun& run, CameraRecord& record, Calibration& nine, CalibrationWide& wide);

// Lens TU after sixteen targets: a ROI still at the whole picture becomes its upper half (the
// screen detection's narrower ROI stays). Returns whether it changed.
bool narrowRoiAfterManual(CameraRoi& roi);

}  // namespace manualcal
