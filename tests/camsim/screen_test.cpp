// What the screens show reaches the simulated camera: through the ground truth into whole pictures
// and the tracking stream, from the process's own windows through WindowFeed, and to the simulated
// user who taps the calibration targets.

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "camsim/screencontent.h"
#include "camsim/simbus.h"
#include "camsim/targettapper.h"
#include "camsim/windowfeed.h"
#include "tests/camsim/camsimtesting.h"

namespace camsim {
namespace {

using namespace camsim::testing;

// An upper limit for the waits on window events. qWaitFor returns as soon as its condition holds,
// so a passing test does not take this long.
constexpr int kWaitMs = 5000;

// A camera on an even dark background (no hot spots, no noise), so that the screen's light is
// what changes a picture.
BridgeConfig quietCamera(const GroundTruthParams& truth, ScreenLook look) {
    BridgeConfig config;
    config.camera.groundTruth = truth;
    config.camera.background.hotSpots.clear();
    config.camera.background.noise = 0;
    config.camera.screen = look;
    return config;
}

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Grey level added by the screen per camera pixel: the picture with the content minus the one without.
std::vector<int> screenLevels(CameraBench& bench, const QImage& content, QPoint origin = {}) {
    // Both pictures are rendered with the same number and settings, so the background cancels out
    // in the difference. The content stays set on return; a caller that wants a dark screen again
    // has to clear it.
    bench.bus.screenContent().clear();
    const QByteArray dark = bench.camera->renderPicture(0);
    bench.bus.screenContent().set(content, origin);
    const QByteArray lit = bench.camera->renderPicture(0);
    // The bytes are widened through an unsigned type, because a level of 200 would read as -56
    // where char is signed. The difference is the true light as long as the lit picture stays
    // below 255: about 52 of background and 120 of screen do.
    std::vector<int> added(kPicture);
    for (int i = 0; i < kPicture; ++i)
        added[i] = int(std::uint8_t(lit[i])) - int(std::uint8_t(dark[i]));
    return added;
}

TEST(ScreenLight, AWhiteScreenLightsExactlyTheQuadOfTheGroundTruth) {
    const struct {
        const char* name;
        LensDistortion lens;
        Mounting mounting;
    } cases[] = {
        {"TA ceiling", presets::distortionFree(), {1, true, false}},
        {"TA table", presets::distortionFree(), {1, false, false}},
        {"TA ceiling rear", presets::distortionFree(), {1, true, true}},
        {"TU ceiling", presets::distortionFree(), {2, true, false}},
        {"TU table rear", presets::distortionFree(), {2, false, true}},
        {"TB table, barrel lens", presets::barrel(), {0, false, false}},
    };
    // Without blur and falloff every point of the white screen gives the same light, so one
    // expected level holds for the whole quad.
    ScreenLook look;
    look.white = 120;
    look.blur = 0;
    look.falloff = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GroundTruthParams truth = presets::scene(1920, 1080, c.lens, c.mounting);
        CameraBench bench(quietCamera(truth, look));
        const std::vector<int> added = screenLevels(bench, filled(1920, 1080, Qt::white));
        const GroundTruth gt(truth);
        int inside = 0, outside = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                // The check runs backwards, from each camera pixel to the screen point it sees.
                // That covers all 307200 pixels, with lens and mounting already accounted for by
                // the ground truth.
                const auto screen = gt.cameraToScreen({double(x), double(y)});
                ASSERT_TRUE(screen.has_value());
                // Screen pixels 0 .. W - 1 carry the image; 4 screen pixels of margin for the edge's
                // bilinear step (about 1.3 camera pixels).
                const bool in = screen->x >= 4 && screen->y >= 4 && screen->x <= 1915 && screen->y <= 1075;
                // The limits lie 4 pixels beyond the last ones that carry the image: 1919 + 4 =
                // 1923 and 1079 + 4 = 1083. Pixels between the two limits are on the edge and are
                // not judged at all.
                const bool out = screen->x < -4 || screen->y < -4 || screen->x > 1923 || screen->y > 1083;
                // Power-up registers: gain, exposure and boost neutral, so 120 units add 120 levels.
                if (in) {
                    ++inside;
                    ASSERT_NEAR(added[y * 640 + x], 120, 1) << "camera pixel " << x << ", " << y;
                } else if (out) {
                    ++outside;
                    ASSERT_EQ(added[y * 640 + x], 0) << "camera pixel " << x << ", " << y;
                }
            }
        }
        // These counts keep the loop from passing without having tested anything, for instance if
        // a wrong view put nearly every pixel into the band that is skipped.
        EXPECT_GT(inside, 100000) << "the screen fills most of the picture";
        EXPECT_GT(outside, 1000) << "and the picture sees around it";
    }
}

TEST(ScreenLight, BlurSoftensTheEdgeAndFalloffDimsTheCorners) {
    const GroundTruthParams truth = presets::scene(1920, 1080, presets::distortionFree());
    // Counts the pixels on the screen's edge for one blur, with all else equal. The bounds 12 and
    // 108 are a tenth and nine tenths of the full 120 levels, so dark and fully lit pixels both
    // drop out.
    const auto softPixels = [&](double blur) {
        ScreenLook look;
        look.blur = blur;
        look.falloff = 0;
        CameraBench bench(quietCamera(truth, look));
        const std::vector<int> added = screenLevels(bench, filled(1920, 1080, Qt::white));
        int soft = 0;  // neither dark nor full: on the edge's ramp
        for (const int level : added)
            soft += level > 12 && level < 108 ? 1 : 0;
        return soft;
    };
    const int sharp = softPixels(0), blurred = softPixels(3);
    EXPECT_GT(blurred, 4 * sharp) << "sharp " << sharp << ", blurred " << blurred;

    ScreenLook look;
    look.blur = 0;
    look.falloff = 0.5;
    CameraBench bench(quietCamera(truth, look));
    const std::vector<int> added = screenLevels(bench, filled(1920, 1080, Qt::white));
    const GroundTruth gt(truth);
    // Looks up the light at a screen point: the ground truth gives the camera position, which is
    // rounded to the nearest pixel and turned into an index of 640 per row.
    const auto levelAt = [&](Point2d screen) {
        const auto p = gt.screenToCamera(screen);
        return added[int(std::lround(p->y)) * 640 + int(std::lround(p->x))];
    };
    EXPECT_NEAR(levelAt({960, 540}), 120, 2);
    // The point is a little inside the corner so that it stays clear of the screen's soft edge. It
    // is therefore not quite at the full falloff of 0.5, which the tolerance of 4 levels allows
    // for.
    EXPECT_NEAR(levelAt({30, 30}), 60, 4) << "half the light lost near the corner";
}

TEST(ScreenLight, TheTrackingStreamSeesTheScreenAndAnEmptyContentAddsNothing) {
    const GroundTruthParams truth = presets::scene(1920, 1080, presets::distortionFree());
    ScreenLook look;
    look.white = 200;
    CameraBench bench(quietCamera(truth, look));
    // Power-up registers in the tracking format: the background (about 52) stays below the default
    // threshold of 128, a white screen (about 250) passes it.
    bench.camera->setStepped(true);
    ASSERT_EQ(bench.write(frame(0x06, 0, 0, 0) + frame(0x01, 0, 0, 1)), ftdi::Status::Ok);
    // Each call produces one picture and empties the queue, so the count belongs to the content
    // set just before. A stream without pictures gives -1; a 0 would pass for a dark screen in the
    // checks below.
    const auto litCount = [&] {
        EXPECT_EQ(bench.camera->step(1), 1);
        const TrackingStream stream = parseTracking(readQueued(bench));
        EXPECT_EQ(stream.problem, "");
        return stream.pictures.empty() ? -1 : int(litPixels(stream.pictures.back()).size());
    };
    EXPECT_EQ(litCount(), 0);
    QImage half = filled(1920, 1080, Qt::black);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the image is handed to the screen content.
    QPainter(&half).fillRect(0, 0, 960, 1080, Qt::white);
    bench.bus.screenContent().set(half, {});
    const int lit = litCount();
    EXPECT_GT(lit, 50000) << "half the screen is lit";
    // Half of the picture is 153600 pixels, and 20000 more are allowed. A camera that saw the
    // whole screen lit would go well past that.
    EXPECT_LT(lit, 640 * 480 / 2 + 20000);
    bench.bus.screenContent().clear();
    EXPECT_EQ(litCount(), 0);
}

// A top-level window of the process, like the calibration window: frameless, on top, one colour.
class ColourWindow : public QWidget {
public:
    explicit ColourWindow(QColor colour) : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setColour(colour);
    }
    void setColour(QColor colour) {
        m_colour = colour;
        // update() merely schedules the painting. The new colour appears once the event loop runs,
        // which is why the test waits with qWaitFor after each change.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

TEST(WindowFeedTest, TheWindowsReachTheContentAndThePictureFollows) {
    CameraBench bench;
    // The feed writes into the bus's screen content, so it is declared after the bench and is
    // destroyed before it.
    WindowFeed feed(bench.bus.screenContent());
    QRect desktop;
    // The desktop is the union of all screens. Its top left corner need not be 0, 0, so the ground
    // truth below takes over the origin as well as the size.
    for (const QScreen* screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    ASSERT_FALSE(desktop.isEmpty());
    // The camera looks at the offscreen platform's desktop.
    ScreenLook look;
    look.blur = 0;
    look.falloff = 0;
    GroundTruthParams truth = presets::scene(desktop.width(), desktop.height(), presets::distortionFree());
    truth.areaLeft = desktop.x();
    truth.areaTop = desktop.y();
    bench.camera->setGroundTruth(truth);
    bench.camera->setScreenLook(look);
    const GroundTruth gt(truth);
    const auto centre = gt.desktopToCamera({desktop.center().x() + 0.0, desktop.center().y() + 0.0});
    ASSERT_TRUE(centre.has_value());
    const int centreIndex = int(std::lround(centre->y)) * 640 + int(std::lround(centre->x));
    // Rendering picture 0 anew each time keeps the background and its noise the same. That is what
    // allows the later check for exactly the dark level once the window has turned black.
    const auto levelAtCentre = [&] { return int(std::uint8_t(bench.camera->renderPicture(0)[centreIndex])); };
    const int dark = levelAtCentre();

    ColourWindow window(Qt::white);
    window.setGeometry(desktop);
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return levelAtCentre() > dark + 100; }, kWaitMs))
        << "the white window lights the camera: " << levelAtCentre() << " against " << dark;

    window.setColour(Qt::black);
    EXPECT_TRUE(QTest::qWaitFor([&] { return levelAtCentre() == dark; }, kWaitMs)) << "black again";

    // A small window lands at its place on the desktop.
    window.setColour(Qt::white);
    // The window covers 100 to 299 across and 80 to 229 down, counted from the desktop's top left
    // corner. The probe at 200, 150 is inside it, 50, 50 lies above and to the left, and 310, 150
    // is just past its right edge.
    window.setGeometry(QRect(desktop.topLeft() + QPoint(100, 80), QSize(200, 150)));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // One snapshot serves all three probes, so they are judged on the same composition.
            const ScreenContent::Snapshot content = bench.bus.screenContent().snapshot();
            return !content.isEmpty() && content.desktop.pixel(200, 150) == qRgb(255, 255, 255) &&
                   content.desktop.pixel(50, 50) == qRgb(0, 0, 0) && content.desktop.pixel(310, 150) == qRgb(0, 0, 0);
        },
        kWaitMs));

    window.hide();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const ScreenContent::Snapshot content = bench.bus.screenContent().snapshot();
            return !content.isEmpty() && content.desktop.pixel(200, 150) == qRgb(0, 0, 0);
        },
        kWaitMs))
        << "a hidden window leaves the desktop black";
    const std::uint64_t settled = feed.compositions();
    // The grabs' own paint events do not feed back into further compositions.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // One composition may still be pending when the count is taken. Grabs that triggered further
    // ones would push the count up over the 20 rounds.
    EXPECT_LE(feed.compositions(), settled + 1);
}

// The calibration window's marker picture, centred on `target` of a black desktop.
QImage markerScreen(Point2d target) {
    const QImage marker(QStringLiteral(VEXA_SOURCE_DIR "/driver/resources/calib_marker.png"));
    EXPECT_FALSE(marker.isNull());
    QImage desktop = filled(1920, 1080, Qt::black);
    QPainter painter(&desktop);
    // The marker's centre is taken to be its pixel 56, 56: for the target 70, 70 the picture is
    // drawn from 14, 14 on. The tapper has to find that centre again within half a pixel.
    painter.drawImage(QPoint(int(target.x) - 56, int(target.y) - 56), marker);
    return desktop;
}

TEST(TargetTaps, TheUserTapsTheMarkerWithinTheScatterLongEnoughAndWaitsForItToMove) {
    CameraBench bench;
    startSteppedTracking(bench);
    TargetTapConfig taps;
    taps.enabled = true;
    taps.scatter = 3.0;
    // A fixed seed gives the same scatter on every run, so the bound on the distance below cannot
    // fail by chance.
    taps.seed = 7;
    bench.bus.targetTapper().setConfig(taps);

    // The pictures are stepped one by one because lastDrawnContacts() tells about the latest
    // picture alone. Reading the queue at the end keeps the unread stream from piling up over the
    // hundreds of pictures in this test.
    const auto pressedPictures = [&](int count) {
        int pressed = 0;
        for (int k = 0; k < count; ++k) {
            EXPECT_EQ(bench.camera->step(1), 1);
            for (const DrawnContact& contact : bench.camera->lastDrawnContacts())
                pressed += contact.id == taps.contactId ? 1 : 0;
        }
        readQueued(bench);
        return pressed;
    };
    EXPECT_EQ(pressedPictures(30), 0) << "no marker, no tap";

    const Point2d targets[] = {{70, 70}, {70, 383}, {663, 696}, {1850, 1010}};
    for (std::size_t t = 0; t < std::size(targets); ++t) {
        SCOPED_TRACE(t);
        bench.bus.screenContent().set(markerScreen(targets[t]), {});
        // Sixty pictures are enough for the pen to land, press and lift, but too few for a second
        // tap on the marker that stays. An equal count thus shows one complete press.
        EXPECT_EQ(pressedPictures(60), taps.pressPictures) << "one press, and more than 8 pictures long";
        const auto made = bench.bus.targetTapper().taps();
        // The tapper keeps a list of its taps over all targets, so the newest one is at index t.
        ASSERT_EQ(made.size(), t + 1);
        EXPECT_NEAR(made[t].target.x, targets[t].x, 0.5);
        EXPECT_NEAR(made[t].target.y, targets[t].y, 0.5);
        // Four times the scatter of 3 allows the tap to miss the marker's centre by up to 12
        // screen pixels.
        EXPECT_LT(std::hypot(made[t].tapped.x - made[t].target.x, made[t].tapped.y - made[t].target.y),
                  4 * taps.scatter);
        // The pen appears where the ground truth puts the tapped point.
        const auto drawn = bench.camera->groundTruth();
        EXPECT_TRUE(GroundTruth(drawn).desktopToCamera(made[t].tapped).has_value());
    }
    bench.bus.screenContent().clear();
    EXPECT_EQ(pressedPictures(240), 0) << "the marker vanished";
    EXPECT_EQ(bench.bus.targetTapper().taps().size(), std::size(targets));
}

TEST(TargetTaps, AMarkerThatStaysLongAfterATapIsTappedAgainAndTheTapsComeInTheStream) {
    CameraBench bench;
    startSteppedTracking(bench);
    TargetTapConfig taps;
    taps.enabled = true;
    bench.bus.targetTapper().setConfig(taps);
    const Point2d target{960, 540};
    bench.bus.screenContent().set(markerScreen(target), {});
    // The sum covers one complete tap, the wait before a retry and the second settling; the 2
    // extra pictures let the second press begin. It is cut short there, so the longest run found
    // below can only be the first press.
    EXPECT_EQ(
        bench.camera->step(taps.settlePictures + taps.pressPictures + taps.releasePictures + taps.retryPictures +
                           taps.settlePictures + 2),
        taps.settlePictures + taps.pressPictures + taps.releasePictures + taps.retryPictures + taps.settlePictures + 2);
    const TrackingStream stream = parseTracking(readQueued(bench));
    ASSERT_EQ(stream.problem, "");
    EXPECT_EQ(bench.bus.targetTapper().taps().size(), 2u);
    // Lit pictures in a row: the first press gives exactly pressPictures of them at the target.
    const auto spot = GroundTruth(bench.camera->groundTruth()).desktopToCamera(target);
    ASSERT_TRUE(spot.has_value());
    int run = 0, longest = 0;
    for (const TrackingPicture& picture : stream.pictures) {
        const auto pixels = litPixels(picture);
        // A picture counts as pressed from three lit pixels on, and one with fewer ends the run.
        run = pixels.size() >= 3 ? run + 1 : 0;
        longest = std::max(longest, run);
        for (const auto& [x, y] : pixels)
            ASSERT_LT(std::hypot(x - spot->x, y - spot->y), 4.0);
    }
    EXPECT_EQ(longest, taps.pressPictures);
}

// Guards the stale press: the pen went on pressing after the target was taken and the window had
// gone, and so landed in the tracking that followed the calibration.
TEST(TargetTaps, ThePenLiftsAsSoonAsTheMarkerMovesOnOrGoes) {
    CameraBench bench;
    startSteppedTracking(bench);
    TargetTapConfig taps;
    taps.enabled = true;
    bench.bus.targetTapper().setConfig(taps);
    // Asking is not free of effect: each call advances the camera by one picture and looks at the
    // contacts drawn in it.
    const auto pressed = [&] {
        EXPECT_EQ(bench.camera->step(1), 1);
        const auto drawn = bench.camera->lastDrawnContacts();
        return std::any_of(drawn.begin(), drawn.end(), [&](const DrawnContact& c) { return c.id == taps.contactId; });
    };
    for (const bool vanish : {false, true}) {
        SCOPED_TRACE(vanish ? "the marker vanishes" : "the marker moves on");
        bench.bus.targetTapper().setConfig(taps);
        bench.bus.screenContent().set(markerScreen({400, 300}), {});
        int k = 0;
        // The call that ends this loop has already used up the first pressed picture. The loop
        // after it therefore starts with picture 2, which explains the number in its message.
        while (!pressed() && k < 20)
            ++k;
        ASSERT_LT(k, 20) << "the pen lands";
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(pressed()) << "still pressed at picture " << i + 2;
        if (vanish)
            bench.bus.screenContent().clear();
        else
            bench.bus.screenContent().set(markerScreen({400, 600}), {});
        // The marker moved on or went in the middle of a press, and the very next picture must be
        // free of the pen. A marker at a new place has to settle before it is tapped, so no new
        // press can hide a late lift.
        EXPECT_FALSE(pressed()) << "lifted with the next picture";
        readQueued(bench);
    }
}

TEST(TargetTaps, WithoutTheOptionNothingIsTapped) {
    CameraBench bench;
    startSteppedTracking(bench);
    // The marker is shown but no configuration is set, and tapping is off by default. With tapping
    // on, a whole press fits into 60 pictures, so the 100 stepped here would reveal one.
    bench.bus.screenContent().set(markerScreen({500, 500}), {});
    ASSERT_EQ(bench.camera->step(100), 100);
    EXPECT_TRUE(bench.bus.targetTapper().taps().empty());
    EXPECT_TRUE(bench.camera->lastDrawnContacts().empty());
}

}  // namespace
}  // namespace camsim
