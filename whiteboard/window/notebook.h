#pragma once

// The document's notes (pages): the note vector in page order, the note on screen, its background, the
// page pictures kept for the thumbnails, printing and export, and the page counter drawn on the canvas.
// The objects on a note live in the pointers' lists of the drawing state and name their note by its
// `Create` stamp; this class only replays them.
//
// Sizes and points are window pixels; the canvas has the window's size, so the canvas size is the
// window size here. Holds references to the drawing state and the editor, which must outlive it; the
// message parent may be null. GUI thread only.

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include "whiteboard/model/records.h"

struct BoardState;
class ObjectEditor;
class QWidget;

class NoteBook : public QObject {
    Q_OBJECT

public:
    // The `Type` of a note with a paper background, and of one with a picture.
    static constexpr int kPaperNote = 1;
    static constexpr int kImageNote = 2;

    NoteBook(BoardState& state, ObjectEditor& editor, QWidget* messageParent, QObject* parent = nullptr);

    // The paper folder (ends in "/") and the white-board background picture (empty for none).
    void setPaperPath(const QString& path) { m_paperPath = path; }
    const QString& paperPath() const { return m_paperPath; }
    void setBackgroundFile(const QString& bgfile) { m_bgfile = bgfile; }
    // The toolbar's thickness (pixels) and edge (0 bottom, 1 top, 2 left, 3 right), for the counter box.
    void setToolBar(int thickness, int edge);

    // The note vector; the note-list dialog erases entries from it directly.
    QVector<NoteData>& notes() { return m_notes; }
    const QVector<NoteData>& notes() const { return m_notes; }
    NoteData& currentNote() { return m_currentNote; }
    const NoteData& currentNote() const { return m_currentNote; }
    int currentNoteIndex() const { return m_currentNoteIndex; }
    void setCurrentNoteIndex(int index) { m_currentNoteIndex = index; }
    int noteCount() const { return m_noteCount; }
    QRect counterBox() const { return m_counterBox; }
    const QImage& background() const { return m_background; }

    // The local time as "yyyyMMddHHmmsszzz". Each call gives a later stamp than the one before in this
    // process (a millisecond later when the clock has not moved on), so two notes or files made in the
    // same millisecond never share an identity.
    static QString GetCurrentDateStr();

    // A picture at its own size when it fits inside `area` (or is exactly that size), else scaled
    // smoothly, keeping its aspect ratio, to the largest size that fits.
    static QImage FitImage(const QImage& image, QSize area);

    // Builds the background image of a note of that picture and type. A picture that cannot be loaded
    // is warned about (with the path) and the note goes on with a plain background.
    void SetInitImage(const QString& path, int type);
    // Stores the canvas as the current note's page and makes the note's position the current index.
    void SaveCurrentNote();
    // Emits noteButtonsEnabled for the previous and next buttons; refreshes the note count.
    void SetNoteBtnEnable();
    // A new note right after the current one becomes current. For paper notes the path is the paper
    // folder + name + ".png"; `path` is then ignored.
    void CreateNote(int type, const QString& name, const QString& path);
    // Shows the note at the current index from its stored page, without replaying.
    void ChangeNoteFromIndex();
    // Switches to the note with that `Create` stamp; an unknown stamp only stores the page.
    void ChangeNote(const QString& note_name);
    // Next (+1) or previous (-1) note; nothing when that would leave the vector.
    void StepNote(int step);
    // After the note-list dialog erased the note with that stamp: its objects are erased and the
    // current note moves when it was the one deleted.
    void DeleteNote(const QString& note_name);
    void CloseNoteListDialog();
    // Draws the page counter on the canvas; with redraw the current note is replayed first.
    void DrawNoteCountText(bool redraw);
    // Rebuilds every white-board page (after the colour or background file changed).
    void RedrawWhiteBoardNote();
    // The picture becomes the current note's background.
    void BackGroundClipArtImage(const QString& image_path);
    // Places the counter box by the note count, window width and toolbar.
    void PlaceCounterBox();

    // Empties the note vector (shut-down, and the resets before an open).
    void ClearNotes();
    // The notes' share of a document reset: one fresh white-board note, current, shown.
    void ResetToOneNote();
    // After an open: applies each object's stored transparency to its colour and shows the first note,
    // drawn from its background and live objects; every other note is drawn when first shown (or by
    // renderPendingPages). False when there is no note.
    bool RebuildPages();
    // Draws the pages of the notes not drawn yet, for the dialogs that show every page; the note on
    // screen and its canvas stay as they are.
    void renderPendingPages();

signals:
    void noteButtonsEnabled(bool previousEnabled, bool nextEnabled);
    // The free pen becomes the tool (after every note change).
    void freePenRequested();

private:
    void clearSelection();
    void showBackground();
    void renderNotePage(NoteData& note);
    int indexOf(const QString& create) const;

    BoardState& m_state;
    ObjectEditor& m_editor;
    QWidget* m_messageParent;

    QString m_paperPath;
    QString m_bgfile;
    int m_barThickness = 0;
    int m_toolPos = 0;

    QVector<NoteData> m_notes;
    NoteData m_currentNote;
    int m_currentNoteIndex = 0;
    int m_noteCount = 0;
    QRect m_counterBox;
    QImage m_background;
};
