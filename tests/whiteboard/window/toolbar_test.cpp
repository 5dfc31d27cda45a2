// The whiteboard toolbar: its button table and the looks it gives, the bar laid out along each window
// edge, and the real buttons pressed with the mouse: short and long presses of a group button, picks
// among sub-buttons, the highlighter and the width slider.

#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "whiteboard/window/dialog.h"

constexpr int kWaitMs = 10000;

// Reaches the window's toolbar and drawing state, and runs the start-up steps the toolbar depends on.
class ToolbarProbe {
public:
    // The start sequence's steps up to and including the toolbar, for a window of `size`, with the
    // language file of `languageFolder` (ending in "/"), then the popup menu and the first note.
    static void start(Dialog& w, QSize size, const QString& languageFolder) {
        w.Config.LoadConfigInfoData();
        w.WinWidth = size.width();
        w.WinHeight = size.height();
        w.setGeometry(QRect(QPoint(0, 0), size));
        w.LoadCursors();
        int language = 1;
        w.Language.LoadLanguage(language, languageFolder);
        w.Board.canvas.setBackgroundColor(Qt::white);
        w.Board.canvas.ReSizeImage(&w.Board.canvas.canvas(), size);
        w.Drawing.SetObjectData();
        w.SetButtonImageData();
        w.InitToolBar();
        w.CreateMainMenu();
        w.InitProject(false);
    }
    static ConfigInfomation& config(Dialog& w) { return w.Config.config(); }
    static const QVector<BtnImageData>& table(const Dialog& w) { return w.BtnImageList; }
    static QStringList names(const Dialog& w, int list) {
        const QStringList* lists[] = {&w.NoteBtnNames, &w.ColorBtnNames, &w.DrawBtnNames, &w.EraseBtnNames,
                                      &w.ObjectBtnNames};
        return *lists[list];
    }
    static QString style(const Dialog& w, const QString& name, QString& hint) { return w.GetButtonStyle(name, hint); }
    static void dress(Dialog& w, QPushButton* b, const QString& name) { w.SetButtonData(b, 40, 40, name); }
    static BoardState& board(Dialog& w) { return w.Board; }
    static const QList<QPushButton*>& subButtons(const Dialog& w) { return w.SubBtnList; }
    static bool subShown(const Dialog& w) { return w.SubBtnShown; }
    static QRect subArea(const Dialog& w) { return w.SubBtnArea; }
    static int longPressCount(const Dialog& w) { return w.LongPressCount; }
    static QString curDraw(const Dialog& w) { return w.CurDrawBtn; }
    static QRect counterBox(const Dialog& w) { return w.Notes.counterBox(); }
    static QString hint(const Dialog& w, int key) { return w.Language.text(LanguageLists::Hint, key); }
    static void moveBar(Dialog& w, int edge) {
        void (Dialog::*edgeSlots[])() = {&Dialog::OptToolPosBottom, &Dialog::OptToolPosTop, &Dialog::OptToolPosLeft,
                                         &Dialog::OptToolPosRight};
        (w.*edgeSlots[edge])();
    }
};

// Readable failures for the geometry checks.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "QPoint(" << p.x() << ", " << p.y() << ")";
}
QT_END_NAMESPACE

namespace {

QString testFiles() {
    return qEnvironmentVariable("VEXA_TEST_FILES");
}

// The language file the program ships, with every toolbar hint.
QString shippedLanguage() {
    return QDir(testFiles() + "/../../whiteboard/Language").absolutePath() + "/";
}

QPushButton* button(Dialog& w, const char* name) {
    auto* b = w.findChild<QPushButton*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
}

QString lookOf(const QString& group, const QString& normal, const QString& pressed) {
    return QString("QPushButton {border-image: url(:/%1/%2);}QPushButton:pressed {border-image: url(:/%1/%3);}")
        .arg(group, normal, pressed);
}

// A window with its toolbar started along the bottom edge of a 1024 x 768 window, shown.
class ToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        w = std::make_unique<Dialog>();
        ToolbarProbe::start(*w, QSize(1024, 768), shippedLanguage());
        w->show();
    }
    std::unique_ptr<Dialog> w;
};

}  // namespace

TEST(ToolbarTable, RowsListsAndStylesAreThoseOfTheTable) {
    // A sparse language file: Hint 900 is there, Hint 921 (the width rows) is not.
    Dialog w;
    ToolbarProbe::start(w, QSize(1024, 768), testFiles() + "/whiteboard/Language/");
    const auto& rows = ToolbarProbe::table(w);
    ASSERT_EQ(rows.size(), 59);

    struct Pinned {
        int row;  // from 1, as the table counts
        const char *name, *group, *base, *hint, *image0;
    };
    const Pinned pinned[] = {
        {1, "WhiteBoard", "Note", "New", "first hint", ""},
        {5, "ManuNote", "Note", "manu", "", ""},
        {11, "Winmode", "Window", "win", "Window mode, tray", ""},
        {14, "black", "Color", "black", "", ""},
        {29, "white", "Color", "white", "", ""},
        {32, "Pwid3", "Penwid", "p3_", " : 3", ""},
        {39, "Pwid10", "Penwid", "p10_", " : 10", ""},
        {40, "ekTrans", "Draw", "trans", "", "trans0"},
        {48, "ekEArrow", "Draw", "sarrow", "", ""},
        {52, "PreNote", "Object", "before", "", "before0"},
        {55, "ekMoveAll", "Object", "moveall", "", ""},
        {59, "Separateright", "Separate", "right", "", ""},
    };
    for (const Pinned& p : pinned) {
        const BtnImageData& r = rows[p.row - 1];
        SCOPED_TRACE(p.row);
        EXPECT_EQ(r.BtnName, p.name);
        EXPECT_EQ(r.GroupName, p.group);
        EXPECT_EQ(r.Image1, QString(p.base) + "1");
        EXPECT_EQ(r.Image2, QString(p.base) + "2");
        EXPECT_EQ(r.Image3, QString(p.base) + "3");
        EXPECT_EQ(r.HintText, p.hint);
        EXPECT_EQ(r.Image0, p.image0);
    }

    EXPECT_EQ(ToolbarProbe::names(w, 0), QStringList({"WhiteBoard", "BlackNote", "MusicNote", "EngNote", "GraphNote",
                                                      "ManuNote", "ClipArt", "LoadImage"}));
    EXPECT_EQ(ToolbarProbe::names(w, 1).size(), 16);
    EXPECT_EQ(ToolbarProbe::names(w, 1).at(9), "red");
    EXPECT_EQ(ToolbarProbe::names(w, 2), QStringList({"ekFree", "ekLine", "ekRect", "ekFillRect", "ekEllipse",
                                                      "ekFillEllipse", "ekBArrow", "ekEArrow"}));
    EXPECT_EQ(ToolbarProbe::names(w, 3), QStringList({"ekEraseAll", "ekSelEraser", "ekAreaEraser"}));
    EXPECT_EQ(ToolbarProbe::names(w, 4), QStringList({"ekSelect", "ekMoveAll"}));

    // Every picture a row or the bar names is compiled in and loads.
    QStringList pictures = {":/Bar/topbottom", ":/Bar/leftright", ":/Logo/topbottom", ":/Logo/leftright"};
    for (const BtnImageData& r : rows) {
        for (const QString& image : {r.Image1, r.Image2, r.Image3, r.Image0})
            if (!image.isEmpty())
                pictures << ":/" + r.GroupName + "/" + image;
    }
    for (const QString& picture : pictures)
        EXPECT_FALSE(QImage(picture).isNull()) << picture.toStdString();

    // The style texts exactly: a checkable look, and the note-paging buttons' disabled look instead.
    QString hint = "untouched";
    EXPECT_EQ(ToolbarProbe::style(w, "ekFree", hint),
              lookOf("Draw", "free1", "free3") + "QPushButton:checked {border-image: url(:/Draw/free3);}");
    EXPECT_EQ(hint, "");
    EXPECT_EQ(ToolbarProbe::style(w, "PreNote", hint),
              lookOf("Object", "before1", "before3") + "QPushButton:disabled {border-image: url(:/Object/before0);}");
    // Rows are found by exact name in table order: the colour "black" is not the black-board note.
    EXPECT_EQ(ToolbarProbe::style(w, "black", hint).left(48), "QPushButton {border-image: url(:/Color/black1);}");
    hint = "untouched";
    EXPECT_EQ(ToolbarProbe::style(w, "ekfree", hint), "");
    EXPECT_EQ(hint, "untouched");

    // Dressing: an empty hint leaves the tooltip the button had; an unknown name gives the plain button.
    QPushButton b(&w);
    b.setToolTip("before");
    ToolbarProbe::dress(w, &b, "Winmode");
    EXPECT_EQ(b.toolTip(), "Window mode, tray");
    ToolbarProbe::dress(w, &b, "Separatetop");
    EXPECT_EQ(b.toolTip(), "Window mode, tray");
    EXPECT_EQ(b.size(), QSize(40, 40));
    ToolbarProbe::dress(w, &b, "nothing");
    EXPECT_EQ(b.styleSheet(), "");
    EXPECT_EQ(b.cursor().shape(), Qt::ArrowCursor);
    // A width row's tooltip is never empty, even without its hint text.
    EXPECT_EQ(button(w, "pwidthbtn")->toolTip(), " : 1");
}

TEST(ToolbarLayout, PacksTheEighteenWidgetsAlongEachEdge) {
    const char* const order[] = {"logbtn",      "notebtn",      "notesubbtn",   "windowbtn", "colorbtn",
                                 "colorsubbtn", "pwidthbtn",    "pwidthsubbtn", "transbtn",  "drawbtn",
                                 "drawsubbtn",  "erasebtn",     "erasesubbtn",  "prebtn",    "postbtn",
                                 "objectbtn",   "objectsubbtn", "notelistbtn"};
    const int horizontal[] = {0, 70, 110, 122, 162, 202, 214, 254, 266, 306, 346, 358, 398, 410, 450, 490, 530, 542};
    const int vertical[] = {0, 60, 100, 112, 152, 192, 204, 244, 256, 296, 336, 348, 388, 400, 440, 480, 520, 532};
    struct Edge {
        int edge;
        QRect bar;
        QRect counter;  // the page counter's box with one note
    };
    const Edge edges[] = {
        {0, QRect(0, 728, 1024, 40), QRect(949, 25, 100, 25)},
        {1, QRect(0, 0, 1024, 40), QRect(949, 65, 100, 25)},
        {2, QRect(0, 0, 40, 768), QRect(949, 25, 100, 25)},
        {3, QRect(984, 0, 40, 768), QRect(909, 25, 100, 25)},
    };

    Dialog w;
    ToolbarProbe::start(w, QSize(1024, 768), shippedLanguage());
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.edge);
        ToolbarProbe::moveBar(w, e.edge);
        EXPECT_EQ(w.findChild<QWidget*>("mainbar")->geometry(), e.bar);
        const bool upright = e.edge >= 2;
        for (int k = 0; k < 18; ++k) {
            const QString name = order[k];
            QSize size(40, 40);
            if (name == "logbtn")
                size = upright ? QSize(40, 60) : QSize(70, 40);
            else if (name.endsWith("subbtn"))
                size = upright ? QSize(40, 12) : QSize(12, 40);
            const QPoint at = upright ? QPoint(e.bar.x(), vertical[k]) : QPoint(horizontal[k], e.bar.y());
            EXPECT_EQ(button(w, order[k])->geometry(), QRect(at, size)) << order[k];
        }
        EXPECT_EQ(ToolbarProbe::counterBox(w), e.counter);
        const char* arrow[] = {"Separatebot", "Separatetop", "Separateleft", "Separateright"};
        QString hint;
        EXPECT_EQ(button(w, "drawsubbtn")->styleSheet(), ToolbarProbe::style(w, arrow[e.edge], hint));
    }

    // With the edge saved in the settings the bar starts there.
    const QString configFile =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Scrivan/Config.ini";
    {
        QSettings ini(configFile, QSettings::IniFormat);
        ini.setValue("Option/toolsave", true);
        ini.setValue("Option/toolpos", 3);
    }
    Dialog saved;
    ToolbarProbe::start(saved, QSize(1024, 768), shippedLanguage());
    QFile::remove(configFile);
    EXPECT_EQ(saved.findChild<QWidget*>("mainbar")->geometry(), QRect(984, 0, 40, 768));
    EXPECT_EQ(button(saved, "notebtn")->geometry(), QRect(984, 60, 40, 40));
}

TEST_F(ToolbarTest, AShortPressAppliesTheChoiceALongPressOpensTheRow) {
    QPushButton* drawbtn = button(*w, "drawbtn");
    BoardState& board = ToolbarProbe::board(*w);

    // Short: the free pen comes back once the press has ended, and nothing opens.
    board.currentTool = ekSelect;
    QTest::mousePress(drawbtn, Qt::LeftButton);
    QTest::mouseRelease(drawbtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.currentTool == ekFree; }, kWaitMs));
    EXPECT_FALSE(ToolbarProbe::subShown(*w));
    EXPECT_TRUE(drawbtn->isChecked());
    EXPECT_EQ(ToolbarProbe::longPressCount(*w), 0);

    // Long: held down, the eight drawing tools open in a column above the button; the tool stays.
    board.currentTool = ekSelect;
    QTest::mousePress(drawbtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ToolbarProbe::subShown(*w); }, kWaitMs));
    EXPECT_EQ(board.currentTool, ekSelect);
    EXPECT_EQ(ToolbarProbe::longPressCount(*w), 0);
    const auto& row = ToolbarProbe::subButtons(*w);
    ASSERT_EQ(row.size(), 8);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(row[k]->geometry(), QRect(306, 688 - 40 * k, 40, 40)) << k;
        EXPECT_TRUE(row[k]->isVisible());
    }
    EXPECT_EQ(ToolbarProbe::subArea(*w), QRect(QPoint(306, 408), QPoint(345, 767)));
    QTest::mouseRelease(drawbtn, Qt::LeftButton);
}

TEST_F(ToolbarTest, ASubButtonPickDressesTheGroupButtonAndSetsTheTool) {
    struct Pick {
        const char* arrow;    // the arrow button that opens the row at once
        const char* group;    // the group button the pick dresses
        int index;            // the sub-button pressed
        const char* name;     // its row name
        const char* picture;  // the group button's normal picture afterwards
        ToolKind tool;
        Qt::CursorShape cursor;
        const char* checked;  // the one of drawbtn, erasebtn, objectbtn that is checked
        int hint;             // the tooltip's Hint key
    };
    const Pick picks[] = {
        {"drawsubbtn", "drawbtn", 1, "ekLine", ":/Draw/line1", ekLine, Qt::CrossCursor, "drawbtn", 924},
        {"erasesubbtn", "erasebtn", 2, "ekAreaEraser", ":/Erase/area1", ekAreaEraser, Qt::PointingHandCursor,
         "erasebtn", 933},
        {"objectsubbtn", "objectbtn", 1, "ekMoveAll", ":/Object/moveall1", ekMoveAll, Qt::SizeAllCursor, "objectbtn",
         960},
        // A colour brings the current drawing tool back with it.
        {"colorsubbtn", "colorbtn", 9, "red", ":/Color/red1", ekLine, Qt::CrossCursor, "drawbtn", 914},
    };
    BoardState& board = ToolbarProbe::board(*w);
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.name);
        QTest::mousePress(button(*w, p.arrow), Qt::LeftButton);
        QTest::mouseRelease(button(*w, p.arrow), Qt::LeftButton);
        ASSERT_TRUE(ToolbarProbe::subShown(*w));
        const QList<QPushButton*> row = ToolbarProbe::subButtons(*w);
        ASSERT_GT(row.size(), p.index);
        QPointer<QPushButton> picked = row[p.index];
        QTest::mousePress(picked, Qt::LeftButton);

        EXPECT_FALSE(ToolbarProbe::subShown(*w));
        EXPECT_TRUE(ToolbarProbe::subButtons(*w).isEmpty());
        for (QPushButton* b : row)
            EXPECT_FALSE(b->isVisible());
        QPushButton* group = button(*w, p.group);
        EXPECT_TRUE(group->styleSheet().startsWith(QString("QPushButton {border-image: url(%1);}").arg(p.picture)));
        EXPECT_EQ(group->toolTip(), ToolbarProbe::hint(*w, p.hint));
        EXPECT_FALSE(group->toolTip().isEmpty());
        EXPECT_EQ(board.currentTool, p.tool);
        EXPECT_EQ(w->cursor().shape(), p.cursor);
        for (const char* checkable : {"drawbtn", "erasebtn", "objectbtn"})
            EXPECT_EQ(button(*w, checkable)->isChecked(), QString(checkable) == p.checked) << checkable;
        // The closed row's buttons go once control is back in the event loop.
        QTest::mouseRelease(picked, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return picked.isNull(); }, kWaitMs));
    }
    EXPECT_EQ(board.penColor, QColor(255, 0, 0));
    EXPECT_EQ(ToolbarProbe::curDraw(*w), "ekLine");

    // Opening another row closes the open one first; pressing the arrow of the open row opens it anew.
    QTest::mousePress(button(*w, "drawsubbtn"), Qt::LeftButton);
    const QList<QPushButton*> drawRow = ToolbarProbe::subButtons(*w);
    QTest::mousePress(button(*w, "colorsubbtn"), Qt::LeftButton);
    EXPECT_EQ(ToolbarProbe::subButtons(*w).size(), 16);
    for (QPushButton* b : drawRow)
        EXPECT_FALSE(b->isVisible());
    QTest::mousePress(button(*w, "colorsubbtn"), Qt::LeftButton);
    EXPECT_TRUE(ToolbarProbe::subShown(*w));
    EXPECT_EQ(ToolbarProbe::subButtons(*w).size(), 16);
    EXPECT_EQ(ToolbarProbe::subButtons(*w).last()->pos(), QPoint(162, 88));
}

TEST_F(ToolbarTest, TheHighlighterTogglesAlphaWidthAndMarginButNotTheTool) {
    BoardState& board = ToolbarProbe::board(*w);
    QPushButton* transbtn = button(*w, "transbtn");
    board.currentTool = ekRect;

    QTest::mouseClick(transbtn, Qt::LeftButton);
    EXPECT_TRUE(board.highlighter);
    EXPECT_TRUE(transbtn->isChecked());
    EXPECT_EQ(board.penColor.alpha(), 127);
    EXPECT_EQ(board.pen.color().alpha(), 127);
    EXPECT_EQ(board.pen.width(), 7);
    EXPECT_EQ(board.redrawMargin, 5);
    EXPECT_EQ(board.currentTool, ekRect);

    // A colour picked with the highlighter on is half transparent.
    QTest::mousePress(button(*w, "colorsubbtn"), Qt::LeftButton);
    QTest::mousePress(ToolbarProbe::subButtons(*w).at(9), Qt::LeftButton);
    EXPECT_EQ(board.pen.color(), QColor(255, 0, 0, 127));

    QTest::mouseClick(transbtn, Qt::LeftButton);
    EXPECT_FALSE(board.highlighter);
    EXPECT_FALSE(transbtn->isChecked());
    EXPECT_EQ(board.pen.color(), QColor(255, 0, 0, 255));
    EXPECT_EQ(board.pen.width(), 2);
    EXPECT_EQ(board.redrawMargin, 3);
}

TEST_F(ToolbarTest, TheWidthSliderSetsPenAndHighlighterWidths) {
    BoardState& board = ToolbarProbe::board(*w);
    QTest::mousePress(button(*w, "pwidthsubbtn"), Qt::LeftButton);
    auto* slider = w->findChild<QSlider*>("verwidthslider");
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->isVisible());
    EXPECT_FALSE(w->findChild<QSlider*>("horwidthslider")->isVisible());
    EXPECT_EQ(slider->geometry(), QRect(214, 568, 40, 160));
    EXPECT_EQ(slider->value(), 1);
    EXPECT_EQ(ToolbarProbe::subArea(*w), QRect(QPoint(214, 608), QPoint(253, 767)));

    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(slider->value(), 10);
    EXPECT_EQ(board.penWidth, 11);
    EXPECT_EQ(board.highlighterWidth, 16);
    EXPECT_EQ(board.pen.width(), 11);
    EXPECT_EQ(board.redrawMargin, 7);
    QPushButton* pwidthbtn = button(*w, "pwidthbtn");
    EXPECT_TRUE(pwidthbtn->styleSheet().startsWith("QPushButton {border-image: url(:/Penwid/p10_1);}"));
    EXPECT_EQ(pwidthbtn->toolTip(), ToolbarProbe::hint(*w, 921) + " : 10");
    EXPECT_TRUE(slider->isVisible());

    QTest::mouseClick(button(*w, "transbtn"), Qt::LeftButton);
    EXPECT_EQ(board.pen.width(), 16);
    EXPECT_EQ(board.redrawMargin, 10);

    // A press on the drawing surface outside the slider closes it.
    QTest::mousePress(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 300));
    QTest::mouseRelease(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 300));
    EXPECT_FALSE(slider->isVisible());
    EXPECT_FALSE(ToolbarProbe::subShown(*w));
}

TEST(ToolbarEraseAll, ErasesTheNoteAtOnceOrAfterYesAndLeavesEverythingOnNo) {
    struct Case {
        bool ask;     // the erase setting
        bool answer;  // Yes to the question
        bool erased;
    };
    const Case cases[] = {{false, false, true}, {true, true, true}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ask " << c.ask << " answer " << c.answer);
        Dialog w;
        ToolbarProbe::start(w, QSize(1024, 768), shippedLanguage());
        ToolbarProbe::config(w).erase = c.ask;
        w.show();
        BoardState& board = ToolbarProbe::board(w);

        // A rectangle drawn by a pen, then the rectangle tool chosen with the mouse.
        QTest::mousePress(button(w, "drawsubbtn"), Qt::LeftButton);
        QTest::mousePress(ToolbarProbe::subButtons(w).at(2), Qt::LeftButton);
        ASSERT_EQ(board.currentTool, ekRect);
        w.MousePressOpt(1, QPoint(100, 100));
        w.MouseMoveOpt(1, QPoint(200, 180));
        w.MouseReleaseOpt(1, QPoint(200, 180));
        ASSERT_EQ(board.pointers[1].details.size(), 1);

        // The question is answered by whatever modal box comes up.
        QString title, text;
        bool answered = false;
        ToolKind toolDuringQuestion = ekNone;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            // Pens keep drawing while the question is open: they must not draw with erase-all.
            toolDuringQuestion = board.currentTool;
            answered = true;
            box->button(c.answer ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        answerer.start(20);

        QPushButton* erasebtn = button(w, "erasebtn");
        QTest::mousePress(erasebtn, Qt::LeftButton);
        QTest::mouseRelease(erasebtn, Qt::LeftButton);
        if (c.ask) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, kWaitMs));
            EXPECT_EQ(title, "Confirm");
            EXPECT_EQ(text, "Do you want to erase everything on this note?");
            EXPECT_EQ(toolDuringQuestion, ekRect);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return board.pointers[1].details[0].Deleted; }, kWaitMs));
            EXPECT_FALSE(answered);
        }

        EXPECT_EQ(board.pointers[1].details[0].Deleted, c.erased);
        EXPECT_EQ(ToolbarProbe::longPressCount(w), 0);
        EXPECT_TRUE(erasebtn->styleSheet().startsWith("QPushButton {border-image: url(:/Erase/all1);}"));
        EXPECT_TRUE(button(w, "drawbtn")->isChecked());
        if (c.erased) {
            EXPECT_FALSE(erasebtn->isChecked());
            EXPECT_EQ(board.currentTool, ekFree);
            EXPECT_EQ(ToolbarProbe::curDraw(w), "ekFree");
            EXPECT_TRUE(
                button(w, "drawbtn")->styleSheet().startsWith("QPushButton {border-image: url(:/Draw/free1);}"));
        } else {
            EXPECT_EQ(board.currentTool, ekRect);
            EXPECT_EQ(w.cursor().shape(), Qt::CrossCursor);
        }
    }
}
