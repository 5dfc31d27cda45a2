// What the engine's hot-plug reaction asks of the controller. GUI thread only.

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "driver/app/vexapointer.h"

void VexaPointer::rebuildTray() {
    QSystemTrayIcon* oldIcon = m_trayIcon;
    QMenu* oldMenu = m_trayMenu;
    const auto oldActions = m_trayActions;
    if (oldIcon != nullptr)
        oldIcon->hide();
    createTrayActions();
    setupTray();
    // The previous tray goes once the handler running now has returned (a menu may have brought us
    // here); otherwise every plug and pull would leave an icon, a menu and ten actions behind.
    if (oldIcon != nullptr)
        oldIcon->deleteLater();
    if (oldMenu != nullptr)
        oldMenu->deleteLater();
    for (QAction* action : oldActions) {
        if (action != nullptr)
            action->deleteLater();
    }
}

void VexaPointer::loadTwoCameraSetup() {
    loadParamINIFile();
}

void VexaPointer::closeSetupWizard() {
    closeWizard();
}

void VexaPointer::startSetupWizard() {
    StartWizardMenu();
}

void VexaPointer::flashControllerWindow() {
    setVisible(true);
    setVisible(false);
}
