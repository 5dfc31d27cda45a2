// The popup menu, the tray icon and the two modes, through the started window: the menus' entries as
// built from the language file, the edge entries after each edge slot, window mode entered with the
// real window button and left through the tray menu's entry, with the status posts seen by a recorder
// on the window's notification center; and the placement of the popup menu as a table.

#include <QPointer>
#include <QPushButton>
#include <QTest>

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

    QTest::mouseClick(windowButton, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(CaptureProbe::trayIcon(*window)->isVisible());
    ASSERT_TRUE(driver.waitFor(2));
    EXPECT_EQ(statuses(), (std::vector<std::u16string>{u"Daroro", u"Window"}));

    CaptureProbe::trayMenu(*window)->actions().at(0)->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(CaptureProbe::trayIcon(*window)->isVisible());
    EXPECT_EQ(CaptureProbe::board(*window).currentTool, ekFree);
    ASSERT_TRUE(driver.waitFor(3));
    EXPECT_EQ(statuses(), (std::vector<std::u16string>{u"Daroro", u"Window", u"Daroro"}));
}

TEST_F(ModesTest, LogoButtonOpensMenuByThePlacementRule) {
    auto* logo = window->findChild<QPushButton*>(QStringLiteral("logbtn"));
    ASSERT_NE(logo, nullptr);
    QMenu* menu = CaptureProbe::mainMenu(*window);
    QTest::mousePress(logo, Qt::LeftButton);
    ASSERT_TRUE(menu->isVisible());
    const QPoint expected = MenuPlacement::topLeft(0, QCursor::pos(), menu->size(),
                                                   CaptureProbe::windowSize(*window).height(), logo->height());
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
