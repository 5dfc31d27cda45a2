// The whiteboard window's life: where it goes on the screens, its start-up and shut-down as the driver sees
// them on the link, its Config.ini, its cursors, and drawing on it with the mouse and with a pen that the
// driver forwards over a real session bus (each case runs on a private bus of its own).

#include <memory>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/notify/dbuscenter.h"
#include "platform/notify/localcenter.h"
#include "tests/platform/notify/recorder.h"
#include "whiteboard/window/dialog.h"
#include "whiteboard/window/windowgeometry.h"

using notify::UserInfo;
using notifytest::kName;
using notifytest::kObject;
using notifytest::Recorder;

// Upper limit in milliseconds for each wait on a condition. qWaitFor returns as soon as its
// condition holds and runs the event loop meanwhile, so queued posts and bus messages can arrive;
// a passing test does not spend the full time.
constexpr int kWaitMs = 20000;

// Reads the window's start-up state.
class WindowProbe {
public:
    static const BoardState& board(const Dialog& w) { return w.Board; }
    static QString configFile(const Dialog& w) { return w.Config.folders().ConfigFile; }
    static QString tempFolder(const Dialog& w) { return w.Config.folders().TempPath; }
    static QSize canvasSize(const Dialog& w) { return QSize(w.WinWidth, w.WinHeight); }
    // The non-const overload lets a test change the board directly, as the settings test does with
    // currentTool.
    static BoardState& board(Dialog& w) { return w.Board; }
    static ConfigInfomation settings(const Dialog& w) { return w.Config.config(); }
};

namespace {

// Keeps just the info part of each notification, in order of arrival, so a test can compare a
// whole sequence with one equality check.
std::vector<UserInfo> infos(const Recorder& recorder) {
    std::vector<UserInfo> got;
    for (const auto& r : recorder.received())
        got.push_back(r.info);
    return got;
}

// Posts a marker from `center` and waits for it: the posts made before it from the same center have arrived.
bool flush(notify::Center& center, const Recorder& recorder) {
    const UserInfo marker{{u"Status", u"marker"}};
    // The count is taken before the post, so an equal marker left by an earlier flush cannot end
    // the wait. With 2 notifications already received, a third must arrive and the last one must
    // be the marker. The result is false if that does not happen in time.
    const std::size_t before = recorder.count();
    center.post(kName, kObject, marker, true);
    return QTest::qWaitFor(
        [&] {
            const auto got = infos(recorder);
            return got.size() > before && got.back() == marker;
        },
        kWaitMs);
}

QString configPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Scrivan/Config.ini");
}

// True when some pixel within `radius` of `at` differs from the paper colour.
bool inkNear(const QImage& image, QPoint at, int radius, QColor paper) {
    // Scans a square, not a circle: radius 3 looks at 7 x 7 pixels. Positions outside the image
    // are skipped, so a square wholly outside gives false. Comparing rgb() leaves transparency out
    // of the decision.
    for (int y = at.y() - radius; y <= at.y() + radius; ++y)
        for (int x = at.x() - radius; x <= at.x() + radius; ++x)
            if (image.rect().contains(x, y) && image.pixelColor(x, y).rgb() != paper.rgb())
                return true;
    return false;
}

}  // namespace

TEST(WindowGeometryRule, PlacesTheWindowByTheScreensTheDualSettingAndTheMouse) {
    // QRect takes left, top, width and height, so `right` begins at x = 1920, just where `full`
    // ends. Together they are 1920 + 1440 = 3360 wide, and the smaller height is 900, which gives
    // the spanning window expected below.
    const QRect full(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1440, 900);
    const struct {
        const char* what;
        QList<QRect> screens;
        bool dual;
        QPoint mouse;
        // An empty rectangle here means that no separate first area is expected; only the two
        // cases that span two screens have one.
        QRect first;
        QRect window;
    } cases[] = {
        {"dual on with one screen covers screen 0", {full}, true, {5, 5}, {}, full},
        {"one screen away from the origin still starts at left 0",
         {QRect(100, 50, 1280, 720)},
         false,
         {200, 100},
         {},
         QRect(0, 0, 1280, 720)},
        {"dual on spans both widths at the smaller height, first on the right-hand screen",
         {full, right},
         true,
         {5, 5},
         right,
         QRect(0, 0, 3360, 900)},
        {"dual on with screen 0 on the right starts at screen 1's left edge, first on screen 0",
         {QRect(1440, 0, 1920, 1080), QRect(0, 0, 1440, 900)},
         true,
         {5, 5},
         QRect(1440, 0, 1920, 1080),
         QRect(0, 0, 3360, 900)},
        {"dual off fills the screen under the mouse", {full, right}, false, {2000, 100}, {}, right},
        {"dual off with the mouse on screen 0", {full, right}, false, {10, 1000}, {}, full},
        {"dual off with the mouse on no screen takes screen 0", {full, right}, false, {-50, -50}, {}, full},
        {"the top is always 0", {full, QRect(1920, 180, 1440, 900)}, false, {2000, 500}, {}, right},
        {"no screen gives nothing", {}, false, {0, 0}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowGeometry g = chooseWindowGeometry(c.screens, c.dual, c.mouse);
        EXPECT_EQ(g.first, c.first);
        EXPECT_EQ(g.window, c.window);
    }
}

// A first start (no Config.ini, pen cursor) and a start with the cursor setting off (penless cursor).
struct LifeCase {
    const char* what;
    const char* config;  // Config.ini before the start; null for none
    // Expected twice over: as the cursor the window shows after start-up and as the Option/cursor
    // value that closing writes.
    bool penCursor;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's label instead of the
// raw bytes of the struct when it reports a parameter.
void PrintTo(const LifeCase& c, std::ostream* os) {
    *os << c.what;
}

class WindowLifeTest : public ::testing::TestWithParam<LifeCase> {};

TEST_P(WindowLifeTest, StartsWithDaroroAndItsCursorThenClosesOnceWithCloseAndOneConfigWrite) {
    const LifeCase& c = GetParam();
    if (c.config) {
        // Opening a QFile for writing does not create missing folders, so the path is made first.
        // The file object then goes out of scope at the end of this block, which flushes and
        // closes it before the window reads the settings.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(configPath()).absolutePath()));
        QFile file(configPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.config);
    }

    notify::LocalCenter center;
    Recorder driver;
    // The observer is registered before the window exists, so a status posted as early as the
    // constructor would be recorded too.
    center.addObserver(&driver, Recorder::callback, kName, kObject);
    // Held by pointer so that the test can destroy the window at a chosen moment and check the
    // effects of closing and of destruction separately.
    auto window = std::make_unique<Dialog>(center);
    window->InitDialog();

    EXPECT_TRUE(window->isVisible()) << "the window shows at the end of the start-up";
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    const QSize screen = QGuiApplication::screens().first()->geometry().size();
    EXPECT_EQ(window->geometry(), QRect(QPoint(0, 0), screen));
    EXPECT_EQ(WindowProbe::canvasSize(*window), screen);
    EXPECT_EQ(WindowProbe::board(*window).canvas.canvas().size(), screen) << "the canvas is the window's size";
    EXPECT_EQ(WindowProbe::configFile(*window), configPath());

    // Both cursors are 3 x 3 with the hot spot at the centre: the pen opaque black, the penless invisible.
    const QCursor cursor = window->cursor();
    ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), QPoint(1, 1));
    // A pixmap's image may come in another format, such as premultiplied alpha; converting to
    // ARGB32 makes the pixel values directly comparable with qRgba.
    const QImage picture = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(3, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(picture.pixel(x, y), c.penCursor ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0)) << x << "," << y;

    ASSERT_TRUE(flush(center, driver));
    EXPECT_EQ(infos(driver), (std::vector<UserInfo>{{{u"Status", u"Daroro"}}, {{u"Status", u"marker"}}}));

    // Read before the close so that the checks on either side of it look at the same path.
    const QString temp = WindowProbe::tempFolder(*window);
    EXPECT_TRUE(QFileInfo(temp).isDir()) << "the start-up makes this run's temp folder";
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(QFileInfo::exists(temp)) << "the run's emptied temp folder outlived the close";
    ASSERT_TRUE(QFileInfo::exists(configPath())) << "closing writes Config.ini";
    {
        QSettings written(configPath(), QSettings::IniFormat);
        // allKeys() lists keys across all groups, so this pins the total. A setting added to or
        // dropped from the written file needs this number changed as well.
        EXPECT_EQ(written.allKeys().size(), 16);
        EXPECT_EQ(written.value("Normal/version").toString(), QStringLiteral("1.5.0.1"));
        EXPECT_NE(written.value("Normal/language").toInt(), -1) << "the language start-up chose is stored";
        EXPECT_EQ(written.value("Option/cursor").toBool(), c.penCursor);
    }
    // With the file gone, a second write during destruction would show up as the file existing
    // again.
    ASSERT_TRUE(QFile::remove(configPath()));
    window.reset();
    EXPECT_FALSE(QFileInfo::exists(configPath())) << "destroying a closed window writes Config.ini again";

    // A second \"Close\" posted by the destructor would arrive ahead of this marker and break the
    // exact sequence expected below.
    ASSERT_TRUE(flush(center, driver));
    EXPECT_EQ(
        infos(driver),
        (std::vector<UserInfo>{
            {{u"Status", u"Daroro"}}, {{u"Status", u"marker"}}, {{u"Status", u"Close"}}, {{u"Status", u"marker"}}}))
        << "\"Close\" is posted once, by the close";
    center.removeObserver(&driver, kName);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, WindowLifeTest,
    ::testing::Values(LifeCase{"first start", nullptr, true},
                      LifeCase{"cursor off", "[Normal]\nlanguage=1\n[Note]\ncolor=white\n[Option]\ncursor=false\n",
                               false}));

// Whether a 3 x 3 bitmap cursor is the invisible penless one (else the opaque pen).
bool isPenless(const QCursor& cursor) {
    // The shape is tested first, because a cursor of another shape has no bitmap to read. Pixel
    // (1, 1) is the centre of the 3 x 3 picture, and its alpha alone separates the two cursors.
    return cursor.shape() == Qt::BitmapCursor && cursor.pixmap().toImage().pixelColor(1, 1).alpha() == 0;
}

TEST(WindowSettings, TheDialogsRecordAppliesTheCursorAtOnceOnlyWithTheFreePenAndIsWritten) {
    Dialog window;
    window.InitDialog();
    ASSERT_FALSE(isPenless(window.cursor())) << "a first start has the pen cursor";

    // Starts from a copy of the current settings, so the save below changes the cursor and the
    // colour and leaves the other values as they were.
    ConfigInfomation changed = WindowProbe::settings(window);
    changed.cursor = false;
    changed.color = QStringLiteral("yellow");
    window.SaveConfigData(changed);
    EXPECT_TRUE(isPenless(window.cursor())) << "with the free pen the cursor follows the setting at once";
    EXPECT_EQ(WindowProbe::board(window).canvas.backgroundColor(), QColor(Qt::yellow));
    {
        // The file is read while the window is still open, which shows that saving writes it at
        // once instead of waiting for the close.
        QSettings written(configPath(), QSettings::IniFormat);
        EXPECT_EQ(written.value("Option/cursor").toBool(), false);
        EXPECT_EQ(written.value("Note/color").toString(), QStringLiteral("yellow"));
    }

    // With another tool the cursor stays until the free pen is chosen again.
    WindowProbe::board(window).currentTool = ekSelect;
    changed.cursor = true;
    window.SaveConfigData(changed);
    // The cursor on screen and the stored setting part ways here: the window still shows the
    // penless cursor while the file already holds true.
    EXPECT_TRUE(isPenless(window.cursor()));
    EXPECT_TRUE(QSettings(configPath(), QSettings::IniFormat).value("Option/cursor").toBool());
}

// The mouse draws through the window's own events; the pen's messages come from the driver's connection,
// another process as far as the bus can tell, through the window's real link.
TEST(WindowDrawing, MouseAndADriverPenDrawOnTheCanvasAndEscapeKeepsTheWindowOpen) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
        << "no session bus: these tests run on a private one under dbus-run-session";
    const QString driverConnection = QStringLiteral("scrivan-window-test-driver");
    // Opens a second connection to the same session bus under its own name. The plain sessionBus()
    // connection is shared within the process, so it could not play a separate sender.
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, driverConnection);
    ASSERT_TRUE(peer.isConnected()) << peer.lastError().message().toStdString();
    {
        // Declaration order matters in this block: the window is destroyed before the center it
        // was given, and both centers go before the driver's connection is dropped at the end.
        notify::DBusCenter whiteboardCenter;
        notify::DBusCenter driverCenter(peer);
        Dialog window(whiteboardCenter);
        window.InitDialog();
        const BoardState& board = WindowProbe::board(window);
        const QColor paper = board.canvas.backgroundColor();
        // (150, 125) is the middle of the mouse stroke from (100, 100) to (200, 150). Checking it
        // blank first means that ink found there later must come from the drawing.
        ASSERT_FALSE(inkNear(board.canvas.canvas(), QPoint(150, 125), 3, paper)) << "the canvas starts blank";

        QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(&window, QPoint(150, 125));
        QTest::mouseMove(&window, QPoint(200, 150));
        QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(200, 150));
        EXPECT_EQ(board.pointers[0].masters.size(), 1) << "the mouse stroke is recorded for pointer 0";

        // The second message carries 450-325, the point tested for ink on the pen stroke below.
        for (const char16_t* value : {u"10-400-300", u"20-450-325", u"20-500-350", u"30-500-350"})
            driverCenter.post(kName, kObject, {{u"101", value}}, true);
        // Bus messages arrive through the event loop, so the stroke is not there when the posts
        // return. The test waits for its record on pointer 1 before looking at the canvas.
        ASSERT_TRUE(QTest::qWaitFor([&] { return board.pointers[1].masters.size() == 1; }, kWaitMs))
            << "the pen stroke never reached pointer 1";

        const QImage& canvas = board.canvas.canvas();
        EXPECT_TRUE(inkNear(canvas, QPoint(150, 125), 3, paper)) << "no ink along the mouse stroke";
        EXPECT_TRUE(inkNear(canvas, QPoint(450, 325), 3, paper)) << "no ink along the pen stroke";
        // The mouse stroke ends at y = 150 and the pen stroke at y = 350, so the 21 x 21 square
        // around (300, 450) lies well below both.
        EXPECT_FALSE(inkNear(canvas, QPoint(300, 450), 10, paper)) << "ink where nothing was drawn";

        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_TRUE(window.isVisible()) << "Escape closed the window";
    }
    // Qt keeps a named connection open while a QDBusConnection object still refers to it, so this
    // reference is replaced before the name is disconnected.
    peer = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(driverConnection);
}

// A pen message may carry any number; one far off every screen used to overflow the rubber band's
// rectangle (the sanitizer build aborted), and the band then stayed on the canvas after the release.
TEST(WindowDrawing, APenSelectionDraggedFarOffTheScreenLeavesNoBandBehind) {
    notify::LocalCenter center;
    Dialog window(center);
    window.InitDialog();
    BoardState& board = WindowProbe::board(window);
    board.currentTool = ekSelect;
    const QColor paper = board.canvas.backgroundColor();
    const PointerTrack& pen = board.pointers[1];
    const QPoint onTheBand(100, 300);  // on the band's left edge, below its corner at the press
    ASSERT_FALSE(inkNear(board.canvas.canvas(), onTheBand, 2, paper)) << "the canvas starts blank";

    center.post(kName, kObject, {{u"101", u"10-100-100"}}, true);
    center.post(kName, kObject, {{u"101", u"20-2147483647-2147483647"}}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pen.pressed && pen.currentPoint != QPoint(100, 100); }, kWaitMs));
    EXPECT_TRUE(inkNear(board.canvas.canvas(), onTheBand, 2, paper)) << "fixture: the band shows while dragging";

    center.post(kName, kObject, {{u"101", u"30-2147483647-2147483647"}}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pen.pressed; }, kWaitMs));
    EXPECT_FALSE(inkNear(board.canvas.canvas(), onTheBand, 2, paper)) << "the band stayed after the release";
    EXPECT_FALSE(board.selectShown) << "a selection of an empty note";
}
