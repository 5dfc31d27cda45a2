// Scene files: the shipped demo scene, a fixture with two bridges, the errors a broken scene gives
// and the environment variable that selects the simulated bus.

#include "camsim/scene.h"

#include <cstdlib>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "camsim/storedsetup.h"
#include "tests/camsim/camsimtesting.h"

namespace camsim {
namespace {

using namespace camsim::testing;

// The variable names the folder above camsim, because "/camsim/" is appended to either choice. An
// unset variable and one set to nothing both read as empty here, so both fall back to the source
// tree.
QString testFile(const char* name) {
    QString folder = qEnvironmentVariable("VEXA_TEST_FILES");
    if (folder.isEmpty())
        folder = QStringLiteral(VEXA_SOURCE_DIR "/tests/files");
    return folder + "/camsim/" + name;
}

QString demoScene() {
    return QStringLiteral(VEXA_SOURCE_DIR "/camsim/scenes/demo.scene");
}

// Copies a scene into a temporary folder, so the state file beside it lands there.
QString copyScene(const QString& from, const QTemporaryDir& dir) {
    // The file name is kept because the state file takes its base name: demo.scene in the copy's
    // folder gives demo.state there. QFile::copy does not overwrite, so one folder can take a
    // given scene once.
    const QString to = dir.filePath(QFileInfo(from).fileName());
    EXPECT_TRUE(QFile::copy(from, to)) << from.toStdString();
    return to;
}

// Despite the file's name, valid scenes are written through here as well. Every call replaces the
// same broken.scene, so a test can load several texts one after the other from one folder. The
// QFile closes when the function returns, which flushes the text before loadScene opens it.
QString writeScene(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath("broken.scene");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    return path;
}

TEST(Scene, DemoSceneHasOneCalibratedCamera) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    // Loading from the copy keeps the source tree untouched, since the bus puts its state file
    // into the folder of the scene it was given.
    auto bus = loadScene(copyScene(demoScene(), dir), &error);
    ASSERT_TRUE(bus) << error.toStdString();
    ASSERT_EQ(bus->bridgeCount(), 1);
    std::uint32_t count = 0;
    ASSERT_EQ(bus->listDevices(&count), ftdi::Status::Ok);
    EXPECT_EQ(count, 1u);
    SimCamera* camera = bus->camera(0);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->pacing(), Pacing::RealTime);
    EXPECT_EQ(camera->pictureRate(), 60);
    // A set-up as an automatic calibration of this very view stores it: lens TA, ceiling, 16 points.
    const QByteArray area = bus->userArea(0);
    // The 256 bytes are a set-up of 100 bytes followed by 156 zeros. Byte 0 is the lens choice (1
    // for TA), byte 1 the ceiling flag, and hex 10 in byte 3 is the count of 16 points.
    ASSERT_EQ(area.size(), 256);
    EXPECT_EQ(area.left(5), QByteArray::fromHex("0101001003"));
    // The expected bytes are computed from the camera's own ground truth, not written out here.
    // The stored set-up and the view the camera simulates therefore have to agree over all 100
    // bytes, and changing one of them alone fails the comparison.
    const auto expected = automaticSetupArea(GroundTruth(camera->groundTruth()));
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(area.left(100), *expected);
    EXPECT_EQ(area.mid(100), QByteArray(156, '\0'));
    EXPECT_EQ(bus->stateFile(), dir.filePath("demo.state"));
}

// The stored set-up's bytes, written apart from the driver's encoder: the layout is checked here
// byte by byte on a camera that sees the area undistorted and upright (lens TU, table mounting).
TEST(Scene, StoredSetupBytesFollowTheLayout) {
    // Lens choice 2 without ceiling or rear is TU on a table, which is why the area checked below
    // starts with 02 00 where the demo's starts with 01 01.
    GroundTruthParams params = presets::scene(1920, 1080, presets::distortionFree(), Mounting{2, false, false});
    const GroundTruth truth(params);
    const auto area = automaticSetupArea(truth);
    ASSERT_TRUE(area.has_value());
    ASSERT_EQ(area->size(), 100);
    EXPECT_EQ(area->left(10), QByteArray::fromHex("02000010030000000000"));
    const auto targets = automaticTargets(1920, 1080);
    // The first, an inner and the last of the 16 targets are enough to catch a wrong stride or a
    // wrong start of the point table.
    for (int i : {0, 5, 15}) {
        const auto seen = truth.screenToCamera(targets[static_cast<std::size_t>(i)]);
        ASSERT_TRUE(seen.has_value());
        // A coordinate is split into a high and a low byte that lie 40 bytes apart. The casts to
        // an unsigned byte matter where char is signed: a low byte of 0x90 would otherwise count
        // as -112 instead of 144.
        const auto word = [&](int high, int low) {
            return static_cast<int>(static_cast<std::uint8_t>(area->at(high))) * 256 +
                   static_cast<std::uint8_t>(area->at(low));
        };
        // High bytes fill 10 to 41 and low bytes 50 to 81, x before y for each point. Point 5 has
        // its x in bytes 20 and 60 and its y in 21 and 61; an x of 300 is stored as 1 and 44.
        EXPECT_EQ(word(10 + 2 * i, 50 + 2 * i), std::lround(seen->x)) << "point " << i;
        EXPECT_EQ(word(11 + 2 * i, 51 + 2 * i), std::lround(seen->y)) << "point " << i;
    }
    // Here the four high bytes come first and the four low bytes follow: 02 with 80 is 640, 01
    // with e0 is 480. The region starts at byte 82, right after the last low byte of the points.
    EXPECT_EQ(area->mid(82, 8), QByteArray::fromHex("00000201000080e0")) << "ROI 0, 0, 640, 480";
}

TEST(Scene, FixtureWithTwoBridgesAndPerBridgeSettings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    auto bus = loadScene(copyScene(testFile("two-bridges.scene"), dir), &error);
    ASSERT_TRUE(bus) << error.toStdString();
    ASSERT_EQ(bus->bridgeCount(), 2);
    // A bridge with a foreign product id still takes an index and counts in bridgeCount, but
    // camera() gives null for it. Code that walks the bridges has to check the pointer.
    EXPECT_EQ(bus->camera(0), nullptr) << "0403:6001 is no camera";
    EXPECT_EQ(bus->bridgeConfig(0).description, "Serial Cable");
    SimCamera* camera = bus->camera(1);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->pacing(), Pacing::Stepped);
    EXPECT_EQ(camera->pictureRate(), 30) << "from [camera]";
    // A key in a bridge's own section applies to that bridge alone: the alternating chunk sizes of
    // bridge 1 must not show up in bridge 0.
    EXPECT_EQ(bus->bridgeConfig(1).camera.readChunking, ReadChunking::cycle({639, 641}));
    EXPECT_EQ(bus->bridgeConfig(0).camera.readChunking, ReadChunking::fixed(640));
    // Five set-up bytes and 123 bytes of 0xFF make an area of 128 bytes. The demo's area is 256
    // bytes long and ends in zeros instead, so neither the size nor the filler is the same for
    // every bridge.
    EXPECT_EQ(bus->userArea(1), bytes({1, 1, 0, 0x10, 3}) + QByteArray(123, char(0xFF)));

    ftdi::Handle h = nullptr;
    ASSERT_EQ(bus->open(1, &h), ftdi::Status::Ok);
    ASSERT_EQ(bus->setTimeouts(h, 20, 1000), ftdi::Status::Ok);
    ftdi::ProgramData data;
    ASSERT_EQ(bus->eepromRead(h, &data), ftdi::Status::Ok);
    // Sixteen characters are the longest serial number a scene may give; the table of broken
    // scenes has one of seventeen, which is refused.
    EXPECT_EQ(ftdi::fieldText(data.serialNumber), "ABCDEFGHIJKLMNOP");
    const QByteArray query = frame(0x09, 0, 0, 0);
    std::uint32_t n = 0;
    ASSERT_EQ(bus->write(h, query.constData(), 6, &n), ftdi::Status::Ok);
    char reply[2] = {};
    ASSERT_EQ(bus->read(h, reply, 2, &n), ftdi::Status::Ok);
    // The reply is cut to the n bytes that were really read, so a short answer fails the
    // comparison instead of being filled up by the zeros of the buffer.
    EXPECT_EQ(QByteArray(reply, static_cast<int>(n)), bytes({0x02, 0x50}));

    // A flat background without noise: every pixel at 80 - 8 at power-up settings.
    EXPECT_EQ(camera->renderPicture(0), QByteArray(640 * 480, char(72)));

    // The state file lies beside the scene.
    const std::uint8_t head[2] = {5, 6};
    ASSERT_EQ(bus->userAreaWrite(h, head, 2), ftdi::Status::Ok);
    EXPECT_TRUE(QFile::exists(dir.filePath("two-bridges.state")));
}

// Each text holds one fault, and loading it has to give null together with an error that names the
// key at fault. The two views that parse but cannot be inverted are reported as a bad mapping
// instead, since no single number in them is wrong.
TEST(Scene, BrokenScenesAreRefusedWithTheReason) {
    // Several values sit just past a limit or are valid in another reading. The vendor id 10403
    // would fit 16 bits as a decimal number, but ids are read as hex, and 0x10403 is 66563. A tap
    // takes five numbers and a line seven, so the tap with four and the line with six are refused.
    const struct {
        const char* name;
        QByteArray text;
        // A new case should use the key as it is spelled in the scene, because the search in the
        // error text is case-sensitive.
        const char* reason;  // part of the error text
    } cases[] = {
        {"pacing", "[camera]\npacing=sometimes\n", "pacing"},
        {"rate", "[camera]\npictureRate=0\n", "pictureRate"},
        {"rate text", "[camera]\npictureRate=fast\n", "pictureRate"},
        {"chunk size zero", "[camera]\nreadChunking=0\n", "readChunking"},
        {"chunk text", "[camera]\nreadChunking=big\n", "readChunking"},
        {"one-byte version", "[camera]\nversionReply=02\n", "versionReply"},
        {"version text", "[camera]\nversionReply=two\n", "versionReply"},
        {"hot spot", "[background]\nhotSpots=1 2 3\n", "hotSpots"},
        {"hot spot radius", "[background]\nhotSpots=1 2 0 50\n", "hotSpots"},
        {"vignette", "[background]\nvignette=2\n", "vignette"},
        {"vendor id", "[bridge0]\nvendorId=10403\n", "vendorId"},
        {"product id", "[bridge0]\nproductId=xyz\n", "productId"},
        {"serial too long", "[bridge0]\nserialNumber=ABCDEFGHIJKLMNOPQ\n", "serialNumber"},
        {"camera on a foreign bridge", "[bridge0]\nproductId=6001\ncamera=true\n", "camera"},
        {"plugged", "[bridge0]\nplugged=maybe\n", "plugged"},
        {"user area larger than its size", "[bridge0]\nuserAreaSize=2\nuserArea=01 02 03\n", "userArea"},
        {"user area text", "[bridge0]\nuserArea=hello\n", "userArea"},
        {"user area size", "[bridge0]\nuserAreaSize=70000\n", "userAreaSize"},
        {"area text", "[camera]\narea=everywhere\n", "area"},
        {"area without width", "[bridge0]\narea=0 0 0 1080\n", "area"},
        {"area of three numbers", "[bridge0]\narea=0 0 1920\n", "area"},
        {"area in halves", "[bridge0]\narea=0 0 1920.5 1080\n", "area"},
        {"view kind", "[camera]\nview=sideways\n", "view"},
        {"view corners count", "[camera]\nview=corners 1 2 3 4 5 6 7\n", "view"},
        {"view homography count", "[camera]\nview=homography 1 0 0 0 1 0 0 0\n", "view"},
        {"view numbers", "[camera]\nview=corners 1 2 3 4 5 6 7 x\n", "view"},
        {"degenerate corners", "[bridge0]\nview=corners 0 0 100 0 200 0 0 100\n", "mapping"},
        {"singular homography", "[bridge0]\nview=homography 0 0 0 0 0 0 0 0 0\n", "mapping"},
        {"lens", "[camera]\nlens=fisheye\n", "lens"},
        {"mounting lens", "[camera]\nmounting=TX ceiling\n", "mounting"},
        {"mounting place", "[camera]\nmounting=TA wall\n", "mounting"},
        {"mounting extra", "[camera]\nmounting=TA ceiling front\n", "mounting"},
        {"outside runs", "[camera]\noutsideRunsPerPicture=many\n", "outsideRunsPerPicture"},
        {"flood runs", "[camera]\nfloodRunsPerPicture=70000\n", "floodRunsPerPicture"},
        {"contact unit", "[contacts]\nunit=hours\n", "unit"},
        {"contact loop", "[contacts]\nloop=-1\n", "loop"},
        {"contact coordinates", "[contacts]\ncoordinates=inches\n", "coordinates"},
        {"lasers", "[contacts]\nlasers=one\n", "lasers"},
        {"pen look", "[contacts]\npenLook=0 6000\n", "penLook"},
        {"laser look", "[contacts]\nlaserLook=2\n", "laserLook"},
        {"pen look too wide", "[contacts]\npenLook=1000 6000\n", "penLook"},
        {"stroke kind", "[contacts]\nstroke1=circle 1 0 1 5 5\n", "stroke1"},
        {"tap numbers", "[contacts]\nstroke2=tap 1 0 1 5\n", "stroke2"},
        {"line numbers", "[contacts]\nstroke1=line 1 0 1 5 5 6\n", "stroke1"},
        {"path with half a point", "[contacts]\nstroke1=path 1 0 1 5 5 6\n", "stroke1"},
        {"stroke without duration", "[contacts]\nstroke1=tap 1 0 0 5 5\n", "stroke1"},
        {"stroke before time 0", "[contacts]\nstroke1=press 1 -1 5 5\n", "stroke1"},
        {"stroke id", "[contacts]\nstroke1=release 1.5 2\n", "stroke1"},
        {"screen white", "[screen]\nwhite=-1\n", "white"},
        {"screen blur", "[screen]\nblur=25\n", "blur"},
        {"screen falloff", "[screen]\nfalloff=1.5\n", "falloff"},
        {"screen falloff centre", "[screen]\nfalloffCentre=0.5\n", "falloffCentre"},
        {"screen falloff centre outside", "[screen]\nfalloffCentre=0.5 2\n", "falloffCentre"},
        {"target taps", "[contacts]\ntargetTaps=sometimes\n", "targetTaps"},
        {"target tap scatter", "[contacts]\ntargetTapScatter=-2\n", "targetTapScatter"},
        {"target tap seed", "[contacts]\ntargetTapSeed=x\n", "targetTapSeed"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One folder serves all cases because writeScene truncates the file each time. The trace adds
    // the case's name to a failure, as the expectations below are the same lines for every case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The string is new for each case, so a message left by an earlier case cannot satisfy the
        // search for this one's reason.
        QString error;
        EXPECT_EQ(loadScene(writeScene(dir, c.text), &error), nullptr);
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
    QString error;
    // A file that does not exist has no key to blame, so it is enough here that some message is
    // given.
    EXPECT_EQ(loadScene(dir.filePath("missing.scene"), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST(Scene, ScreenLookAndTargetTapsComeFromTheirKeys) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    auto bus = loadScene(writeScene(dir,
                                    "[screen]\nwhite=200\nblur=1.5\nfalloff=0.4\nfalloffCentre=0.5 0.3\n"
                                    "[bridge0]\nserialNumber=A\n"
                                    "[contacts]\ntargetTaps=on\ntargetTapScatter=2.5\ntargetTapSeed=9\n"),
                         &error);
    ASSERT_NE(bus, nullptr) << error.toStdString();
    // The bridge section holds nothing but a serial number and still yields a camera: a bridge
    // carries one by default, and the [screen] section then applies to it.
    const ScreenLook look = bus->camera(0)->screenLook();
    EXPECT_EQ(look.white, 200);
    EXPECT_EQ(look.blur, 1.5);
    // Comparing doubles exactly works because the value is stored as parsed: the text 0.4 and the
    // literal 0.4 convert to the same double.
    EXPECT_EQ(look.falloff, 0.4);
    EXPECT_EQ(look.falloffCentre, (Point2d{0.5, 0.3}));
    const TargetTapConfig taps = bus->targetTapper().config();
    EXPECT_TRUE(taps.enabled);
    EXPECT_EQ(taps.scatter, 2.5);
    EXPECT_EQ(taps.seed, 9u);

    // Writing over the first scene's file is harmless to the first bus, whose values have been
    // checked already. Without the [screen] and [contacts] sections the defaults have to come
    // through unchanged.
    auto plain = loadScene(writeScene(dir, "[bridge0]\nserialNumber=A\n"), &error);
    ASSERT_NE(plain, nullptr) << error.toStdString();
    EXPECT_EQ(plain->camera(0)->screenLook(), ScreenLook{});
    EXPECT_FALSE(plain->targetTapper().config().enabled) << "no taps unless asked for";
    EXPECT_TRUE(plain->screenContent().snapshot().isEmpty()) << "the screens show nothing until fed";
}

TEST(Scene, AnEmptySceneIsABusWithoutBridges) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    auto bus = loadScene(writeScene(dir, "[scene]\n"), &error);
    ASSERT_TRUE(bus) << error.toStdString();
    // The count starts at 5 so that the 0 expected below must have been written by listDevices and
    // cannot be left over from the initial value.
    std::uint32_t count = 5;
    ASSERT_EQ(bus->listDevices(&count), ftdi::Status::Ok);
    EXPECT_EQ(count, 0u);
    // Without bridges there is no user area to keep, and the bus names no state file at all.
    EXPECT_TRUE(bus->stateFile().isEmpty());
}

TEST(Scene, BridgesInNumberOrderAndSeparateNoise) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    auto bus = loadScene(writeScene(dir,
                                    "[bridge10]\nserialNumber=TEN\n[bridge2]\nserialNumber=TWO\n"
                                    "plugged=false\n"),
                         &error);
    ASSERT_TRUE(bus) << error.toStdString();
    ASSERT_EQ(bus->bridgeCount(), 2);
    // The index is the bridge's place after sorting by number, not the number in its section:
    // bridge2 becomes 0 and bridge10 becomes 1. Sorting the names as text would put bridge10
    // first, which is also its place in the file.
    EXPECT_EQ(bus->bridgeConfig(0).serialNumber, "TWO");
    // An unplugged bridge keeps its index and its camera; the camera can even render a picture, as
    // the last check does.
    EXPECT_FALSE(bus->isPlugged(0));
    EXPECT_EQ(bus->bridgeConfig(1).serialNumber, "TEN");
    // Both cameras render picture 0 with the same background settings, so equal pictures would
    // mean that they share one noise sequence.
    EXPECT_NE(bus->camera(0)->renderPicture(0), bus->camera(1)->renderPicture(0));
}

TEST(Scene, GroundTruthKeysGiveEachCameraItsTruth) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    // Keys in [camera] are defaults that a bridge section overrides key by key: bridge0 takes its
    // lens and mounting from there, the other two bring their own. Commas between the corner
    // points and a lens name in lower case are accepted.
    auto bus = loadScene(writeScene(dir,
                                    "[camera]\nlens=barrel\nmounting=TU table rear\n"
                                    "[bridge0]\narea=0 0 960 1080\nview=standard\n"
                                    "[bridge1]\narea=960 0 960 1080\nview=corners 100 80, 540 80, 540 400, 100 400\n"
                                    "lens=none\nmounting=ta ceiling\n"
                                    "[bridge2]\narea=-1280 100 1280 1024\nview=homography 0.5 0 10 0 0.5 20 0 0 1\n"
                                    "lens=ninePointMatch\nmounting=TB table\n"),
                         &error);
    ASSERT_TRUE(bus) << error.toStdString();

    const GroundTruthParams first = bus->camera(0)->groundTruth();
    EXPECT_EQ(first.screenWidth, 960);
    EXPECT_EQ(first.screenHeight, 1080);
    EXPECT_EQ(first.areaLeft, 0);
    // The standard view is built for the camera's own area of 960 x 1080, not for the desktop as a
    // whole.
    EXPECT_EQ(first.view.m, presets::standardView(960, 1080).m);
    EXPECT_EQ(first.lens.k1, presets::barrel().k1) << "from [camera]";
    // The lens names map to numbers, as the three cameras show: TB is 0, TA is 1 and TU is 2.
    EXPECT_EQ(first.mounting.lensSelect, 2);
    EXPECT_FALSE(first.mounting.ceiling);
    EXPECT_TRUE(first.mounting.rear);

    const GroundTruthParams second = bus->camera(1)->groundTruth();
    EXPECT_EQ(second.areaLeft, 960);
    EXPECT_EQ(second.lens.k1, 0.0);
    EXPECT_EQ(second.mounting.lensSelect, 1);
    EXPECT_TRUE(second.mounting.ceiling);
    const GroundTruth truth(second);
    // The corners run clockwise from the top left of the area. The view itself knows nothing of
    // the area's place on the desktop: desktop x 1920 is 960 within the area, its right edge, and
    // so lands at camera x 540. With lens=none no distortion shifts these points.
    const struct {
        Point2d desktop, camera;
    } corners[] = {
        {{960, 0}, {100, 80}}, {{1920, 0}, {540, 80}}, {{1920, 1080}, {540, 400}}, {{960, 1080}, {100, 400}}};
    for (const auto& c : corners) {
        const auto q = truth.desktopToCamera(c.desktop);
        ASSERT_TRUE(q.has_value());
        // The mapping is solved from the four point pairs in floating point, so the corners are
        // met within a tiny tolerance and not exactly.
        EXPECT_NEAR(q->x, c.camera.x, 1e-9);
        EXPECT_NEAR(q->y, c.camera.y, 1e-9);
    }

    const GroundTruthParams third = bus->camera(2)->groundTruth();
    // A negative left edge is valid and stands for a screen to the left of the desktop's origin.
    EXPECT_EQ(third.areaLeft, -1280);
    EXPECT_EQ(third.areaTop, 100);
    // The nine numbers go into the matrix unchanged and in the order written, hence the exact
    // comparison.
    EXPECT_EQ(third.view.m, (std::array<double, 9>{0.5, 0, 10, 0, 0.5, 20, 0, 0, 1}));
    EXPECT_EQ(third.lens.form, LensDistortion::Form::Correcting);
    EXPECT_EQ(third.mounting.lensSelect, 0);
    EXPECT_FALSE(third.mounting.ceiling);
}

// Without an area the camera looks at the area the driver will compute from the screens.
TEST(Scene, AutomaticAreasFollowTheDriversRule) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_FALSE(screens.isEmpty());
    const QSize s0 = screens[0]->geometry().size();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    auto one = loadScene(writeScene(dir, "[bridge0]\nserialNumber=A\n"), &error);
    ASSERT_TRUE(one) << error.toStdString();
    GroundTruthParams truth = one->camera(0)->groundTruth();
    // Just the size of the first screen counts; the area is placed at 0, 0 whatever position the
    // platform reports for that screen.
    EXPECT_EQ(QRect(truth.areaLeft, truth.areaTop, truth.screenWidth, truth.screenHeight), QRect(QPoint(0, 0), s0));
    EXPECT_EQ(truth.view.m, presets::standardView(s0.width(), s0.height()).m) << "the view follows the area's size";

    // A foreign bridge between the two cameras does not count as a camera.
    auto two = loadScene(writeScene(dir,
                                    "[bridge0]\nserialNumber=A\n[bridge1]\nproductId=6001\n"
                                    "[bridge2]\nserialNumber=B\n"),
                         &error);
    ASSERT_TRUE(two) << error.toStdString();
    // The cameras are at indices 0 and 2, as the foreign bridge keeps index 1, yet the areas are
    // handed out as to a first and a second camera.
    const GroundTruthParams left = two->camera(0)->groundTruth();
    const GroundTruthParams right = two->camera(2)->groundTruth();
    // Two cameras on one screen share it side by side. The right one takes the remainder, so an
    // odd width loses no column: 1921 splits into 960 and 961.
    if (screens.size() == 1) {
        EXPECT_EQ(QRect(left.areaLeft, left.areaTop, left.screenWidth, left.screenHeight),
                  QRect(0, 0, s0.width() / 2, s0.height()));
        EXPECT_EQ(QRect(right.areaLeft, right.areaTop, right.screenWidth, right.screenHeight),
                  QRect(s0.width() / 2, 0, s0.width() - s0.width() / 2, s0.height()));
    } else {
        // With more screens each camera gets one of its own. The second area starts where the
        // first one's width ends, again without regard to the position the platform reports.
        const QSize s1 = screens[1]->geometry().size();
        EXPECT_EQ(QRect(left.areaLeft, left.areaTop, left.screenWidth, left.screenHeight), QRect(QPoint(0, 0), s0));
        EXPECT_EQ(QRect(right.areaLeft, right.areaTop, right.screenWidth, right.screenHeight),
                  QRect(QPoint(s0.width(), 0), s1));
    }
}

TEST(Scene, ContactStrokesInPixelsOrAreaFractions) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    // A tap, line or path gives contact id, start, duration and then its points; a press has no
    // duration and lasts until a release of the same id. The strokes are listed out of order on
    // purpose, to show that their numbers decide and not their place in the file.
    auto bus = loadScene(writeScene(dir,
                                    "[camera]\narea=100 50 1000 500\n[bridge0]\nserialNumber=A\n"
                                    "[contacts]\nunit=pictures\nloop=100\ncoordinates=area\nlasers=2\n"
                                    "penLook=2 5000\nlaserLook=3 4000\n"
                                    "stroke10=release 1 40\n"
                                    "stroke2=line 1 10 10  0 0  1 1\n"
                                    "stroke1=tap 2 0 5  0.5 0.5\n"
                                    "stroke3=path 1 30 4  0 0, 0.1 0, 0.1 0.2\n"
                                    "stroke4=press 1 38 0.25 0.5\n"),
                         &error);
    ASSERT_TRUE(bus) << error.toStdString();
    const ContactScript script = bus->contacts();
    EXPECT_EQ(bus->camera(0)->contacts(), script);
    EXPECT_EQ(script.unit(), ContactScript::TimeUnit::Pictures);
    EXPECT_EQ(script.loop(), 100);
    // The key lasers=2 names contact 2 and is not a count: contact 1 stays a pen.
    EXPECT_EQ(script.kind(2), ContactKind::Laser);
    EXPECT_EQ(script.kind(1), ContactKind::Pen);
    EXPECT_EQ(script.look(ContactKind::Pen), (SpotLook{2, 5000}));
    EXPECT_EQ(script.look(ContactKind::Laser), (SpotLook{3, 4000}));
    // An empty result means that the contact is up at that time, which the checks below tell apart
    // from a wrong position.
    const auto where = [&](int id, double t) -> std::optional<Point2d> {
        for (const auto& c : script.at(t))
            if (c.id == id)
                return c.at;
        return std::nullopt;
    };
    // Area fractions over the area 100, 50, 1000 x 500.
    EXPECT_EQ(where(2, 2), (Point2d{600, 300}));
    // Picture 15 is halfway through the line that starts at 10 and lasts 10, so the pen is in the
    // middle of the area. At picture 20 it is already up: the end of a stroke does not belong to
    // it.
    EXPECT_EQ(where(1, 15), (Point2d{600, 300}));
    EXPECT_FALSE(where(1, 20).has_value());
    EXPECT_EQ(where(1, 30), (Point2d{100, 50}));
    // The path was over at picture 34; this is the press from 38 on, at 100 + 250 and 50 + 250. It
    // holds until the release at 40.
    EXPECT_EQ(where(1, 39), (Point2d{350, 300}));
    EXPECT_FALSE(where(1, 40).has_value()) << "stroke10 comes after stroke4 although its key sorts first";
    EXPECT_EQ(where(1, 115), (Point2d{600, 300})) << "looped";

    // Without the unit and coordinates keys, times are seconds and points are desktop pixels. The
    // tap lasts from 0.5 to 1.5 s, so 1.0 s is well inside it.
    auto pixels =
        loadScene(writeScene(dir, "[bridge0]\nserialNumber=A\n[contacts]\nstroke1=tap 1 0.5 1 640 360\n"), &error);
    ASSERT_TRUE(pixels) << error.toStdString();
    EXPECT_EQ(pixels->contacts().unit(), ContactScript::TimeUnit::Seconds);
    const auto active = pixels->contacts().at(1.0);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].at, (Point2d{640, 360}));
}

// The demo's pen draws in view of the camera: a star, a line and three taps every loop.
TEST(Scene, DemoPenDrawsInViewOfTheCamera) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    auto bus = loadScene(copyScene(demoScene(), dir), &error);
    ASSERT_TRUE(bus) << error.toStdString();
    SimCamera* camera = bus->camera(0);
    const GroundTruthParams params = camera->groundTruth();
    const QSize s0 = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(QSize(params.screenWidth, params.screenHeight), s0);
    const GroundTruth truth(params);
    const ContactScript script = bus->contacts();
    ASSERT_GT(script.loop(), 0);
    int strokes = 0;
    int pressedPictures = 0;
    bool wasPressed = false;
    // The script is sampled at 60 steps a second, the demo camera's picture rate, so the loop sees
    // the contacts at the times of the pictures.
    for (int k = 0; k < int(script.loop() * 60); ++k) {
        const auto active = script.at(k / 60.0);
        const bool pressed = !active.empty();
        // A stroke is counted where the pen goes from up to down. Two strokes count as two only if
        // at least one sampled picture between them has no contact; star, line and three taps make
        // five.
        strokes += pressed && !wasPressed ? 1 : 0;
        wasPressed = pressed;
        for (const auto& contact : active) {
            ++pressedPictures;
            EXPECT_GE(contact.at.x, 0);
            EXPECT_LT(contact.at.x, s0.width());
            const auto q = truth.desktopToCamera(contact.at);
            ASSERT_TRUE(q.has_value());
            EXPECT_TRUE(GroundTruth::inPicture(*q)) << q->x << ", " << q->y;
        }
    }
    EXPECT_EQ(strokes, 5);
    EXPECT_GT(pressedPictures, 4 * 60) << "more than a third of the loop draws";

    // And the tracking stream shows it: stepped from the script's start, 1.5 s in the star is drawn.
    ftdi::Handle h = nullptr;
    ASSERT_EQ(bus->open(0, &h), ftdi::Status::Ok);
    ASSERT_EQ(bus->setTimeouts(h, 20, 1000), ftdi::Status::Ok);
    // The demo runs in real time. Stepped pacing is switched on before the tracking starts so that
    // the number of pictures depends on step() and not on the speed of the machine.
    camera->setStepped(true);
    camera->setContacts(script);
    const QByteArray sequence = penTrackingSequence();
    std::uint32_t n = 0;
    ASSERT_EQ(bus->write(h, sequence.constData(), std::uint32_t(sequence.size()), &n), ftdi::Status::Ok);
    // The pictures are numbered from 0, so 91 steps end with picture 90, which is at 90 / 60 = 1.5
    // s.
    ASSERT_EQ(camera->step(91), 91);
    QByteArray stream;
    QByteArray buffer(65536, '\0');
    // The stream is collected until a read brings nothing more within the read timeout of 20 ms.
    // Just the first n bytes of the buffer belong to the current read; the rest may be left from
    // the one before.
    do {
        ASSERT_EQ(bus->read(h, buffer.data(), 65536, &n), ftdi::Status::Ok);
        stream += buffer.left(n);
    } while (n > 0);
    const TrackingStream parsed = parseTracking(stream);
    ASSERT_EQ(parsed.problem, "");
    ASSERT_EQ(parsed.pictures.size(), 91u);
    EXPECT_TRUE(parsed.pictures.front().runs.empty()) << "the pen starts after a second";
    EXPECT_FALSE(parsed.pictures.back().runs.empty());
}

TEST(Scene, EnvironmentSelectsTheScene) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The variable may be set in the environment the tests run in, so it is removed before the
    // case without a scene is checked.
    unsetenv(kSceneVariable);
    EXPECT_EQ(busFromEnvironment(), nullptr);
    // A variable set to nothing counts as no scene chosen, just like an unset one.
    setenv(kSceneVariable, "", 1);
    EXPECT_EQ(busFromEnvironment(), nullptr);

    setenv(kSceneVariable, copyScene(demoScene(), dir).toLocal8Bit().constData(), 1);
    auto bus = busFromEnvironment();
    ASSERT_NE(bus, nullptr);
    std::uint32_t count = 0;
    ASSERT_EQ(bus->listDevices(&count), ftdi::Status::Ok);
    EXPECT_EQ(count, 1u);

    setenv(kSceneVariable, dir.filePath("missing.scene").toLocal8Bit().constData(), 1);
    // A scene that was asked for but cannot be loaded also gives null. The error text is what
    // tells a caller this apart from no scene being selected.
    QString error;
    EXPECT_EQ(busFromEnvironment(&error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    // The environment belongs to the whole process, so the variable must not remain set for tests
    // that run later.
    unsetenv(kSceneVariable);
}

}  // namespace
}  // namespace camsim
