// The engine's reaction to camera bridges that arrive or go while the driver runs: re-enumeration,
// screen areas, the tray, and the state start-up would have reached with the new number of cameras.
// GUI thread only.

#include <cstdio>

#include <QDebug>

#include "driver/engine/enginehost.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/vexamaincontrol.h"
#include "driver/engine/windows/alignmentdlg.h"
#include "driver/engine/windows/calibdlg.h"

namespace {

// The hot-plug trace goes to standard error as plain lines, beside the engine's debug output.
void trace(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

QString hex(std::uint32_t value) {
    return QString::number(value, 16);
}

}  // namespace

void vexamaincontrol::setUsbWatcher(usbwatch::Watcher* watcher) {
    if (m_usbWatcher == watcher)
        return;
    if (m_usbWatcher != nullptr)
        disconnect(m_usbWatcher, nullptr, this, nullptr);
    m_usbWatcher = watcher;
}

void vexamaincontrol::setRegistry() {
    usbwatch::Watcher* watcher = m_usbWatcher;
    if (watcher == nullptr) {
        qCWarning(lcEngine) << "no USB watcher: cameras plugged in or pulled out are not followed";
        return;
    }
    connect(watcher, &usbwatch::Watcher::bridgeArrived, this, &vexamaincontrol::bridgeArrived, Qt::UniqueConnection);
    connect(watcher, &usbwatch::Watcher::bridgeRemoved, this, &vexamaincontrol::bridgeRemoved, Qt::UniqueConnection);
    if (!watcher->start()) {
        qCWarning(lcEngine).noquote() << "cameras plugged in or pulled out are not followed:" << watcher->errorString();
    }
}

void vexamaincontrol::bridgeArrived(const usbwatch::Device& device) {
    trace(QStringLiteral("deviceName: ") + device.name + QLatin1Char('\n'));
    trace(QStringLiteral("Location ID: 0x%1\n\n").arg(hex(device.locationId)));
    // Each report is one device, and it is a bridge.
    qDebug() << 1 << 1;
    trace(QStringLiteral("Device added.\n"));
    deviceEvent(1);
}

void vexamaincontrol::bridgeRemoved(const usbwatch::Device& device) {
    trace(QStringLiteral("Device removed.\n"));
    deviceEvent(2);
    trace(QStringLiteral("privateDataRef->deviceName: ") + device.name + QLatin1Char('\n'));
    trace(QStringLiteral("privateDataRef->locationID: 0x%1.\n\n").arg(hex(device.locationId)));
}

void vexamaincontrol::deviceEvent(int event) {
    if (event != 1 && event != 2)
        return;
    if (m_inDeviceEvent) {
        // A report delivered from an event loop that runs inside the reaction (a message box):
        // handled once the reaction in progress is complete, never in the middle of it.
        m_pendingDeviceEvents.push_back(event);
        return;
    }
    m_inDeviceEvent = true;
    handleDeviceEvent(event);
    while (!m_pendingDeviceEvents.empty()) {
        const int next = m_pendingDeviceEvents.front();
        m_pendingDeviceEvents.erase(m_pendingDeviceEvents.begin());
        handleDeviceEvent(next);
    }
    m_inDeviceEvent = false;
}

void vexamaincontrol::handleDeviceEvent(int event) {
    const bool added = event == 1;
    const quint32 n = deviceCount();
    const int old = cameraCount();
    const bool wasReady = isReady();
    qDebug() << n << old;
    // A removal can leave as many bridges listed as there were cameras (another adapter, a bridge
    // that did not open): then the cameras' own bridges tell whether one of them went.
    if (added ? n <= static_cast<quint32>(old) : n >= static_cast<quint32>(old) && !m_link->cameraBridgeGone())
        return;

    // Joins every reader before a record or handle changes.
    SuspendDeviceCheck();
    if (added)
        GetMonitorInf();
    EngineHost* h = host();
    const int now = cameraCount();

    if (!isReady()) {
        // A set-up that worked and is now unusable (a camera gone, a bridge that does not open,
        // too many cameras): its windows go and the tray shows the camera items disabled.
        if (now == old && !wasReady)
            return;
        closeCameraWindows();
        if (h != nullptr) {
            if (!added)
                h->flashControllerWindow();
            h->rebuildTray();
        }
        return;
    }
    if (now == old) {
        // A bridge that is no camera came or went: the cameras are the same, tracking goes on.
        StartTracking();
        return;
    }

    if (!added) {
        closeCameraWindows();
        GetMonitorInf();
    }
    FirmwareVersionCheck();
    if (h != nullptr)
        h->rebuildTray();
    workflowStage = -1;
    restoreAfterHotPlug();

    DriverSetup& s = setup();
    if (s.FirstRun.load()) {
        s.LensSelect = 1;
        s.CheckCeiling = true;
        if (h != nullptr)
            h->startSetupWizard();
    }
}

void vexamaincontrol::restoreAfterHotPlug() {
    DriverSetup& s = setup();
    const int cameras = cameraCount();
    if (cameras == 1) {
        FirmwareLoad();
        resetCoordinate();
        // As at the start: only a calibration the driver can fit makes a stored set-up.
        if (fitStoredCalibration(0)) {
            StartAnalysis(0);
        } else {
            s.FirstRun = true;
        }
        return;
    }
    if (cameras == 2) {
        // Whether the second camera came now or both came at once, the set-up is the two-camera
        // start's: param.ini, both models, then the analysis that leads to tracking.
        qDebug() << "in~ in~";
        closeCameraWindows();
        if (EngineHost* h = host())
            h->loadTwoCameraSetup();
        const int first = cameraRecord(0).pointCount;
        const int second = cameraRecord(1).pointCount;
        const bool sameCounts = (first == 9 && second == 9) || (first == 16 && second == 16);
        const bool firstFitted = sameCounts && fitStoredCalibration(0);
        const bool secondFitted = sameCounts && fitStoredCalibration(1);
        if (firstFitted && secondFitted) {
            s.FirstRun = false;
            StartAnalysis(0);
        } else {
            qDebug() << "first";
            s.FirstRun = true;
        }
    }
}

void vexamaincontrol::closeCameraWindows() {
    // The reaction may run inside a window's own handler (an event loop of a box it opened), so every
    // window goes only once the handlers running now have returned.
    if (AlignmentDlg* window = m_alignmentWindow) {
        m_alignmentWindow = nullptr;
        disconnect(this, nullptr, window, nullptr);
        disconnect(window, nullptr, this, nullptr);
        const QPointer<AlignmentDlg> guard(window);
        window->setVisible(false);
        if (guard != nullptr)
            window->deleteLater();
    }
    deleteCalibrationWindowLater();
    if (EngineHost* h = host())
        h->closeSetupWizard();
}
