#pragma once

// The calibration window: a frameless window laid over one camera's screen area while a calibration
// or the background analysis runs. Screens (mode): 0 black, 1 manual targets (background picture,
// the current target's marker and the two instruction lines), 2 the 16-circle pattern of the
// automatic calibration, 3 white; any other mode paints nothing.
//
// Coordinates: the rectangle is the camera's MonitorArea in desktop pixels, right and bottom
// exclusive (W = right - left, H = bottom - top are the painted size); the target table is in window
// pixels, relative to the rectangle's top left.
//
// Threading: GUI thread only. Readers reach the window through queued calls (setCurrentTarget,
// refreshPoint, hide); the window never reads engine state.
//
// Ownership: the engine creates at most one window, without a parent, and deletes it once no reader
// can still address it (deferred when the deletion starts from the window's own Escape signal). The
// instruction texts are copies.

#include <QDialog>
#include <QRect>
#include <QString>

#include "driver/engine/calibration/referencepoints.h"

class QCloseEvent;
class QKeyEvent;
class QPaintEvent;
class QPainter;

class CalibDlg : public QDialog {
    Q_OBJECT

public:
    enum Mode : int { BlackScreen = 0, ManualTargets = 1, CirclePattern = 2, WhiteScreen = 3 };

    // Pattern circles: bounding squares of 120 and 80 pixels about each target.
    static constexpr int kLargeRadius = 60;
    static constexpr int kSmallRadius = 40;
    // The marker picture's size and the box the instruction lines are centred in.
    static constexpr int kMarkerSize = 113;
    static constexpr int kTextWidth = 900;
    static constexpr int kTextHeight = 100;

    explicit CalibDlg(QWidget* parent = nullptr);
    ~CalibDlg() override;

    // Geometry := the rectangle, and the target table of the lens in the manual (column by column)
    // or automatic (row by row) order. A lens other than 0, 1, 2 leaves the table as it is.
    void InitialMCalibration();
    void InitialACalibration();

    int mode = BlackScreen;
    QRect rectangle;
    int currentTarget = 0;
    int lens = 0;
    int ceiling = 0;  // 1: the pattern's marker row is the bottom row
    refpoints::TargetTable targets{};
    QString instructionText1;  // CW1
    QString instructionText2;  // CW2
    int cameraNumber = 0;
    bool rightToLeft = false;

    int areaWidth() const { return refpoints::areaWidth(rectangle); }
    int areaHeight() const { return refpoints::areaHeight(rectangle); }

public slots:
    // Repaint request; the engine's refreshPoint() is connected here while a run lasts.
    void refreshPoint();
    // The engine's copy of the run's current target (queued from the reader), then a repaint.
    void setCurrentTarget(int target);

signals:
    // Escape was pressed; always carries cameraNumber (0).
    void workingDone(int devNum);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnDrawScreen1(QPainter& painter);  // black
    void OnDrawScreen2(QPainter& painter);  // white
    void OnDrawPattern(QPainter& painter);
    void OnDrawPoint(QPainter& painter);
    void OnChangePointPosition(QPainter& painter);
    void fillArea(QPainter& painter, const QColor& colour);
};
