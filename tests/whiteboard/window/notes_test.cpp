// The whiteboard's notes: the fresh document, creating notes after the current one, switching with the
// stored page pictures, deleting on behalf of the note list, the paper choices of the note button, the
// white-board background and the page counter's box.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/whiteboard/window/notesfixture.h"

namespace {

// The result is a copy of the stamps in notebook order, so a test can still name a note by its
// stamp after the list has shifted or the note has been removed from it.
QStringList creates(const QVector<NoteData>& notes) {
    QStringList out;
    for (const NoteData& note : notes)
        out << note.Create;
    return out;
}

// QRect's bottom() and right() are inclusive, so QRect(100, 100, 200, 40) reads x 100 to 299 and y
// 100 to 139. Points outside the image are skipped, which means an area wholly off the image gives
// false. Comparing rgb() leaves alpha out of the test.
bool anyInk(const QImage& image, QRect area, QColor paper) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y) && image.pixelColor(x, y).rgb() != paper.rgb())
                return true;
    return false;
}

}  // namespace

TEST_F(NotesWindow, AFreshDocumentIsOneWhiteBoardNoteWithTheCounterAtTheTopRight) {
    const QVector<NoteData>& list = notes().notes();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Name, "WhiteBoard");
    EXPECT_EQ(list[0].Type, 1);
    // The folder and the file name are joined without a separator, so PaperPath has to end in one.
    EXPECT_EQ(list[0].Path, NotesProbe::folders(*window).PaperPath + "WhiteBoard.png");
    EXPECT_EQ(list[0].Create.size(), 17) << qPrintable(list[0].Create);
    EXPECT_EQ(notes().currentNote().Create, list[0].Create);
    EXPECT_EQ(notes().currentNoteIndex(), 0);
    EXPECT_FALSE(NotesProbe::ui(*window)->prebtn->isEnabled());
    EXPECT_FALSE(NotesProbe::ui(*window)->postbtn->isEnabled());

    const int width = board().canvas.canvas().width();
    // The box starts 75 from the right edge but is 100 wide, so its last 25 columns lie off the
    // canvas. On a canvas 800 wide it runs from x 725 to 824, and the search below stops at 799.
    EXPECT_EQ(notes().counterBox(), QRect(width - 75, 25, 100, 25));
    // "1/1" in the default pen: black ink inside the box on the white paper.
    const QImage& canvas = board().canvas.canvas();
    // The flag is part of both loop conditions, so the search ends at the first hit. The match is
    // exact: a grey pixel from a smoothed glyph edge does not count.
    bool black = false;
    for (int y = 25; y < 50 && !black; ++y)
        for (int x = width - 75; x < width && !black; ++x)
            black = canvas.pixelColor(x, y) == QColor(Qt::black);
    EXPECT_TRUE(black) << "no black counter text in the box";
}

TEST_F(NotesWindow, NotesAreInsertedAfterTheCurrentOneAndSwitchingShowsTheStoredPage) {
    const QString first = notes().currentNote().Create;
    stroke({100, 100}, {300, 140});  // on the first note
    // A created note becomes the current one, so the second call inserts after GraphNote and the
    // order is first, GraphNote, MusicNote.
    NotesProbe::CreateNote(*window, 1, "GraphNote", {});
    NotesProbe::CreateNote(*window, 1, "MusicNote", {});
    ASSERT_EQ(notes().notes().size(), 3);
    const QString second = notes().notes()[1].Create;
    const QString third = notes().notes()[2].Create;
    // ChangeNote finds a note by its stamp, so two notes with one stamp could not be told apart.
    // The set drops duplicates, hence a size of 3 means three distinct stamps.
    EXPECT_EQ(QSet<QString>({first, second, third}).size(), 3) << "notes made at once must not share a stamp";
    EXPECT_TRUE(NotesProbe::ui(*window)->prebtn->isEnabled());
    EXPECT_FALSE(NotesProbe::ui(*window)->postbtn->isEnabled());

    window->ChangeNote(first);
    EXPECT_EQ(notes().currentNoteIndex(), 0);
    EXPECT_FALSE(NotesProbe::ui(*window)->prebtn->isEnabled());
    EXPECT_TRUE(NotesProbe::ui(*window)->postbtn->isEnabled());
    // The stored page comes back with its stroke, without a replay.
    EXPECT_TRUE(anyInk(board().canvas.canvas(), QRect(100, 100, 200, 40), Qt::white));

    // The first note is current here, so the new one must land at index 1 and push the other two
    // to 2 and 3. Creating it while the last note was current could not tell inserting from
    // appending.
    NotesProbe::CreateNote(*window, 1, "EnglishNote", {});
    const QStringList order = creates(notes().notes());
    ASSERT_EQ(order.size(), 4);
    EXPECT_EQ(order[0], first);
    EXPECT_EQ(notes().notes()[1].Name, "EnglishNote");
    EXPECT_EQ(order[2], second);
    EXPECT_EQ(order[3], third);
    EXPECT_EQ(notes().currentNoteIndex(), 1);

    // From index 1 this goes to 2, the old second note; the two steps back then pass 1 and reach
    // 0.
    window->OptPostNoteBtn();
    EXPECT_EQ(notes().currentNote().Create, second);
    window->OptPreNoteBtn();
    window->OptPreNoteBtn();
    EXPECT_EQ(notes().currentNote().Create, first);
    window->OptPreNoteBtn();  // at the first note: stays
    EXPECT_EQ(notes().currentNoteIndex(), 0);

    window->ChangeNote("no such note");
    EXPECT_EQ(notes().currentNote().Create, first);
    // The one stroke is still a single object carrying the first note's stamp, so the switching
    // neither duplicated it nor moved it to another note.
    EXPECT_EQ(board().pointers[0].masters.size(), 1);
    EXPECT_EQ(board().pointers[0].masters[0].NoteName, first);
}

TEST_F(NotesWindow, DeletingANoteErasesItsObjectsAndMovesTheCurrentNoteByTheRules) {
    const struct {
        const char* what;
        int current;      // index current before the deletion
        int deleted;      // index the note list erases
        int expectIndex;  // current index afterwards
        int expectNote;   // which of the three original notes is current afterwards
    } cases[] = {
        {"current second of three: the first becomes current", 1, 1, 0, 0},
        {"current first: the note that followed it becomes current", 0, 0, 0, 1},
        {"another note: the current one stays and its index is corrected", 2, 0, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs a fresh document: the indexes assume exactly three notes, and the check
        // for a single detail below would fail on strokes left by the previous row.
        NotesProbe::InitProject(*window, true);
        NotesProbe::CreateNote(*window, 1, "GraphNote", {});
        NotesProbe::CreateNote(*window, 1, "MusicNote", {});
        const QStringList original = creates(notes().notes());
        window->ChangeNote(original[c.deleted]);
        stroke({200, 200}, {260, 260});
        window->ChangeNote(original[c.current]);

        // The note leaves the list before the window is told, so DeleteNote gets the stamp from
        // the saved copy. In the last row, removing index 0 while 2 is current leaves the original
        // notes 1 and 2, so the current note is now at index 1.
        notes().notes().removeAt(c.deleted);  // as the note-list dialog does
        window->DeleteNote(original[c.deleted]);

        EXPECT_EQ(notes().currentNoteIndex(), c.expectIndex);
        EXPECT_EQ(notes().currentNote().Create, original[c.expectNote]);
        // Erasing marks the stroke and keeps it in the list, so the count stays 1.
        ASSERT_EQ(board().pointers[0].details.size(), 1);
        EXPECT_TRUE(board().pointers[0].details[0].Deleted) << "the deleted note's stroke must be erased";
        // Fails only if the previous button is enabled at index 0; the row ending at index 1
        // passes whatever the button's state.
        EXPECT_FALSE(NotesProbe::ui(*window)->prebtn->isEnabled() && notes().currentNoteIndex() == 0);
    }
}

TEST_F(NotesWindow, TheNoteButtonMakesThePaperOfItsChoice) {
    const struct {
        const char* choice;
        const char* name;
    } cases[] = {
        {"WhiteBoard", "WhiteBoard"}, {"BlackNote", "BlackBoard"}, {"MusicNote", "MusicNote"},
        {"EngNote", "EnglishNote"},   {"GraphNote", "GraphNote"},  {"ManuNote", "ManuScriptH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        // Notes pile up over the rows, so the count is compared with the one just before the
        // click.
        const int before = int(notes().notes().size());
        window->ClickNoteBtn(c.choice);
        ASSERT_EQ(notes().notes().size(), before + 1);
        const NoteData& made = notes().currentNote();
        EXPECT_EQ(made.Name, c.name);
        EXPECT_EQ(made.Type, 1);
        // The picture is named after the note, not the choice: "BlackNote" leads to
        // BlackBoard.png.
        EXPECT_EQ(made.Path, NotesProbe::folders(*window).PaperPath + c.name + ".png");
        EXPECT_TRUE(QFile::exists(made.Path)) << "paper picture missing: " << qPrintable(made.Path);
    }
}

TEST_F(NotesWindow, WhiteBoardPaperShowsTheCanvasColourAndTheBackgroundFileCentred) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath("logo.png");
    QImage small(40, 20, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(picture));

    NotesProbe::config(*window).bgfile = picture;
    board().canvas.setBackgroundColor(QColor(Qt::yellow));
    // This makes the black board current at index 1 and leaves the white board at index 0, so the
    // redraw has to reach a note that is not on show.
    NotesProbe::CreateNote(*window, 1, "BlackBoard", {});  // not a white-board note: keeps its paper
    const QString black = notes().currentNote().Create;
    NotesProbe::RedrawWhiteBoardNote(*window);
    EXPECT_EQ(notes().currentNote().Create, black) << "the current note must stay current";

    const QImage& page = notes().notes()[0].PageImage;
    const QSize size = page.size();
    EXPECT_EQ(page.pixelColor(5, size.height() - 5), QColor(Qt::yellow));
    const QPoint centre(size.width() / 2, size.height() / 2);
    EXPECT_EQ(page.pixelColor(centre), QColor(Qt::red));
    // A 40 by 20 picture centred on the page starts 20 left of and 10 above the centre. On an 800
    // by 600 page that is (380, 290), and x 379 already shows the canvas colour.
    EXPECT_EQ(page.pixelColor(size.width() / 2 - 20, size.height() / 2 - 10), QColor(Qt::red))
        << "top-left of the picture";
    EXPECT_EQ(page.pixelColor(size.width() / 2 - 21, size.height() / 2 - 10), QColor(Qt::yellow));
    EXPECT_NE(notes().notes()[1].PageImage.pixelColor(5, size.height() - 5), QColor(Qt::yellow))
        << "the black board must not be re-rendered";
}

TEST_F(NotesWindow, AMissingPaperIsWarnedAboutAndTheNoteStillTakesDrawing) {
    // Must exist before the note is created: the warning is modal and blocks the call until the
    // answerer's timer closes it.
    BoxAnswerer answer(QMessageBox::Yes);
    NotesProbe::CreateNote(*window, 1, "NoSuchPaper", {});
    EXPECT_EQ(answer.shown(), 1);
    EXPECT_EQ(notes().background().size(), board().canvas.canvas().size());
    stroke({100, 300}, {200, 300});
    EXPECT_EQ(board().pointers[0].masters.size(), 1);
    // With no paper picture the ink is told from the canvas background colour, in a band ten rows
    // high around the stroke at y 300.
    EXPECT_TRUE(anyInk(board().canvas.canvas(), QRect(100, 295, 100, 10), board().canvas.backgroundColor()));
}

TEST_F(NotesWindow, TheCounterBoxFollowsTheNoteCountAndTheToolbarEdge) {
    const int width = board().canvas.canvas().width();
    const struct {
        const char* what;
        int notes;
        int edge;
        int thickness;
        QRect box;
    } cases[] = {
        {"one note, toolbar at the bottom", 1, 0, 40, QRect(width - 75, 25, 100, 25)},
        {"toolbar at the top: below it", 1, 1, 40, QRect(width - 75, 65, 100, 25)},
        {"toolbar at the right: left of it", 1, 3, 40, QRect(width - 115, 25, 100, 25)},
        {"toolbar at the left: unmoved", 1, 2, 40, QRect(width - 75, 25, 100, 25)},
        {"ten notes", 10, 0, 40, QRect(width - 100, 25, 100, 25)},
        {"a hundred notes", 100, 0, 40, QRect(width - 125, 25, 100, 25)},
    };
    // Each further digit in the note count moves the box 25 to the left: 75, 100, 125 from the
    // right edge. A top bar adds its thickness to y, 25 + 40 = 65, and a right bar adds it to the
    // offset, 75 + 40 = 115.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NotesProbe::setToolBar(*window, c.edge, c.thickness);
        // Notes are only ever added, so the rows must be in order of rising note count.
        while (notes().notes().size() < c.notes)
            NotesProbe::CreateNote(*window, 1, "WhiteBoard", {});
        // setToolBar only writes two fields. In the rows that add no note, this is the one window
        // call between the new edge and the check, so the box has to be updated by it.
        window->CloseNoteListDialog();
        EXPECT_EQ(notes().counterBox(), c.box);
    }
    NotesProbe::setToolBar(*window, 0, 40);
}
