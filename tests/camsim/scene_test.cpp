// Scene files: the shipped demo scene, a fixture with two bridges, the errors a broken scene gives
// and the environment variable that selects the simulated bus.

#include "camsim/scene.h"

#include <cstdlib>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/camsim/camsimtesting.h"

namespace camsim {
namespace {

using namespace camsim::testing;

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
    const QString to = dir.filePath(QFileInfo(from).fileName());
    EXPECT_TRUE(QFile::copy(from, to)) << from.toStdString();
    return to;
}

QString writeScene(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath("broken.scene");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    return path;
}

TEST(Scene, DemoSceneHasOneCameraWithAClearedUserArea) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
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
    EXPECT_EQ(bus->userArea(0), QByteArray(256, '\0'));
    EXPECT_EQ(bus->stateFile(), dir.filePath("demo.state"));
}

TEST(Scene, FixtureWithTwoBridgesAndPerBridgeSettings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    auto bus = loadScene(copyScene(testFile("two-bridges.scene"), dir), &error);
    ASSERT_TRUE(bus) << error.toStdString();
    ASSERT_EQ(bus->bridgeCount(), 2);
    EXPECT_EQ(bus->camera(0), nullptr) << "0403:6001 is no camera";
    EXPECT_EQ(bus->bridgeConfig(0).description, "Serial Cable");
    SimCamera* camera = bus->camera(1);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->pacing(), Pacing::Stepped);
    EXPECT_EQ(camera->pictureRate(), 30) << "from [camera]";
    EXPECT_EQ(bus->bridgeConfig(1).camera.readChunking, ReadChunking::cycle({639, 641}));
    EXPECT_EQ(bus->bridgeConfig(0).camera.readChunking, ReadChunking::fixed(640));
    EXPECT_EQ(bus->userArea(1), bytes({1, 1, 0, 0x10, 3}) + QByteArray(123, char(0xFF)));

    ftdi::Handle h = nullptr;
    ASSERT_EQ(bus->open(1, &h), ftdi::Status::Ok);
    ASSERT_EQ(bus->setTimeouts(h, 20, 1000), ftdi::Status::Ok);
    ftdi::ProgramData data;
    ASSERT_EQ(bus->eepromRead(h, &data), ftdi::Status::Ok);
    EXPECT_EQ(ftdi::fieldText(data.serialNumber), "ABCDEFGHIJKLMNOP");
    const QByteArray query = frame(0x09, 0, 0, 0);
    std::uint32_t n = 0;
    ASSERT_EQ(bus->write(h, query.constData(), 6, &n), ftdi::Status::Ok);
    char reply[2] = {};
    ASSERT_EQ(bus->read(h, reply, 2, &n), ftdi::Status::Ok);
    EXPECT_EQ(QByteArray(reply, static_cast<int>(n)), bytes({0x02, 0x50}));

    // A flat background without noise: every pixel at 80 - 8 at power-up settings.
    EXPECT_EQ(camera->renderPicture(0), QByteArray(640 * 480, char(72)));

    // The state file lies beside the scene.
    const std::uint8_t head[2] = {5, 6};
    ASSERT_EQ(bus->userAreaWrite(h, head, 2), ftdi::Status::Ok);
    EXPECT_TRUE(QFile::exists(dir.filePath("two-bridges.state")));
}

TEST(Scene, BrokenScenesAreRefusedWithTheReason) {
    const struct {
        const char* name;
        QByteArray text;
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
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_EQ(loadScene(writeScene(dir, c.text), &error), nullptr);
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
    QString error;
    EXPECT_EQ(loadScene(dir.filePath("missing.scene"), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST(Scene, AnEmptySceneIsABusWithoutBridges) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    auto bus = loadScene(writeScene(dir, "[scene]\n"), &error);
    ASSERT_TRUE(bus) << error.toStdString();
    std::uint32_t count = 5;
    ASSERT_EQ(bus->listDevices(&count), ftdi::Status::Ok);
    EXPECT_EQ(count, 0u);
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
    EXPECT_EQ(bus->bridgeConfig(0).serialNumber, "TWO");
    EXPECT_FALSE(bus->isPlugged(0));
    EXPECT_EQ(bus->bridgeConfig(1).serialNumber, "TEN");
    EXPECT_NE(bus->camera(0)->renderPicture(0), bus->camera(1)->renderPicture(0));
}

TEST(Scene, EnvironmentSelectsTheScene) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    unsetenv(kSceneVariable);
    EXPECT_EQ(busFromEnvironment(), nullptr);
    setenv(kSceneVariable, "", 1);
    EXPECT_EQ(busFromEnvironment(), nullptr);

    setenv(kSceneVariable, copyScene(demoScene(), dir).toLocal8Bit().constData(), 1);
    auto bus = busFromEnvironment();
    ASSERT_NE(bus, nullptr);
    std::uint32_t count = 0;
    ASSERT_EQ(bus->listDevices(&count), ftdi::Status::Ok);
    EXPECT_EQ(count, 1u);

    setenv(kSceneVariable, dir.filePath("missing.scene").toLocal8Bit().constData(), 1);
    QString error;
    EXPECT_EQ(busFromEnvironment(&error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    unsetenv(kSceneVariable);
}

}  // namespace
}  // namespace camsim
