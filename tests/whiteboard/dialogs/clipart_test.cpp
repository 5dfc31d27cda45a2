// The clip-art browser over real folders: a fixture tree in a temporary folder for the edge cases, and
// the clip art shipped beside the executable.

#include "whiteboard/dialogs/clipart.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "tests/whiteboard/dialogs/dialogtestutil.h"

namespace {

// Drives a clip-art dialog through its real widgets: the fixture tests build a small folder tree
// on disk, point the dialog at it, send mouse events and check the tree, list, preview and
// signals. open() must run before the other widget helpers, because it fills the pointers they
// dereference. The dialog keeps its current folder and picture name from click to click, so the
// order of clicks inside a test is part of what is checked. The last test uses no fixture; it
// walks the folder beside the executable and calls SelectItem() directly on a dialog that is never
// shown.
class ClipartTest : public ::testing::Test {
protected:
    // root/Animals: two pictures of odd proportions, a text file and a sub-folder, which the list leaves
    // out; root/ClipArt: a sub-folder named like the top item; root/loose.png: a file beside the folders.
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        // Spelled differently from the "ClipArt" the tree test expects on the top item, so that
        // caption cannot come from the folder's own name.
        root = temp.path() + QStringLiteral("/Clipart");
        QDir dir;
        // mkpath creates missing parents too, so root and Animals come into being along with
        // deeper.
        ASSERT_TRUE(dir.mkpath(root + "/Animals/deeper") && dir.mkpath(root + "/ClipArt"));
        // Both sizes are far from square: scaled into 150 by 150 with proportions kept, this one
        // would become 150 by 25 and the next 15 by 150.
        writePicture(root + "/Animals/wide.png", QSize(300, 50), Qt::red);
        writePicture(root + "/Animals/tall.png", QSize(20, 200), Qt::blue);
        writePicture(root + "/Animals/deeper/hidden.png", QSize(10, 10), Qt::green);
        writePicture(root + "/ClipArt/inner.png", QSize(10, 10), Qt::green);
        writePicture(root + "/loose.png", QSize(40, 40), Qt::black);
        // The file is closed, and its text written out, when this local goes out of scope at the
        // end of SetUp.
        QFile text(root + "/Animals/readme.txt");
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
    }

    static void writePicture(const QString& path, QSize size, QColor colour) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        // ASSERT_TRUE needs a function returning void and leaves only that function; the caller
        // carries on with the failure recorded.
        ASSERT_TRUE(picture.save(path));
    }

    void open(const QString& folder) {
        dialog.InitData(folder);
        dialog.SetLanguage(texts.list(LanguageLists::Common), texts.list(LanguageLists::Clipart));
        dialog.show();
        // The clicks aim at item rectangles, so the window has to be on screen and laid out first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        tree = dialog.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
        list = dialog.findChild<QListWidget*>(QStringLiteral("listWidget"));
        preview = dialog.findChild<QLabel*>(QStringLiteral("label"));
        backgroundbtn = dialog.findChild<QPushButton*>(QStringLiteral("backgroundbtn"));
        closebtn = dialog.findChild<QPushButton*>(QStringLiteral("closebtn"));
        ASSERT_TRUE(tree && list && preview && backgroundbtn && closebtn);
    }

    QTreeWidgetItem* top() const { return tree->topLevelItem(0); }

    // Looks only at direct children of the top item. A name that is not there gives null, which
    // clickTree() turns into a failed assertion.
    QTreeWidgetItem* child(const QString& name) const {
        for (int i = 0; i < top()->childCount(); ++i)
            if (top()->child(i)->text(0) == name)
                return top()->child(i);
        return nullptr;
    }

    void clickTree(QTreeWidgetItem* item) {
        ASSERT_TRUE(item);
        // Items under a collapsed parent have an empty rectangle, and the top item starts
        // collapsed, so without this the click would miss its target.
        tree->expandAll();
        tree->scrollToItem(item);
        // visualItemRect is in viewport coordinates, and item views take their mouse input through
        // the viewport, so the click goes there and not to the tree itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }

    void clickList(const QString& name, bool twice = false) {
        const auto found = list->findItems(name, Qt::MatchExactly);
        // Guards the first() calls below, which must not run on an empty result, and also fails if
        // the list shows a name twice.
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        list->scrollToItem(found.first());
        const QPoint at = list->visualItemRect(found.first()).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        // The double click follows a single click at the same point, so the picture has already
        // been chosen when it arrives.
        if (twice)
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    // Sorts a copy of the names, so comparisons do not depend on the order in which the dialog
    // filled its list.
    QStringList listed() const {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        names.sort();
        return names;
    }

    // Declared before the dialog and therefore destroyed after it: the folder is still there for
    // as long as the dialog lives.
    QTemporaryDir temp;
    QString root;
    LanguageLists texts = dialogtest::englishTexts();
    clipart dialog;
    // These five belong to the dialog and stay null until open() finds them by object name.
    QTreeWidget* tree = nullptr;
    QListWidget* list = nullptr;
    QLabel* preview = nullptr;
    QPushButton* backgroundbtn = nullptr;
    QPushButton* closebtn = nullptr;
};

TEST_F(ClipartTest, TreeShowsOneLevelOfTheFolder) {
    open(root);
    EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("File List"));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(top()->text(0), QStringLiteral("ClipArt"));
    // Column 0 holds the name, column 1 the size in bytes and column 2 the full path.
    EXPECT_EQ(top()->text(2), root);
    EXPECT_FALSE(top()->isExpanded());

    QSet<QString> names;
    for (int i = 0; i < top()->childCount(); ++i) {
        names.insert(top()->child(i)->text(0));
        EXPECT_EQ(top()->child(i)->childCount(), 0) << "sub-folders of sub-folders are not shown";
    }
    EXPECT_EQ(names, (QSet<QString>{"Animals", "ClipArt", "loose.png"}));
    EXPECT_EQ(child("Animals")->text(1), QString()) << "a folder has no size";
    EXPECT_EQ(child("Animals")->text(2), root + "/Animals");
    EXPECT_EQ(child("loose.png")->text(1), QString::number(QFileInfo(root + "/loose.png").size()));

    EXPECT_EQ(dialog.windowTitle(), texts.text(LanguageLists::Clipart, 400));
    EXPECT_EQ(backgroundbtn->text(), texts.text(LanguageLists::Clipart, 405));
    EXPECT_EQ(closebtn->text(), texts.text(LanguageLists::Common, 4));
}

TEST_F(ClipartTest, FolderClickListsOnlyItsPicturesAsSquareIcons) {
    open(root);
    clickTree(child("Animals"));
    EXPECT_EQ(dialog.currentFolder(), root + "/Animals");
    EXPECT_EQ(listed(), (QStringList{"tall.png", "wide.png"}));
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        SCOPED_TRACE(item->text().toStdString());
        EXPECT_EQ(item->toolTip(), item->text());
        // Exactly one size is expected, so the 300 by 50 picture must have been stretched to a
        // square.
        EXPECT_EQ(item->icon().availableSizes(), QList<QSize>{QSize(150, 150)}) << "aspect ratio is ignored";
        EXPECT_EQ(item->background().color(), QColor(Qt::white));
        EXPECT_EQ(item->foreground().color(), QColor(Qt::black));
    }
}

TEST_F(ClipartTest, ClicksThatListNothing) {
    open(root);
    clickTree(child("Animals"));
    // A filled list is needed first; with an empty one, an ignored click would look the same as a
    // click that cleared it.
    const QStringList before = listed();

    // The top item, and a sub-folder bearing its name, leave list and folder as they were.
    for (QTreeWidgetItem* item : {top(), child("ClipArt")}) {
        // Both items read "ClipArt", so the trace uses the path to tell them apart.
        SCOPED_TRACE(item->text(2).toStdString());
        clickTree(item);
        EXPECT_EQ(dialog.currentFolder(), root + "/Animals");
        EXPECT_EQ(listed(), before);
    }

    // A file beside the folders is no folder: the list empties and its path becomes the current folder.
    clickTree(child("loose.png"));
    EXPECT_EQ(dialog.currentFolder(), root + "/loose.png");
    EXPECT_EQ(list->count(), 0);
}

TEST_F(ClipartTest, PicturesAreInsertedOrMadeBackgroundAsFolderSlashName) {
    open(root);
    // A spy records only what is emitted after it is built, so both precede the first click.
    QSignalSpy inserted(&dialog, qOverload<QString>(&clipart::InsertImage));
    QSignalSpy background(&dialog, qOverload<QString>(&clipart::InsertBackGroundImage));

    // Before any picture was clicked the path is the folder and a slash alone.
    clickTree(child("Animals"));
    QTest::mousePress(backgroundbtn, Qt::LeftButton);
    ASSERT_EQ(background.size(), 1) << "the button acts on press";
    // takeFirst() empties the spy, so the count after the release shows only what the release
    // itself emitted.
    EXPECT_EQ(background.takeFirst().first().toString(), root + "/Animals/");
    QTest::mouseRelease(backgroundbtn, Qt::LeftButton);
    EXPECT_EQ(background.size(), 0) << "the release does not act again";

    clickList(QStringLiteral("wide.png"));
    EXPECT_EQ(dialog.currentName(), QStringLiteral("wide.png"));
    ASSERT_FALSE(preview->pixmap().isNull());
    // wide.png is solid red and tall.png solid blue, so one pixel tells which picture is
    // previewed, at whatever scale.
    EXPECT_EQ(preview->pixmap().toImage().pixelColor(preview->pixmap().rect().center()), QColor(Qt::red));
    EXPECT_EQ(inserted.size(), 0) << "a single click only previews";

    clickList(QStringLiteral("tall.png"), true);
    // wide.png comes last on purpose: it is the name the background check further down expects to
    // find kept.
    clickList(QStringLiteral("wide.png"), true);
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted[0].first().toString(), root + "/Animals/tall.png");
    EXPECT_EQ(inserted[1].first().toString(), root + "/Animals/wide.png");
    EXPECT_TRUE(dialog.isVisible()) << "several pictures can be inserted one after another";

    // The name survives a change of folder.
    clickTree(child("ClipArt"));  // ignored: named like the top item
    clickTree(child("loose.png"));
    QTest::mouseClick(backgroundbtn, Qt::LeftButton);
    ASSERT_EQ(background.size(), 1);
    // Joined from the current folder, root/loose.png, and the name of the last clicked picture,
    // wide.png.
    EXPECT_EQ(background.first().first().toString(), root + "/loose.png/wide.png");
    EXPECT_TRUE(dialog.isVisible());

    QTest::mousePress(closebtn, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible()) << "close acts on press";
    QTest::mouseRelease(closebtn, Qt::LeftButton);
}

TEST_F(ClipartTest, MissingFolderGivesTheTopItemAlone) {
    open(root + "/absent");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // The top item exists even for a folder that does not, so top() is valid here.
    EXPECT_EQ(top()->childCount(), 0);
}

// The clip art installed beside the executable: every theme folder lists pictures, and every file in it
// loads as one, so nothing shipped is silently left out.
TEST(ShippedClipart, EveryThemeListsAllItsFilesAsPictures) {
    // applicationDirPath() needs a running application object. Unlike the fixture's root, this
    // folder is passed with a closing slash.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/Clipart/");
    clipart dialog;
    dialog.InitData(folder);
    auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("listWidget"));
    ASSERT_TRUE(tree && list);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    // Without a lower bound, an empty or absent folder would skip the loop and the test would pass
    // having checked nothing.
    ASSERT_GE(top->childCount(), 2) << folder.toStdString();
    for (int i = 0; i < top->childCount(); ++i) {
        QTreeWidgetItem* theme = top->child(i);
        SCOPED_TRACE(theme->text(0).toStdString());
        ASSERT_TRUE(QFileInfo(theme->text(2)).isDir()) << "clip art lies in theme folders";
        dialog.SelectItem(theme, 0);
        // Counts files of every type but no sub-folders, so one file the list leaves out makes the
        // two numbers differ.
        const int files = QDir(theme->text(2)).entryList(QDir::Files).size();
        EXPECT_GT(files, 0);
        EXPECT_EQ(list->count(), files);
        for (int k = 0; k < list->count(); ++k) {
            const QString path = theme->text(2) + "/" + list->item(k)->text();
            QImage picture(path);
            EXPECT_FALSE(picture.isNull()) << path.toStdString();
            EXPECT_GE(picture.width(), 32);
        }
    }
}

}  // namespace
