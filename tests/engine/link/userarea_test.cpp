// Camera 0's set-up in its EEPROM user area, and the firmware version query, against the
// simulated camera.

#include "driver/engine/link/userarea.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/setup/driversetup.h"
#include "tests/support/linkrig.h"

using linktest::cameraBridge;
using linktest::loggedFrames;

namespace {

// Files come from the link subfolder of VEXA_TEST_FILES when that variable is set, else from the
// folder compiled in as VEXA_LINK_FIXTURES, which is used without a subfolder added.
QByteArray fixture(const char* name) {
    const QString folder = qEnvironmentVariableIsSet("VEXA_TEST_FILES")
                               ? qEnvironmentVariable("VEXA_TEST_FILES") + "/link"
                               : QStringLiteral(VEXA_LINK_FIXTURES);
    QFile file(folder + "/" + name);
    if (!file.open(QIODevice::ReadOnly)) {
        // The ASSERT macros return without a value, so they can't be used in a function that has a
        // result. ADD_FAILURE marks the test as failed but lets it run on with an empty area, so
        // later failures in that test may only follow from the missing file.
        ADD_FAILURE() << "fixture " << name << " is missing";
        return {};
    }
    return file.readAll();
}

// One camera behind the link, with the store of its EEPROM user area.
struct Rig : linktest::Rig {
    // The base is constructed before the members below, so ids and link are ready when id and
    // store are initialised from them. RoundTrip passes a state file to carry the area from one
    // rig to the next.
    explicit Rig(const camsim::BridgeConfig& config = cameraBridge("CAM-A"), const QString& stateFile = {})
        : linktest::Rig(config, stateFile) {}
    // Read from the simulated bus and not through the store, so that a save is checked against the
    // raw bytes and not against the store's own decoding.
    QByteArray area() const { return bus.userArea(id); }

    const int id = ids.at(0);
    CameraSetupStore store{link};
};

std::uint8_t byteAt(const QByteArray& area, int i) {
    // QByteArray holds plain char, which may be signed: without the cast a stored 0xFF would
    // compare as -1 and not as 255.
    return static_cast<std::uint8_t>(area.at(i));
}

TEST(SaveParam, NinePointCalibrationLayout) {
    Rig rig;
    ASSERT_TRUE(rig.link.isReady());
    rig.setup.LensSelect = 0;
    rig.setup.CalibAction = 2;
    rig.link.record(0)->pointCount = 9;
    Calibration* model = rig.link.calibration(0);
    ASSERT_NE(model, nullptr);
    for (int i = 0; i < 9; ++i) {
        model->cameraPoints[i] = cv::Point2f(10.0f * i + 1.5f, 5.0f * i + 2.5f);
    }
    // Replaces the loop's first point with one whose x needs two bytes: 300.7 is cut to 300 =
    // 0x012C and 25.2 to 25 = 0x0019, so swapped halves or rounding up would show in the bytes
    // below.
    model->cameraPoints[0] = cv::Point2f(300.7f, 25.2f);
    // Points of the sixteen-point model must not leak into a nine-point save.
    for (auto& p : rig.link.calibrationWide(0)->cameraPoints) {
        p = cv::Point2f(77.0f, 77.0f);
    }

    EXPECT_TRUE(rig.store.FirmwareSave_Param(rig.setup, 2, CameraRoi{0, 0, 640, 480}));

    const QByteArray area = rig.area();
    ASSERT_GE(area.size(), 100);
    // High and low bytes lie in separate blocks: point i has its high bytes at 10 + 2i (x) and 11
    // + 2i (y), its low bytes at 50 + 2i and 51 + 2i. Bytes 10 and 50 thus make up x = 300, bytes
    // 11 and 51 make up y = 25.
    EXPECT_EQ(byteAt(area, 10), 0x01);
    EXPECT_EQ(byteAt(area, 11), 0x00);
    EXPECT_EQ(byteAt(area, 50), 0x2C);
    EXPECT_EQ(byteAt(area, 51), 0x19);
    EXPECT_EQ(byteAt(area, 3), 9);
    // Nine points fill bytes 10 to 27 and 50 to 67. The places of points 9 to 15 must be written
    // as zeros; a 77 (0x4D) in bytes 68 to 81 would come from the sixteen-point model.
    for (int i = 28; i <= 49; ++i)
        EXPECT_EQ(byteAt(area, i), 0) << "byte " << i;
    for (int i = 68; i <= 81; ++i)
        EXPECT_EQ(byteAt(area, i), 0) << "byte " << i;
    for (int i = 90; i <= 99; ++i)
        EXPECT_EQ(byteAt(area, i), 0) << "byte " << i;
    // The calibration's stream is stopped before the write.
    EXPECT_EQ(loggedFrames(rig.camera()), std::vector<std::string>{"24 01 00 00 00 26"});
}

TEST(SaveParam, OutsideTheCalibrationModesKeepsTheStoredArea) {
    const QByteArray stored = fixture("userarea-ta-auto-16.bin");
    // The set-up is otherwise a complete sixteen-point one, so the mode argument is the only thing
    // that varies here. Each mode gets its own rig, so that a write under one mode can't hide
    // behind the next.
    for (int mode : {0, 1, 4, 5, 7}) {
        camsim::BridgeConfig config = cameraBridge("CAM-A");
        config.userArea = stored;
        Rig rig(config);
        rig.setup.LensSelect = 1;
        rig.setup.CalibAction = 3;
        rig.link.record(0)->pointCount = 16;
        const QByteArray before = rig.area();

        EXPECT_FALSE(rig.store.FirmwareSave_Param(rig.setup, mode, CameraRoi{}));
        EXPECT_EQ(rig.area(), before) << "mode " << mode;
        // A refused save must also leave the stream running: the frame that stops it, expected in
        // the nine-point save above, must not have been sent.
        EXPECT_TRUE(rig.camera().frameLog().empty()) << "mode " << mode;
    }
}

TEST(SaveConfig, WritesTheHeadAndLeavesTheRest) {
    camsim::BridgeConfig config = cameraBridge("CAM-A");
    config.userArea = fixture("userarea-ta-auto-16.bin");
    Rig rig(config);
    const QByteArray before = rig.area();
    rig.setup.LensSelect = 2;
    rig.setup.CheckCeiling = false;
    rig.setup.CheckRear = true;
    rig.setup.CalibAction = 3;
    rig.setup.OffsetCorrection = true;
    rig.link.record(0)->pointCount = 16;

    EXPECT_TRUE(rig.store.FirmwareSave_Config(rig.setup));

    const QByteArray after = rig.area();
    ASSERT_EQ(after.size(), before.size());
    // In order: lens 2, ceiling off, rear on, 16 points, action 3, then a zero, the offset
    // correction as 1 in byte 6, and three zeros.
    const std::array<int, 10> head{2, 0, 1, 16, 3, 0, 1, 0, 0, 0};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(byteAt(after, i), head[i]) << "byte " << i;
    // From byte 10 on come the points and the ROI. A head-only save must keep them, or changing a
    // setting would cost the user the stored calibration.
    EXPECT_EQ(after.mid(10), before.mid(10));
    EXPECT_TRUE(rig.camera().frameLog().empty());
}

TEST(RoundTrip, SetUpSurvivesARestartOnTheSameStateFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString state = dir.filePath("camsim-state.ini");
    const CameraRoi roi{12, 34, 600, 400};
    std::array<cv::Point2f, 16> points{};
    for (int i = 0; i < 16; ++i) {
        // x runs from -45.9 to 663.6 and is negative only at point 0; y runs from 479.6 to -16.9
        // and is negative only at point 15. Both coordinates so test the sign and the truncation,
        // for example -45.9 to -45 and not to -46.
        points[i] = cv::Point2f(-45.9f + 47.3f * i, 479.6f - 33.1f * i);  // x and y cross zero
    }
    {
        // The inner scope destroys the first rig before the second one opens the same state file.
        // Set-up, record and models of the first are gone by then, so what the second rig loads
        // can only come from the stored area.
        Rig rig(cameraBridge("CAM-A"), state);
        ASSERT_TRUE(rig.link.isReady());
        rig.setup.LensSelect = 1;
        rig.setup.CheckCeiling = true;
        rig.setup.CheckRear = true;
        rig.setup.CalibAction = 3;
        rig.link.record(0)->pointCount = 16;
        rig.link.calibrationWide(0)->cameraPoints = points;
        ASSERT_TRUE(rig.store.FirmwareSave_Param(rig.setup, 3, roi));
    }
    Rig rig(cameraBridge("CAM-A"), state);
    ASSERT_TRUE(rig.link.isReady());
    CameraRoi loadedRoi;
    ASSERT_TRUE(rig.store.FirmwareLoad(rig.setup, loadedRoi));

    EXPECT_EQ(rig.setup.LensSelect.load(), 1);
    EXPECT_TRUE(rig.setup.CheckCeiling.load());
    EXPECT_TRUE(rig.setup.CheckRear.load());
    EXPECT_EQ(rig.setup.CalibAction.load(), 3);
    // A save takes its points from the model, but a load puts them into the camera's record, so
    // the record is what is compared here.
    const CameraRecord& record = *rig.link.record(0);
    EXPECT_EQ(record.pointCount, 16);
    for (int i = 0; i < 16; ++i) {
        // Stored as whole pixels, truncated toward zero.
        EXPECT_EQ(record.cameraPoints[i].x, std::trunc(points[i].x)) << "point " << i;
        EXPECT_EQ(record.cameraPoints[i].y, std::trunc(points[i].y)) << "point " << i;
    }
    // The first x is stored as -45 = 0xFFD3. Joined as an unsigned number, the two bytes would
    // come back as 65491.
    EXPECT_LT(record.cameraPoints[0].x, 0.0f) << "a negative point must come back negative";
    EXPECT_EQ(loadedRoi.x, roi.x);
    EXPECT_EQ(loadedRoi.y, roi.y);
    EXPECT_EQ(loadedRoi.width, roi.width);
    EXPECT_EQ(loadedRoi.height, roi.height);
}

// Known areas, written from the layout by the fixture generator.
TEST(Load, FixturesDecodeToTheirSetUp) {
    struct Expected {
        const char* file;
        int lens;
        bool ceiling;
        bool rear;
        int count;
        int action;
        std::vector<QPoint> points;
        CameraRoi roi;
    };
    std::vector<QPoint> sixteen;
    // Row by row, from (-40, -25) to (650, 485). Points outside the 640 x 480 picture are valid on
    // both sides; the limits tested in DamagedAreaReadsAsNoSetUp apply to the ROI, not to the
    // points.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            sixteen.emplace_back(-40 + 230 * c, -25 + 170 * r);
    }
    const Expected cases[] = {
        {"userarea-tb-manual-9.bin",
         0,
         true,
         false,
         9,
         2,
         {{300, 25}, {320, 240}, {-12, 5}, {639, 479}, {100, -3}, {50, 60}, {600, 20}, {20, 460}, {330, 250}},
         {16, 8, 608, 464}},
        {"userarea-ta-auto-16.bin", 1, true, true, 16, 3, sixteen, {0, 40, 640, 400}},
    };
    for (const Expected& e : cases) {
        camsim::BridgeConfig config = cameraBridge("CAM-A");
        config.userArea = fixture(e.file);
        Rig rig(config);
        CameraRecord& record = *rig.link.record(0);
        // A marker that no fixture point has, so that a point the load didn't write can be told
        // from one it set to zero.
        for (auto& p : record.cameraPoints)
            p = PointF32{-999.0f, -999.0f};
        CameraRoi roi;

        ASSERT_TRUE(rig.store.FirmwareLoad(rig.setup, roi)) << e.file;
        EXPECT_EQ(rig.setup.LensSelect.load(), e.lens) << e.file;
        EXPECT_EQ(rig.setup.CheckCeiling.load(), e.ceiling) << e.file;
        EXPECT_EQ(rig.setup.CheckRear.load(), e.rear) << e.file;
        EXPECT_EQ(record.pointCount, e.count) << e.file;
        EXPECT_EQ(rig.setup.CalibAction.load(), e.action) << e.file;
        for (std::size_t i = 0; i < 16; ++i) {
            // Beyond the stored count the marker must still be there: the nine-point file may
            // change points 0 to 8 but not 9 to 15.
            const QPoint want = i < e.points.size() ? e.points[i] : QPoint(-999, -999);
            EXPECT_EQ(record.cameraPoints[i].x, want.x()) << e.file << " point " << i;
            EXPECT_EQ(record.cameraPoints[i].y, want.y()) << e.file << " point " << i;
        }
        EXPECT_EQ(roi.x, e.roi.x) << e.file;
        EXPECT_EQ(roi.y, e.roi.y) << e.file;
        EXPECT_EQ(roi.width, e.roi.width) << e.file;
        EXPECT_EQ(roi.height, e.roi.height) << e.file;
        // The offset correction is written, never read back.
        EXPECT_FALSE(rig.setup.OffsetCorrection.load()) << e.file;
    }
}

TEST(Load, WithoutCalibrationLeavesPointsAndRoi) {
    // A head written over an erased area: the rest of the area is still 0xFF.
    camsim::BridgeConfig config = cameraBridge("CAM-A");
    // Lens 1, ceiling on, no points and action 0. This is a valid set-up without a calibration, so
    // the load succeeds, and the 0xFF bytes behind the head must be taken neither as points nor as
    // a faulty ROI.
    config.userArea = QByteArray::fromHex("01010000000000000000");
    Rig rig(config);
    CameraRecord& record = *rig.link.record(0);
    record.cameraPoints[0] = PointF32{5.0f, 6.0f};
    CameraRoi roi{1, 2, 3, 4};

    ASSERT_TRUE(rig.store.FirmwareLoad(rig.setup, roi));
    EXPECT_EQ(rig.setup.LensSelect.load(), 1);
    EXPECT_TRUE(rig.setup.CheckCeiling.load());
    EXPECT_EQ(rig.setup.CalibAction.load(), 0);
    EXPECT_EQ(record.pointCount, 0);
    EXPECT_EQ(record.cameraPoints[0].x, 5.0f);
    EXPECT_EQ(roi.x, 1);
    EXPECT_EQ(roi.height, 4);
}

TEST(Load, StoredRoiOfZerosBecomesTheUpperHalf) {
    QByteArray area = fixture("userarea-ta-auto-16.bin");
    // The ROI has the same split as the points: high bytes of x, y, width and height at 82 to 85,
    // low bytes at 86 to 89. Zeroing all eight stores an empty ROI, which the load replaces by 640
    // x 240 at the origin while still reporting success.
    for (int i = 82; i <= 89; ++i)
        area[i] = 0;
    camsim::BridgeConfig config = cameraBridge("CAM-A");
    config.userArea = area;
    Rig rig(config);
    CameraRoi roi{1, 2, 3, 4};
    ASSERT_TRUE(rig.store.FirmwareLoad(rig.setup, roi));
    EXPECT_EQ(roi.x, 0);
    EXPECT_EQ(roi.y, 0);
    EXPECT_EQ(roi.width, 640);
    EXPECT_EQ(roi.height, 240);
}

struct DamagedCase {
    const char* name;
    QByteArray area;
    std::uint32_t areaSize;  // of the bridge's user area
};

// Gives a good area with a few bytes replaced, as pairs of offset and value. Each damaged case so
// differs from a readable area only in the bytes named.
QByteArray patched(const char* file, std::initializer_list<std::pair<int, int>> bytes) {
    QByteArray area = fixture(file);
    for (const auto& [at, value] : bytes)
        area[at] = static_cast<char>(value);
    return area;
}

TEST(Load, DamagedAreaReadsAsNoSetUp) {
    // Truncated keeps 64 bytes, which cuts off the low bytes from point 7 on and the whole ROI. In
    // the ROI cases the numbers are split: 2 * 256 + 88 = 600 for the width, 1 * 256 + 185 = 441
    // for the height. The y of 40 is the fixture's own, so the bottom edge is passed by a single
    // row, 481 against 480.
    const DamagedCase cases[] = {
        {"Erased", QByteArray(), 256},
        {"Random", fixture("userarea-random.bin"), 256},
        {"Truncated", fixture("userarea-ta-auto-16.bin").left(64), 64},
        {"LensOutOfRange", patched("userarea-ta-auto-16.bin", {{0, 3}}), 256},
        {"PointCountTwelve", patched("userarea-ta-auto-16.bin", {{3, 12}}), 256},
        {"PointCount255", patched("userarea-ta-auto-16.bin", {{3, 255}}), 256},
        {"CalibrationActionOne", patched("userarea-ta-auto-16.bin", {{4, 1}}), 256},
        // ROI x 100 + width 600 reaches past column 640.
        {"RoiPastTheRightEdge", patched("userarea-ta-auto-16.bin", {{82, 0}, {86, 100}, {84, 2}, {88, 88}}), 256},
        // ROI y 40 + height 441 reaches past row 480.
        {"RoiPastTheBottomEdge", patched("userarea-ta-auto-16.bin", {{85, 1}, {89, 185}}), 256},
    };
    for (const DamagedCase& c : cases) {
        camsim::BridgeConfig config = cameraBridge("CAM-A");
        config.userArea = c.area;
        config.userAreaSize = c.areaSize;
        Rig rig(config);
        ASSERT_TRUE(rig.link.isReady()) << c.name;
        // A set-up from before (say, of two cameras) must not survive as if it were stored.
        rig.setup.LensSelect = 2;
        rig.setup.CheckCeiling = true;
        rig.setup.CheckRear = true;
        rig.setup.CalibAction = 3;
        rig.link.record(0)->pointCount = 16;
        CameraRoi roi{1, 2, 3, 4};

        // A damaged area was read but can't be used: the load returns false and resets lens,
        // flags, action and point count, while the caller's ROI keeps its values.
        EXPECT_FALSE(rig.store.FirmwareLoad(rig.setup, roi)) << c.name;
        EXPECT_EQ(rig.setup.LensSelect.load(), 0) << c.name;
        EXPECT_FALSE(rig.setup.CheckCeiling.load()) << c.name;
        EXPECT_FALSE(rig.setup.CheckRear.load()) << c.name;
        EXPECT_EQ(rig.setup.CalibAction.load(), 0) << c.name;
        EXPECT_EQ(rig.link.record(0)->pointCount, 0) << c.name;
        EXPECT_EQ(roi.x, 1) << c.name;
        EXPECT_EQ(roi.width, 3) << c.name;
    }
}

// Unlike a damaged area, a failed read says nothing about what is stored, so the set-up in memory
// stays. Both cases return false; a caller can tell them apart only by whether the set-up was
// reset.
TEST(Load, FailedReadChangesNothing) {
    camsim::BridgeConfig config = cameraBridge("CAM-A");
    config.userArea = fixture("userarea-ta-auto-16.bin");
    Rig rig(config);
    camsim::BridgeFaults faults;
    faults.failUserAreaRead = true;
    rig.bus.setFaults(rig.id, faults);
    rig.setup.LensSelect = 2;
    rig.setup.CalibAction = 2;
    rig.link.record(0)->pointCount = 9;
    CameraRoi roi{1, 2, 3, 4};

    EXPECT_FALSE(rig.store.FirmwareLoad(rig.setup, roi));
    EXPECT_EQ(rig.setup.LensSelect.load(), 2);
    EXPECT_EQ(rig.setup.CalibAction.load(), 2);
    EXPECT_EQ(rig.link.record(0)->pointCount, 9);
    EXPECT_EQ(roi.width, 3);
}

TEST(Load, NegativePointBytesDecodeSigned) {
    // Calls the encoder and decoder directly, without a rig. The second point holds the limits of
    // a signed 16-bit number.
    UserAreaBytes area = encodeUserArea(UserAreaHead{0, false, false, 9, 2, false}, {{-1, -300}, {-32768, 32767}},
                                        CameraRoi{0, 0, 640, 480});
    // -1 is 0xFFFF and -300 is 0xFED4, so x gives 0xFF in bytes 10 and 50, and y gives 0xFE in
    // byte 11 and 0xD4 in byte 51.
    EXPECT_EQ(area[10], 0xFF);
    EXPECT_EQ(area[50], 0xFF);
    EXPECT_EQ(area[11], 0xFE);
    EXPECT_EQ(area[51], 0xD4);
    QString why;
    const std::optional<StoredSetup> stored = decodeUserArea(area.data(), area.size(), &why);
    ASSERT_TRUE(stored.has_value()) << why.toStdString();
    EXPECT_EQ(stored->cameraPoints[0], QPoint(-1, -300));
    EXPECT_EQ(stored->cameraPoints[1], QPoint(-32768, 32767));
}

TEST(Version, ReplyTexts) {
    struct Reply {
        std::uint8_t first;
        std::uint8_t second;
        const char* text;  // null: not an answer
    };
    // The first byte must be 2. The second is read as two decimal digits, one from each half: 0x43
    // gives 43. A leading zero is dropped (0x05 gives 5), and so is a half above 9 (0x4A gives 4,
    // 0xA0 gives 0).
    const Reply cases[] = {
        {0x02, 0x43, "2.43"}, {0x02, 0x50, "2.50"}, {0x02, 0x05, "2.5"},   {0x02, 0x4A, "2.4"},
        {0x02, 0xA0, "2.0"},  {0x02, 0x00, "2.0"},  {0x03, 0x43, nullptr}, {0x00, 0x00, nullptr},
    };
    for (const Reply& r : cases) {
        const std::optional<QString> text = firmwareVersionText(r.first, r.second);
        if (r.text) {
            ASSERT_TRUE(text.has_value()) << int{r.first} << " " << int{r.second};
            EXPECT_EQ(text->toStdString(), r.text);
        } else {
            EXPECT_FALSE(text.has_value()) << int{r.first} << " " << int{r.second};
        }
    }
}

TEST(Version, EachCameraKeepsItsAnswer) {
    camsim::SimBus bus;
    camsim::BridgeConfig first = cameraBridge("CAM-A");
    first.camera.versionReply = std::array<std::uint8_t, 2>{0x02, 0x50};
    camsim::BridgeConfig second = cameraBridge("CAM-B");
    second.camera.versionReply = std::array<std::uint8_t, 2>{0x03, 0x43};  // no answer of the right form
    const int a = bus.addBridge(first);
    const int b = bus.addBridge(second);
    CameraLink link(bus);
    link.InitDeviceCheck();
    ASSERT_EQ(link.cameraCount(), 2);
    // Put in after the device check, so they are waiting when the query goes out. If they weren't
    // drained, 0x55 bytes would be taken for the reply and the first try would fail.
    bus.camera(a)->injectBytes(QByteArray(300, '\x55'));  // stale stream bytes are drained first

    // One call asks both cameras in turn, and the failure of the second must not touch the answer
    // of the first.
    CameraSetupStore(link).FirmwareVersionCheck();

    EXPECT_EQ(link.record(0)->firmwareVersion.toStdString(), "2.50");
    EXPECT_TRUE(link.record(1)->firmwareVersion.isEmpty());
    const std::string query = "24 09 00 00 00 26";
    EXPECT_EQ(loggedFrames(*bus.camera(a)), std::vector<std::string>{query}) << "answered at the first try";
    EXPECT_EQ(loggedFrames(*bus.camera(b)), std::vector<std::string>(20, query)) << "twenty tries";
}

TEST(Version, SilentCameraKeepsItsText) {
    camsim::BridgeConfig config = cameraBridge("CAM-A");
    config.camera.versionReply = std::nullopt;
    Rig rig(config);
    rig.link.record(0)->firmwareVersion = "2.43";
    // Replaces the link's pause with one that returns at once, so that the repeated tries on a
    // silent camera don't slow the test.
    rig.link.setPauseFunction([](unsigned) {});
    rig.store.FirmwareVersionCheck();
    // No answer is no reason to clear the text: a version learned earlier stays in the record.
    EXPECT_EQ(rig.link.record(0)->firmwareVersion.toStdString(), "2.43");
}

}  // namespace
