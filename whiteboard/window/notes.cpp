#include "whiteboard/window/dialog.h"

// Placeholder bodies, replaced as this concern is written.

QString Dialog::currentNoteCreate() const {
    return {};
}

void Dialog::setCurrentPageImage(const QImage&) {}

QImage Dialog::backgroundImage() const {
    return {};
}

void Dialog::DrawNoteCountText(bool) {}

void Dialog::ChangeNote(QString) {}

void Dialog::DeleteNote(QString) {}

void Dialog::CloseNoteListDialog() {}

void Dialog::BackGroundClipArtImage(QString) {}

void Dialog::ClickNoteBtn(QString) {}

void Dialog::OptNoteBtn() {}

void Dialog::OptPreNoteBtn() {}

void Dialog::OptPostNoteBtn() {}

void Dialog::OptNoteListBtn() {}

void Dialog::OptNoteSave() {}

void Dialog::OptNotePrint() {}

void Dialog::InitProject(bool) {}

void Dialog::ClearNotes() {}
