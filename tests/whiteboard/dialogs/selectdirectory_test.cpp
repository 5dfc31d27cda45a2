// The folder picker: its folders-only tree, its captions from the language file, and the folder it hands
// over, alone and through the note export dialog.

#include "whiteboard/dialogs/selectdirectory.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "tests/whiteboard/dialogs/dialogtestutil.h"
#include "whiteboard/dialogs/notesave.h"

namespace {

using dialogtest::caption;

// Works the folder picker by mouse and by keyboard on a small folder tree of its own and checks
// the path that its SetFilePath signal carries. Each test starts from a temporary folder "pick"
// that holds two folders and one file. The tree's file system model reads folders in the
// background, so the tests wait for rows to appear before they click or count them. The last two
// tests open the picker from the export dialog and follow the path into its folder field and on to
// the export.
class SelectDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_languageFile = dialogtest::writeLanguageFile(m_dir.filePath(QStringLiteral("Language")));
        ASSERT_FALSE(m_languageFile.isEmpty());
        // Signal values are compared with this as plain strings, so it has to be in the absolute
        // form that the model reports.
        m_root = QDir(m_dir.filePath(QStringLiteral("pick"))).absolutePath();
        ASSERT_TRUE(QDir().mkpath(m_root + QStringLiteral("/alpha")));
        ASSERT_TRUE(QDir().mkpath(m_root + QStringLiteral("/beta")));
        // Opening for writing is enough to create the file. It is there to be left out: were files
        // listed, "pick" would have three rows.
        QFile file(m_root + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Clicks the folder `path` in the picker's tree as the user would: its ancestors are expanded and the
    // click lands on its row.
    static void clickFolder(SelectDirectory& picker, const QString& path) {
        auto* tree = picker.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        ASSERT_NE(model, nullptr);
        const QModelIndex index = model->index(path);
        ASSERT_TRUE(index.isValid()) << path.toStdString();
        // scrollTo() also expands the folders above the index, without which the row would have no
        // place in the view.
        tree->scrollTo(index);
        // The rectangle stays empty until the row is laid out, and the rows above it may still be
        // loading, so the click has to wait for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tree->visualRect(index).isEmpty(); }, 5000))
            << "the row of " << path.toStdString() << " never showed";
        // Item views take mouse events on their viewport, and visualRect() is given in its
        // coordinates.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    }

    static void pressOk(SelectDirectory& picker) {
        QTest::mouseClick(picker.findChild<QPushButton*>(QStringLiteral("Okbtn")), Qt::LeftButton);
    }

    QTemporaryDir m_dir;
    QString m_languageFile;
    QString m_root;
};

TEST_F(SelectDirectoryTest, ListsFoldersOnlyByNameWithCaptionsFromTheLanguageFile) {
    SelectDirectory picker;
    picker.InitData(m_languageFile);
    EXPECT_EQ(picker.windowTitle(), caption(QStringLiteral("Config"), 301));
    EXPECT_EQ(picker.findChild<QPushButton*>(QStringLiteral("Okbtn"))->text(), caption(QStringLiteral("Common"), 1));
    EXPECT_EQ(picker.findChild<QPushButton*>(QStringLiteral("Cancelbtn"))->text(),
              caption(QStringLiteral("Common"), 2));

    auto* tree = picker.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    EXPECT_FALSE(tree->isColumnHidden(0));
    // Columns 1 to 3 of the file system model are size, type and date; the name in column 0 is
    // what remains.
    for (int column = 1; column <= 3; ++column) {
        EXPECT_TRUE(tree->isColumnHidden(column)) << column;
    }
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(tree->rootIndex().isValid()) << "the tree starts at the top of the file system";
    const QModelIndex folder = model->index(m_root);
    // The model reads a folder when a view asks for it, on a thread of its own.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // fetchMore() merely starts the reading and the rows arrive later. The condition is
            // polled, so an early round starts the loading and a later one sees two rows. With
            // notes.txt listed the count would be 3 and the wait would run out.
            if (model->canFetchMore(folder)) {
                model->fetchMore(folder);
            }
            return model->rowCount(folder) == 2;
        },
        5000));
    QStringList names;
    for (int row = 0; row < model->rowCount(folder); ++row) {
        names << model->fileName(model->index(row, 0, folder));
    }
    // The order in which rows arrive is not under test, so the names are sorted before the
    // comparison.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("alpha"), QStringLiteral("beta")})) << "no files, no . or ..";
}

TEST_F(SelectDirectoryTest, AMissingCaptionIsEmpty) {
    // The listed keys are left out of the file. Common/1 stays in, which shows that one absent
    // caption does not disturb the others.
    const QString file = dialogtest::writeLanguageFile(m_dir.filePath(QStringLiteral("Sparse")),
                                                       {QStringLiteral("Config/301"), QStringLiteral("Common/2")});
    SelectDirectory picker;
    picker.InitData(file);
    EXPECT_EQ(picker.windowTitle(), QString());
    EXPECT_EQ(picker.findChild<QPushButton*>(QStringLiteral("Okbtn"))->text(), caption(QStringLiteral("Common"), 1));
    EXPECT_EQ(picker.findChild<QPushButton*>(QStringLiteral("Cancelbtn"))->text(), QString());
}

TEST_F(SelectDirectoryTest, OkHandsOverTheLastFolderClickedAndCancelNothing) {
    SelectDirectory picker;
    picker.InitData(m_languageFile);
    // qOverload picks the signal by its QString argument. takeFirst() below empties the spy each
    // time, so every count starts again from 0.
    QSignalSpy chosen(&picker, qOverload<QString>(&SelectDirectory::SetFilePath));

    picker.show();
    // Ok without a choice still emits the signal, with an empty path; receivers have to expect
    // that.
    pressOk(picker);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.takeFirst().at(0).toString(), QString()) << "nothing clicked yet";
    EXPECT_FALSE(picker.isVisible());

    picker.show();
    clickFolder(picker, m_root + QStringLiteral("/beta"));
    // Two clicks in a row: the later one must win, so alpha is handed over and not beta.
    clickFolder(picker, m_root + QStringLiteral("/alpha"));
    pressOk(picker);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.takeFirst().at(0).toString(), m_root + QStringLiteral("/alpha"));

    // The choice persists between showings.
    picker.show();
    // No click this time, so the path has to come from the previous showing.
    pressOk(picker);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.takeFirst().at(0).toString(), m_root + QStringLiteral("/alpha"));

    picker.show();
    clickFolder(picker, m_root + QStringLiteral("/beta"));
    // Beta is clicked first, so that there is a new choice which Cancel must hold back.
    QTest::mouseClick(picker.findChild<QPushButton*>(QStringLiteral("Cancelbtn")), Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(chosen.count(), 0);
}

// With the keyboard alone: the arrow keys open a folder and go down into it, Return takes the folder
// reached. Before, only a click chose a folder and Return did nothing.
TEST_F(SelectDirectoryTest, TheKeyboardPicksAFolderToo) {
    SelectDirectory picker;
    picker.InitData(m_languageFile);
    QSignalSpy chosen(&picker, qOverload<QString>(&SelectDirectory::SetFilePath));
    picker.show();
    // The application has a focus widget only while one of its windows is active, so the focus
    // check below needs this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    auto* tree = picker.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), tree) << "the tree has the keyboard when the picker opens";
    // Where the user's arrow keys have got to: the folder that holds alpha and beta.
    tree->setCurrentIndex(model->index(m_root));

    QTest::keyClick(tree, Qt::Key_Right);  // opens the folder
    // Key_Down before the folder is open and filled would leave "pick" for whatever row follows
    // it, so both conditions are awaited.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QModelIndex folder = model->index(m_root);
            if (model->canFetchMore(folder))
                model->fetchMore(folder);
            return model->rowCount(folder) == 2 && tree->isExpanded(folder);
        },
        5000));
    // Sorting by name puts alpha in front of beta, which makes "the first folder" a fixed one for
    // the next key.
    model->sort(0);
    QTest::keyClick(tree, Qt::Key_Down);  // its first folder
    EXPECT_EQ(model->filePath(tree->currentIndex()), m_root + QStringLiteral("/alpha"));
    QTest::keyClick(tree, Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1) << "Return did not take the folder";
    EXPECT_EQ(chosen.takeFirst().at(0).toString(), m_root + QStringLiteral("/alpha"));
    EXPECT_FALSE(picker.isVisible());
}

TEST_F(SelectDirectoryTest, TheExportDialogTakesThePickedFolder) {
    QVector<NoteData> notes{dialogtest::paintedNote(QStringLiteral("n1"), Qt::white, QSize(64, 48))};
    LanguageLists texts = dialogtest::loadEnglish(m_dir.filePath(QStringLiteral("Language")));
    NoteSave dialog;
    // No SetPath follows, so the folder used for the export can come from the picker.
    dialog.InitData(m_languageFile, false);
    dialog.SetLanguage(texts.list(LanguageLists::Common), texts.list(LanguageLists::SaveNote),
                       texts.list(LanguageLists::Messages));
    dialog.SetNoteList(QStringLiteral("n1"), notes);
    dialog.show();

    // The picker is a child of the export dialog and can be found before it has been shown.
    auto* picker = dialog.findChild<SelectDirectory*>();
    ASSERT_NE(picker, nullptr);
    auto* folderEdit = dialog.findChild<QLineEdit*>(QStringLiteral("diredit"));

    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("dirbtn")), Qt::LeftButton);
    ASSERT_TRUE(picker->isVisible());
    clickFolder(*picker, m_root + QStringLiteral("/alpha"));
    pressOk(*picker);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(folderEdit->text(), m_root + QStringLiteral("/alpha"));
    EXPECT_EQ(folderEdit->toolTip(), m_root + QStringLiteral("/alpha"));

    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("okbtn")), Qt::LeftButton);
    // Nothing but the folder was chosen, so the dialog's defaults make up the name: "noname", JPG
    // and the current note, whose stamp "n1" is in the list.
    EXPECT_TRUE(QFile::exists(m_root + QStringLiteral("/alpha/noname.jpg")));
}

// Follows the empty path of an Ok without a choice: it clears the folder field, and the export
// then refuses as it does for any empty folder.
TEST_F(SelectDirectoryTest, OkBeforeAnyClickEmptiesTheExportFolderAndTheNextExportDoesNothing) {
    QVector<NoteData> notes{dialogtest::paintedNote(QStringLiteral("n1"), Qt::white, QSize(64, 48))};
    NoteSave dialog;
    dialog.InitData(m_languageFile, false);
    dialog.SetNoteList(QStringLiteral("n1"), notes);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("dirbtn")), Qt::LeftButton);
    auto* picker = dialog.findChild<SelectDirectory*>();
    ASSERT_NE(picker, nullptr);
    pressOk(*picker);
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("diredit"))->text(), QString());

    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("okbtn")), Qt::LeftButton);
    // Staying open is the sign of the refusal; after a completed export the dialog would be
    // closed.
    EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
