#pragma once

// The calibration targets' screen positions and the step that loads a camera's stored points into
// its calibration model. Pure functions: no engine, no window, no thread of their own.
//
// Coordinate spaces: target tables and screen points are in pixels of the camera's screen area
// (relative to its top left), W x H being the area's size (MonitorArea: right and bottom exclusive).
// Camera points are pixels of the 640 x 480 picture; the sixteen-point model reads them in the
// tracking frame, the picture mirrored by the mounting (mirrorToTrackingFrame).
//
// Threading: callers make sure that no reader maps through the models being written.

#include <array>

#include <QPoint>
#include <QRect>

#include "driver/engine/link/camerarecord.h"

class Calibration;
class CalibrationWide;

namespace refpoints {

using TargetTable = std::array<PointF32, 16>;

// Manual calibration shows its targets column by column (index = row + n * column), automatic
// calibration row by row (index = column + n * row).
enum class TargetOrder { ColumnByColumn, RowByRow };

// The mirror's far edge. Every calibration stored so far holds camera points mirrored with 639 and
// 479, so the same edge is used wherever a camera pixel enters the tracking frame.
constexpr int kMirrorRight = 639;
constexpr int kMirrorBottom = 479;

// Number of targets for a lens: 9 for lens 0, 16 for lens 1 and 2, 0 for any other.
int targetCountForLens(int lens);

// The table for n x n targets (n = 3 for 9 targets, 4 for 16) on a W x H area; int arithmetic, the
// product divided (100 + ((W - 200) * k) / 2, 70 + ((W - 140) * k) / 3). Entries past n * n are left
// as they are.
void fillTargets(TargetTable& table, int targets, TargetOrder order, int width, int height);
// The table of a lens (9 or 16 targets); a lens other than 0, 1 and 2 leaves the table unchanged.
// Returns the number of targets written.
int fillTargetsForLens(TargetTable& table, int lens, TargetOrder order, int width, int height);

// Width and height of a MonitorArea rectangle (right and bottom exclusive).
inline int areaWidth(const QRect& area) {
    return area.right() - area.left();
}
inline int areaHeight(const QRect& area) {
    return area.bottom() - area.top();
}

// A camera pixel of the picture as sent, in the tracking frame of the sixteen-point model. Lens 2
// looks at the screen unturned; the other lenses' pictures arrive turned by 180 degrees.
QPoint mirrorToTrackingFrame(int lens, bool ceiling, bool rear, int x, int y);

// Rebuilds a record's screen points from its screen area, in the window's target order for the
// calibration action (2: manual order, 9 or 16 by lens; 3: automatic order, always 16). Any other
// action leaves the record unchanged. Returns the number of points written.
int resetCoordinate(CameraRecord& record, const QRect& area, int lens, int calibAction);

struct MakePointSettings {
    int lens = 0;
    int calibAction = 0;
    bool ceiling = false;
    bool rear = false;
    int stage = -1;  // workflow stage: -1 restores stored points, 2 follows an automatic calibration
};

enum class FitOutcome { NinePoint, SixteenSucceeded, SixteenFailed };

// Loads a record's points into the model that the set-up selects and fits it. Screen points come
// from the record at stage -1, otherwise from windowTargets (when null they stay as the model has
// them). After an automatic calibration (action 3, stage 2) the mirrored camera points are written
// back into the record.
FitOutcome makePoint(CameraRecord& record, Calibration& nine, CalibrationWide& wide, const MakePointSettings& s,
                     const TargetTable* windowTargets);

}  // namespace refpoints
