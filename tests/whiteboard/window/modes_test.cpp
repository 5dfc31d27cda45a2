// The popup menu, the tray icon and the two modes, through the started window: the menus' entries as
// built from the language file, the edge entries after each edge slot, window mode entered with the
// real window button and left through the tray menu's entry, with the status posts seen by a recorder
// on the window's notification center; and the placement of the popup menu as a table.

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "tests/whiteboard/window/capturefixture.h"
#include "whiteboard/window/menuplacement.h"

namespace {

struct Entry {
    QString text;  // empty for a separator
    bool hasIcon;
    bool iconShown;
    bool submenu;
};

std::vector<Entry> entriesOf(const QMenu* menu) {
    std::vector<Entry> entries;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            entries.push_back({});
        else
            entries.push_back(
                {action->text(), !action->icon().isNull(), action->isIconVisibleInMenu(), action->menu() != nullptr});
    }
    return entries;
}

class ModesTest : public StartedWindow {
protected:
    QString menuText(int key) { return CaptureProbe::language(*window).text(LanguageLists::Menu, key); }
    QString hintText(int key) { return CaptureProbe::language(*window).text(LanguageLists::Hint, key); }
};

TEST_F(ModesTest, PopupMenuHasTheEntriesInOrder) {
    QMenu* menu = CaptureProbe::mainMenu(*window);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->parent(), window.get());
    const std::vector<Entry> entries = entriesOf(menu);
    // Key 0 is a separator; entries with icons shown are the plain ones, submenus carry an icon only.
    const struct {
        int key;
        bool submenu;
    } expected[] = {{800, false}, {801, false}, {802, false}, {803, false}, {0, false},   {804, false}, {805, false},
                    {0, false},   {806, true},  {807, true},  {0, false},   {810, false}, {0, false},   {811, false}};
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        if (expected[i].key == 0) {
            EXPECT_TRUE(entries[i].text.isEmpty()) << "separator expected";
            continue;
        }
        ASSERT_FALSE(menuText(expected[i].key).isEmpty());
        EXPECT_EQ(entries[i].text, menuText(expected[i].key));
        EXPECT_TRUE(entries[i].hasIcon);
        EXPECT_EQ(entries[i].submenu, expected[i].submenu);
        if (!expected[i].submenu) {
            EXPECT_TRUE(entries[i].iconShown);
        }
    }

    // The submenus' entries have no icons.
    const QList<QAction*> top = menu->actions();
    const std::vector<Entry> tool = entriesOf(top[8]->menu());
    ASSERT_EQ(tool.size(), 1u);
    EXPECT_EQ(tool[0].text, menuText(8062));
    EXPECT_FALSE(tool[0].hasIcon);
    const std::vector<Entry> edges = entriesOf(top[9]->menu());
    ASSERT_EQ(edges.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(edges[i].text, menuText(8071 + i));
        EXPECT_FALSE(edges[i].hasIcon);
    }
    for (QAction* action : CaptureProbe::edgeEntries(*window))
        EXPECT_EQ(action->parent(), window.get());
}

TEST_F(ModesTest, EdgeEntryOfTheCurrentEdgeIsDisabled) {
    const auto entries = CaptureProbe::edgeEntries(*window);  // left, right, top, bottom
    ASSERT_NE(entries[0], nullptr);
    const auto enabled = [&] {
        return std::array<bool, 4>{entries[0]->isEnabled(), entries[1]->isEnabled(), entries[2]->isEnabled(),
                                   entries[3]->isEnabled()};
    };
    // A fresh start has the toolbar at the bottom.
    ASSERT_EQ(CaptureProbe::toolPos(*window), 0);
    EXPECT_EQ(enabled(), (std::array<bool, 4>{true, true, true, false}));

    // The entry triggered (left, right, top, bottom), the edge it gives and the entries then enabled.
    const struct {
        int entry;
        int edge;
        std::array<bool, 4> enabled;
    } steps[] = {{0, 2, {false, true, true, true}},
                 {2, 1, {true, true, false, true}},
                 {1, 3, {true, false, true, true}},
                 {3, 0, {true, true, true, false}}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.entry);
        entries[step.entry]->trigger();
        EXPECT_EQ(CaptureProbe::toolPos(*window), step.edge);
        EXPECT_EQ(enabled(), step.enabled);
    }
}

TEST_F(ModesTest, TrayMenuAndIcon) {
    QMenu* tray = CaptureProbe::trayMenu(*window);
    QSystemTrayIcon* icon = CaptureProbe::trayIcon(*window);
    ASSERT_NE(tray, nullptr);
    ASSERT_NE(icon, nullptr);
    const std::vector<Entry> entries = entriesOf(tray);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].text, hintText(958));
    EXPECT_TRUE(entries[1].text.isEmpty());
    EXPECT_EQ(entries[2].text, hintText(902));
    EXPECT_TRUE(entries[3].text.isEmpty());
    EXPECT_EQ(entries[4].text, hintText(954));
    for (std::size_t i : {0u, 2u, 4u})
        EXPECT_TRUE(entries[i].hasIcon);

    EXPECT_EQ(icon->contextMenu(), tray);
    EXPECT_EQ(icon->toolTip(), hintText(951));
    EXPECT_FALSE(icon->icon().isNull());
    EXPECT_EQ(QImage(QStringLiteral(":/Etc/ardel")).size(), QSize(16, 16));
    EXPECT_FALSE(icon->isVisible()) << "hidden until window mode";
}

TEST_F(ModesTest, WindowModeAndBackPostWindowThenDaroro) {
    auto* windowButton = window->findChild<QPushButton*>(QStringLiteral("windowbtn"));
    ASSERT_NE(windowButton, nullptr);
    CaptureProbe::board(*window).currentTool = ekRect;
    CaptureProbe::setTrayAvailable(*window, true);

    QTest::mouseClick(windowButton, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(CaptureProbe::trayIcon(*window)->isVisible());
    EXPECT_FALSE(CaptureProbe::wayBackButton(*window)->isVisible()) << "the tray is the way back";
    ASSERT_TRUE(driver.waitFor(2));
    EXPECT_EQ(statuses(), (std::vector<std::u16string>{u"Daroro", u"Window"}));

    CaptureProbe::trayMenu(*window)->actions().at(0)->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(CaptureProbe::trayIcon(*window)->isVisible());
    EXPECT_EQ(CaptureProbe::board(*window).currentTool, ekFree);
    ASSERT_TRUE(driver.waitFor(3));
    EXPECT_EQ(statuses(), (std::vector<std::u16string>{u"Daroro", u"Window", u"Daroro"}));
}

// Without a tray (a plain desktop, and this test's platform) window mode leaves a button on top where the
// window button was; it brings the board back. Before, the board was hidden with no way back at all.
TEST_F(ModesTest, WithoutATrayWindowModeLeavesAButtonOnTopThatBringsTheBoardBack) {
    auto* windowButton = window->findChild<QPushButton*>(QStringLiteral("windowbtn"));
    ASSERT_NE(windowButton, nullptr);
    CaptureProbe::setTrayAvailable(*window, false);
    CaptureProbe::board(*window).currentTool = ekRect;
    const QPoint windowButtonOnScreen = windowButton->mapToGlobal(QPoint(0, 0));

    QTest::mouseClick(windowButton, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(CaptureProbe::trayIcon(*window)->isVisible()) << "an icon with no tray to show it";
    QToolButton* wayBack = CaptureProbe::wayBackButton(*window);
    ASSERT_NE(wayBack, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wayBack));
    EXPECT_TRUE(wayBack->isWindow());
    EXPECT_TRUE(wayBack->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(wayBack->text(), hintText(958)) << "it says what it does";
    EXPECT_FALSE(wayBack->icon().isNull());
    // At the window button's place, moved up into the screen as far as it needs.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(wayBack->x(), windowButtonOnScreen.x());
    EXPECT_EQ(wayBack->y(), std::min(windowButtonOnScreen.y(), screen.bottom() + 1 - wayBack->height()));
    EXPECT_TRUE(screen.contains(wayBack->geometry()));
    // Its menu is the tray menu, with the two captures.
    EXPECT_EQ(wayBack->menu(), CaptureProbe::trayMenu(*window));
    ASSERT_TRUE(driver.waitFor(2));
    EXPECT_EQ(statuses(), (std::vector<std::u16string>{u"Daroro", u"Window"}));

    QTest::mouseClick(wayBack, Qt::LeftButton, {}, QPoint(wayBack->height() / 2, wayBack->height() / 2));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(wayBack->isVisible());
    EXPECT_EQ(CaptureProbe::board(*window).currentTool, ekFree);
    ASSERT_TRUE(driver.waitFor(3));
    EXPECT_EQ(statuses(), (std::vector<std::u16string>{u"Daroro", u"Window", u"Daroro"}));
}

// Where real keys go: the focused widget of the active window, else the window.
QWidget* keyTarget(QWidget& window) {
    QWidget* focused = QApplication::focusWidget();
    return focused != nullptr && focused->window() == &window ? focused : &window;
}

// Keys on the board press no toolbar button, whichever button the mouse used last; before, Return or
// Enter pressed the last focused one again (opening the menu, or hiding the board) and Space too.
TEST_F(ModesTest, KeysOnTheBoardPressNoToolbarButton) {
    CaptureProbe::setTrayAvailable(*window, true);
    QMenu* menu = CaptureProbe::mainMenu(*window);
    auto* logo = window->findChild<QPushButton*>(QStringLiteral("logbtn"));
    auto* windowButton = window->findChild<QPushButton*>(QStringLiteral("windowbtn"));
    auto* noteList = window->findChild<QPushButton*>(QStringLiteral("notelistbtn"));
    ASSERT_TRUE(logo && windowButton && noteList);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // `posts`: the status posts so far, which no key may add to.
    const auto pressKeys = [&](const char* after, std::size_t posts) {
        SCOPED_TRACE(after);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            QTest::keyClick(keyTarget(*window), key);
            EXPECT_FALSE(menu->isVisible()) << "key " << key << " opened the menu";
            EXPECT_TRUE(window->isVisible()) << "key " << key << " hid the board";
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "key " << key << " opened a dialog";
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
        EXPECT_EQ(statuses().size(), posts) << "a mode changed";
    };
    const QPoint board(400, 300);

    QTest::mousePress(logo, Qt::LeftButton);
    ASSERT_TRUE(menu->isVisible());
    menu->close();
    QTest::mouseRelease(logo, Qt::LeftButton);
    ASSERT_FALSE(menu->isVisible()) << "fixture: the menu closed";
    pressKeys("the menu button", 1);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, board);
    pressKeys("the menu button, then a click on the board", 1);

    QTest::mouseClick(windowButton, Qt::LeftButton);
    ASSERT_FALSE(window->isVisible());
    CaptureProbe::trayMenu(*window)->actions().at(0)->trigger();
    ASSERT_TRUE(window->isVisible());
    ASSERT_TRUE(driver.waitFor(3));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    pressKeys("window mode and back", 3);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, board);
    pressKeys("window mode and back, then a click on the board", 3);
}

// The menu opens above a bottom toolbar, at the pointer's x: its top at the window height less the
// menu's height (at least 255) and the logo button's.
TEST_F(ModesTest, LogoButtonOpensMenuByThePlacementRule) {
    auto* logo = window->findChild<QPushButton*>(QStringLiteral("logbtn"));
    ASSERT_NE(logo, nullptr);
    QMenu* menu = CaptureProbe::mainMenu(*window);
    ASSERT_EQ(CaptureProbe::toolPos(*window), 0);
    QTest::mousePress(logo, Qt::LeftButton);
    ASSERT_TRUE(menu->isVisible());
    const int height = CaptureProbe::windowSize(*window).height();
    const QPoint expected(QCursor::pos().x(), height - std::max(menu->height(), 255) - logo->height());
    EXPECT_EQ(menu->pos(), expected);
    menu->close();
}

TEST_F(ModesTest, ShutDownDeletesMenusAndTrayIcon) {
    QPointer<QSystemTrayIcon> icon = CaptureProbe::trayIcon(*window);
    window->close();
    EXPECT_TRUE(icon.isNull());
    EXPECT_EQ(CaptureProbe::trayIcon(*window), nullptr);
    EXPECT_TRUE(CaptureProbe::mainMenu(*window)->actions().isEmpty());
    EXPECT_TRUE(CaptureProbe::trayMenu(*window)->actions().isEmpty());
}

TEST(MenuPlacementTest, Table) {
    const QPoint cursor(400, 600);
    const struct {
        int edge;
        QSize menu;
        QPoint expected;
    } cases[] = {
        {0, {180, 300}, {400, 1080 - 300 - 40}},  // above a bottom bar, clear of the logo
        {0, {180, 200}, {400, 1080 - 255 - 40}},  // a short menu still opens 255 up
        {0, {180, 255}, {400, 785}},
        {1, {180, 300}, cursor},            // top bar: at the pointer
        {2, {180, 300}, cursor},            // left bar: at the pointer
        {3, {180, 300}, {400 - 180, 600}},  // right bar: to the left of the pointer
        {7, {180, 300}, {400 - 180, 600}},  // any other edge as the right one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge);
        EXPECT_EQ(MenuPlacement::topLeft(c.edge, cursor, c.menu, 1080, 40), c.expected);
    }
}

}  // namespace
