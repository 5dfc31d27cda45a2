// The tray: its ten items and their menu, the icon with its tooltip and balloon, the switch between
// pen and laser mode, the About window and the two programs the tray starts. GUI thread only.

#include <cstdio>

#include <QAction>
#include <QDebug>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QStandardPaths>

#include "driver/app/aboutdlg.h"
#include "driver/app/applog.h"
#include "driver/app/vexapointer.h"
#include "driver/engine/vexamaincontrol.h"
#include "platform/launch/launcher.h"

namespace {

constexpr int kPenMode = 0;
constexpr int kLaserMode = 1;
constexpr int kPenItem = 5;
constexpr int kLaserItem = 6;
// Tracking follows the background analysis that a change of mode starts.
constexpr int kStageTracking = -1;
constexpr int kBalloonMs = 10000;

// An object of an earlier tray build: it stops reaching the controller, disappears, and goes once the
// event loop is back, since the slot of one of its items may be running now.
void retire(QObject* object, QObject* controller) {
    if (object == nullptr)
        return;
    QObject::disconnect(object, nullptr, controller, nullptr);
    object->deleteLater();
}

// The mode items' shared work: `mode` is the item's mode, `from` the only mode it switches from.
void switchMode(VexaPointer& controller, int mode, int from) {
    if (controller.Pen_Touch_Mode != from) {
        // Nothing changes; Qt has already toggled the chosen item's mark, which is put back to the
        // mode in force (so the item of the current mode stays checked).
        if (QAction* item = controller.trayAction(mode == kPenMode ? kPenItem : kLaserItem))
            item->setChecked(controller.Pen_Touch_Mode == mode);
        return;
    }
    controller.Pen_Touch_Mode = mode;
    vexamaincontrol* engine = controller.engine();
    engine->workflowStage = kStageTracking;
    engine->StartAnalysis(0);

    if (QSystemTrayIcon* icon = controller.trayIcon())
        icon->hide();
    controller.createTrayActions();
    controller.setupTray();
    controller.trayIcon()->show();
    controller.saveMode();
}

}  // namespace

QAction* VexaPointer::trayAction(int key) const {
    if (key < 1 || key > static_cast<int>(m_trayActions.size()))
        return nullptr;
    return m_trayActions[static_cast<std::size_t>(key - 1)];
}

void VexaPointer::createTrayActions() {
    for (QAction* old : m_trayActions)
        retire(old, this);

    QFont font;
    for (std::size_t i = 0; i < m_trayActions.size(); ++i)
        m_trayActions[i] = new QAction(m_texts.t(static_cast<int>(i) + 1), this);

    connect(trayAction(1), &QAction::triggered, this, &VexaPointer::StartWizardMenu);
    connect(trayAction(2), &QAction::triggered, this, &VexaPointer::StartDisplay);
    connect(trayAction(3), &QAction::triggered, this, &VexaPointer::StartACalibration);
    connect(trayAction(4), &QAction::triggered, this, &VexaPointer::StartMCalibration);
    connect(trayAction(5), &QAction::triggered, this, &VexaPointer::StartPenMode);
    connect(trayAction(6), &QAction::triggered, this, &VexaPointer::StartLaserMode);
    connect(trayAction(7), &QAction::triggered, this, &VexaPointer::StartArdel);
    connect(trayAction(8), &QAction::triggered, this, &VexaPointer::StartSIPF);
    // The About window runs a modal loop of its own. Started from the menu's click handler, a tray
    // rebuild during that loop (a camera plugged in) would free the menu under its own handler; queued,
    // the loop runs with no menu code beneath it.
    connect(trayAction(9), &QAction::triggered, this, &VexaPointer::StartAbout, Qt::QueuedConnection);
    connect(trayAction(10), &QAction::triggered, this, &QWidget::close);

    const struct {
        int key;
        int mode;
    } modeItems[] = {{kPenItem, kPenMode}, {kLaserItem, kLaserMode}};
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
    if (m_trayIcon != nullptr)
        m_trayIcon->hide();
    if (m_trayMenu != nullptr)
        m_trayMenu->hide();
    retire(m_trayIcon, this);
    retire(m_trayMenu, this);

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
    trayAction(7)->setEnabled(QFileInfo::exists(whiteboard));

    const bool ready = m_engine->isReady();
    for (int key = 1; key <= 6; ++key)
        trayAction(key)->setEnabled(ready);
    m_trayIcon->setIcon(QIcon(QStringLiteral(":/VexaPointer/icon")));
    m_trayIcon->setToolTip(ready ? m_texts.m(16) : m_texts.m(17));
    m_trayIcon->show();
    QString balloon = ready ? m_texts.m(18) : m_texts.m(19);
    if (!ready && m_bridgeNotice) {
        // A camera that is there but may not be opened is said so, with what helps, not as "none".
        const QString notice = m_bridgeNotice();
        if (!notice.isEmpty()) {
            std::fprintf(stderr, "%s\n", notice.toLocal8Bit().constData());
            std::fflush(stderr);
            balloon = notice;
        }
    }
    m_balloonText = balloon;
    m_trayIcon->showMessage(m_texts.m(15), QStringLiteral("\r\n") + balloon,
                            ready ? QSystemTrayIcon::Information : QSystemTrayIcon::Critical, kBalloonMs);

    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &VexaPointer::slotTrayActivated);
}

void VexaPointer::slotTrayActivated(QSystemTrayIcon::ActivationReason) {}

void VexaPointer::StartPenMode() {
    switchMode(*this, kPenMode, kLaserMode);
}

void VexaPointer::StartLaserMode() {
    switchMode(*this, kLaserMode, kPenMode);
}

void VexaPointer::StartAbout() {
    AboutDlg dialog;
    dialog.title = m_texts.t(9);
    const int cameras = m_engine->cameraCount();
    if (cameras == 1)
        dialog.firmware = m_engine->cameraRecord(0).firmwareVersion;
    else if (cameras == 2)
        dialog.firmware = m_engine->cameraRecord(0).firmwareVersion + QStringLiteral("   ") +
                          m_engine->cameraRecord(1).firmwareVersion;
    dialog.setLink(LanguageIndex == 14);
    dialog.exec();
}

void VexaPointer::StartSIPF() {
    const QString keyboard = QStandardPaths::findExecutable(QStringLiteral("onboard"));
    if (keyboard.isEmpty()) {
        qCWarning(lcApp) << "no on-screen keyboard: onboard is not on PATH";
        return;
    }
    if (m_launcher == nullptr) {
        qCWarning(lcApp) << "no launcher: the on-screen keyboard is not started";
        return;
    }
    if (!m_launcher->startDetached(keyboard, {}))
        qCWarning(lcApp) << "the on-screen keyboard did not start:" << keyboard;
}

void VexaPointer::StartArdel() {
    const QString whiteboard = whiteboardPath();
    if (m_launcher == nullptr) {
        qCWarning(lcApp) << "no launcher: the whiteboard program is not started";
        return;
    }
    // The item was enabled when the tray was built; the program may have gone since.
    if (!m_launcher->startDetached(whiteboard, {}))
        qCWarning(lcApp) << "the whiteboard program did not start:" << whiteboard;
}
