// The note list against a real note vector: thumbnails and titles, choosing a note by double click,
// deleting with the question answered, and the vector edited in place.

#include "whiteboard/dialogs/notedialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/whiteboard/dialogs/dialogtestutil.h"

using dialogtest::BoxAnswerer;
using dialogtest::paintedNote;

namespace {

// Drives a NoteDialog through its real widgets over a vector of painted notes that the fixture
// owns and the dialog edits in place. The tests fill the vector and show the dialog with open(),
// act by mouse or button, then compare the list items, the signals and the vector itself. Texts
// and notes are declared before the dialog, so they outlive it. A delete question runs inside the
// click that raises it, so a BoxAnswerer has to exist before that click.
class NoteDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog.InitData();
        list = dialog.findChild<QListWidget*>(QStringLiteral("listWidget"));
        deletebtn = dialog.findChild<QPushButton*>(QStringLiteral("deletebtn"));
        closebtn = dialog.findChild<QPushButton*>(QStringLiteral("closebtn"));
        // A widget that was renamed is found as null. A fatal failure in SetUp makes googletest
        // skip the test body, so the bodies can use these pointers unchecked.
        ASSERT_TRUE(list && deletebtn && closebtn);
    }

    // Opens the dialog the way the window does: notes, then texts, then shown without waiting.
    void open(int count) {
        // Colours and sizes are paired by index and repeat after five notes, so up to five notes
        // can be told apart by colour.
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta};
        // Pages of different proportions: every thumbnail must still come out 310 x 270.
        const QSize sizes[] = {{800, 600}, {100, 400}, {1920, 540}, {310, 270}, {7, 3}};
        // Several tests open the dialog twice. Without the clear, the second opening would add its
        // notes to the first ones.
        notes.clear();
        for (int i = 0; i < count; ++i)
            notes.append(paintedNote(QStringLiteral("2026121907000%1000").arg(i), colours[i % 5], sizes[i % 5]));
        // The dialog works on this very vector and not on a copy, so the titles it assigns and the
        // notes it erases show up in `notes`.
        dialog.SetNoteList(notes);
        dialog.SetLanguage(texts.list(LanguageLists::Common), texts.list(LanguageLists::NoteList),
                           texts.list(LanguageLists::Messages));
        dialog.show();
        // Mouse positions are later taken from the laid-out items, so the window must be on screen
        // first. A failure here leaves open() but not the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    QListWidgetItem* itemTitled(const QString& title) {
        const auto found = list->findItems(title, Qt::MatchExactly);
        // Null stands for no match as well as for several, so a duplicated title fails a test just
        // as a missing one does.
        return found.size() == 1 ? found.first() : nullptr;
    }

    QStringList titles() const {
        QStringList out;
        for (const NoteData& note : notes)
            out << note.Title;
        return out;
    }

    // Returns a copy, so a snapshot taken before a deletion can still be compared afterwards.
    QStringList creates() const {
        QStringList out;
        for (const NoteData& note : notes)
            out << note.Create;
        return out;
    }

    LanguageLists texts = dialogtest::englishTexts();
    QVector<NoteData> notes;
    NoteDialog dialog;
    // The three widgets belong to the dialog, which frees them; the fixture must not delete them.
    QListWidget* list = nullptr;
    QPushButton* deletebtn = nullptr;
    QPushButton* closebtn = nullptr;
};

TEST_F(NoteDialogTest, ListsEveryNoteAsThumbnailAndTitlesTheVector) {
    open(5);
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->iconSize(), QSize(310, 270));
    EXPECT_EQ(list->viewMode(), QListView::IconMode);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        QListWidgetItem* item = list->item(i);
        const QString title = QStringLiteral("Note %1").arg(i + 1);
        EXPECT_EQ(item->text(), title);
        EXPECT_EQ(notes[i].Title, title) << "the title is written back into the note";
        EXPECT_EQ(item->background().color(), QColor(Qt::black));
        EXPECT_EQ(item->foreground().color(), QColor(Qt::yellow));
        const QList<QSize> sizes = item->icon().availableSizes();
        // One size means the icon holds one pixmap, so the pixmap fetched below is the stored
        // thumbnail itself and not a rescaled one. A page of 100 x 400 kept in proportion would be
        // about 68 x 270.
        ASSERT_EQ(sizes.size(), 1);
        EXPECT_EQ(sizes.first(), QSize(310, 270)) << "aspect ratio is ignored";
        const QImage thumb = item->icon().pixmap(sizes.first()).toImage();
        // The point is the centre of 310 x 270. The pages are one flat colour, so scaling leaves
        // it unchanged there.
        EXPECT_EQ(thumb.pixelColor(155, 135), colours[i]) << "thumbnails follow vector order";
    }
    EXPECT_TRUE(deletebtn->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), texts.text(LanguageLists::NoteList, 500));
    EXPECT_EQ(deletebtn->text(), texts.text(LanguageLists::NoteList, 501));
    EXPECT_EQ(closebtn->text(), texts.text(LanguageLists::Common, 4));
    // If the language file were not found, caption and expected text could both be empty and the
    // comparison above would still pass.
    EXPECT_FALSE(dialog.windowTitle().isEmpty()) << "the shipped English file names the window";
}

TEST_F(NoteDialogTest, SingleNoteCannotBeDeleted) {
    open(1);
    EXPECT_FALSE(deletebtn->isEnabled());
    open(2);
    EXPECT_TRUE(deletebtn->isEnabled()) << "each opening re-evaluates the button";
}

TEST_F(NoteDialogTest, DoubleClickChoosesTheNoteByItsCreateStamp) {
    open(3);
    QSignalSpy selected(&dialog, qOverload<QString>(&NoteDialog::SelectItem));
    QSignalSpy closed(&dialog, &NoteDialog::CloseDialog);
    QListWidgetItem* item = itemTitled(QStringLiteral("Note 2"));
    ASSERT_TRUE(item);
    // visualItemRect() answers in viewport coordinates, so the events go to the viewport and not
    // to the list widget.
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);

    // One emission for the click and the double click together shows that a plain click does not
    // choose a note.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().first().toString(), notes[1].Create);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(notes.size(), 3) << "choosing never changes the vector";

    // The vector is no longer borrowed: Delete must neither ask nor touch it.
    BoxAnswerer answerer(QMessageBox::Yes);
    // Delete does nothing without a current item, so one is set here; otherwise the silence would
    // prove nothing about the vector.
    list->setCurrentItem(item);
    deletebtn->click();
    EXPECT_EQ(answerer.seen, 0);
    EXPECT_EQ(notes.size(), 3);
}

TEST_F(NoteDialogTest, DoubleClickOnAnItemWithoutNoteDoesNothing) {
    open(2);
    QSignalSpy selected(&dialog, qOverload<QString>(&NoteDialog::SelectItem));
    QSignalSpy closed(&dialog, &NoteDialog::CloseDialog);
    // The item still reads "Note 1", but the titles are now "renamed meanwhile" and "Note 2". The
    // lookup from item to note goes by title, so it finds nothing.
    notes[0].Title = QStringLiteral("renamed meanwhile");
    QListWidgetItem* item = list->item(0);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    EXPECT_EQ(selected.size(), 0);
    EXPECT_EQ(closed.size(), 0);
    EXPECT_TRUE(dialog.isVisible());
}

struct DeleteCase {
    // Becomes the last part of the test's name, so it must be unique and made of characters that
    // googletest accepts there.
    const char* name;
    QMessageBox::StandardButton answer;
    bool deleted;
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class NoteDialogDeleteTest : public NoteDialogTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(NoteDialogDeleteTest, AsksThenErasesFromTheWindowsVector) {
    open(3);
    const QStringList before = creates();
    QSignalSpy deleted(&dialog, &NoteDialog::DeleteItem);
    // The window relies on the note being gone from its vector when the signal arrives.
    QStringList vectorAtSignal;
    // The lambda writes to a local by reference while the connection lasts as long as the dialog,
    // so DeleteItem must not be emitted once this body has ended.
    QObject::connect(&dialog, &NoteDialog::DeleteItem, &dialog,
                     [this, &vectorAtSignal] { vectorAtSignal = creates(); });

    list->setCurrentItem(itemTitled(QStringLiteral("Note 2")));
    BoxAnswerer answerer(GetParam().answer);
    QTest::mouseClick(deletebtn, Qt::LeftButton);

    ASSERT_EQ(answerer.seen, 1);
    EXPECT_EQ(answerer.title, QStringLiteral("Comfirm"));
    EXPECT_EQ(answerer.text, texts.text(LanguageLists::Messages, 122));
    EXPECT_FALSE(answerer.text.isEmpty());
    EXPECT_EQ(answerer.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open either way";

    if (GetParam().deleted) {
        ASSERT_EQ(deleted.size(), 1);
        EXPECT_EQ(deleted.first().first().toString(), before[1]);
        EXPECT_EQ(creates(), (QStringList{before[0], before[2]}));
        EXPECT_EQ(vectorAtSignal, creates());
        // Re-titled by position: the third note is now the second.
        EXPECT_EQ(titles(), (QStringList{"Note 1", "Note 2"}));
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("Note 2"));
        // Blue was the third note's colour, so the thumbnail has moved up together with its note.
        EXPECT_EQ(list->item(1)->icon().pixmap(QSize(310, 270)).toImage().pixelColor(155, 135), QColor(Qt::blue));
        EXPECT_TRUE(deletebtn->isEnabled());
    } else {
        EXPECT_EQ(deleted.size(), 0);
        EXPECT_EQ(creates(), before);
        EXPECT_EQ(list->count(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, NoteDialogDeleteTest,
                         ::testing::Values(DeleteCase{"Yes", QMessageBox::Yes, true},
                                           DeleteCase{"No", QMessageBox::No, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoteDialogTest, DeletingDownToOneNoteDisablesDeleteWhileOpen) {
    open(2);
    list->setCurrentItem(list->item(0));
    BoxAnswerer answerer(QMessageBox::Yes);
    deletebtn->click();
    ASSERT_EQ(notes.size(), 1);
    // The first note was erased, so this is the former "Note 2" under its new title.
    EXPECT_EQ(notes[0].Title, QStringLiteral("Note 1"));
    EXPECT_FALSE(deletebtn->isEnabled());
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(NoteDialogTest, DeleteWithoutCurrentItemAsksNothing) {
    open(3);
    list->setCurrentItem(nullptr);
    // The answer is Yes, so a box that did appear would also cost a note and fail the size check.
    BoxAnswerer answerer(QMessageBox::Yes);
    deletebtn->click();
    EXPECT_EQ(answerer.seen, 0);
    EXPECT_EQ(notes.size(), 3);
}

TEST_F(NoteDialogTest, CloseButtonReportsButOtherClosesDoNot) {
    open(2);
    QSignalSpy closed(&dialog, &NoteDialog::CloseDialog);
    dialog.close();  // as the title-bar button does
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(closed.size(), 0);

    // The first close hid the dialog and the button needs a visible one, so it is opened again
    // with fresh notes. The spy keeps counting across both showings.
    open(2);
    QTest::mouseClick(closebtn, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(closed.size(), 1);
    // Closed by its button, the dialog has let go of the vector.
    BoxAnswerer answerer(QMessageBox::Yes);
    list->setCurrentItem(list->item(0));
    deletebtn->click();
    EXPECT_EQ(answerer.seen, 0);
    EXPECT_EQ(notes.size(), 2);
}

}  // namespace
