// The engine object against the simulated bus: the start protocol and StartTracking as the
// simulated cameras see them (their frame logs), the readers' life (started, joined, never left
// running), and the slots that forward to the camera link.
//
// Pauses are checked as lower bounds only: a pause the engine must keep can never make a gap in
// the frame log shorter, whatever the machine's load.

#include "driver/engine/vexamaincontrol.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <QString>
#include <QTest>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/link/commandframes.h"
#include "tests/support/cameraframes.h"
#include "tests/support/enginerig.h"

namespace {

using namespace std::chrono_literals;
using vexatest::bytesOf;
using vexatest::Frame;
using vexatest::kStopFrame;

// Base of the engine suites. Tests that need particular settings fill host.setup first and then
// call open(), so the engine starts with them; the camera frame logs are what most checks read.
class EngineFixture : public vexatest::EngineRig {
protected:
    // Opens `cameras` simulated cameras. Their streams stay silent unless a test steps them.
    void open(int cameras) {
        openEngine(cameras, false);
        // Zero cameras must leave the engine not ready, one or two must make it ready. A failed
        // ASSERT returns only from open(), so the calling test would still run on.
        ASSERT_EQ(engine->isReady(), cameras == 1 || cameras == 2);
        // Drops whatever opening the cameras logged, so that index 0 of a log is the first frame
        // the test itself caused.
        clearLogs();
    }
};

// ---- StartTracking --------------------------------------------------------------------------------

struct TrackingCase {
    int cameras;
    int penTouchMode;
};

// GoogleTest finds this overload by argument lookup and prints a failing parameter as "2 cameras,
// laser" instead of a dump of its bytes.
void PrintTo(const TrackingCase& c, std::ostream* os) {
    *os << c.cameras << " cameras, " << (c.penTouchMode == 0 ? "pen" : "laser");
}

class StartTrackingTable : public EngineFixture, public ::testing::WithParamInterface<TrackingCase> {};

// Runs one full cycle: a start, checked frame by frame against the expected log, then a stop
// checked the same way on a cleared log. With zero cameras the loops do nothing, and the mode and
// reader count checks remain.
TEST_P(StartTrackingTable, SendsEachCameraItsSequenceAndStartsItsReader) {
    const auto [cameras, penTouchMode] = GetParam();
    host.setup.Pen_Touch_Mode = penTouchMode;
    host.setup.ThresholdCellCountHigh = 75;  // carried by the laser sequence's command 12
    host.setup.ThresholdCellCountLow = 3;
    host.setup.Contrast = 41;  // the laser sequence's black level
    host.setup.Gain = 31;
    open(cameras);

    engine->StartTracking();

    EXPECT_EQ(engine->engineMode(), vexamaincontrol::ModeTracking);
    EXPECT_EQ(engine->activeReaders(), cameras);
    // The start protocol's StopDevice stops each ready camera first, then the sequence follows.
    const std::vector<Frame> expected = vexatest::then(
        {kStopFrame}, penTouchMode == 0 ? vexatest::penTrackingFrames() : vexatest::laserTrackingFrames(41, 31, 75, 3));
    for (int i = 0; i < cameras; ++i) {
        const auto log = camera(i).frameLog();
        // Must be an ASSERT: the index arithmetic below relies on the log having the expected
        // length.
        ASSERT_EQ(bytesOf(log), expected) << "camera " << i;
        // Starts at 2 because the gap between frame 0 (the stop) and frame 1 (the first of the
        // sequence) also spans the other camera's work. The first gap measured is frame 1 to frame
        // 2, both inside the sequence.
        for (std::size_t k = 2; k < log.size(); ++k) {
            EXPECT_GE(log[k].at - log[k - 1].at, 10ms) << "camera " << i << ": no pause before frame " << k;
        }
    }
    if (cameras == 2) {
        // Index 0 is a camera's stop frame and index 1 the first frame of its sequence. Equal time
        // stamps are accepted, since two sends may fall on the same clock tick.
        EXPECT_LE(camera(1).frameLog().front().at, camera(0).frameLog()[1].at)
            << "both cameras are stopped before the first sequence begins";
        EXPECT_LE(camera(0).frameLog().back().at, camera(1).frameLog()[1].at)
            << "camera 0's sequence goes out whole before camera 1's";
    }
    EXPECT_TRUE(readersFlushed(cameras));

    clearLogs();
    // Taken before the call, so the first gap below includes the pause that StopDevice makes ahead
    // of its first stop frame.
    const auto stopStarted = std::chrono::steady_clock::now();
    engine->StopDevice();
    EXPECT_EQ(engine->activeReaders(), 0) << "StopDevice returned with a reader still running";
    for (int i = 0; i < cameras; ++i) {
        const auto log = camera(i).frameLog();
        ASSERT_EQ(bytesOf(log), std::vector<Frame>{kStopFrame}) << "camera " << i;
        EXPECT_FALSE(camera(i).isStreaming());
    }
    // With no camera there is no log entry to index.
    if (cameras >= 1) {
        EXPECT_GE(camera(0).frameLog()[0].at - stopStarted, 100ms);
    }
    if (cameras == 2) {
        // The pause is kept per camera: camera 0 is stopped at least 100 ms after the call, camera
        // 1 at least 100 ms after that, so at least 200 ms after the call.
        EXPECT_GE(camera(1).frameLog()[0].at - camera(0).frameLog()[0].at, 100ms);
    }
    EXPECT_EQ(engine->engineMode(), vexamaincontrol::ModeTracking) << "StopDevice leaves the mode as it is";
}

INSTANTIATE_TEST_SUITE_P(Cameras, StartTrackingTable,
                         ::testing::Values(TrackingCase{0, 0}, TrackingCase{1, 0}, TrackingCase{2, 0},
                                           TrackingCase{1, 1}, TrackingCase{2, 1}),
                         [](const ::testing::TestParamInfo<TrackingCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // text of PrintTo cannot serve here. The case {2, 1} becomes
                             // "2cameras_laser".
                             return std::to_string(info.param.cameras) + "cameras_" +
                                    (info.param.penTouchMode == 0 ? "pen" : "laser");
                         });

// Calls StartTracking twice with no StopDevice between, so the second start has to stop the
// cameras and replace the readers by itself.
TEST_F(EngineFixture, RestartStopsEveryCameraBeforeAnySequence) {
    open(2);
    engine->StartTracking();
    ASSERT_TRUE(readersFlushed(2));
    // Without this the log would begin with the first start's frames, and the comparison with a
    // single stop and sequence would fail.
    clearLogs();

    engine->StartTracking();

    const std::vector<Frame> expected = vexatest::then({kStopFrame}, vexatest::penTrackingFrames());
    EXPECT_EQ(bytesOf(camera(0).frameLog()), expected);
    EXPECT_EQ(bytesOf(camera(1).frameLog()), expected);
    EXPECT_LE(camera(0).frameLog()[0].at, camera(1).frameLog()[0].at) << "camera 0 is stopped before camera 1";
    // Together with the line above this fixes the order: stop camera 0, stop camera 1, then the
    // first command to camera 0.
    EXPECT_LE(camera(1).frameLog()[0].at, camera(0).frameLog()[1].at)
        << "both cameras are stopped before the first command of the new sequence";
    // Two and not four: the readers of the first start have ended.
    EXPECT_EQ(engine->activeReaders(), 2);
    EXPECT_TRUE(readersFlushed(2)) << "the new readers flush again from 0";
}

// The calibration workflows' starts: every ready camera is stopped once (the start protocol's
// StopDevice), then the started camera gets its workflow's sequence, in the mode's variant.
struct WorkflowStartCase {
    // Also used as the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    bool analysis;  // StartAnalysis, else StartMCalibration
    int penTouchMode;
    // The camera whose workflow starts. The other one gets the stop frame and nothing more.
    int devNum;
};

void PrintTo(const WorkflowStartCase& c, std::ostream* os) {
    *os << c.name;
}

class WorkflowStartTable : public EngineFixture, public ::testing::WithParamInterface<WorkflowStartCase> {};

TEST_P(WorkflowStartTable, StopsEachCameraOnceThenSendsTheSequence) {
    const WorkflowStartCase c = GetParam();
    host.setup.Pen_Touch_Mode = c.penTouchMode;
    host.setup.Contrast = 41;
    // Differs from Contrast, so a laser sequence built from the wrong one of the two would show:
    // the expected frames carry 41, not 60.
    host.setup.Contrast2 = 60;
    host.setup.Gain = 31;
    host.setup.ThresholdCellCountHigh = 75;
    host.setup.ThresholdCellCountLow = 3;
    open(2);
    engine->GetMonitorInf();
    // Tracking runs before, as when the tray starts a calibration.
    engine->StartTracking();
    ASSERT_TRUE(readersFlushed(2));
    // Removes the frames of the tracking start, which include a stop frame of their own. Only then
    // does the log prove that the workflow start stops each camera exactly once.
    clearLogs();

    if (c.analysis)
        engine->StartAnalysis(c.devNum);
    else
        engine->StartMCalibration(c.devNum);

    // Manual calibration expects the very frames of tracking; only the analysis has sequences of
    // its own.
    std::vector<Frame> sequence;
    if (c.analysis)
        sequence = c.penTouchMode == 0 ? vexatest::penAnalysisFrames() : vexatest::laserAnalysisFrames(41, 31);
    else
        sequence = c.penTouchMode == 0 ? vexatest::penTrackingFrames() : vexatest::laserTrackingFrames(41, 31, 75, 3);
    // For "analysisLaserCamera1" camera 0 must log just the stop frame, and camera 1 the stop
    // frame followed by the laser analysis frames for 41 and 31.
    for (int i = 0; i < 2; ++i) {
        const std::vector<Frame> expected =
            i == c.devNum ? vexatest::then({kStopFrame}, sequence) : std::vector<Frame>{kStopFrame};
        EXPECT_EQ(bytesOf(camera(i).frameLog()), expected) << c.name << ", camera " << i;
    }
    // Tracking had two readers. Both must be gone, and only the started camera has a new one.
    EXPECT_EQ(engine->activeReaders(), 1) << c.name;
    engine->StopDevice();
}

INSTANTIATE_TEST_SUITE_P(Starts, WorkflowStartTable,
                         ::testing::Values(WorkflowStartCase{"analysisPenCamera0", true, 0, 0},
                                           WorkflowStartCase{"analysisLaserCamera1", true, 1, 1},
                                           WorkflowStartCase{"manualPenCamera1", false, 0, 1},
                                           WorkflowStartCase{"manualLaserCamera0", false, 1, 0}),
                         [](const ::testing::TestParamInfo<WorkflowStartCase>& info) { return info.param.name; });

// One setup with the ROI before the start and the ROI expected after it. The image size is a
// separate expectation because it can differ from the ROI: the oversized case keeps 100000 x 70000
// in the ROI but gets a 640 x 480 image.
struct RoiCase {
    // Free text for failure messages. It contains spaces and colons, which test names may not, so
    // the suite names its tests by index, as in "case4".
    std::string name;
    int lensSelect;
    int calibAction;
    CameraRoi before;
    CameraRoi after;
    int imageWidth;
    int imageHeight;
};

void PrintTo(const RoiCase& c, std::ostream* os) {
    *os << c.name;
}

class TrackingRoiTable : public EngineFixture, public ::testing::WithParamInterface<RoiCase> {};

// Opens one camera but gives both slots the same ROI and checks both, so the images must be made
// for the slot without a camera too.
TEST_P(TrackingRoiTable, MakesZeroedRoiImages) {
    const RoiCase& c = GetParam();
    host.setup.LensSelect = c.lensSelect;
    host.setup.CalibAction = c.calibAction;
    open(1);
    // Set after open() and before StartTracking, so that a changed ROI is the work of the start.
    engine->cameraRoi(0) = c.before;
    engine->cameraRoi(1) = c.before;

    engine->StartTracking();

    for (int i = 0; i < 2; ++i) {
        const CameraRoi& roi = engine->cameraRoi(i);
        // Compares the four fields at once, so a failure prints both rectangles. The extra
        // parentheses keep the commas inside the braces from being taken as separators of macro
        // arguments.
        EXPECT_EQ((std::array<int, 4>{roi.x, roi.y, roi.width, roi.height}),
                  (std::array<int, 4>{c.after.x, c.after.y, c.after.width, c.after.height}))
            << c.name << ", camera " << i;
        const cv::Mat& image = engine->roiImage(i);
        // Checked for the empty image as well: a ROI of -20 x -1 must still give an 8-bit
        // single-channel image, with 0 columns and 0 rows.
        EXPECT_EQ(image.type(), CV_8UC1);
        EXPECT_EQ(image.cols, c.imageWidth) << c.name;
        EXPECT_EQ(image.rows, c.imageHeight) << c.name;
        if (!image.empty()) {
            EXPECT_EQ(cv::countNonZero(image), 0) << c.name;
        }
    }
}

// The first two rows differ only in LensSelect: with CalibAction 2, value 0 widens the ROI to the
// whole 640 x 480 picture and value 1 keeps it. The third row shows that LensSelect 0 keeps the
// ROI too when CalibAction is 3.
INSTANTIATE_TEST_SUITE_P(
    Setups, TrackingRoiTable,
    ::testing::Values(
        RoiCase{"nine-point model: whole picture", 0, 2, {10, 20, 300, 200}, {0, 0, 640, 480}, 640, 480},
        RoiCase{"sixteen-point manual: ROI kept", 1, 2, {10, 20, 300, 200}, {10, 20, 300, 200}, 300, 200},
        RoiCase{"lens TB automatic: ROI kept", 0, 3, {10, 20, 300, 200}, {10, 20, 300, 200}, 300, 200},
        RoiCase{"no calibration: ROI kept", 0, 0, {0, 0, 640, 240}, {0, 0, 640, 240}, 640, 240},
        // A ROI from a damaged settings file sizes no image beyond the picture, and none below zero.
        RoiCase{"negative size: empty image", 1, 3, {5, 5, -20, -1}, {5, 5, -20, -1}, 0, 0},
        RoiCase{
            "oversized: image bounded by the picture", 1, 3, {0, 0, 100000, 70000}, {0, 0, 100000, 70000}, 640, 480}),
    [](const ::testing::TestParamInfo<RoiCase>& info) { return "case" + std::to_string(info.index); });

// ---- the readers' life ---------------------------------------------------------------------------------

TEST_F(EngineFixture, StoppingAndRestartingLeavesNoReaderRunning) {
    open(2);
    for (int round = 0; round < 12; ++round) {
        engine->StartTracking();
        // True in rounds 1, 4, 7 and 10, so plain cycles and cycles with a restart alternate on
        // the same engine. The count of 2 below holds for both kinds.
        if (round % 3 == 1)
            engine->StartTracking();  // a restart stops the readers it replaces
        ASSERT_EQ(engine->activeReaders(), 2) << "round " << round;
        ASSERT_TRUE(readersFlushed(2)) << "round " << round;
        engine->StopDevice();
        ASSERT_EQ(engine->activeReaders(), 0) << "round " << round;
        EXPECT_FALSE(camera(0).isStreaming());
        EXPECT_FALSE(camera(1).isStreaming());
    }
}

// Collects the engine's warnings while it lives.
class WarningLog {
public:
    // Empties the list before the handler goes in, so warnings collected by an earlier test are
    // not counted. The list is static because Qt takes a plain function pointer, which cannot
    // carry an object; use one WarningLog at a time.
    WarningLog() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog() { qInstallMessageHandler(m_previous); }
    // Returns a copy made under the lock, since a reader thread may log while the test looks at
    // the lines.
    static std::vector<std::string> lines() {
        std::lock_guard lock(s_mutex);
        return s_lines;
    }

private:
    // Keeps only warnings of the category "vexa.engine". Other messages are dropped and not passed
    // to the previous handler, so nothing logged through Qt is printed while a WarningLog lives.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type != QtWarningMsg || context.category == nullptr || std::string(context.category) != "vexa.engine") {
            return;
        }
        std::lock_guard lock(s_mutex);
        s_lines.push_back(message.toStdString());
    }
    static inline std::mutex s_mutex;
    static inline std::vector<std::string> s_lines;
    QtMessageHandler m_previous = nullptr;
};

// Gets camera 0's reader into a read that waits `readTimeoutMs` for bytes that never come (the
// tracking stream is silent): scripted reads feed its flush and three bytes, and once they are
// gone its next read is the long one.
void enterLongRead(camsim::SimBus& bus, camsim::SimCamera& camera, vexamaincontrol& engine,
                   std::uint32_t readTimeoutMs) {
    // Set before the start, so the reader's first unscripted read already has this timeout. As in
    // open(), a failed ASSERT leaves only this helper.
    ASSERT_EQ(bus.setTimeouts(engine.cameraRecord(0).handle, readTimeoutMs, 1000), ftdi::Status::Ok);
    // One 16-byte entry for each read of the reader's flush. The round brackets matter: they
    // select the constructor that takes a count and a value.
    std::vector<QByteArray> reads(CameraReader::kFlushReads, QByteArray(16, '\x24'));
    for (int i = 0; i < 3; ++i)
        reads.push_back(QByteArray(1, 'a'));
    // Scripted before StartTracking, so the reader finds these entries from its first read on.
    camera.scriptReads(reads);
    engine.StartTracking();
    // An empty script means that the reader has taken its last scripted read, and the next one
    // waits for the timeout. The 20 s are only a limit for slow machines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera.scriptedReadsLeft() == 0; }, 20000));
}

TEST_F(EngineFixture, StopDeviceReturnsOnlyOnceAReaderInsideALongReadHasReturned) {
    open(1);
    WarningLog warnings;
    // Longer than StopDevice's pause, shorter than its bound.
    enterLongRead(bus, camera(0), *engine, 400);

    engine->StopDevice();

    // Zero readers and no warning together show that the wait for the reader ended within the
    // bound, not that StopDevice gave up on it.
    EXPECT_EQ(engine->activeReaders(), 0) << "StopDevice returned while the reader was still inside its read";
    EXPECT_TRUE(WarningLog::lines().empty());
}

TEST_F(EngineFixture, AReaderPastTheJoinBoundIsLoggedAndStillJoinedByTheDestructor) {
    open(1);
    WarningLog warnings;
    enterLongRead(bus, camera(0), *engine, 3000);

    // Here the read may last 3 s, longer than StopDevice waits. The call returns with the reader
    // still counted and logs one warning.
    engine->StopDevice();
    EXPECT_EQ(engine->activeReaders(), 1) << "the reader is still inside its read of up to 3 s";
    EXPECT_EQ(WarningLog::lines().size(), 1u) << "a reader that outlives the bound is reported";
    // The destructor waits for it rather than free what it uses.
    engine.reset();
}

TEST_F(EngineFixture, DestroyingTheEngineJoinsItsReaders) {
    open(2);
    engine->StartTracking();
    ASSERT_TRUE(readersFlushed(2));
    // Anything logged from here on would come from the destructor.
    clearLogs();
    // The readers still run: the destructor must stop and join them before anything they use goes
    // (the sanitizer builds catch a reader that outlives the engine).
    engine.reset();
    EXPECT_TRUE(camera(0).frameLog().empty()) << "the destructor sends no camera command";
    EXPECT_TRUE(camera(1).frameLog().empty()) << "the destructor sends no camera command";
}

TEST_F(EngineFixture, ReEnumerationJoinsTheReadersBeforeClosingTheirBridges) {
    open(2);
    engine->StartTracking();
    ASSERT_TRUE(readersFlushed(2));
    // Takes camera 1's bridge off the bus while both readers are running, so the check below meets
    // a reader whose device has gone.
    bus.pull(bridges[1]);

    engine->SuspendDeviceCheck();

    // Both readers are ended, also that of the camera still present, and tracking does not resume
    // by itself: it takes the StartTracking call below to get one reader for the remaining camera.
    EXPECT_EQ(engine->activeReaders(), 0);
    EXPECT_EQ(engine->cameraCount(), 1);
    EXPECT_TRUE(engine->isReady());
    engine->StartTracking();
    EXPECT_EQ(engine->activeReaders(), 1);
    EXPECT_TRUE(readersFlushed(1));
}

// ---- slots and forwards ------------------------------------------------------------------------------

TEST_F(EngineFixture, SensorParametersAreStoredSavedAndSentToTheirCamera) {
    open(2);
    // The values depend on the camera: contrast 42 and gain 31 for camera 1, then 41 and 30 for
    // camera 0. Values left from the first pass cannot satisfy the second.
    for (int devNum : {1, 0}) {
        clearLogs();
        host.saved.clear();
        engine->setSensorParameters(devNum, 1, 41 + devNum, 60, 30 + devNum, 90, 91);

        EXPECT_EQ(host.setup.ThresholdStatus.load(), 1);
        EXPECT_EQ(host.setup.Contrast.load(), 41 + devNum);
        EXPECT_EQ(host.setup.Contrast2.load(), 60);
        EXPECT_EQ(host.setup.Gain.load(), 30 + devNum);
        EXPECT_EQ(engine->threshold.load(), 90);
        EXPECT_EQ(engine->manualthreshold.load(), 91);
        EXPECT_EQ(host.saved, std::vector<int>{devNum});
        // The frames carry 60, the Contrast2 value, and not the contrast of 42 or 41 that is
        // stored beside it.
        EXPECT_EQ(bytesOf(camera(devNum).frameLog()), vexatest::sensorFrames(60, 30 + devNum));
        EXPECT_TRUE(camera(1 - devNum).frameLog().empty());
        EXPECT_EQ(camera(devNum).registerValue(0x0000), 30 + devNum) << "the new gain reached the sensor";
    }
}

TEST_F(EngineFixture, RegisterWritesWithoutALiveViewGoToCameraZeroAndRefusedTextsSendNothing) {
    open(2);
    engine->setParameterSend("a6", "36");
    // The address text is read as hexadecimal and the value text as decimal: "a6" becomes 0xA6,
    // while "36" becomes 0x24.
    EXPECT_EQ(bytesOf(camera(0).frameLog()), (std::vector<Frame>{{0x24, 0x03, 0x00, 0xA6, 0x24, 0x26}}));
    // Refused are an empty address, an empty value, an address above one byte (0x1a6), one that is
    // not hexadecimal, and a value above 255.
    for (const auto& [addr, value] :
         std::vector<std::pair<QString, QString>>{{"", "5"}, {"a6", ""}, {"1a6", "36"}, {"zz", "1"}, {"10", "300"}}) {
        clearLogs();
        engine->setParameterSend(addr, value);
        EXPECT_TRUE(camera(0).frameLog().empty()) << addr.toStdString() << " / " << value.toStdString();
    }
    EXPECT_TRUE(camera(1).frameLog().empty());
}

TEST_F(EngineFixture, ThresholdMapReachesTheCameraAsStored) {
    open(2);
    cv::Mat& map = engine->thresholdMap();
    // Row and column have different weights, so a transposed or shifted map would not match: row
    // 1, column 0 holds 3, while row 0, column 1 holds 5. The mask wraps larger sums, as 260 to 4.
    for (int r = 0; r < map.rows; ++r) {
        for (int c = 0; c < map.cols; ++c)
            map.at<std::uint8_t>(r, c) = static_cast<std::uint8_t>((r * 3 + c * 5) & 0xFF);
    }
    engine->WritePixelThreshold(1);
    const auto received = camera(1).thresholdMap();
    ASSERT_TRUE(received.has_value());
    // Reads the matrix as one run of bytes from its start, which requires rows stored without
    // gaps.
    EXPECT_TRUE(std::equal(received->begin(), received->end(), map.data));
    EXPECT_FALSE(camera(0).thresholdMap().has_value());
}

}  // namespace
