// The driver's start sequence and its two quit paths. GUI thread only.

#include <cstring>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>

#include "driver/app/applog.h"
#include "driver/app/vexapointer.h"
#include "driver/engine/vexamaincontrol.h"

namespace {

QString serialText(const CameraRecord& record) {
    const auto& field = record.serialNumber;
    return QString::fromLatin1(field.data(), static_cast<int>(strnlen(field.data(), field.size())));
}

bool bothCounts(const CameraRecord& first, const CameraRecord& second, int count) {
    return first.pointCount == count && second.pointCount == count;
}

}  // namespace

void VexaPointer::initialStart() {
    // Armed before the cameras are opened, so that no bridge that comes or goes meanwhile is missed.
    m_engine->setRegistry();
    m_engine->InitDeviceCheck();
    m_engine->GetMonitorInf();
    createTrayActions();
    setupTray();

    if (m_engine->isReady()) {
        const int cameras = qMin<int>(m_engine->cameraCount(), 2);
        for (int camera = 0; camera < cameras; ++camera)
            qDebug().noquote() << serialText(m_engine->cameraRecord(camera)) + QLatin1Char(' ');
        m_engine->FirmwareVersionCheck();
        restoreStoredSetup();
    }

    if (FirstRun) {
        LensSelect = 1;
        CheckCeiling = true;
        StartWizardMenu();
    }
}

bool VexaPointer::restoreStoredSetup() {
    const int cameras = m_engine->cameraCount();
    if (cameras == 1) {
        m_engine->FirmwareLoad();
        m_engine->resetCoordinate();
        // Only a calibration the driver can fit makes a stored set-up: a first run cancelled after
        // its first page leaves the lens and mounting in the camera, and tracking on them would
        // follow no calibration at all.
        if (!m_engine->fitStoredCalibration(0)) {
            qCInfo(lcApp) << "the camera holds no usable calibration: the first run follows";
            FirstRun = true;
            return false;
        }
        m_engine->StartAnalysis(0);
        return true;
    }
    if (cameras == 2) {
        loadParamINIFile();
        const CameraRecord& first = m_engine->cameraRecord(0);
        const CameraRecord& second = m_engine->cameraRecord(1);
        if (!bothCounts(first, second, 9) && !bothCounts(first, second, 16)) {
            FirstRun = true;
            return false;
        }
        // Both fits are made; either one failing leaves no stored set-up.
        const bool firstFitted = m_engine->fitStoredCalibration(0);
        const bool secondFitted = m_engine->fitStoredCalibration(1);
        if (!firstFitted || !secondFitted) {
            qCInfo(lcApp) << "param.ini holds no usable calibration of both cameras: the first run follows";
            FirstRun = true;
            return false;
        }
        m_engine->StartAnalysis(0);
        return true;
    }
    return false;
}

void VexaPointer::closeEvent(QCloseEvent* event) {
    m_engine->StopDevice();
    saveSensorParameters(0);
    QCoreApplication::exit(0);
    event->accept();
}

void VexaPointer::callClose() {
    // The wizard may have started a workflow: its readers stop before the loop ends and the engine goes.
    m_engine->StopDevice();
    QCoreApplication::exit(0);
}
