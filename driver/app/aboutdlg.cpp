#include "driver/app/aboutdlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPixmap>

#include "driver/app/driverresources.h"
#include "ui_aboutdlg.h"

AboutDlg::AboutDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui_AboutDlg>()) {
    initDriverResources();
    ui->setupUi(this);
    // Replaces the whole set of flags; CustomizeWindowHint turns off the default title bar
    // buttons, so no close button appears.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                   Qt::CustomizeWindowHint);
    // The fixed-size hint acts on Windows only; elsewhere the size itself is fixed.
    setFixedSize(size());

    ui->labelSoftVer->setText(QStringLiteral("Driver Version : ") + QCoreApplication::applicationVersion());
    ui->labelCopyright->setGeometry(30, 115, 350, 16);
    ui->labelWeb->setVisible(false);
    ui->IconLabel->setPixmap(QPixmap(QStringLiteral(":/VexaPointer/about")));
    ui->labelAppName->setText(QStringLiteral("Quillex"));
    ui->labelCopyright->setText(QStringLiteral("Copyright (C) The Quillex developers. All rights reserved."));
    ui->IconLabel->setGeometry(30, 20, 90, 50);
    connect(ui->pushOk, &QPushButton::clicked, this, &AboutDlg::clickOk);
}

// Defined here because the unique_ptr needs the complete Ui_AboutDlg, which the header only
// declares.
AboutDlg::~AboutDlg() = default;

void AboutDlg::setLink(bool) {
    setWindowTitle(title);
    ui->labelHardVer->setText(QStringLiteral("Firmware Version : ") + firmware);
}

void AboutDlg::clickOk() {
    // Hiding comes first, as it ends a running exec() before the native window goes.
    setVisible(false);
    destroy(true, true);
}

void AboutDlg::keyPressEvent(QKeyEvent* event) {
    // Only Escape acts; QDialog's own keys (Enter for the default button) are not wanted here. The OK
    // button takes no focus (see the form), or Return and Space would reach it and press it.
    if (event->key() == Qt::Key_Escape)
        clickOk();
}

void AboutDlg::closeEvent(QCloseEvent* event) {
    destroy(true, true);
    event->accept();
}
