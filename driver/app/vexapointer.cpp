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
        delete m_engine;
        m_engine = nullptr;
    }
    // The setup wizard, once it exists, goes here, after the engine.
    if (m_trayIcon != nullptr) {
        delete m_trayIcon;
        m_trayIcon = nullptr;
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
    return m_texts.cw(index + 1);
}

QAction* VexaPointer::trayAction(int key) const {
    if (key < 1 || key > static_cast<int>(m_trayActions.size()))
        return nullptr;
    return m_trayActions[static_cast<std::size_t>(key - 1)];
}

void VexaPointer::createTrayActions() {
    QFont font;
    for (std::size_t i = 0; i < m_trayActions.size(); ++i) {
        m_trayActions[i] = new QAction(m_texts.t(static_cast<int>(i) + 1), this);
    }
    // Only the quit item has its slot yet; the others are wired as their workflows are built.
    connect(trayAction(10), &QAction::triggered, this, &QWidget::close);

    const struct {
        int key;
        int mode;
    } modeItems[] = {{5, 0}, {6, 1}};
    for (const auto& item : modeItems) {
        QAction* action = trayAction(item.key);
        const bool inForce = Pen_Touch_Mode == item.mode;
        action->setCheckable(true);
        action->setChecked(inForce);
        font.setWeight(inForce ? QFont::Bold : QFont::Normal);
        action->setFont(font);
    }
}

void VexaPointer::setupTray() {
    m_trayMenu = new QMenu(this);
    for (int key : {1, 2, 3, 4})
        m_trayMenu->addAction(trayAction(key));
    m_trayMenu->addSeparator();
    for (int key : {5, 6})
        m_trayMenu->addAction(trayAction(key));
    m_trayMenu->addSeparator();
    for (int key : {8, 7})
        m_trayMenu->addAction(trayAction(key));
    m_trayMenu->addSeparator();
    for (int key : {9, 10})
        m_trayMenu->addAction(trayAction(key));
    m_trayMenu->setDefaultAction(trayAction(1));

    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setContextMenu(m_trayMenu);

    const QString whiteboard = whiteboardPath();
    qDebug() << whiteboard;
    trayAction(7)->setEnabled(QFile::exists(whiteboard));

    const bool ready = m_engine->isReady();
    for (int key = 1; key <= 6; ++key)
        trayAction(key)->setEnabled(ready);
    m_trayIcon->setIcon(QIcon(QStringLiteral(":/VexaPointer/icon")));
    m_trayIcon->setToolTip(ready ? m_texts.m(16) : m_texts.m(17));
    m_trayIcon->show();
    m_trayIcon->showMessage(m_texts.m(15), QStringLiteral("\r\n") + (ready ? m_texts.m(18) : m_texts.m(19)),
                            ready ? QSystemTrayIcon::Information : QSystemTrayIcon::Critical, 10000);

    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &VexaPointer::slotTrayActivated);
}
