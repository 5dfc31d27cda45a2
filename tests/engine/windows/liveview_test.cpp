// The live camera view against the simulated cameras: the start with its first-run values and its
// command sequence (the cameras' frame logs), the pictures the camera sends reaching the window
// turned by lens, the hand-over from one camera's view to the next and to the analysis, the
// engineer dialog's changes reaching the camera of its own view, and the window's deferred release.
//
// The simulated camera runs stepped: several pictures queued at once. Each goes out with the next
// picture's marker right behind it, so its last bytes and that marker share a read (only then is a
// picture known to be aligned and shown) and every picture queued can be shown.

#include "driver/engine/windows/liveview.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "camsim/simcamera.h"
#include "driver/engine/link/commandframes.h"
#include "driver/engine/vexamaincontrol.h"
#include "driver/engine/windows/alignmentdlg.h"
#include "driver/engine/windows/engineermode.h"
#include "tests/support/cameraframes.h"
#include "tests/support/enginerig.h"

namespace {

using vexatest::bytesOf;
using vexatest::Frame;
using vexatest::kStopFrame;
// An upper limit, not a delay: qWaitFor returns as soon as its condition holds.
constexpr int kWaitMs = 20000;

// Both sides of a comparison are brought to RGB32, because QImage equality also compares the pixel
// format.
QImage shownPicture(const AlignmentDlg& window) {
    return window.pictureLabel()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the window must show for picture `index` of the camera, as its current registers render it.
QImage expectedPicture(const camsim::SimCamera& camera, std::uint64_t index, int lensSelect) {
    // The picture is rendered from the registers as they are at the time of the call, so it has to
    // be computed before a test changes them again.
    const QByteArray bytes = camera.renderPicture(index);
    return liveview::picture(reinterpret_cast<const std::uint8_t*>(bytes.constData()), lensSelect)
        .convertToFormat(QImage::Format_RGB32);
}

// Averages qGray over the image, giving 0 to 255. An image without pixels would lead to 0 / 0, so
// the callers first make sure that a picture is shown.
double meanGrey(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    }
    return sum / (static_cast<double>(image.width()) * image.height());
}

class LiveViewFixture : public vexatest::EngineRig {
protected:
    // The number of areas is checked because the tests index monitorAreas() by camera. Clearing
    // the logs drops the frames of the engine's opening, so later comparisons see just what the
    // test causes. A failed ASSERT leaves this helper, not the test that called it.
    void open(int cameras) {
        openEngine(cameras);
        ASSERT_EQ(static_cast<int>(engine->monitorAreas().size()), cameras);
        clearLogs();
    }
    // The engine's current window, asked for anew on each call: it changes at a hand-over and is
    // null after the last view, so a kept pointer would go stale.
    AlignmentDlg* window() { return engine->alignmentWindow(); }

    // Queues `count` pictures at once and waits until the window shows the last one (the marker
    // behind it comes with it).
    ::testing::AssertionResult stepAndShow(int cameraIndex, int count, int lensSelect) {
        // Read before queuing, as picturesSent() is then the index of the next picture. With 3
        // already sent and a count of 4, pictures 3 to 6 follow and the window must end on 3 + 4 -
        // 1 = 6.
        const std::uint64_t first = camera(cameraIndex).picturesSent();
        // step() returning another number than asked for is taken as a camera that is not
        // streaming; the helper then fails at once instead of waiting for the full timeout.
        if (camera(cameraIndex).step(count) != count)
            return ::testing::AssertionFailure() << "the camera does not stream";
        const QImage expected = expectedPicture(camera(cameraIndex), first + count - 1, lensSelect);
        AlignmentDlg* shown = window();
        if (shown == nullptr)
            return ::testing::AssertionFailure() << "no live view open";
        // qWaitFor keeps processing events while it waits, so pictures handed to the window
        // through the event loop can arrive. Earlier pictures may appear in between; the wait ends
        // on the last one.
        if (!QTest::qWaitFor([&] { return shownPicture(*shown) == expected; }, kWaitMs))
            return ::testing::AssertionFailure() << "picture " << first + count - 1 << " never reached the window";
        return ::testing::AssertionSuccess();
    }
};

// ---- the start ------------------------------------------------------------------------------------------

struct StartCase {
    int cameras;
    int devNum;
    bool firstRun;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.cameras << " cameras, view of camera " << c.devNum << (c.firstRun ? ", first run" : "");
}

// LiveViewFixture is already a test fixture, so the parameter is added through WithParamInterface
// and not through a second Test base.
class LiveViewStart : public LiveViewFixture, public ::testing::WithParamInterface<StartCase> {};

TEST_P(LiveViewStart, SetsFirstRunValuesHandsThemToTheWindowAndStartsTheCamera) {
    const StartCase& c = GetParam();
    host.setup.FirstRun = c.firstRun;
    // The stored values 11 to 15 differ from one another and from the first-run values, so a
    // mixed-up field or an unwanted reset shows in the comparison.
    host.setup.Contrast = 11;
    host.setup.Contrast2 = 12;
    host.setup.Gain = 13;
    host.setup.ThresholdStatus = 1;
    open(c.cameras);
    // These two values live in the engine and not in the host's setup, so they can be set once
    // open() has created it, but must be in place before StartDisplay.
    engine->threshold = 14;
    engine->manualthreshold = 15;

    engine->StartDisplay(c.devNum);

    // With firstRun the stored values have to be replaced by 40, 60, 30, 88, 88 and 0; otherwise
    // the start must leave 11, 12, 13, 14, 15 and 1 as they are.
    const SensorValues expected = c.firstRun ? SensorValues::firstRun() : SensorValues{11, 12, 13, 14, 15, 1};
    EXPECT_EQ(host.setup.Contrast.load(), expected.contrast);
    EXPECT_EQ(host.setup.Contrast2.load(), expected.contrast2);
    EXPECT_EQ(host.setup.Gain.load(), expected.gain);
    EXPECT_EQ(host.setup.ThresholdStatus.load(), expected.thresstatus);
    EXPECT_EQ(engine->threshold.load(), expected.threshold);
    EXPECT_EQ(engine->manualthreshold.load(), expected.manualthreshold);
    EXPECT_TRUE(host.saved.empty()) << "the start writes no settings";
    // The start reads the flag without clearing it, so another view start finds it unchanged.
    EXPECT_EQ(host.setup.FirstRun.load(), c.firstRun);

    AlignmentDlg* view = window();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->sensorValues(), expected);
    EXPECT_EQ(view->cameraNumber(), c.devNum);
    // The camera number doubles as the index into the monitor table, so view 1 must lie on the
    // second area.
    EXPECT_EQ(view->area(), engine->monitorAreas()[static_cast<std::size_t>(c.devNum)].area);
    EXPECT_EQ(view->geometry(), view->area());
    EXPECT_TRUE(view->isVisible());

    EXPECT_EQ(engine->engineMode(), vexamaincontrol::ModeDisplay);
    // One reader even with two cameras: just the camera in view is read.
    EXPECT_EQ(engine->activeReaders(), 1);
    // Every ready camera is stopped; the view's camera then gets the live-view sequence with the
    // values just set (the first run's contrast2 60 and gain 30, else the stored 12 and 13).
    for (int i = 0; i < c.cameras; ++i) {
        // For two cameras and view 1, camera 0 must log the stop frame alone, and camera 1 the
        // stop frame followed by the live-view frames. The stop comes first in both logs.
        std::vector<Frame> expectedFrames{kStopFrame};
        if (i == c.devNum)
            expectedFrames = vexatest::then(
                {kStopFrame}, c.firstRun ? vexatest::pictureFrames(60, 30) : vexatest::pictureFrames(12, 13));
        EXPECT_EQ(bytesOf(camera(i).frameLog()), expectedFrames) << "camera " << i;
        EXPECT_EQ(camera(i).isStreaming(), i == c.devNum) << "camera " << i;
    }
    // Reading the registers back shows that the simulated camera accepted the frames: with stored
    // values, register 0x0000 holds gain 13 and 0x009C holds contrast2 12.
    EXPECT_EQ(camera(c.devNum).registerValue(0x0000), expected.gain);
    EXPECT_EQ(camera(c.devNum).registerValue(0x009C), expected.contrast2);
}

INSTANTIATE_TEST_SUITE_P(Starts, LiveViewStart,
                         ::testing::Values(StartCase{1, 0, true}, StartCase{1, 0, false}, StartCase{2, 1, true},
                                           StartCase{2, 0, false}),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                             // Builds names such as 2cameras_view1_firstRun; letters, digits and
                             // underscores are what GoogleTest accepts.
                             return std::to_string(info.param.cameras) + "cameras_view" +
                                    std::to_string(info.param.devNum) + (info.param.firstRun ? "_firstRun" : "");
                         });

// ---- pictures ------------------------------------------------------------------------------------------

class LiveViewPictures : public LiveViewFixture, public ::testing::WithParamInterface<int> {};

TEST_P(LiveViewPictures, TheCamerasPicturesReachTheWindowTurnedByLens) {
    const int lens = GetParam();
    // The lens is set before the engine opens, and the same number goes to stepAndShow, so the
    // expected picture is turned the same way as the shown one.
    host.setup.LensSelect = lens;
    host.setup.FirstRun = true;
    open(1);
    engine->StartDisplay(0);
    // EXPECT_TRUE prints the message of an AssertionResult, so a failure tells whether the camera
    // did not stream, no view was open or a picture did not arrive.
    EXPECT_TRUE(stepAndShow(0, 3, lens));
    EXPECT_TRUE(stepAndShow(0, 4, lens)) << "and the next pictures after them";
}

INSTANTIATE_TEST_SUITE_P(Lenses, LiveViewPictures, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "lens" + std::to_string(info.param); });

// A slider of the engineer dialog, moved by the user, against the sensor registers it sets and the
// pictures that follow. The sensor sequence writes gain (0x0000) and contrast2 (0x009C), not
// contrast; it also sets the amplifier step 0x0013 to 0x8B, where the live view's start set 0x8A.
struct SliderCase {
    std::string name;
    const char* slider;
    int value;
    int gainRegister;
    int blackRegister;
    // The direction is compared by mean grey in addition to the exact picture comparison.
    int brighter;  // +1 the next pictures are brighter, -1 darker, 0 either
};

void PrintTo(const SliderCase& c, std::ostream* os) {
    *os << c.name;
}

class LiveViewSlider : public LiveViewFixture, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(LiveViewSlider, AMovedSliderReachesTheSensorAndShapesTheNextPictures) {
    const SliderCase& c = GetParam();
    host.setup.FirstRun = true;
    host.setup.LensSelect = 1;
    open(1);
    engine->StartDisplay(0);
    // A picture has to be on the window before its mean grey is taken as the starting point.
    ASSERT_TRUE(stepAndShow(0, 3, 1));
    const double before = meanGrey(shownPicture(*window()));

    window()->clickEM();
    QSlider* slider = window()->engineerMode()->findChild<QSlider*>(c.slider);
    ASSERT_NE(slider, nullptr);
    // The handle has to be down before the value changes, since the dialog sends on the release
    // and not on the change.
    slider->setSliderDown(true);
    slider->setValue(c.value);
    slider->setSliderDown(false);
    // The registers are read right after the release without waiting, so the whole way from the
    // slider to the camera must be finished when setSliderDown returns.
    EXPECT_EQ(camera(0).registerValue(0x0000), c.gainRegister);
    EXPECT_EQ(camera(0).registerValue(0x009C), c.blackRegister);
    // This also covers the case in which neither gain nor contrast2 changes: the step from 0x8A to
    // 0x8B shows that the sensor sequence was sent.
    EXPECT_EQ(camera(0).registerValue(0x0013), 0x8B);

    // The next pictures are the ones the new registers render (stepAndShow compares them).
    ASSERT_TRUE(stepAndShow(0, 3, 1)) << c.name;
    const double after = meanGrey(shownPicture(*window()));
    // The margins keep small differences between successive pictures from passing as an effect.
    // For 0 no direction is checked and the comparison in stepAndShow stands alone.
    if (c.brighter > 0) {
        EXPECT_GT(after, before + 40) << "mean grey before " << before << ", after " << after;
    } else if (c.brighter < 0) {
        EXPECT_LT(after, before - 5) << "mean grey before " << before << ", after " << after;
    }
}

// The view starts from the first-run gain 30 and contrast2 60, so each case repeats those numbers
// for the register its slider leaves alone. Moving contrast to 200 must therefore still give 30
// and 60.
INSTANTIATE_TEST_SUITE_P(
    Sliders, LiveViewSlider,
    ::testing::Values(SliderCase{"gain up", "horizontalSlider_2", 90, 90, 60, +1},
                      SliderCase{"black level (contrast2) up", "horizontalSlider_5", 255, 30, 255, -1},
                      SliderCase{"contrast: not sent", "horizontalSlider", 200, 30, 60, 0}),
    [](const ::testing::TestParamInfo<SliderCase>& info) { return "case" + std::to_string(info.index); });

// ---- the hand-over ---------------------------------------------------------------------------------------

struct HandOverCase {
    std::string name;
    std::vector<int> points;  // per camera
    // In the cases below this is true when each camera has 9 or 16 points and, with two cameras,
    // both have the same number; 9 with 16 or any 0 gives false.
    bool analysis;            // reStartAnalysis(0) after the last view
};

void PrintTo(const HandOverCase& c, std::ostream* os) {
    *os << c.name;
}

class LiveViewHandOver : public LiveViewFixture, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(LiveViewHandOver, EachViewLeadsToTheNextCameraAndTheLastToTheAnalysis) {
    const HandOverCase& c = GetParam();
    const int cameras = static_cast<int>(c.points.size());
    host.setup.FirstRun = true;
    open(cameras);
    for (int i = 0; i < cameras; ++i)
        engine->cameraRecord(i).pointCount = c.points[static_cast<std::size_t>(i)];
    // A start value that differs from the -1 expected for two cameras, so both a missing and an
    // unwanted change of the stage can be seen.
    engine->workflowStage = 4;
    QSignalSpy analysis(engine.get(), &vexamaincontrol::reStartAnalysis);

    engine->StartDisplay(0);
    for (int view = 0; view < cameras; ++view) {
        // A QPointer, because the window is destroyed during this round and the test has to notice
        // when.
        QPointer<AlignmentDlg> shown = window();
        ASSERT_FALSE(shown.isNull()) << "view " << view;
        EXPECT_EQ(shown->cameraNumber(), view);
        EXPECT_EQ(shown->area(), engine->monitorAreas()[static_cast<std::size_t>(view)].area);
        EXPECT_TRUE(camera(view).isStreaming()) << "view " << view;
        // The user changes a value; the next view starts again from the first-run values.
        engine->setSensorParameters(view, 1, 99, 98, 97, 96, 95);
        // The start of view 0 has already sent camera 1 a stop frame. Clearing here makes the two
        // stops expected below belong to the hand-over alone.
        clearLogs();

        QTest::mouseClick(shown->okButton(), Qt::LeftButton);

        // The click runs through the window's own code, so deleting the window there would pull
        // the object away from under its running handler. Its release has to be deferred, although
        // the engine already points to the next window or to none.
        EXPECT_FALSE(shown.isNull()) << "the window outlives its own OK handler";
        EXPECT_FALSE(camera(view).isStreaming()) << "view " << view << " ended";
        if (view + 1 < cameras) {
            ASSERT_NE(window(), nullptr);
            EXPECT_NE(window(), shown.data());
            EXPECT_TRUE(window()->isVisible());
            EXPECT_EQ(window()->sensorValues(), SensorValues::firstRun()) << "every view start resets them";
            // Stopped by the end of the view and again by the next start, then the live-view
            // sequence with the first-run values.
            // The first-run values: contrast2 60, gain 30.
            const std::vector<Frame> expected =
                vexatest::then({kStopFrame, kStopFrame}, vexatest::pictureFrames(60, 30));
            EXPECT_EQ(bytesOf(camera(view + 1).frameLog()), expected);
            EXPECT_EQ(camera(view + 1).registerValue(0x0000), 30) << "the first-run gain";
            // The analysis must not start between two views, just after the last one.
            EXPECT_EQ(analysis.count(), 0);
        } else {
            EXPECT_EQ(window(), nullptr);
        }
        // deleteLater() takes effect when an event loop handles the DeferredDelete event. The test
        // runs none at this point, so it delivers that event itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull()) << "view " << view << "'s window is released once its handler returned";
    }

    EXPECT_EQ(engine->activeReaders(), 0);
    EXPECT_EQ(analysis.count(), c.analysis ? 1 : 0);
    if (c.analysis && analysis.count() == 1) {
        EXPECT_EQ(analysis.at(0).at(0).toInt(), 0);
    }
    // The stage depends on the number of cameras and not on the analysis: with two cameras it
    // becomes -1 even where the point counts prevent the analysis.
    EXPECT_EQ(engine->workflowStage.load(), cameras == 2 ? -1 : 4)
        << "two cameras: tracking follows the analysis; one camera: the stage is left alone";
}

INSTANTIATE_TEST_SUITE_P(Setups, LiveViewHandOver,
                         ::testing::Values(HandOverCase{"one camera, 16 points", {16}, true},
                                           HandOverCase{"one camera, 9 points", {9}, true},
                                           HandOverCase{"one camera, not calibrated", {0}, false},
                                           HandOverCase{"two cameras, 16 and 16", {16, 16}, true},
                                           HandOverCase{"two cameras, 9 and 9", {9, 9}, true},
                                           HandOverCase{"two cameras, 9 and 16", {9, 16}, false},
                                           HandOverCase{"two cameras, 16 and 0", {16, 0}, false},
                                           HandOverCase{"two cameras, not calibrated", {0, 0}, false}),
                         [](const ::testing::TestParamInfo<HandOverCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// Order matters here: the reader delivers pictures to the window, so it must have ended before the
// window is destroyed.
TEST_F(LiveViewFixture, TheWindowGoesAfterItsReaderIsJoinedAndTakesItsEngineerDialog) {
    open(1);
    engine->StartDisplay(0);
    ASSERT_TRUE(stepAndShow(0, 3, 0));
    QPointer<AlignmentDlg> shown = window();
    QTest::keyClick(shown.data(), Qt::Key_F10);
    QPointer<EngineerMode> dialog = shown->engineerMode();
    ASSERT_FALSE(dialog.isNull());
    // Both start with the opposite of the expected result, so the test also fails if the destroyed
    // signal does not arrive.
    int readersAtRelease = -1;
    bool streamingAtRelease = true;
    // The lambda runs in the middle of the window's destruction and records the engine's state at
    // that moment; checking after the release would not show the order.
    QObject::connect(shown.data(), &QObject::destroyed, [&] {
        readersAtRelease = engine->activeReaders();
        streamingAtRelease = camera(0).isStreaming();
    });

    QTest::keyClick(shown.data(), Qt::Key_Escape);
    ASSERT_FALSE(shown.isNull()) << "not deleted from inside its own handler";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(dialog.isNull()) << "the engineer dialog goes with its window";
    EXPECT_EQ(readersAtRelease, 0);
    EXPECT_FALSE(streamingAtRelease);
}

TEST_F(LiveViewFixture, AViewAskedForAgainReplacesTheOpenOne) {
    open(1);
    engine->StartDisplay(0);
    QPointer<AlignmentDlg> first = window();
    engine->StartDisplay(0);
    // Unlike the end by OK or Escape, no deferred deletion is delivered here, so the replaced
    // window has to be gone by the time StartDisplay returns.
    EXPECT_TRUE(first.isNull()) << "the first window is not left behind";
    ASSERT_NE(window(), nullptr);
    // The first view's reader must have ended too; otherwise two would be reading the same camera.
    EXPECT_EQ(engine->activeReaders(), 1);
    EXPECT_TRUE(stepAndShow(0, 3, 0));
}

TEST_F(LiveViewFixture, DestroyingTheEngineReleasesAnOpenView) {
    open(1);
    engine->StartDisplay(0);
    // Makes sure that pictures are really flowing, so the engine is destroyed with its reader at
    // work and not with an idle view.
    ASSERT_TRUE(stepAndShow(0, 3, 0));
    window()->clickEM();
    QPointer<AlignmentDlg> shown = window();
    QPointer<EngineerMode> dialog = shown->engineerMode();
    engine.reset();
    // Checked without processing events: window and dialog have to be destroyed by the time the
    // engine's destructor has finished.
    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(dialog.isNull());
}

// ---- the engineer dialog's changes reach its view's camera ----------------------------------------------

class TwoCameraView : public LiveViewFixture {
protected:
    // Opens the view of camera 1 the way the user does: camera 0's view first, then OK.
    void openSecondView() {
        host.setup.FirstRun = true;
        open(2);
        engine->StartDisplay(0);
        QTest::mouseClick(window()->okButton(), Qt::LeftButton);
        ASSERT_NE(window(), nullptr);
        // After the click window() already gives camera 1's view, even though the first window is
        // still waiting for its deferred deletion.
        ASSERT_EQ(window()->cameraNumber(), 1);
        QTest::keyClick(window(), Qt::Key_F10);
        dialog = window()->engineerMode();
        ASSERT_NE(dialog, nullptr);
        // Clearing comes last, so that saves and frames caused by opening the two views do not
        // count in the tests.
        host.saved.clear();
        clearLogs();
    }
    // Needs openSecondView() to have succeeded, since it works on the dialog found there. The
    // texts are set before the click because the button sends what the fields hold at that moment.
    void send(const QString& addr, const QString& value) {
        dialog->findChild<QLineEdit*>("lineEditAddr")->setText(addr);
        dialog->findChild<QLineEdit*>("lineEditValue")->setText(value);
        QTest::mouseClick(dialog->findChild<QPushButton*>("pushButtonSend"), Qt::LeftButton);
    }

    // Not owned: the dialog belongs to the window of camera 1 and is destroyed with it.
    EngineerMode* dialog = nullptr;
};

TEST_F(TwoCameraView, ASliderChangeIsStoredSavedAndSentToTheViewsCamera) {
    openSecondView();
    QSlider* gain = dialog->findChild<QSlider*>("horizontalSlider_2");
    gain->setSliderDown(true);
    gain->setValue(45);
    gain->setSliderDown(false);

    // Just the gain may change; the other values keep their first-run numbers, although the dialog
    // sends the whole set.
    EXPECT_EQ(host.setup.Gain.load(), 45);
    EXPECT_EQ(host.setup.Contrast.load(), 40);
    EXPECT_EQ(host.setup.Contrast2.load(), 60);
    EXPECT_EQ(engine->threshold.load(), 88);
    // The single entry shows that one release leads to one save.
    EXPECT_EQ(host.saved, std::vector<int>{1});
    EXPECT_EQ(host.savedValues.back().gain, 45) << "saved after the values were stored";
    // The arguments are contrast2 60 and then gain 45, the reverse of their order in a first
    // glance at the slider names.
    EXPECT_EQ(bytesOf(camera(1).frameLog()), vexatest::sensorFrames(60, 45));
    EXPECT_TRUE(camera(0).frameLog().empty());
    EXPECT_EQ(window()->sensorValues().gain, 45);
}

TEST_F(TwoCameraView, ARegisterWriteGoesToTheViewsCamera) {
    openSecondView();
    send("a6", "36");
    // The address text is read as hexadecimal, giving the fourth byte 0xA6, and the value text as
    // decimal, so 36 becomes the fifth byte 0x24.
    EXPECT_EQ(bytesOf(camera(1).frameLog()), (std::vector<Frame>{{0x24, 0x03, 0x00, 0xA6, 0x24, 0x26}}));
    EXPECT_TRUE(camera(0).frameLog().empty()) << "not to camera 0";
    EXPECT_EQ(camera(1).registerValue(0x00A6), 0x24);
}

TEST_F(TwoCameraView, ARefusedRegisterWriteIsShownAndSendsNothing) {
    openSecondView();
    for (const auto& [addr, value] :
         std::vector<std::pair<QString, QString>>{{"1a6", "36"}, {"a6", "300"}, {"q", "1"}}) {
        send(addr, value);
        QMessageBox* box = dialog->findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr) << addr.toStdString();
        EXPECT_TRUE(box->isVisible()) << addr.toStdString();
        // Closed in each round, so a visible box in the next round must come from that round's
        // refusal.
        box->close();
    }
    EXPECT_TRUE(camera(0).frameLog().empty());
    EXPECT_TRUE(camera(1).frameLog().empty());
}

}  // namespace
