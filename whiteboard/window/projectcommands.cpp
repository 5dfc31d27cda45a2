#include "whiteboard/window/dialog.h"

// Placeholder bodies, replaced as this concern is written.

void Dialog::OpenWBDFile(QString) {}

void Dialog::OptNewLecture() {}

void Dialog::OptProjectOpen() {}

int Dialog::OptProjectSave() {
    return 0;
}

void Dialog::OptProjectSaveAs() {}

void Dialog::OptCloseArdel() {}

bool Dialog::DeleteDirectory(QString) {
    return true;
}
