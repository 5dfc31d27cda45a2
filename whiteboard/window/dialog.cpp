#include "whiteboard/window/dialog.h"

#include <algorithm>
#include <mutex>

#include <QBrush>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalMapper>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "platform/launch/processlauncher.h"
#include "platform/notify/localcenter.h"
#include "ui_dialog.h"
#include "whiteboard/dialogs/clipart.h"
#include "whiteboard/dialogs/configdlg.h"
#include "whiteboard/dialogs/notedialog.h"
#include "whiteboard/dialogs/noteprint.h"
#include "whiteboard/dialogs/notesave.h"
#include "whiteboard/window/windowgeometry.h"
#include "whiteboard/window/windowlog.h"

// Outside any namespace: the initialiser that the resource compiler makes is a global function.
static void registerWindowResources() {
    Q_INIT_RESOURCE(window);
}

namespace {

void initWindowResources() {
    // Resources in a static library need an explicit registration. The flag is shared by all
    // windows of the process, so it happens once however many are constructed.
    static std::once_flag once;
    std::call_once(once, registerWindowResources);
}

// A cursor from a compiled-in picture, with the hot spot at the picture's centre.
QCursor centredCursor(const QString& resource) {
    // The halves are whole numbers: a picture 33 pixels wide has its hot spot at 16.
    const QPixmap picture(resource);
    return QCursor(picture, picture.width() / 2, picture.height() / 2);
}

constexpr int kSplashWaitMs = 2000;

// Processes the window system's events (no user input) until `splash` is on the screen, then paints it
// and hands the picture over; at most `limitMs`. The start-up wait that follows blocks the event loop, so
// a splash painted before the window system has mapped it stays black for the whole wait. Returns the
// milliseconds this took.
qint64 paintOnceShown(QWidget& splash, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    const auto shown = [&splash] { return splash.windowHandle() != nullptr && splash.windowHandle()->isExposed(); };
    QTimer tick;  // wakes the wait below when no event comes
    tick.start(10);
    while (!shown() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    splash.repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return clock.elapsed();
}

}  // namespace

Dialog::Dialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::Dialog), OwnCenter(std::make_unique<notify::LocalCenter>()) {
    construct(*OwnCenter);
}

// OwnCenter stays empty here. The caller's centre is kept by address and must outlive the window,
// whose destructor may still close the link.
Dialog::Dialog(notify::Center& center, QWidget* parent) : QDialog(parent), ui(new Ui::Dialog) {
    construct(center);
}

void Dialog::construct(notify::Center& center) {
    initWindowResources();
    NotifyCenter = &center;
    Link = std::make_unique<DriverLink>(center, *this);
    KeyboardLauncher = std::make_unique<launch::ProcessLauncher>();
    connect(&Board.canvas, &DrawingCanvas::repaintRequested, this, qOverload<const QRect&>(&QWidget::update));
    ui->setupUi(this);
    // Before the first show, at which a dialog makes its first focusable button the default one.
    for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        KeepOffTheKeyboard(button);
}

Dialog::~Dialog() {
    // Must come before the ui and the members go, since it still saves settings and clears the
    // toolbar.
    DeleteData();
    delete ui;
}

void Dialog::InitDialog() {
    ShutDown = false;
    Config.LoadConfigInfoData();
    Keyboard = std::make_unique<VirtualKeyboard>(*KeyboardLauncher, Config.folders().KeyboardProgram);

    SetWindowGeometry();
    LoadCursors();

    const QPixmap splashPicture(QStringLiteral(":/Etc/splash"));
    QFrame splash(nullptr, Qt::Window | Qt::FramelessWindowHint);
    QPalette palette = splash.palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(splashPicture));
    splash.setPalette(palette);
    splash.setAutoFillBackground(true);
    splash.setFixedSize(splashPicture.size());
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QSize screenSize = screens.isEmpty() ? QSize() : screens.first()->geometry().size();
    splash.move(screenSize.width() / 2 - splashPicture.width() / 2,
                screenSize.height() / 2 - splashPicture.height() / 2);
    splash.show();
    const qint64 splashShownMs = paintOnceShown(splash, kSplashWaitMs);

    Config.CreateFolders();
    Language.LoadLanguage(Config.config().language, Config.folders().LanguagePath);

    ClipArtDialog = new clipart(this);
    ClipArtDialog->InitData(Config.folders().ClipartPath);
    NoteListDialog = new NoteDialog(this);
    NoteListDialog->InitData();
    NotePrintDialog = new NotePrint(this);
    NotePrintDialog->InitData(Language.rightToLeft());
    NoteSaveDialog = new NoteSave(this);
    NoteSaveDialog->InitData(Language.languageFile(), Language.rightToLeft());
    ConfigDialog = new ConfigDlg(this);
    ConfigDialog->InitData(int(QGuiApplication::screens().size()), Config.folders().LanguagePath,
                           Language.languageFile(), Config.config().language);

    ImageFolder = QStringLiteral("c:");
    ImageCount = 0;
    Board.canvas.setBackgroundColor(Config.backgroundColor());
    Board.canvas.ReSizeImage(&Board.canvas.canvas(), QSize(WinWidth, WinHeight));
    Board.modified = false;
    Board.highlighter = false;
    SubBtnShown = false;
    Board.selectShown = false;
    Board.mousePointerIndex = 0;

    Drawing.SetObjectData();
    if (!SubBtnMapper)
        SubBtnMapper = new QSignalMapper(this);
    SetButtonImageData();

    InitToolBar();
    CreateMainMenu();
    CreateTrayIcon();

    // The splash's time on the screen; the event loop stays blocked, as the rest of the start-up expects.
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, kSplashWaitMs - splashShownMs)));
    splash.hide();
    show();

    InitProject(false);
    Link->SetNotification();
}

void Dialog::SetWindowGeometry() {
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    DualMonitor = Config.config().dual;
    const WindowGeometry geometry = chooseWindowGeometry(screens, DualMonitor, QCursor::pos());
    // Full screen fills the screen the window is on, so the window is first placed there; a null
    // rectangle means it stays where it is.
    if (!geometry.first.isNull())
        setGeometry(geometry.first);
    showFullScreen();
    setGeometry(geometry.window);
    // Changing the flags hides the window until the end of the start-up shows it. The window then keeps
    // the place of its old frame, so its geometry is set once more.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setGeometry(geometry.window);
    WinWidth = geometry.window.width();
    WinHeight = geometry.window.height();
}

void Dialog::LoadCursors() {
    PenlessCursor = centredCursor(QStringLiteral(":/Cursor/penless"));
    PenCursor = centredCursor(QStringLiteral(":/Cursor/pen"));
    CrossCursor = QCursor(Qt::CrossCursor);
    HandCursor = QCursor(Qt::PointingHandCursor);
    SizeAllCursor = QCursor(Qt::SizeAllCursor);
    setCursor(Config.config().cursor ? PenCursor : PenlessCursor);
    hide();
}

void Dialog::DeleteData() {
    if (ShutDown)
        return;
    // The temp folder is emptied below: a save still copying from it ends first.
    if (Store)
        Store->waitForSave();
    Link->closeNotification();
    SaveConfigData();

    for (PointerTrack& track : Board.pointers) {
        track.smoother.reset();
        track.masters.clear();
        track.details.clear();
        track.currentStroke.clear();
        track.pressed = false;
    }

    delete NoteListDialog;
    NoteListDialog = nullptr;
    delete ClipArtDialog;
    ClipArtDialog = nullptr;
    delete NotePrintDialog;
    NotePrintDialog = nullptr;
    delete NoteSaveDialog;
    NoteSaveDialog = nullptr;
    delete ConfigDialog;
    ConfigDialog = nullptr;
    ClearToolBarData();

    DeleteMenus();

    Language.clear();
    ClearNotes();
    ClearImages();
    Board.freePenMap.clear();
    Board.currentNoteKeys.clear();
    Board.selectKeys.clear();

    DeleteDirectory(Config.folders().TempPath);
    // The temp folder is this run's own, so an emptied one would only pile up beside the next runs'.
    QDir().rmdir(Config.folders().TempPath);
    qCInfo(lcScrivanWindow) << "Close Ardel";
    ShutDown = true;
}

void Dialog::MousePressOpt(int pointer, QPoint point) {
    Drawing.MousePressOpt(pointer, point);
}

void Dialog::MouseMoveOpt(int pointer, QPoint point) {
    Drawing.MouseMoveOpt(pointer, point);
}

void Dialog::MouseReleaseOpt(int pointer, QPoint point) {
    Drawing.MouseReleaseOpt(pointer, point);
}

// Maps the shapes the drawing code asks for to the cursors loaded at start-up; others are made on
// the spot.
void Dialog::setWindowCursor(Qt::CursorShape shape) {
    switch (shape) {
        case Qt::SizeAllCursor:
            setCursor(SizeAllCursor);
            break;
        case Qt::PointingHandCursor:
            setCursor(HandCursor);
            break;
        case Qt::CrossCursor:
            setCursor(CrossCursor);
            break;
        default:
            setCursor(QCursor(shape));
            break;
    }
}

void Dialog::SaveConfigData() {
    Config.SaveConfigData(ToolPos);
}

// Stores the new settings and applies those that show at once, guided by the differences that
// Config reports.
void Dialog::SaveConfigData(ConfigInfomation config_data) {
    const ConfigChange change = Config.SaveConfigData(config_data, ToolPos);
    // Set before the notes are redrawn, so that the new colour is in place by then.
    Board.canvas.setBackgroundColor(Config.backgroundColor());
    if (change.redrawWhiteBoardNotes)
        RedrawWhiteBoardNote();
    // With another tool the cursor follows the setting once the free pen is chosen again.
    if (change.cursorChanged && Board.currentTool == ekFree)
        setCursor(Config.config().cursor ? PenCursor : PenlessCursor);
}

// The texts and settings are handed over at each opening, so the dialog shows the present ones.
// Without the dialog, as after DeleteData, the call does nothing.
void Dialog::OptConfiguration() {
    if (!ConfigDialog)
        return;
    ConfigDialog->SetLanguage(Language.list(LanguageLists::Common), Language.list(LanguageLists::Config),
                              Language.list(LanguageLists::Menu));
    ConfigDialog->SetConfigData(Config.config());
    ConfigDialog->show();
}

void Dialog::OptVirtureKeyboard() {
    if (Keyboard)
        Keyboard->OptVirtureKeyboard();
}

void Dialog::mousePressEvent(QMouseEvent* event) {
    Drawing.mousePressEvent(event);
}

void Dialog::mouseReleaseEvent(QMouseEvent* event) {
    Drawing.mouseReleaseEvent(event);
}

void Dialog::mouseMoveEvent(QMouseEvent* event) {
    Drawing.mouseMoveEvent(event);
}

void Dialog::keyPressEvent(QKeyEvent* event) {
    if (!Drawing.keyPressEvent(event))
        QDialog::keyPressEvent(event);
}

void Dialog::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    Drawing.paintEvent(painter, event->rect());
}

void Dialog::closeEvent(QCloseEvent* event) {
    // The close button asks what exit asks, and waits for a running save.
    if (!ShutDown && !ReadyToClose()) {
        event->ignore();
        return;
    }
    DeleteData();
    event->accept();
}
