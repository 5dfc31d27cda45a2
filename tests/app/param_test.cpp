// param.ini, the two-camera set-up, on two simulated cameras and real files in the per-user settings
// folder: what the writer stores, what the reader brings back into the set-up and the camera records,
// the swap of the records, and counts and values that must not be taken as they stand.

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "driver/app/vexapointer.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/vexamaincontrol.h"
#include "tests/app/messagelog.h"
#include "tests/app/testfiles.h"
#include "tests/support/testservices.h"

namespace {

const QByteArray kSerialA = "VXA001";  // the camera the bus lists first
const QByteArray kSerialB = "VXB002";

std::string serialOf(const CameraRecord& record) {
    return std::string(record.serialNumber.data(), strnlen(record.serialNumber.data(), record.serialNumber.size()));
}

// Whole-number points the tests store and expect, distinct per camera and point.
PointF32 cameraPointOf(int camera, int k) {
    return {static_cast<float>(100 * camera + 10 * k), static_cast<float>(-(k + 1))};
}
PointF32 screenPointOf(int camera, int k) {
    return {static_cast<float>(1000 * camera + 50 * k), static_cast<float>(20 * k)};
}

bool samePoint(const PointF32& a, const PointF32& b) {
    return a.x == b.x && a.y == b.y;
}

std::string text(const PointF32& p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

void writeFile(const QString& path, const QByteArray& content) {
    ASSERT_TRUE(writeTestFile(path, content)) << path.toStdString();
}

// Point groups for both cameras with `points` points each, the values of cameraPointOf and
// screenPointOf plus `offset` on x.
QByteArray pointGroups(const char* imagePrefix, const char* patternPrefix, int points, int offset = 0) {
    QByteArray out;
    for (int c = 0; c < 2; ++c) {
        out += "[" + QByteArray(imagePrefix) + QByteArray::number(c) + "]\n";
        for (int k = 0; k < points; ++k) {
            const PointF32 p = cameraPointOf(c, k);
            out += "No" + QByteArray::number(k) + ".X=" + QByteArray::number(static_cast<int>(p.x) + offset) + "\n";
            out += "No" + QByteArray::number(k) + ".Y=" + QByteArray::number(static_cast<int>(p.y)) + "\n";
        }
        out += "[" + QByteArray(patternPrefix) + QByteArray::number(c) + "]\n";
        for (int k = 0; k < points; ++k) {
            const PointF32 p = screenPointOf(c, k);
            out += "No" + QByteArray::number(k) + ".X=" + QByteArray::number(static_cast<int>(p.x) + offset) + "\n";
            out += "No" + QByteArray::number(k) + ".Y=" + QByteArray::number(static_cast<int>(p.y)) + "\n";
        }
    }
    return out;
}

class ParamFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QDir(folder).removeRecursively();
        camsim::BridgeConfig first;
        first.serialNumber = kSerialA;
        camsim::BridgeConfig second;
        second.serialNumber = kSerialB;
        bus.addBridge(first);
        bus.addBridge(second);
        start();
    }
    void TearDown() override {
        controller.reset();
        QDir(folder).removeRecursively();
    }

    // A new driver on the same two cameras (the old one lets go of them first), cameras listed.
    void start() {
        controller.reset();
        controller = std::make_unique<VexaPointer>(services);
        engine().InitDeviceCheck();
        ASSERT_EQ(engine().cameraCount(), 2);
        ASSERT_EQ(serialOf(record(0)), kSerialA.toStdString());
        path = controller->paramFilePath();
    }

    vexamaincontrol& engine() { return *controller->engine(); }
    CameraRecord& record(int camera) { return *engine().link().record(camera); }

    // Both cameras' models hold the points of cameraPointOf and screenPointOf, off by less than half a
    // pixel, as a calibration leaves them.
    void fillModels(bool ninePoint) {
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < (ninePoint ? Calibration::kPoints : CalibrationWide::kPoints); ++k) {
                const PointF32 cam = cameraPointOf(c, k);
                const PointF32 scr = screenPointOf(c, k);
                const cv::Point2f camera(cam.x + 0.4f, cam.y + 0.4f);
                const cv::Point2f screen(scr.x - 0.3f, scr.y + 0.2f);
                if (ninePoint) {
                    engine().link().calibration(c)->cameraPoints[k] = camera;
                    engine().link().calibration(c)->screenPoints[k] = screen;
                } else {
                    engine().link().calibrationWide(c)->cameraPoints[k] = camera;
                    engine().link().calibrationWide(c)->screenPoints[k] = screen;
                }
            }
        }
    }

    QStringList keysOf(const QString& group) {
        QSettings file(path, QSettings::IniFormat);
        file.beginGroup(group);
        return file.childKeys();
    }

    camsim::SimBus bus;

    vexatest::TestServices services{bus};
    QString folder;
    QString path;
    std::unique_ptr<VexaPointer> controller;
};

struct RoundTrip {
    const char* name;
    int lensSelect;
    int calibAction;
    int count;
    bool swapped;
    bool ceiling;
    bool rear;
    bool ninePoint;  // the groups the set-up selects
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.name;
}

class ParamRoundTrip : public ParamFile, public ::testing::WithParamInterface<RoundTrip> {};

// Saved after a calibration (with the records swapped when ChangeDevice is set) and read by the next
// start: the set-up comes back, and each camera, known by its serial number, gets its own points.
TEST_P(ParamRoundTrip, SetUpAndPointsComeBackToTheirCamera) {
    const RoundTrip& c = GetParam();
    controller->LensSelect = c.lensSelect;
    controller->CalibAction = c.calibAction;
    controller->CheckCeiling = c.ceiling;
    controller->CheckRear = c.rear;
    controller->ChangeDevice = c.swapped;
    if (c.swapped)
        engine().changeDevice();
    const std::string savedSerial[2] = {serialOf(record(0)), serialOf(record(1))};
    record(0).pointCount = c.count;
    record(1).pointCount = c.count;
    fillModels(c.ninePoint);
    ASSERT_TRUE(controller->saveParamINIFile());

    const QString image = c.ninePoint ? QStringLiteral("NImage_") : QStringLiteral("USImage_");
    const QString pattern = c.ninePoint ? QStringLiteral("NPattern_") : QStringLiteral("USPattern_");
    const QString otherImage = c.ninePoint ? QStringLiteral("USImage_") : QStringLiteral("NImage_");
    for (int cam = 0; cam < 2; ++cam) {
        EXPECT_EQ(keysOf(image + QString::number(cam)).size(), 2 * c.count) << "camera " << cam;
        EXPECT_EQ(keysOf(pattern + QString::number(cam)).size(), 2 * c.count) << "camera " << cam;
        EXPECT_TRUE(keysOf(otherImage + QString::number(cam)).isEmpty()) << "camera " << cam;
    }

    start();
    controller->loadParamINIFile();
    EXPECT_EQ(controller->LensSelect, c.lensSelect);
    EXPECT_EQ(controller->CalibAction, c.calibAction);
    EXPECT_EQ(controller->CheckCeiling, c.ceiling);
    EXPECT_EQ(controller->CheckRear, c.rear);
    EXPECT_EQ(controller->ChangeDevice, c.swapped);
    for (int cam = 0; cam < 2; ++cam) {
        const CameraRecord& r = record(cam);
        EXPECT_EQ(serialOf(r), savedSerial[cam]) << "record " << cam << " holds the other camera";
        EXPECT_EQ(r.pointCount, c.count) << "record " << cam;
        for (int k = 0; k < 16; ++k) {
            const PointF32 cameraExpected = k < c.count ? cameraPointOf(cam, k) : PointF32{};
            const PointF32 screenExpected = k < c.count ? screenPointOf(cam, k) : PointF32{};
            EXPECT_TRUE(samePoint(r.cameraPoints[k], cameraExpected))
                << "record " << cam << " camera point " << k << ": " << text(r.cameraPoints[k]);
            EXPECT_TRUE(samePoint(r.screenPoints[k], screenExpected))
                << "record " << cam << " screen point " << k << ": " << text(r.screenPoints[k]);
        }
    }
}

const RoundTrip kRoundTrips[] = {
    {"nine_points", 0, 2, 9, false, false, true, true},
    {"nine_points_swapped", 0, 2, 9, true, true, false, true},
    {"sixteen_automatic", 1, 3, 16, false, true, false, false},
    {"sixteen_automatic_swapped", 1, 3, 16, true, true, true, false},
    {"sixteen_manual_tu", 2, 2, 16, false, false, false, false},
    {"sixteen_tb_automatic_swapped", 0, 3, 16, true, false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParamRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// The counts are stored into the records before the swap and travel with them, while the point
// groups are read by the records' new places: with counts 9 and 16 and the swap, record 0 (the camera
// listed second) ends with 16 points from group 0, record 1 with 9 from group 1.
TEST_F(ParamFile, SwapExchangesTheCountsButNotThePointGroups) {
    writeFile(path,
              "[Configuration]\nLensSelect=1\nCheckCeiling=1\nCheckRear=0\nCornerCount1=9\nCornerCount2=16\n"
              "ChangeDevice=1\nCalibAction=3\n" +
                  pointGroups("USImage_", "USPattern_", 16));
    controller->loadParamINIFile();

    EXPECT_EQ(serialOf(record(0)), kSerialB.toStdString());
    EXPECT_EQ(serialOf(record(1)), kSerialA.toStdString());
    EXPECT_EQ(record(0).pointCount, 16);
    EXPECT_EQ(record(1).pointCount, 9);
    for (int k = 0; k < 16; ++k) {
        EXPECT_TRUE(samePoint(record(0).cameraPoints[k], cameraPointOf(0, k))) << "record 0 point " << k;
        const PointF32 expected = k < 9 ? cameraPointOf(1, k) : PointF32{};
        EXPECT_TRUE(samePoint(record(1).cameraPoints[k], expected)) << "record 1 point " << k;
    }
}

// A point count is a loop bound over the records' 16-point tables: only 0, 9 and 16 are taken. Any
// other count is no calibration and reads no point, even when the file holds keys for 40 points.
TEST_F(ParamFile, CountsOtherThanACalibrationsReadAsNone) {
    const PointF32 untouched{7.0f, 7.0f};
    for (int stored : {40, -1, 12, 17, 8, 2147483647}) {
        for (int k = 0; k < 16; ++k) {
            record(0).cameraPoints[k] = untouched;
            record(0).screenPoints[k] = untouched;
        }
        writeFile(path, "[Configuration]\nLensSelect=1\nCornerCount1=" + QByteArray::number(stored) +
                            "\nCornerCount2=16\nCalibAction=3\n" + pointGroups("USImage_", "USPattern_", 40));
        controller->loadParamINIFile();
        EXPECT_EQ(record(0).pointCount, 0) << "count " << stored;
        EXPECT_EQ(record(1).pointCount, 16) << "count " << stored << ": camera 1's count depends on camera 0's";
        for (int k = 0; k < 16; ++k) {
            EXPECT_TRUE(samePoint(record(0).cameraPoints[k], untouched)) << "count " << stored << " point " << k;
            EXPECT_TRUE(samePoint(record(0).screenPoints[k], untouched)) << "count " << stored << " point " << k;
        }
        EXPECT_TRUE(samePoint(record(1).cameraPoints[15], cameraPointOf(1, 15))) << "count " << stored;
        EXPECT_EQ(serialOf(record(1)), kSerialB.toStdString()) << "a record past the points was overwritten";
    }
}

TEST_F(ParamFile, ConfigurationValuesOutsideTheirRangeReadAsMissing) {
    const struct {
        const char* name;
        const char* configuration;
        int lensSelect;
        bool ceiling, rear;
        int calibAction;
        bool swapped;
    } cases[] = {
        {"as written", "LensSelect=2\nCheckCeiling=1\nCheckRear=1\nCalibAction=2\nChangeDevice=1\n", 2, true, true, 2,
         true},
        {"no keys", "", 0, false, false, 0, false},
        {"lens past TU", "LensSelect=3\nCalibAction=3\n", 0, false, false, 3, false},
        {"negative lens", "LensSelect=-1\nCalibAction=3\n", 0, false, false, 3, false},
        {"calibration action 1", "LensSelect=1\nCalibAction=1\n", 1, false, false, 0, false},
        {"calibration action 4", "LensSelect=1\nCalibAction=4\n", 1, false, false, 0, false},
        // Truth values: any number but 0 is true, a text that is no number is false.
        {"truth values", "CheckCeiling=2\nCheckRear=yes\nChangeDevice=2\n", 0, true, false, 0, true},
        {"letters", "LensSelect=TA\nCalibAction=auto\nChangeDevice=no\n", 0, false, false, 0, false},
    };
    for (const auto& c : cases) {
        start();
        controller->LensSelect = 1;
        controller->CalibAction = 3;
        controller->CheckCeiling = true;
        controller->CheckRear = true;
        controller->ChangeDevice = true;
        writeFile(path, "[Configuration]\n" + QByteArray(c.configuration));
        controller->loadParamINIFile();
        EXPECT_EQ(controller->LensSelect, c.lensSelect) << c.name;
        EXPECT_EQ(controller->CheckCeiling, c.ceiling) << c.name;
        EXPECT_EQ(controller->CheckRear, c.rear) << c.name;
        EXPECT_EQ(controller->CalibAction, c.calibAction) << c.name;
        EXPECT_EQ(controller->ChangeDevice, c.swapped) << c.name;
        EXPECT_EQ(serialOf(record(0)), (c.swapped ? kSerialB : kSerialA).toStdString()) << c.name;
    }
}

// The point groups follow the set-up as read from the same file, after its range rules: a lens past
// TU reads as TB, so with a manual calibration the nine-point groups are taken.
TEST_F(ParamFile, PointGroupsAreChosenByTheSetUpRead) {
    const struct {
        int lensSelect;
        int calibAction;
        bool ninePoint;
    } cases[] = {{0, 2, true}, {0, 3, false}, {1, 2, false}, {2, 3, false}, {3, 2, true}, {0, 1, false}};
    constexpr int kNineOffset = 5000;  // the nine-point groups' x values differ from the others'
    for (const auto& c : cases) {
        writeFile(path, "[Configuration]\nLensSelect=" + QByteArray::number(c.lensSelect) +
                            "\nCornerCount1=9\nCornerCount2=9\nCalibAction=" + QByteArray::number(c.calibAction) +
                            "\n" + pointGroups("NImage_", "NPattern_", 9, kNineOffset) +
                            pointGroups("USImage_", "USPattern_", 16));
        controller->loadParamINIFile();
        const float offset = c.ninePoint ? kNineOffset : 0;
        for (int cam = 0; cam < 2; ++cam) {
            EXPECT_EQ(record(cam).cameraPoints[8].x, cameraPointOf(cam, 8).x + offset)
                << "lens " << c.lensSelect << " action " << c.calibAction << " camera " << cam;
            EXPECT_EQ(record(cam).screenPoints[8].x, screenPointOf(cam, 8).x + offset)
                << "lens " << c.lensSelect << " action " << c.calibAction << " camera " << cam;
        }
    }
}

TEST_F(ParamFile, MissingGroupAndFractionsReadAsZero) {
    writeFile(path,
              "[Configuration]\nLensSelect=1\nCornerCount1=16\nCornerCount2=16\nCalibAction=3\n"
              "[USImage_0]\nNo0.X=12.5\nNo0.Y=7\nNo1.X=-3\nNo1.Y=abc\n"
              "[USPattern_1]\nNo0.X=40\nNo0.Y=50\n");
    for (int k = 0; k < 16; ++k) {
        record(0).screenPoints[k] = {9.0f, 9.0f};
        record(1).cameraPoints[k] = {9.0f, 9.0f};
    }
    controller->loadParamINIFile();
    EXPECT_TRUE(samePoint(record(0).cameraPoints[0], {0.0f, 7.0f})) << text(record(0).cameraPoints[0]);
    EXPECT_TRUE(samePoint(record(0).cameraPoints[1], {-3.0f, 0.0f})) << text(record(0).cameraPoints[1]);
    for (int k = 0; k < 16; ++k) {
        EXPECT_TRUE(samePoint(record(0).screenPoints[k], {})) << "camera 0's missing screen group, point " << k;
        EXPECT_TRUE(samePoint(record(1).cameraPoints[k], {})) << "camera 1's missing camera group, point " << k;
    }
    EXPECT_TRUE(samePoint(record(1).screenPoints[0], {40.0f, 50.0f}));
}

TEST_F(ParamFile, MissingFileChangesNothing) {
    controller->LensSelect = 2;
    controller->CalibAction = 3;
    controller->CheckRear = true;
    record(0).pointCount = 16;
    record(1).cameraPoints[3] = {11.0f, 12.0f};
    controller->loadParamINIFile();
    EXPECT_FALSE(QFileInfo::exists(path)) << "reading created the file";
    EXPECT_EQ(controller->LensSelect, 2);
    EXPECT_EQ(controller->CalibAction, 3);
    EXPECT_TRUE(controller->CheckRear);
    EXPECT_FALSE(controller->ChangeDevice);
    EXPECT_EQ(record(0).pointCount, 16);
    EXPECT_EQ(record(1).pointCount, 0);
    EXPECT_TRUE(samePoint(record(1).cameraPoints[3], {11.0f, 12.0f}));
    EXPECT_EQ(serialOf(record(0)), kSerialA.toStdString());
}

// The file's serial numbers are kept apart, bounded, for information only: the records keep the
// bridges' own, which the camera link uses.
TEST_F(ParamFile, StoredSerialNumbersNeverReplaceTheBridgesOwn) {
    writeFile(path,
              "[Configuration]\nSerialNumber1=VX0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\nSerialNumber2=OTHER\n"
              "CornerCount1=9\nCornerCount2=9\n");
    controller->loadParamINIFile();
    EXPECT_EQ(controller->paramSerialNumber(0), QStringLiteral("VX0123456789ABC"));
    EXPECT_EQ(controller->paramSerialNumber(1), QStringLiteral("OTHER"));
    EXPECT_EQ(serialOf(record(0)), kSerialA.toStdString());
    EXPECT_EQ(serialOf(record(1)), kSerialB.toStdString());
}

TEST_F(ParamFile, WriterStoresTheSetUpAsDecimalText) {
    MessageLog log;
    controller->LensSelect = 1;
    controller->CheckCeiling = true;
    controller->CheckRear = false;
    controller->CalibAction = 3;
    record(0).pointCount = 16;
    record(1).pointCount = 16;
    fillModels(false);
    ASSERT_TRUE(controller->saveParamINIFile());

    const struct {
        const char* key;
        const char* value;
    } expected[] = {{"LensSelect", "1"},         {"CheckCeiling", "1"},  {"CheckRear", "0"},
                    {"CornerCount1", "16"},      {"CornerCount2", "16"}, {"SerialNumber1", "VXA001"},
                    {"SerialNumber2", "VXB002"}, {"CalibAction", "3"},   {"ChangeDevice", "0"}};
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Configuration"));
    EXPECT_EQ(file.childKeys().size(), static_cast<qsizetype>(std::size(expected)));
    for (const auto& e : expected)
        EXPECT_EQ(file.value(QLatin1String(e.key)).toString(), QLatin1String(e.value)) << e.key;
    file.endGroup();
    for (const char* group : {"USImage_0", "USPattern_0", "USImage_1", "USPattern_1"}) {
        const QStringList keys = keysOf(QLatin1String(group));
        EXPECT_EQ(keys.size(), 32) << group;
        EXPECT_TRUE(keys.contains("No0.X") && keys.contains("No15.Y")) << group;
    }
    EXPECT_NE(log.indexOf(QStringLiteral("VXA001 VXB002")), -1) << "serial number line missing";
    // Numbers in plain text, not Qt's typed form, so hand edits and other readers see numbers.
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("@Variant"));
}

TEST_F(ParamFile, CoordinatesAreRoundedToWholeNumbers) {
    controller->LensSelect = 1;
    controller->CalibAction = 3;
    record(0).pointCount = 16;
    record(1).pointCount = 16;
    CalibrationWide& model = *engine().link().calibrationWide(0);
    model.cameraPoints[0] = {123.6f, -52.4f};
    model.cameraPoints[1] = {-0.3f, 0.49f};
    model.screenPoints[0] = {1919.7f, -1.6f};
    ASSERT_TRUE(controller->saveParamINIFile());

    QSettings file(path, QSettings::IniFormat);
    const struct {
        const char* key;
        const char* value;
    } written[] = {{"USImage_0/No0.X", "124"}, {"USImage_0/No0.Y", "-52"},    {"USImage_0/No1.X", "-0"},
                   {"USImage_0/No1.Y", "0"},   {"USPattern_0/No0.X", "1920"}, {"USPattern_0/No0.Y", "-2"}};
    for (const auto& w : written)
        EXPECT_EQ(file.value(QLatin1String(w.key)).toString(), QLatin1String(w.value)) << w.key;

    start();
    controller->loadParamINIFile();
    EXPECT_TRUE(samePoint(record(0).cameraPoints[0], {124.0f, -52.0f})) << text(record(0).cameraPoints[0]);
    EXPECT_TRUE(samePoint(record(0).cameraPoints[1], {0.0f, 0.0f})) << text(record(0).cameraPoints[1]);
    EXPECT_TRUE(samePoint(record(0).screenPoints[0], {1920.0f, -2.0f})) << text(record(0).screenPoints[0]);
}

// A save touches only the groups of the set-up in force and only the points below each count: an
// earlier nine-point calibration's groups, and a camera's earlier points, stay in the file.
TEST_F(ParamFile, SaveLeavesOtherGroupsAndEarlierPoints) {
    controller->LensSelect = 0;
    controller->CalibAction = 2;
    record(0).pointCount = 9;
    record(1).pointCount = 9;
    fillModels(true);
    ASSERT_TRUE(controller->saveParamINIFile());
    const QStringList nineKeys = keysOf(QStringLiteral("NImage_0"));
    ASSERT_EQ(nineKeys.size(), 18);

    controller->LensSelect = 1;
    controller->CalibAction = 3;
    record(1).pointCount = 16;
    fillModels(false);
    ASSERT_TRUE(controller->saveParamINIFile());
    record(1).pointCount = 0;
    engine().link().calibrationWide(1)->cameraPoints[0] = {555.0f, 555.0f};
    ASSERT_TRUE(controller->saveParamINIFile());

    EXPECT_EQ(keysOf(QStringLiteral("NImage_0")), nineKeys);
    QSettings file(path, QSettings::IniFormat);
    EXPECT_EQ(file.value("NImage_0/No8.X").toString(), QString::number(cameraPointOf(0, 8).x));
    EXPECT_EQ(file.value("Configuration/CornerCount2").toString(), "0");
    EXPECT_EQ(file.value("USImage_1/No0.X").toString(), QString::number(cameraPointOf(1, 0).x))
        << "a count of 0 must write no point";
}

// The writer never takes more points than the model holds, nor any for a count that is no
// calibration's: the nine-point model has 9, and a count of 12 writes none.
TEST_F(ParamFile, SaveWritesNoPointBeyondTheModel) {
    controller->LensSelect = 0;
    controller->CalibAction = 2;
    record(0).pointCount = 16;
    record(1).pointCount = 12;
    fillModels(true);
    ASSERT_TRUE(controller->saveParamINIFile());
    EXPECT_EQ(keysOf(QStringLiteral("NImage_0")).size(), 18);
    EXPECT_EQ(keysOf(QStringLiteral("NPattern_0")).size(), 18);
    EXPECT_TRUE(keysOf(QStringLiteral("NImage_1")).isEmpty());

    start();
    controller->loadParamINIFile();
    EXPECT_EQ(record(1).pointCount, 0) << "a stored 12 is no calibration";
}

}  // namespace
