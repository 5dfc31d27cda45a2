#include "whiteboard/window/dialog.h"

// Placeholder bodies, replaced as this concern is written.

bool Dialog::subBtnShown() const {
    return false;
}

QRect Dialog::subBtnArea() const {
    return {};
}

void Dialog::ClearSubButton() {}

void Dialog::focusMainBar() {}

void Dialog::OptToolPosLeft() {}

void Dialog::OptToolPosRight() {}

void Dialog::OptToolPosTop() {}

void Dialog::OptToolPosBottom() {}

void Dialog::CreateNoteSubBtn() {}

void Dialog::CreateColorSubBtn() {}

void Dialog::ShowPenWidthSlider() {}

void Dialog::CreateDrawSubBtn() {}

void Dialog::CreateEraseSubBtn() {}

void Dialog::CreateObjectSubBtn() {}

void Dialog::OptColorBtn() {}

void Dialog::OptPenWidthBtn() {}

void Dialog::OptTransBtn() {}

void Dialog::OptDrawBtn() {}

void Dialog::OptEraseBtn() {}

void Dialog::OptObjectBtn() {}

void Dialog::ClickColorBtn(QString) {}

void Dialog::ChangePenWidth(int) {}

void Dialog::ClickDrawBtn(QString) {}

void Dialog::ClickEraseBtn(QString) {}

void Dialog::ClickObjectBtn(QString) {}

void Dialog::SetButtonImageData() {}

void Dialog::InitToolBar() {}

void Dialog::ClearToolBarData() {}
