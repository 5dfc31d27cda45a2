/*
 * Keeps the list of notes, builds the background picture of the one on show and moves pages
 * between the list and the board's canvas. The current note is a separate copy, matched to its
 * place in the vector by its Create stamp, so a change to either must be carried to the other. A
 * switch stores the canvas in the note being left, sets the index, then lets ChangeNoteFromIndex
 * load the new note. Drawing a page goes in a fixed order: current note, background, canvas, then
 * the replay of its objects.
 */
#include "whiteboard/window/notebook.h"

#include <algorithm>

#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QPainter>

#include "whiteboard/view/boardstate.h"
#include "whiteboard/view/objecteditor.h"

namespace {

const QString kWhiteBoard = QStringLiteral("WhiteBoard");

// Halves are whole-number divisions: an 801 x 600 picture in 1920 x 1080 starts at (960 - 400, 540
// - 300) = (560, 240). A picture larger than the area would start at a negative point, so callers
// fit it first.
QPoint centredOrigin(QSize area, QSize picture) {
    return QPoint(area.width() / 2 - picture.width() / 2, area.height() / 2 - picture.height() / 2);
}

}  // namespace

NoteBook::NoteBook(BoardState& state, ObjectEditor& editor, QWidget* messageParent, QObject* parent)
    : QObject(parent), m_state(state), m_editor(editor), m_messageParent(messageParent) {}

// Only stores the values; the counter moves at the next PlaceCounterBox.
void NoteBook::setToolBar(int thickness, int edge) {
    m_barThickness = thickness;
    m_toolPos = edge;
}

QString NoteBook::GetCurrentDateStr() {
    // The stamp is a note's identity and part of temp-file names: it must not repeat within a run.
    static QDateTime lastIssued;
    QDateTime now = QDateTime::currentDateTime();
    // Covers two calls within one millisecond and a clock set back: after a stamp ending in 500, a
    // second call in that millisecond gives 501 and a third 502.
    if (lastIssued.isValid() && now <= lastIssued)
        now = lastIssued.addMSecs(1);
    lastIssued = now;
    return now.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

// Shrinks but never enlarges, keeping the proportions: 4000 x 2000 in an area of 1920 x 1080
// becomes 1920 x 960, while 800 x 600 comes back unchanged.
QImage NoteBook::FitImage(const QImage& image, QSize area) {
    if (image.isNull() || area.isEmpty())
        return image;
    if (image.width() <= area.width() && image.height() <= area.height())
        return image;
    return image.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Replaces m_background only, at the canvas's present size; the caller puts it on the canvas. A
// file that can't be loaded brings up a message box that holds the caller until it is closed, and
// the background is still built.
void NoteBook::SetInitImage(const QString& path, int type) {
    const QSize area = m_state.canvas.canvas().size();
    QImage picture;
    // Only a regular file is read: a note's path comes from the project file, and a FIFO would never end.
    if (!QFileInfo(path).isFile() || !picture.load(path)) {
        QMessageBox::warning(m_messageParent, QStringLiteral("Note image load fail"), path, QMessageBox::Yes);
        picture = QImage();
    }

    // Paint into a canvas-sized 32-bit picture whatever the file's format was: a failed load or a
    // palette picture must not leave the pointers drawing on a null or unpaintable canvas.
    QImage built(area, QImage::Format_RGB32);
    // A paper is stretched over the whole canvas without regard to its proportions; any other type
    // is fitted and centred on white.
    if (type == kPaperNote) {
        if (!picture.isNull()) {
            built = picture.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB32);
        } else {
            built.fill(m_state.canvas.backgroundColor());
        }
        // For such a path the fill covers the stretched picture, so the page is the plain
        // background colour with the optional m_bgfile centred on it, whether or not the paper
        // file loaded.
        if (path.contains(kWhiteBoard)) {
            built.fill(m_state.canvas.backgroundColor());
            QImage extra;
            if (!m_bgfile.isEmpty() && QFileInfo(m_bgfile).isFile() && extra.load(m_bgfile)) {
                extra = FitImage(extra, area);
                QPainter painter(&built);
                painter.drawImage(centredOrigin(area, extra.size()), extra);
            }
        }
    } else {
        built.fill(Qt::white);
        if (!picture.isNull()) {
            const QImage fitted = FitImage(picture, area);
            QPainter painter(&built);
            painter.drawImage(centredOrigin(area, fitted.size()), fitted);
        }
    }
    m_background = built;
}

void NoteBook::clearSelection() {
    m_editor.SelectListClear();
    m_state.currentNoteKeys.clear();
}

// QImage shares pixels until one copy is painted on, so these assignments are cheap and later
// drawing on the canvas leaves m_background intact.
void NoteBook::showBackground() {
    m_state.canvas.canvas() = m_background;
    m_state.canvas.savedCanvas() = m_background;
    m_state.canvas.scheduleFullRepaint();
}

int NoteBook::indexOf(const QString& create) const {
    for (int i = 0; i < m_notes.size(); ++i) {
        if (m_notes[i].Create == create)
            return i;
    }
    return -1;
}

// Stores the page in the vector's copy, not in m_currentNote, and sets the index from the stamp.
// It must run before m_currentNote is replaced, or the canvas would be stored under another note.
void NoteBook::SaveCurrentNote() {
    if (m_state.selectShown) {
        m_editor.SelectListClear();
        m_state.selectShown = false;
    }
    m_editor.RedrawFromEventData(true);
    const int index = indexOf(m_currentNote.Create);
    if (index >= 0) {
        m_notes[index].PageImage = m_state.canvas.canvas();
        m_currentNoteIndex = index;
    } else {
        m_currentNoteIndex = 0;
    }
}

// Also refreshes m_noteCount, which the counter's place and text use, so it goes before them. With
// three notes and the first on show it emits (false, true).
void NoteBook::SetNoteBtnEnable() {
    m_noteCount = int(m_notes.size());
    if (m_noteCount <= 1) {
        emit noteButtonsEnabled(false, false);
        return;
    }
    emit noteButtonsEnabled(m_currentNoteIndex != 0, m_currentNoteIndex != m_noteCount - 1);
}

// More digits move the box further left: on a 1920 pixel canvas with 12 notes and a 60 pixel bar
// at the right, left is 1920 - 100 - 60 = 1760.
void NoteBook::PlaceCounterBox() {
    const int width = m_state.canvas.canvas().width();
    const int offset = m_noteCount < 10 ? 75 : (m_noteCount < 100 ? 100 : 125);
    int left = width - offset;
    if (m_toolPos == 3)
        left -= m_barThickness;
    int top = 25;
    if (m_toolPos == 1)
        top += m_barThickness;
    m_counterBox = QRect(left, top, 100, 25);
}

void NoteBook::CreateNote(int type, const QString& name, const QString& path) {
    clearSelection();
    SaveCurrentNote();

    m_currentNote.Name = name;
    m_currentNote.Create = GetCurrentDateStr();
    m_currentNote.Type = type;
    // A paper note ignores the path argument and derives its file from the name.
    m_currentNote.Path = type == kPaperNote ? m_paperPath + name + QStringLiteral(".png") : path;
    SetInitImage(m_currentNote.Path, m_currentNote.Type);

    // After a failed lookup the index is 0, so the note still lands inside the vector.
    m_currentNoteIndex = qBound(0, m_currentNoteIndex + 1, int(m_notes.size()));
    // The note goes in right after the one that was on show: from index 2 of five notes it lands
    // at 3, and the later ones move up by one.
    m_notes.insert(m_currentNoteIndex, m_currentNote);
    m_state.markModified();
    SetNoteBtnEnable();

    showBackground();
    PlaceCounterBox();
    DrawNoteCountText(false);
    emit freePenRequested();
}

// Loads the note at m_currentNoteIndex over m_currentNote, so a page worth keeping must be saved
// first. With no notes it disables the buttons and leaves the canvas alone.
void NoteBook::ChangeNoteFromIndex() {
    clearSelection();
    SetNoteBtnEnable();
    if (m_notes.isEmpty())
        return;
    m_currentNoteIndex = qBound(0, m_currentNoteIndex, int(m_notes.size()) - 1);
    m_currentNote = m_notes[m_currentNoteIndex];
    SetInitImage(m_currentNote.Path, m_currentNote.Type);
    if (m_currentNote.PageImage.isNull()) {
        // A note of an opened project is drawn when it is first shown.
        showBackground();
        m_editor.RedrawFromEventData(true);
        m_currentNote.PageImage = m_state.canvas.canvas();
        // Written back to the vector so that the next visit finds the page and needs no replay.
        m_notes[m_currentNoteIndex].PageImage = m_currentNote.PageImage;
    }

    const QImage& page = m_currentNote.PageImage;
    m_state.canvas.canvas() = page;
    m_state.canvas.savedCanvas() = m_state.canvas.canvas();
    m_state.canvas.scheduleFullRepaint();

    PlaceCounterBox();
    // Comes after savedCanvas is set, so this text reaches the canvas alone.
    DrawNoteCountText(false);
    emit freePenRequested();
}

// The argument is compared with the Create stamps, not with Name. An unknown stamp leaves the
// current note on show, its page already saved.
void NoteBook::ChangeNote(const QString& note_name) {
    SaveCurrentNote();
    const int index = indexOf(note_name);
    if (index < 0)
        return;
    m_currentNoteIndex = index;
    ChangeNoteFromIndex();
}

void NoteBook::StepNote(int step) {
    SaveCurrentNote();
    const int target = m_currentNoteIndex + step;
    // The buttons are disabled at the ends; a stray call keeps the index inside the vector.
    if (target < 0 || target >= m_notes.size())
        return;
    m_currentNoteIndex = target;
    ChangeNoteFromIndex();
}

void NoteBook::DeleteNote(const QString& note_name) {
    // The list dialog has taken the note out of the vector already.
    m_state.markModified();
    for (PointerTrack& track : m_state.pointers) {
        // Masters and details are paired by position, so objects are marked deleted rather than
        // removed, and an entry without a partner is passed over.
        const qsizetype count = qMin(track.masters.size(), track.details.size());
        for (qsizetype k = 0; k < count; ++k) {
            if (track.masters[k].NoteName == note_name)
                track.details[k].Deleted = true;
        }
    }
    if (note_name == m_currentNote.Create) {
        // The vector has already closed up: deleting at index 2 shows the note at 1, and deleting
        // the first shows the one that took its place at 0.
        m_currentNoteIndex = m_currentNoteIndex > 0 ? m_currentNoteIndex - 1 : 0;
        ChangeNoteFromIndex();
        return;
    }
    // Another note's removal may have shifted the current one, say from 3 to 2, so its index is
    // looked up again. The number on the page is repainted by CloseNoteListDialog.
    m_currentNoteIndex = qMax(0, indexOf(m_currentNote.Create));
    SetNoteBtnEnable();
}

void NoteBook::CloseNoteListDialog() {
    PlaceCounterBox();
    DrawNoteCountText(true);
}

void NoteBook::DrawNoteCountText(bool redraw) {
    if (redraw)
        m_editor.RedrawFromEventData(true);
    QImage& canvas = m_state.canvas.canvas();
    if (canvas.isNull())
        return;
    {
        QPainter painter(&canvas);
        QFont font = painter.font();
        font.setPointSize(20);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.drawText(m_counterBox, QStringLiteral("%1/%2").arg(m_currentNoteIndex + 1).arg(m_noteCount));
    }
    m_state.canvas.scheduleRepaint(m_counterBox.adjusted(-10, -10, 10, 10));
}

// Leaves the current note, the background and both canvases on the note it drew; the caller must
// bring back what was on show. Only the page picture is written to the argument.
void NoteBook::renderNotePage(NoteData& note) {
    m_currentNote = note;
    SetInitImage(m_currentNote.Path, m_currentNote.Type);
    showBackground();
    // The replay draws exactly the live objects of the current note, pointer by pointer, oldest
    // first, with image and free-hand objects skipped when their picture or samples are missing.
    m_editor.RedrawFromEventData(true);
    note.PageImage = m_state.canvas.canvas();
}

void NoteBook::RedrawWhiteBoardNote() {
    SaveCurrentNote();
    m_noteCount = int(m_notes.size());
    for (NoteData& note : m_notes) {
        if (note.Name == kWhiteBoard)
            renderNotePage(note);
    }
    // The loop replaced m_currentNote but not the index, so this returns to the note that was on
    // show before.
    ChangeNoteFromIndex();
}

void NoteBook::BackGroundClipArtImage(const QString& image_path) {
    m_state.markModified();
    m_currentNote.Path = image_path;
    m_currentNote.Type = kImageNote;
    SetInitImage(image_path, kImageNote);
    showBackground();
    m_editor.SelectListClear();
    m_editor.RedrawFromEventData(true);
    m_currentNote.PageImage = m_state.canvas.canvas();
    const int index = indexOf(m_currentNote.Create);
    if (index >= 0)
        m_notes[index] = m_currentNote;
}

// Empties the vector only; the current note, index and count keep their old values until a method
// such as ResetToOneNote sets them.
void NoteBook::ClearNotes() {
    m_notes.clear();
}

// Appends its note and sets the index to 0, so the vector must be empty beforehand, or the index
// would point at another note.
void NoteBook::ResetToOneNote() {
    m_currentNote = NoteData();
    m_currentNote.Name = kWhiteBoard;
    m_currentNote.Create = GetCurrentDateStr();
    m_currentNote.Type = kPaperNote;
    m_currentNote.Path = m_paperPath + kWhiteBoard + QStringLiteral(".png");
    SetInitImage(m_currentNote.Path, m_currentNote.Type);
    m_notes.append(m_currentNote);

    m_state.canvas.canvas() = m_background;
    m_state.canvas.savedCanvas() = m_background;
    m_currentNoteIndex = 0;
    m_noteCount = 1;
    SetNoteBtnEnable();

    PlaceCounterBox();
    DrawNoteCountText(false);
    emit freePenRequested();
    m_state.canvas.scheduleFullRepaint();
}

bool NoteBook::RebuildPages() {
    m_noteCount = int(m_notes.size());
    // A project file keeps colours without alpha; the alpha comes back from each object's Transparent.
    for (PointerTrack& track : m_state.pointers) {
        const qsizetype count = qMin(track.masters.size(), track.details.size());
        for (qsizetype k = 0; k < count; ++k) {
            EventDetail& detail = track.details[k];
            // Runs before anything is drawn, since the replay needs the final colours. A
            // Transparent of 128 gives alpha 128, 255 is already opaque, and larger values are
            // capped to the range setAlpha accepts.
            if (!detail.Deleted && detail.Transparent != 255 && indexOf(track.masters[k].NoteName) >= 0)
                detail.PenColor.setAlpha(qMin<int>(detail.Transparent, 255));
        }
    }
    if (m_notes.isEmpty())
        return false;
    // Only the note shown now is drawn; the others are drawn when first shown or listed, so a long lesson
    // opens as fast as its first page.
    for (NoteData& note : m_notes)
        note.PageImage = QImage();
    m_currentNoteIndex = 0;
    ChangeNoteFromIndex();
    return true;
}

void NoteBook::renderPendingPages() {
    const bool pending =
        std::any_of(m_notes.cbegin(), m_notes.cend(), [](const NoteData& note) { return note.PageImage.isNull(); });
    if (!pending)
        return;
    // renderNotePage overwrites all four of these, so they are copied here and put back after the
    // loop. The index needs no copy, as the loop never changes it.
    const NoteData current = m_currentNote;
    const QImage background = m_background;
    const QImage canvas = m_state.canvas.canvas();
    const QImage savedCanvas = m_state.canvas.savedCanvas();
    for (NoteData& note : m_notes) {
        if (note.PageImage.isNull())
            renderNotePage(note);
    }
    m_currentNote = current;
    m_background = background;
    m_state.canvas.canvas() = canvas;
    m_state.canvas.savedCanvas() = savedCanvas;
    m_state.canvas.scheduleFullRepaint();
}
