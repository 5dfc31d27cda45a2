#pragma once

// The background analysis of one camera: the brightest value of every 4 x 4-pixel cell over the
// white screen's pictures, turned into the camera's threshold map (160 x 120 cells, 255 excludes a
// cell) by the workflow stage, the pen or laser mode, the stored calibration and the firmware.
//
// Coordinates: pictures are 640 x 480 bytes as the camera sends them (pixel (x, y) is byte
// 640 * y + x, not turned); cell (cx, cy) covers pixels 4 cx .. 4 cx + 3, 4 cy .. 4 cy + 3. Screen
// positions are desktop x (the model's result plus the area's left) and area-relative y, as the
// threshold rules compare them with the camera's MonitorArea (right and bottom exclusive).
//
// Threading: ScreenPositions is built while no reader maps through the models (readers stopped);
// BackgroundAnalysis is used by one thread at a time: begin on the GUI thread with the readers
// stopped, addPicture and complete on the camera's reader. Each camera has its own analysis, so
// its reference pixel and corner brightness are its own and survive from run to run.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QString>

#include <opencv2/core.hpp>

#include "driver/engine/link/camerarecord.h"

class Calibration;
class CalibrationWide;

namespace analysis {

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
constexpr int kCell = 4;
constexpr int kCellsX = kPictureWidth / kCell;   // 160
constexpr int kCellsY = kPictureHeight / kCell;  // 120
constexpr int kCellCount = kCellsX * kCellsY;    // 19200
constexpr int kSkippedPictures = 5;              // the screen turns white and the camera settles
constexpr int kRunLength = 10;                   // complete pictures before the completing one
constexpr std::uint8_t kExcluded = 255;
constexpr int kHighestThreshold = 254;  // a computed threshold never excludes its cell

// Where each camera pixel lies on the screen under the camera's stored calibration.
class ScreenPositions {
public:
    struct Setup {
        int lens = 0;
        int calibAction = 0;
        bool ceiling = false;
        bool rear = false;
        int pointCount = 0;  // the camera record's: 0, 9 or 16
    };

    ScreenPositions() = default;
    // Maps every pixel through the model the set-up selects. Without that model's point count no
    // pixel has a position. `calibrated` is whether the record holds 9 or 16 points at all.
    ScreenPositions(const Calibration& nine, const CalibrationWide& wide, const Setup& setup, const QRect& area);

    bool calibrated() const { return m_calibrated; }
    bool has(int x, int y) const { return m_known[index(x, y)] != 0; }
    QPoint at(int x, int y) const { return m_points[index(x, y)]; }
    // For tests: positions given directly (known pixels only).
    static ScreenPositions fromFunction(bool calibrated, const std::function<std::optional<QPoint>(int, int)>& f);

private:
    static int index(int x, int y) { return y * kPictureWidth + x; }
    bool m_calibrated = false;
    std::vector<std::uint8_t> m_known = std::vector<std::uint8_t>(kPictureWidth * kPictureHeight, 0);
    std::vector<QPoint> m_points = std::vector<QPoint>(kPictureWidth * kPictureHeight);
};

struct ThresholdSettings {
    int stage = -1;   // workflow stage at completion
    int penMode = 0;  // Pen_Touch_Mode: 0 pen, 1 laser
    int thresholdStatus = 0;
    int threshold = 0;
    int manualthreshold = 0;
    bool ceiling = false;
    QString firmwareVersion;  // the camera record's "%d.%d" text
};

struct CellCount {
    int cells = 0;  // cells that are not excluded
    unsigned short high = 0;
    unsigned short low = 0;
};

class BackgroundAnalysis {
public:
    enum class Step { Skipped, Accumulated, Completed, Ignored };

    // A new run: the map to 0, the picture count to 0. The positions are those of this run's
    // calibration; area is the camera's MonitorArea rectangle.
    void begin(ScreenPositions positions, const QRect& area, cv::Mat& map);
    // One complete picture (640 x 480 bytes). The first five are skipped, the next five raise the
    // per-cell maxima, the eleventh completes the run; later pictures are ignored.
    Step addPicture(const std::uint8_t* picture, cv::Mat& map);
    // Turns the maxima into thresholds and counts the cells that are not excluded.
    CellCount complete(const ThresholdSettings& settings, cv::Mat& map);

    int pictureCount() const { return m_pictureCount; }
    bool completed() const { return m_pictureCount > kRunLength; }
    QPoint referencePixel() const { return m_reference; }
    int zoneRadius() const { return m_radius; }
    int cornerBrightness() const { return m_cornerBrightness; }

private:
    void findReferencePixel(bool ceiling);
    void findZoneRadius(bool ceiling);
    bool cellInside(int cx, int cy) const;
    void applyCalibratedRule(const ThresholdSettings& s, cv::Mat& map) const;
    static void applyUncalibratedRule(const ThresholdSettings& s, cv::Mat& map);
    static void applyManualFollowsRule(const ThresholdSettings& s, cv::Mat& map);

    ScreenPositions m_positions;
    QRect m_area;
    std::vector<int> m_cornerPixels;  // picture indexes in the bottom corners
    int m_pictureCount = 0;
    QPoint m_reference;  // camera pixel; kept from run to run when none qualifies
    int m_radius = 0;
    int m_cornerBrightness = 0;
};

// Firmware version text as a decimal number; a text that is not a number reads as 0.
double firmwareNumber(const QString& version);
// The cell count as the two bytes the upload uses.
CellCount countCells(const cv::Mat& map);

// The first-run sensor values, set when contrast, contrast2, gain, threshold and manualthreshold are
// all 0. Returns whether they were set.
struct SensorValues {
    int contrast = 0, contrast2 = 0, gain = 0, threshold = 0, manualthreshold = 0, thresholdStatus = 0;
};
bool applyFirstRunSensorValues(SensorValues& v);
// An unset ROI (width and height 0) becomes the whole picture; x and y stay.
void completeRoi(CameraRoi& roi);

// What follows a completed run, after reWritePixelThreshold(devNum).
struct NextStep {
    enum Kind { None, ManualCalibration, Tracking, AutoCalibration, PreManualCalibration, Analysis } kind = None;
    int devNum = 0;
    bool stageBecomesManual = false;  // the workflow stage becomes 4
    bool printStage = false;
};
NextStep nextStep(int cameraCount, int stage, int devNum, int lens);

}  // namespace analysis
