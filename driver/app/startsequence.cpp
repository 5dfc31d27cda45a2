// The driver's start sequence and its two quit paths. GUI thread only.

#include <cstring>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>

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
        // Any stored field makes the set-up complete, even one that says only "rear".
        const bool missing = LensSelect == 0 && !CheckCeiling && !CheckRear &&
                             m_engine->cameraRecord(0).pointCount == 0 && CalibAction == 0;
        if (missing) {
            FirstRun = true;
            return false;
        }
        m_engine->MakePoint(0);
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
        m_engine->MakePoint(0);
        m_engine->MakePoint(1);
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
