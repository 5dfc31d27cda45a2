// The live camera view: StartDisplay with its alignment window, the pictures the camera's reader
// hands to the window, StopDisplay with the hand-over to the next camera, and the window's sensor
// values and the engineer dialog's register writes. GUI thread, but for DisplayCallback (the reader).

#include <optional>

#include <QDebug>

#include "driver/engine/enginehost.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/vexamaincontrol.h"
#include "driver/engine/windows/alignmentdlg.h"
#include "driver/engine/windows/liveview.h"

// ---- live view (GUI thread) -------------------------------------------------------------------------

void vexamaincontrol::StartDisplay(int devNum) {
    // A view still open (the view asked for again) is closed first, once its reader has stopped,
    // rather than left behind on the screen, connected, with no one to delete it.
    if (m_alignmentWindow != nullptr) {
        StopDevice();
        deleteAlignmentWindow();
    }

    auto* window = new AlignmentDlg(nullptr);
    m_alignmentWindow = window;

    DriverSetup& s = setup();
    if (s.FirstRun.load()) {
        const SensorValues first = SensorValues::firstRun();
        s.Contrast = first.contrast;
        s.Contrast2 = first.contrast2;
        s.Gain = first.gain;
        s.ThresholdStatus = first.thresstatus;
        threshold = first.threshold;
        manualthreshold = first.manualthreshold;
    }
    window->setSensorValues(SensorValues{s.Contrast.load(), s.Contrast2.load(), s.Gain.load(), threshold.load(),
                                         manualthreshold.load(), s.ThresholdStatus.load()});

    // newFrame comes from the reader's thread: queued, so the window draws on its own thread.
    connect(this, &vexamaincontrol::newFrame, window, &AlignmentDlg::drawImage, Qt::QueuedConnection);
    connect(window, &AlignmentDlg::workingDone, this, &vexamaincontrol::StopDisplay);
    connect(window, &AlignmentDlg::setSensorParameters, this, &vexamaincontrol::setSensorParameters);
    connect(window, &AlignmentDlg::setParameterSend, this, &vexamaincontrol::setParameterSend);

    window->setCameraNumber(devNum);
    if (devNum >= 0 && devNum < static_cast<int>(m_monitorAreas.size()))
        window->setArea(m_monitorAreas[static_cast<std::size_t>(devNum)].area);
    window->setRect();
    window->show();

    startWorkflow(ModeDisplay, true, devNum, CommandSequence::LiveView);
}

// ---- the camera's pictures (reader thread) ------------------------------------------------------------

void vexamaincontrol::DisplayCallback(const unsigned char* data, unsigned long length) {
    if (!m_assembly.feed(data, length))
        return;
    // A whole, aligned picture. The QImage owns its pixels, so it crosses to the window's thread
    // while the assembly goes on with the next picture.
    emit newFrame(liveview::picture(m_assembly.picture(), setup().LensSelect.load()));
}

QImage vexamaincontrol::IplImage2QImage(const cv::Mat& image) {
    return liveview::IplImage2QImage(image);
}

// ---- the window's slots (GUI thread) ------------------------------------------------------------------

void vexamaincontrol::StopDisplay(int devNum) {
    // Joins the view's reader: nothing of the view runs once the window goes.
    StopDevice();

    if (AlignmentDlg* window = m_alignmentWindow) {
        m_alignmentWindow = nullptr;
        disconnect(this, &vexamaincontrol::newFrame, window, &AlignmentDlg::drawImage);
        disconnect(window, &AlignmentDlg::workingDone, this, &vexamaincontrol::StopDisplay);
        disconnect(window, &AlignmentDlg::setSensorParameters, this, &vexamaincontrol::setSensorParameters);
        disconnect(window, &AlignmentDlg::setParameterSend, this, &vexamaincontrol::setParameterSend);
        // This slot runs inside the window's own OK handler: it goes once that has returned.
        window->deleteLater();
    }

    const int cameras = cameraCount();
    if (devNum + 1 < cameras) {
        StartDisplay(devNum + 1);
        return;
    }
    auto calibrated = [this](int camera) {
        const int points = cameraRecord(camera).pointCount;
        return points == 9 || points == 16;
    };
    if (cameras == 1) {
        if (calibrated(0))
            emit reStartAnalysis(0);
    } else if (cameras == 2) {
        workflowStage = -1;
        if (calibrated(0) && cameraRecord(0).pointCount == cameraRecord(1).pointCount)
            emit reStartAnalysis(0);
    }
}

void vexamaincontrol::setSensorParameters(int devNum, int thresstatus, int contrast, int contrast2, int gain,
                                          int threshold, int manualthreshold) {
    DriverSetup& s = setup();
    s.Contrast = contrast;
    s.Contrast2 = contrast2;
    s.Gain = gain;
    s.ThresholdStatus = thresstatus;
    this->threshold = threshold;
    this->manualthreshold = manualthreshold;
    if (EngineHost* h = host())
        h->saveSensorParameters(devNum);
    sendSequence(devNum, CommandSequence::Sensor);
}

void vexamaincontrol::setParameterSend(QString addr, QString value) {
    qDebug() << addr << value;
    QString why;
    const std::optional<CommandFrame> frame = registerWriteFrame(addr, value, &why);
    if (!frame) {
        if (!why.isEmpty())
            qCWarning(lcEngine) << "register write refused:" << why;
        return;
    }
    // To the camera of the live view whose engineer dialog sent it (the only window connected to
    // this slot); camera 0 when no view is open.
    const int camera = m_alignmentWindow != nullptr ? m_alignmentWindow->cameraNumber() : 0;
    m_link->writeFrame(camera, *frame);
}
