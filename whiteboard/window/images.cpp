// Pictures as image objects, and the two screen captures the tray menu offers in window mode. Every
// picture an image object shows is first written into this run's temp folder as a PNG and listed in
// the image list, whose index the object keeps; the project file stores the list.

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QToolButton>

#include "whiteboard/project/projectfile.h"
#include "whiteboard/window/dialog.h"

namespace {

Q_LOGGING_CATEGORY(lcImages, "scrivan.images")

// The rectangle of w x h pixels centred in a window of W x H: its start (top-left) and current
// (bottom-right) points, every half a whole-number division.
void centre(QSize picture, int windowWidth, int windowHeight, QPoint& start, QPoint& current) {
    const int w = picture.width() / 2;
    const int h = picture.height() / 2;
    start = QPoint(windowWidth / 2 - w, windowHeight / 2 - h);
    current = QPoint(windowWidth / 2 + w, windowHeight / 2 + h);
}

// The rectangle from one corner to the other, whichever way the drag went, both corners included.
QRect spanned(QPoint a, QPoint b) {
    return QRect(QPoint(qMin(a.x(), b.x()), qMin(a.y(), b.y())), QPoint(qMax(a.x(), b.x()), qMax(a.y(), b.y())));
}

}  // namespace

// "%1%2.png" of the temp folder (which ends in "/") and the name.
QString Dialog::TempImagePath(const QString& name) const {
    return QStringLiteral("%1%2.png").arg(Config.folders().TempPath, name);
}

const QVector<QString>& Dialog::imageList() const {
    return ImageList;
}

bool Dialog::CreateImageFile(QString path, int select) {
    const QImage picture(path);
    if (picture.isNull()) {
        qCInfo(lcImages) << "picture not loaded" << path;
        return false;
    }
    const QImage scaled = NoteBook::FitImage(picture, QSize(WinWidth, WinHeight));
    const QString saved = TempImagePath(QStringLiteral("Obj_image") + GetCurrentDateStr());
    if (!scaled.save(saved, "PNG")) {
        qCWarning(lcImages) << "picture not written" << saved;
        return false;
    }
    ImageList.append(saved);

    const int pointer = Board.mousePointerIndex;
    PointerTrack& track = Board.pointers[pointer];
    centre(scaled.size(), WinWidth, WinHeight, track.startPoint, track.currentPoint);
    Board.currentTool = ekImage;
    Drawing.InsertObjectData(pointer, ImageCount);
    ++ImageCount;
    Editor.ToolKindDrawImage(saved, track.startPoint, track.currentPoint);
    Board.currentTool = ekSelect;
    if (select == 1)
        Editor.FindObjectFromPoint(track.startPoint, track.startPoint, ObjectEditor::kSelectMode);
    return true;
}

// A picture that fails leaves the tool as it was: with ekImage left behind, the next release on the page
// would ask about an area capture that never started.
void Dialog::InsertClipArtImage(QString image_path) {
    const bool inserted = CreateImageFile(image_path, 1);
    DrawNoteCountText(false);
    if (inserted)
        setWindowCursor(Qt::PointingHandCursor);
}

void Dialog::OptLoadImage() {
    const QString caption = Language.text(LanguageLists::Hint, 957);
    const QString path = QFileDialog::getOpenFileName(this, caption, ImageFolder,
                                                      QStringLiteral("Images (*.gif *.png *.bmp *.xpm *.jpg)"));
    if (path.isEmpty())
        return;
    ImageFolder = path;

    const auto answer =
        QMessageBox::question(this, caption, Language.text(LanguageLists::Messages, 152),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer == QMessageBox::Yes) {
        const QString temp = Config.folders().TempPath;
        QString fileName = QFileInfo(path).fileName();
        QString copy = temp + fileName;
        if (QFileInfo(path).absoluteFilePath() != QFileInfo(copy).absoluteFilePath()) {
            // A picture of the same name loaded before keeps its copy; this one gets a name of its own, or
            // its note would show the other picture.
            fileName = ProjectFile::distinctFileName(fileName, [&temp](const QString& name) {
                const QFileInfo taken(temp + name);
                return taken.exists() || taken.isSymLink();
            });
            copy = temp + fileName;
            if (!QFile::copy(path, copy))
                qCWarning(lcImages) << "picture not copied" << path << copy;
        }
        CreateNote(2, fileName, copy);
    } else if (answer == QMessageBox::No && CreateImageFile(path, 1)) {
        setWindowCursor(Qt::PointingHandCursor);
    }
}

bool Dialog::GrabScreen(QString& name, QString& path) {
    if (TrayIcon)
        TrayIcon->hide();
    if (WayBackButton)
        WayBackButton->hide();
    // Lets the tray and its menu leave the screen before it is grabbed.
    QThread::msleep(500);
    name = QStringLiteral("screen_") + GetCurrentDateStr();
    path = TempImagePath(name);

    QScreen* screen = QGuiApplication::primaryScreen();
    QPixmap grab;
    if (screen && DualMonitor) {
        grab = screen->grabWindow(0, 0, 0, WinWidth, WinHeight);
    } else if (screen && screen->virtualSiblings().size() > 1) {
        // The whole desktop across every screen. A grab of the whole screen (window 0) takes one screen
        // only, and its coordinates are relative to the screen the grab goes through.
        const QRect desktop = screen->virtualGeometry();
        const QPoint from = desktop.topLeft() - screen->geometry().topLeft();
        grab = screen->grabWindow(0, from.x(), from.y(), desktop.width(), desktop.height());
    } else if (screen) {
        grab = screen->grabWindow(0);
    }
    show();
    if (grab.isNull() || !grab.save(path, "PNG")) {
        qCWarning(lcImages) << "screen grab not written" << path;
        return false;
    }
    return true;
}

void Dialog::OptAllCapture() {
    QString name;
    QString path;
    if (GrabScreen(name, path))
        CreateNote(2, name, path);
    if (Link)
        Link->SendArdelStatus(QStringLiteral("Daroro"));
}

void Dialog::OptRectCapture() {
    QString name;
    QString path;
    if (GrabScreen(name, path)) {
        // Kept in the current note only: a cancelled capture shows the page again from it.
        Notes.currentNote().PageImage = Board.canvas.canvas();
        SetInitImage(path, 2);
        Board.canvas.canvas() = Notes.background();
        Board.canvas.savedCanvas() = Notes.background();
        Board.currentTool = ekImage;
        setWindowCursor(Qt::ArrowCursor);
        Board.canvas.scheduleFullRepaint();
        MenubarHideShow(false);
    }
    if (Link)
        Link->SendArdelStatus(QStringLiteral("Daroro"));
}

void Dialog::CreateAreaCaptureImage(int pointer) {
    if (!BoardState::validPointer(pointer))
        return;
    PointerTrack& track = Board.pointers[pointer];
    // A drag upwards or leftwards chooses the same area as the drag the other way.
    const QRect area = spanned(track.startPoint, track.currentPoint);
    const auto answer =
        QMessageBox::question(this, QStringLiteral("Confirm"), Language.text(LanguageLists::Messages, 135),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer == QMessageBox::Yes) {
        CaptureRectList.append(area);
        Board.canvas.canvas() = Notes.background();
        Board.canvas.scheduleFullRepaint();
        return;
    }
    if (answer != QMessageBox::No) {
        CaptureRectList.clear();
        SetInitImage(Notes.currentNote().Path, Notes.currentNote().Type);
        Board.canvas.canvas() = Notes.currentNote().PageImage;
        Board.canvas.savedCanvas() = Board.canvas.canvas();
        SetFreePenMode();
        MenubarHideShow(true);
        Board.canvas.scheduleFullRepaint();
        return;
    }

    CaptureRectList.append(area);
    const QImage grab = Notes.background();
    SetInitImage(Notes.currentNote().Path, Notes.currentNote().Type);
    Editor.RedrawFromEventData(true);
    const QString stamp = GetCurrentDateStr();
    for (qsizetype n = 0; n < CaptureRectList.size(); ++n) {
        const QImage piece = grab.copy(CaptureRectList[n]);
        const QString path = TempImagePath(QStringLiteral("Obj_image_%1").arg(n) + stamp);
        if (!piece.save(path, "PNG")) {
            qCWarning(lcImages) << "capture piece not written" << path;
            continue;
        }
        ImageList.append(path);
        centre(piece.size(), WinWidth, WinHeight, track.startPoint, track.currentPoint);
        Drawing.InsertObjectData(pointer, ImageCount);
        ++ImageCount;
        Editor.ToolKindDrawImage(path, track.startPoint, track.currentPoint);
    }
    CaptureRectList.clear();
    Board.currentTool = ekSelect;
    setWindowCursor(Qt::PointingHandCursor);
    MenubarHideShow(true);
    Editor.FindObjectFromPoint(track.startPoint, track.startPoint, ObjectEditor::kSelectMode);
}

void Dialog::ClearImages() {
    ImageList.clear();
    CaptureRectList.clear();
}
