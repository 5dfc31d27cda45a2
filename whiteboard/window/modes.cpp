#include "whiteboard/window/dialog.h"

// Placeholder bodies, replaced as this concern is written.

void Dialog::OptMenuBtn() {}

void Dialog::OptWinBtn() {}

void Dialog::OptDaroroMode() {}

void Dialog::slotTrayActivated(QSystemTrayIcon::ActivationReason) {}

void Dialog::CreateMainMenu() {}

void Dialog::SetToolPosEnable() {}

void Dialog::MenubarHideShow(bool) {}

void Dialog::CreateTrayIcon() {}

void Dialog::DeleteMenus() {}
