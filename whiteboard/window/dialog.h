#pragma once

// The whiteboard's one window: a frameless full-screen drawing surface with its toolbar, notes,
// image objects, project commands, popup menu and tray icon, and the link to the driver. The
// concerns live in their own classes (the drawing state, the live drawing and editing, the settings,
// the language lists, the driver link); this class owns them, wires them together and keeps the
// window's slots. Its members are defined in one source file per concern (dialog.cpp, toolbar.cpp,
// notes.cpp, projectcommands.cpp, images.cpp, modes.cpp). GUI thread only.

#include <memory>

#include <QDialog>
#include <QSystemTrayIcon>

#include "whiteboard/link/pointersink.h"
#include "whiteboard/settings/configinfomation.h"
#include "whiteboard/view/viewhost.h"

class QCloseEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;

namespace Ui {
class Dialog;
}

class Dialog : public QDialog, public ViewHost, public PointerSink {
    Q_OBJECT

public:
    explicit Dialog(QWidget* parent = nullptr);
    ~Dialog() override;

    // The start sequence; the window is shown at its end.
    void InitDialog();
    // The single shut-down path; runs once, a later call does nothing.
    void DeleteData();

    // PointerSink: the driver's pens as pointers 1 to 3.
    void MousePressOpt(int pointer, QPoint point) override;
    void MouseMoveOpt(int pointer, QPoint point) override;
    void MouseReleaseOpt(int pointer, QPoint point) override;

    // ViewHost.
    QString currentNoteCreate() const override;
    void setCurrentPageImage(const QImage& image) override;
    QImage backgroundImage() const override;
    const QVector<QString>& imageList() const override;
    bool subBtnShown() const override;
    QRect subBtnArea() const override;
    void ClearSubButton() override;
    void focusMainBar() override;
    void setWindowCursor(Qt::CursorShape shape) override;
    void DrawNoteCountText(bool redraw) override;
    void CreateAreaCaptureImage(int pointer) override;

public slots:
    // Project commands (projectcommands.cpp).
    void OpenWBDFile(QString filename);
    void OptNewLecture();
    void OptProjectOpen();
    int OptProjectSave();
    void OptProjectSaveAs();
    void OptCloseArdel();

    // Notes (notes.cpp).
    void ChangeNote(QString note_name);
    void DeleteNote(QString note_name);
    void CloseNoteListDialog();
    void BackGroundClipArtImage(QString image_path);
    void OptNoteBtn();
    void ClickNoteBtn(QString note_name);
    void OptPreNoteBtn();
    void OptPostNoteBtn();
    void OptNoteListBtn();
    void OptNoteSave();
    void OptNotePrint();

    // Image objects and screen capture (images.cpp).
    void InsertClipArtImage(QString image_path);
    void OptAllCapture();
    void OptRectCapture();

    // Settings (dialog.cpp).
    void SaveConfigData();
    void SaveConfigData(ConfigInfomation config_data);
    void OptConfiguration();
    void OptVirtureKeyboard();

    // Popup menu, tray icon and modes (modes.cpp).
    void OptMenuBtn();
    void OptWinBtn();
    void OptDaroroMode();
    void slotTrayActivated(QSystemTrayIcon::ActivationReason reason);

    // Toolbar edge (toolbar.cpp).
    void OptToolPosLeft();
    void OptToolPosRight();
    void OptToolPosTop();
    void OptToolPosBottom();

    // Tools, colours, widths and sub-buttons (toolbar.cpp).
    void CreateNoteSubBtn();
    void CreateColorSubBtn();
    void ShowPenWidthSlider();
    void CreateDrawSubBtn();
    void CreateEraseSubBtn();
    void CreateObjectSubBtn();
    void ClickColorBtn(QString color_name);
    void ChangePenWidth(int val);
    void ClickDrawBtn(QString draw_name);
    void ClickEraseBtn(QString erase_name);
    void ClickObjectBtn(QString object_name);
    void OptColorBtn();
    void OptPenWidthBtn();
    void OptTransBtn();
    void OptDrawBtn();
    void OptEraseBtn();
    void OptObjectBtn();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // ---- Window, start-up and shut-down, settings, driver link (dialog.cpp) ----
    Ui::Dialog* ui;

    // ---- Toolbar (toolbar.cpp and its helpers) ----
    // Start-up: the button table (after the language file), then the bar's geometry, its buttons'
    // first looks, the long-press values, the layout and the connections, the width sliders and the
    // toolbar cursors, in the start order.
    void SetButtonImageData();
    void InitToolBar();
    // Shut-down: the sub-button mapper and the button lists.
    void ClearToolBarData();

    // ---- Notes (notes.cpp) ----
    void InitProject(bool full);
    // Shut-down: the note vector.
    void ClearNotes();

    // ---- Project commands (projectcommands.cpp) ----
    bool DeleteDirectory(QString path);

    // ---- Image objects and capture (images.cpp) ----
    // Shut-down: the image list and the capture rectangles.
    void ClearImages();

    // ---- Popup menu, tray icon and modes (modes.cpp) ----
    void CreateMainMenu();
    void SetToolPosEnable();
    void MenubarHideShow(bool show);
    void CreateTrayIcon();
    // Shut-down: the popup menu's edge entries and the menu, then the tray menu and icon.
    void DeleteMenus();
};
