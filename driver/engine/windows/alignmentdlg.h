#pragma once

// The live camera view of one camera: a frameless window over the camera's screen area that shows
// the camera's whole picture (640 x 480, unscaled) in its middle, a thick black frame near the
// area's edges and an OK button, so that the user can aim the camera at the screen. F10 opens the
// engineer dialog; the window relays the dialog's changes to the engine with its camera number.
//
// Coordinates: the area is a camera's MonitorArea rectangle in desktop pixels, right and bottom
// exclusive (W = right - left, H = bottom - top); the layout below is in window pixels.
//
// Threading: GUI thread only. Pictures come from a camera's reader thread through the engine's
// newFrame signal, queued, so drawImage runs on the GUI thread.
//
// Ownership: the engine creates one window per camera view, without a parent, and deletes it once
// the view has ended (deferred: the window's own OK handler is still on the stack when the view
// ends). The window owns its engineer dialog and deletes it with itself.

#include <memory>

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QString>

#include "driver/engine/windows/engineermode.h"

class QKeyEvent;
class QLabel;
class QPaintEvent;
class QPushButton;

namespace Ui {
class AlignmentDlg;
}

class AlignmentDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kFrameInset = 50;  // the frame's centre line, from each edge
    static constexpr int kFrameWidth = 50;  // pen width: the band lies 25 to 75 pixels inside

    explicit AlignmentDlg(QWidget* parent = nullptr);
    ~AlignmentDlg() override;

    // The camera's screen area (desktop pixels, right and bottom exclusive). setRect lays the window
    // out for it.
    void setArea(const QRect& area) { m_rect = area; }
    QRect area() const { return m_rect; }
    void setRect();

    void setCameraNumber(int devNum) { m_camera = devNum; }
    int cameraNumber() const { return m_camera; }

    // The sensor values the engineer dialog starts from; kept up to date by parameterChange.
    void setSensorValues(const SensorValues& values) { m_values = values; }
    SensorValues sensorValues() const { return m_values; }

    // Opens (the first time: creates) the engineer dialog in the middle of the area with the
    // window's current values. F10 runs it.
    void clickEM();
    // Null until the first F10.
    EngineerMode* engineerMode() const { return m_engineer.get(); }

    QLabel* pictureLabel() const;
    QPushButton* okButton() const;

public slots:
    void drawImage(QImage qimage);
    void clickOK();
    void parameterChange(int thresstatus, int contrast, int contrast2, int gain, int threshold, int manualthreshold);
    void parameterSend(QString addr, QString value);

signals:
    void workingDone(int devNum);
    void setSensorParameters(int devNum, int thresstatus, int contrast, int contrast2, int gain, int threshold,
                             int manualthreshold);
    void setParameterSend(QString addr, QString value);

protected:
    // Escape runs clickOK, F10 clickEM; every other key is ignored.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect m_rect;
    int m_camera = 0;
    SensorValues m_values;
    std::unique_ptr<EngineerMode> m_engineer;
    std::unique_ptr<Ui::AlignmentDlg> ui;
};
