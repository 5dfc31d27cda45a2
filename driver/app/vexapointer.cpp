/*
 * Builds the controller, wires it to the camera engine and takes both apart again. The constructor
 * creates the engine, resets the set-up and fixes the two folders before it connects the engine's
 * signals, whose slots then choose each next workflow. The destructor stops the readers first,
 * then cuts the signals and frees the engine, and after it the wizard and the tray icon.
 */
#include "driver/app/vexapointer.h"

#include <cstring>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>

#include "driver/app/applog.h"
#include "driver/app/driverresources.h"
#include "driver/app/wizarddlg.h"
#include "driver/engine/vexamaincontrol.h"
#include "ui_vexapointer.h"

VexaPointer::VexaPointer(const EngineServices& services, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(std::make_unique<Ui_VexaPointer>()) {
    initDriverResources();
    ui->setupUi(this);

    m_engine = new vexamaincontrol(services);
    m_engine->setParent(this);

    resetDriverSetup();

    m_executableFolder = QCoreApplication::applicationDirPath();
    // This path contains the application name, which SingleApplication's constructor pins, so the
    // application object must exist before the controller.
    m_bundleFolder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);

    connectEngine();
}

VexaPointer::~VexaPointer() {
    qDebug() << "main destroy";
    if (m_engine != nullptr) {
        // A reader still running (a workflow the wizard started) must have returned before the
        // engine it uses is freed; StopDevice joins the readers.
        m_engine->StopDevice();
        disconnectEngine();
        // Deleted here although it is a Qt child: QWidget's destructor would free it only after
        // the texts, folders and set-up it reaches through EngineHost are gone.
        delete m_engine;
        m_engine = nullptr;
    }
    if (m_wizard != nullptr) {
        disconnectWizard(m_wizard);
        // The wizard has no Qt parent to free it; the QPointer becomes null by itself.
        delete m_wizard.data();
    }
    if (m_trayIcon != nullptr) {
        delete m_trayIcon;
        m_trayIcon = nullptr;
        // Only the reference is dropped: the icon does not own its context menu, which goes with
        // the controller as its Qt child.
        m_trayMenu = nullptr;
    }
}

void VexaPointer::connectEngine() {
    connect(m_engine, &vexamaincontrol::reSaveINI, this, &VexaPointer::doSaveINI);
    connect(m_engine, &vexamaincontrol::reStartTracking, this, &VexaPointer::StartTracking);
    connect(m_engine, &vexamaincontrol::workingDone, this, &VexaPointer::StopCalibration);
    connect(m_engine, &vexamaincontrol::reStartAnalysis, this, &VexaPointer::StartAnalysis);
    connect(m_engine, &vexamaincontrol::reStartMCalibration, this, &VexaPointer::StartMCalibration1);
    connect(m_engine, &vexamaincontrol::reStartPreMCalibration, this, &VexaPointer::StartPreMCalibration);
    connect(m_engine, &vexamaincontrol::reStartACalibration, this, &VexaPointer::StartACalibration1);
    connect(m_engine, &vexamaincontrol::reWritePixelThreshold, this, &VexaPointer::StartWritePixelThreshold);
}

// Mirrors connectEngine pair by pair; a signal added there needs its line here too.
void VexaPointer::disconnectEngine() {
    disconnect(m_engine, &vexamaincontrol::reSaveINI, this, &VexaPointer::doSaveINI);
    disconnect(m_engine, &vexamaincontrol::reStartTracking, this, &VexaPointer::StartTracking);
    disconnect(m_engine, &vexamaincontrol::workingDone, this, &VexaPointer::StopCalibration);
    disconnect(m_engine, &vexamaincontrol::reStartAnalysis, this, &VexaPointer::StartAnalysis);
    disconnect(m_engine, &vexamaincontrol::reStartMCalibration, this, &VexaPointer::StartMCalibration1);
    disconnect(m_engine, &vexamaincontrol::reStartPreMCalibration, this, &VexaPointer::StartPreMCalibration);
    disconnect(m_engine, &vexamaincontrol::reStartACalibration, this, &VexaPointer::StartACalibration1);
    disconnect(m_engine, &vexamaincontrol::reWritePixelThreshold, this, &VexaPointer::StartWritePixelThreshold);
}

QString VexaPointer::calibrationText(int index) const {
    // The engine counts these texts from 0, the language table from 1: index 0 gives cw(1).
    return m_texts.cw(index + 1);
}
