#pragma once

// The whiteboard's one window: a frameless full-screen drawing surface with its toolbar, notes,
// image objects, project commands, popup menu and tray icon, and the link to the driver. The
// concerns live in their own classes (the drawing state, the live drawing and editing, the settings,
// the language lists, the driver link); this class owns them, wires them together and keeps the
// window's slots. Its members are defined in one source file per concern (dialog.cpp, toolbar.cpp,
// notes.cpp, projectcommands.cpp, images.cpp, modes.cpp). GUI thread only.

#include <array>
#include <functional>
#include <memory>

#include <QCursor>
#include <QDialog>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QSystemTrayIcon>

#include "platform/launch/launcher.h"
#include "whiteboard/link/driverlink.h"
#include "whiteboard/link/pointersink.h"
#include "whiteboard/settings/configinfomation.h"
#include "whiteboard/settings/languagelists.h"
#include "whiteboard/settings/virtualkeyboard.h"
#include "whiteboard/settings/whiteboardconfig.h"
#include "whiteboard/view/boardstate.h"
#include "whiteboard/view/livedrawing.h"
#include "whiteboard/view/objecteditor.h"
#include "whiteboard/view/viewhost.h"
#include "whiteboard/window/btnimagedata.h"
#include "whiteboard/window/notebook.h"
#include "whiteboard/window/projectstore.h"

class ConfigDlg;
class NoteDialog;
class NotePrint;
class NoteSave;
class QAction;
class clipart;
class QCloseEvent;
class QKeyEvent;
class QMenu;
class QMouseEvent;
class QPaintEvent;
class QPushButton;
class QSignalMapper;
class QToolButton;

namespace Ui {
class Dialog;
}

class Dialog : public QDialog, public ViewHost, public PointerSink {
    Q_OBJECT

public:
    // Talks to the driver through an in-process center of its own (nothing leaves the process).
    explicit Dialog(QWidget* parent = nullptr);
    // Talks to the driver through `center` (the session bus in the program), which must outlive the window.
    explicit Dialog(notify::Center& center, QWidget* parent = nullptr);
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
    // Opens the given project file into the reset document (the menu's and the desktop's open end here).
    void OptProjectOpen(QString file);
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

    // Set by the first completed DeleteData, cleared at the start of InitDialog; a window that never
    // started has nothing to shut down.
    bool ShutDown = true;
    // The dual setting as it stood at start-up (screen captures read it), and the window's size in
    // pixels as chosen at start-up (the canvas size).
    bool DualMonitor = false;
    int WinWidth = 0;
    int WinHeight = 0;
    // The pen cursor and the penless (invisible) one, both 3 x 3 with the hot spot at the centre, and
    // the cross, pointing-hand and size-all cursors the tools choose among.
    QCursor PenCursor;
    QCursor PenlessCursor;
    QCursor CrossCursor;
    QCursor HandCursor;
    QCursor SizeAllCursor;

    // Settings, folders and language texts, read at start-up.
    WhiteboardConfig Config;
    LanguageLists Language;
    // The drawing: state shared by the live drawing and the editor, which hold references to it and to
    // this window (declaration order is construction order).
    BoardState Board;
    ObjectEditor Editor{Board, *this};
    LiveDrawing Drawing{Board, Editor, *this};

    // The link to the driver over NotifyCenter (OwnCenter when the window made its own).
    std::unique_ptr<notify::Center> OwnCenter;
    notify::Center* NotifyCenter = nullptr;
    std::unique_ptr<DriverLink> Link;

    // The on-screen keyboard, made once the folders are known.
    std::unique_ptr<launch::Launcher> KeyboardLauncher;
    std::unique_ptr<VirtualKeyboard> Keyboard;

    // The secondary dialogs: children of the window, made once by InitDialog, deleted by DeleteData.
    clipart* ClipArtDialog = nullptr;
    NoteDialog* NoteListDialog = nullptr;
    NotePrint* NotePrintDialog = nullptr;
    NoteSave* NoteSaveDialog = nullptr;
    ConfigDlg* ConfigDialog = nullptr;

    // Start-up steps: the window's geometry from the screens, the dual setting and the mouse; the
    // cursors.
    void SetWindowGeometry();
    void LoadCursors();
    // What both constructors share: the link on `center`, the canvas repaints, then the form.
    void construct(notify::Center& center);
    friend class WindowProbe;  // tests read the start-up state through it

    // ---- Toolbar (toolbar.cpp and its helpers) ----
    // Start-up: the button table (after the language file), then the bar's geometry, its buttons'
    // first looks, the long-press values, the layout and the connections, the width sliders and the
    // toolbar cursors, in the start order.
    void SetButtonImageData();
    void InitToolBar();
    // Shut-down: the sub-button mapper and the button lists.
    void ClearToolBarData();

    // The button table: rows by name, looked up in table order; the five groups' sub-button names in
    // opening order. Built once by SetButtonImageData.
    void InsertButtonData(const QString& name, const QString& group, const QString& base, const QString& hint,
                          const QString& image0);
    // The style sheet of the named row (empty for an unknown name, hint then untouched).
    QString GetButtonStyle(const QString& name, QString& hint) const;
    // The board's buttons are for the pen and the mouse. A push button of a dialog that takes the keyboard
    // focus is pressed by Space, and by Return or Enter anywhere once the dialog has made it its default
    // button (the first such button when the window is first shown, the last one focused after that): a
    // key on the board would then open the menu or hide the board. Called for every toolbar button before
    // the window is first shown.
    static void KeepOffTheKeyboard(QPushButton* button);
    // Sizes (pixels) and dresses a toolbar button under a row name: style, tooltip, arrow cursor.
    void SetButtonData(QPushButton* button, int width, int height, const QString& name);
    QVector<BtnImageData> BtnImageList;
    QStringList NoteBtnNames;
    QStringList ColorBtnNames;
    QStringList DrawBtnNames;
    QStringList EraseBtnNames;
    QStringList ObjectBtnNames;

    // The bar: its edge (0 bottom, 1 top, 2 left, 3 right), thickness in pixels, its rectangle per
    // edge in window pixels (fixed at start-up), and its eighteen widgets in packing order.
    int ToolPos = 0;
    int BarThickness = 40;
    std::array<QPoint, 4> BarPos;
    std::array<QSize, 4> BarSize;
    QList<QWidget*> MainBtnList;
    void SetMainButtonData();
    void CreateMainBar();
    void SetSeparateButton();
    void SetSignalSlot();

    // Tool groups: each group's current choice (a name of its list), the open sub-buttons (children
    // of the window) and their mapper, their inclusive area in window pixels, and the long-press rule
    // (interval in milliseconds).
    QString CurNoteBtn;
    QString CurDrawBtn;
    QString CurEraseBtn;
    QString CurObjectBtn;
    QList<QPushButton*> SubBtnList;
    QSignalMapper* SubBtnMapper = nullptr;
    bool SubBtnShown = false;
    QRect SubBtnArea;
    int LongPressCount = 0;
    int LongPressLimit = 2;
    int LongPressInterval = 200;
    // The long-press rule for a group button: true when the slot is done (it re-armed the timer or
    // opened the group); false when the group's short action is to run.
    bool LongPressStep(QPushButton* button, void (Dialog::*slot)(), void (Dialog::*open)());
    // Opens a group's sub-buttons beside its group button; a press on one calls `pick` with its name.
    void OpenSubButtons(const QStringList& names, QPushButton* anchor, void (Dialog::*pick)(QString));
    void ShowSubButton(QPushButton* anchor);
    // Makes the free pen the tool, with its look and cursor.
    void SetFreePenMode();
    // 1 checks drawbtn, 2 erasebtn, anything else objectbtn; the other two are unchecked.
    void SetBtnChecked(int which);
    // The pen takes the highlighter's alpha (127 on, 255 off), or its width (highlighter or pen width)
    // with the redraw margin that follows from it.
    void ApplyHighlighterAlpha();
    void ApplyHighlighterWidth();
    friend class ToolbarProbe;  // tests read the toolbar's state through it

    // ---- Notes (notes.cpp) ----
    // Resets the document to one white-board note; with full, also every object, the image list, the
    // free-hand samples and the temp folder's content.
    void InitProject(bool full);
    // Shut-down: the note vector.
    void ClearNotes();
    // Renders every white-board note again (the paper colour, picture or logo changed).
    void RedrawWhiteBoardNote();
    // The note operations the other concerns call (see NoteBook for each).
    void CreateNote(int type, QString name, QString path);
    void SetInitImage(QString path, int type);
    void SaveCurrentNote();
    void SetNoteBtnEnable();
    void ChangeNoteFromIndex();
    static QString GetCurrentDateStr();
    // The note vector, the current note, its index and background, the page counter. Uses Board and
    // Editor, declared before it.
    NoteBook Notes{Board, Editor, this};
    // The paper folder, background file and toolbar edge as the notes need them now.
    void syncNoteSettings();
    bool NotesWired = false;  // the notes' button and free-pen signals are connected
    friend class NotesProbe;  // tests reach the notes and the project state through it

    // ---- Project commands (projectcommands.cpp) ----
    bool DeleteDirectory(QString path);
    // The project file of the document; empty until it is saved or opened.
    QString ProjectPath;
    // Made on first use, once the temp folder is known.
    std::unique_ptr<ProjectStore> Store;
    ProjectStore& projectStore();
    // The question before unsaved objects are thrown away: QMessageBox::Yes, No or Cancel.
    int AskSaveQuestion();
    // Before unsaved changes are thrown away: waits for a running save, then asks, and saves on Yes (a
    // cancelled save dialog goes on, a failed save does not). False when the user cancels or the save
    // failed; true at once when nothing is unsaved.
    bool SettleUnsavedChanges();
    // Before the window closes (exit, the close button): waits for a running save and asks the save
    // question when there are unsaved changes. False when the window must stay open: cancelled, the
    // save dialog cancelled, or a save failed.
    bool ReadyToClose();
    bool ClosingAsked = false;  // ReadyToClose is asking; a second close meanwhile is refused
    // A copy of the document as a project file holds it, for a save to work on.
    ProjectDocument currentDocument() const;
    // Board.changeSerial when the running save took its copy.
    quint64 SavedChangeSerial = 0;
    // Resets the document and its notes, then opens the given project file into it.
    void LoadProjectFile(const QString& file);

    // ---- Image objects and capture (images.cpp) ----
    // Shut-down: the image list and the capture rectangles.
    void ClearImages();
    // A picture file as a new image object of pointer 0, centred, recorded as ekImage; the tool then
    // becomes ekSelect, and with select 1 the object the selection. False (nothing recorded, the tool left
    // as it was) when the picture does not load or its copy in the temp folder cannot be written.
    bool CreateImageFile(QString path, int select);
    // Asks for a picture and whether it becomes a new note or an object of the current note.
    void OptLoadImage();
    // The start both captures share: hides the tray icon, waits 500 ms (the event loop blocked), grabs the
    // screen (the window's area from the origin with the start-up dual setting, else the whole desktop
    // across every screen), shows the window and saves the grab in the temp folder as "screen_" + time
    // stamp + ".png". False when it was not saved; `name` and `path` are set either way.
    bool GrabScreen(QString& name, QString& path);
    // The temp folder's PNG file of that name (without extension).
    QString TempImagePath(const QString& name) const;

    // Absolute paths of the pictures image objects show; an object's StrData indexes it. Only grows
    // during a document's life; emptied by a reset.
    QVector<QString> ImageList;
    // Entries of ImageList: the index the next picture gets.
    int ImageCount = 0;
    // The areas chosen so far in one area capture, window pixels.
    QVector<QRect> CaptureRectList;
    // Where the picture dialog starts.
    QString ImageFolder = QStringLiteral("c:");

    // ---- Popup menu, tray icon and modes (modes.cpp) ----
    void CreateMainMenu();
    void SetToolPosEnable();
    void MenubarHideShow(bool show);
    void CreateTrayIcon();
    // Shut-down: the popup menu's edge entries and the menu, then the tray menu and icon.
    void DeleteMenus();

    // The popup menu and its four toolbar-position entries; children of the window, made once by
    // CreateMainMenu. DeleteMenus deletes the entries and empties and closes the menu.
    QMenu* MainMenu = nullptr;
    QAction* ToolPosLeftAction = nullptr;
    QAction* ToolPosRightAction = nullptr;
    QAction* ToolPosTopAction = nullptr;
    QAction* ToolPosBottomAction = nullptr;
    // The tray menu and the tray icon standing in for the hidden window; children of the window, made
    // once by CreateTrayIcon. DeleteMenus empties and closes the menu and deletes the icon.
    QMenu* TrayMenu = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;
    QAction* DaroroAction = nullptr;
    QAction* AllCaptureAction = nullptr;
    QAction* RectCaptureAction = nullptr;
    // Window mode's way back on a desktop without a system tray: a small button kept above the other
    // windows, which brings the board back and opens the tray menu from its arrow. A window of its own
    // (no Qt parent: a window manager may hide the tool windows of a hidden window with it); made by
    // CreateTrayIcon, shown only in window mode without a tray, deleted by DeleteMenus.
    std::unique_ptr<QToolButton> WayBackButton;
    // Asked when window mode starts; tests answer for the desktop.
    std::function<bool()> TrayAvailable = &QSystemTrayIcon::isSystemTrayAvailable;
    // Puts the way-back button where the window button was, inside that screen, and shows it.
    void ShowWayBackButton();
    friend class CaptureProbe;  // tests reach the image list, the menus and the tray icon through it
};
