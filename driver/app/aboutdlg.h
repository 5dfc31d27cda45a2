#pragma once

// The About window: the driver's picture, name and version, the firmware version of the cameras and
// a notice line. A modal dialog with a title bar but no close button, fixed in size and kept above
// other windows. The caller sets the title and firmware texts, then setLink shows them; OK and Escape
// hide the dialog (which ends a running exec()) and release its native window.
//
// Threading: GUI thread only. Ownership: the caller's; the form's widgets are its Qt children.

#include <memory>

#include <QDialog>
#include <QString>

class QCloseEvent;
class QKeyEvent;
class Ui_AboutDlg;

class AboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit AboutDlg(QWidget* parent = nullptr);
    ~AboutDlg() override;

    // Puts the title into the window title and the firmware text after "Firmware Version : ". The
    // flag changes nothing.
    void setLink(bool flag);

    // Empty until the caller sets them.
    QString title;
    QString firmware;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void clickOk();

private:
    std::unique_ptr<Ui_AboutDlg> ui;
};
