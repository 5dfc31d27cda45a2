#include "whiteboard/window/dialog.h"

#include "ui_dialog.h"

// Placeholder bodies, replaced as this concern is written.

Dialog::Dialog(QWidget* parent) : QDialog(parent), ui(new Ui::Dialog) {
    ui->setupUi(this);
}

Dialog::~Dialog() {
    DeleteData();
    delete ui;
}

void Dialog::InitDialog() {}

void Dialog::DeleteData() {}

void Dialog::MousePressOpt(int, QPoint) {}

void Dialog::MouseMoveOpt(int, QPoint) {}

void Dialog::MouseReleaseOpt(int, QPoint) {}

void Dialog::setWindowCursor(Qt::CursorShape) {}

void Dialog::SaveConfigData() {}

void Dialog::SaveConfigData(ConfigInfomation) {}

void Dialog::OptConfiguration() {}

void Dialog::OptVirtureKeyboard() {}

void Dialog::mousePressEvent(QMouseEvent*) {}

void Dialog::mouseReleaseEvent(QMouseEvent*) {}

void Dialog::mouseMoveEvent(QMouseEvent*) {}

void Dialog::keyPressEvent(QKeyEvent*) {}

void Dialog::paintEvent(QPaintEvent*) {}

void Dialog::closeEvent(QCloseEvent*) {}
