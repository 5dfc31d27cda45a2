// Cameras plugged in and pulled out while the driver runs, on simulated bridges reported by the
// simulated bus's watcher: the camera count, the ready flag, the tray, the camera windows and the
// wizard, and what starts next, for each change of the camera count; the trace on standard error;
// and plugging and pulling during running workflows.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "camsim/simwatcher.h"
#include "camsim/storedsetup.h"
#include "driver/app/vexapointer.h"
#include "driver/app/wizarddlg.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/vexamaincontrol.h"
#include "driver/engine/windows/alignmentdlg.h"
#include "driver/engine/windows/calibdlg.h"
#include "tests/support/groundtruthcalibration.h"
#include "tests/support/testservices.h"

namespace {

using Mode = vexamaincontrol::EngineMode;
constexpr int kWaitMs = 60000;

template <class Pred>
bool waitFor(Pred done, int timeoutMs = kWaitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void runDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString bundle() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

enum class Setup { Empty, Stored };

camsim::BridgeConfig cameraConfig(const char* serial, Setup setup, bool plugged) {
    camsim::BridgeConfig config;
    config.serialNumber = serial;
    config.plugged = plugged;
    if (setup == Setup::Stored) {
        // What an automatic calibration of this camera left in its EEPROM.
        config.camera.groundTruth.mounting = camsim::Mounting{1, true, false};
        config.userArea = camsim::automaticSetupArea(camsim::GroundTruth(config.camera.groundTruth)).value();
    } else {
        config.userArea = QByteArray(100, '\0');
    }
    return config;
}

// param.ini of a two-camera set-up with sixteen points per camera, written by a controller of its own
// on two cameras of its own (the file keeps the serial numbers for information only).
void writeParam16() {
    camsim::SimBus writerBus;
    writerBus.addBridge(cameraConfig("VX0", Setup::Empty, true));
    writerBus.addBridge(cameraConfig("VX1", Setup::Empty, true));
    vexatest::TestServices writerServices{writerBus};
    VexaPointer writer(writerServices);
    writer.loadLanguage();
    vexamaincontrol& engine = *writer.engine();
    engine.InitDeviceCheck();
    ASSERT_EQ(engine.cameraCount(), 2);
    for (int camera = 0; camera < 2; ++camera) {
        // The engine's own model: param.ini takes its points from there.
        CameraRecord& record = engine.cameraRecord(camera);
        ASSERT_TRUE(vexatest::calibrateFromGroundTruth(camsim::GroundTruth(camsim::CameraConfig{}.groundTruth), record,
                                                       *engine.link().calibrationWide(camera)));
        record.pointCount = 16;
    }
    writer.LensSelect = 1;
    writer.CheckCeiling = true;
    writer.CalibAction = 3;
    ASSERT_TRUE(writer.saveParamINIFile());
}

class HotPlug : public ::testing::Test {
protected:
    void SetUp() override { QDir(bundle()).removeRecursively(); }
    void TearDown() override {
        if (c) {
            c->engine()->StopDevice();
            c.reset();
        }
        runDeferredDeletes();
        QDir(bundle()).removeRecursively();
    }

    void start() {
        c = std::make_unique<VexaPointer>(services);
        c->loadLanguage();
        c->engine()->setUsbWatcher(&watcher);
        // Counted after the engine's own reaction, which initialStart connects first.
        QObject::connect(&watcher, &usbwatch::Watcher::bridgeArrived, [this] { ++reports; });
        QObject::connect(&watcher, &usbwatch::Watcher::bridgeRemoved, [this] { ++reports; });
        c->initialStart();
        ASSERT_TRUE(watcher.isRunning());
    }

    // Plugs or pulls on another thread, as the hardware would, and waits until the reaction to each
    // report has run on the GUI thread.
    void change(const std::vector<std::pair<int, bool>>& steps) {
        const int expected = reports + static_cast<int>(steps.size());
        std::thread hand([&] {
            for (const auto& [id, plug] : steps) {
                if (plug)
                    bus.plug(id);
                else
                    bus.pull(id);
            }
        });
        hand.join();
        ASSERT_TRUE(waitFor([&] { return reports >= expected; })) << "a plug report did not arrive";
    }

    vexamaincontrol& engine() { return *c->engine(); }

    camsim::SimBus bus;
    vexatest::TestServices services{bus};
    camsim::SimWatcher watcher{bus};
    std::unique_ptr<VexaPointer> c;
    int reports = 0;
};

// What follows the change, seen once its reaction has run.
enum class Next {
    Nothing,           // no reader runs
    AnalysisTracking,  // the stored set-up's analysis, then tracking
    Wizard,            // a first run: the wizard is shown with lens TA and ceiling preset
    Tracking,          // tracking restarted at once
};

struct Bridge {
    Setup setup;
    bool pluggedAtStart;
    bool foreign = false;  // an FTDI bridge of another product, no camera
};

struct Row {
    const char* name;
    std::vector<Bridge> bridges;
    bool paramIni;
    bool liveViewBefore;  // a live view of camera 0 is open when the change comes
    std::vector<std::pair<int, bool>> steps;
    int cameras;
    bool ready;
    bool windowsClosed;  // the live view's window and the wizard held before are gone
    Next next;
};

TEST_F(HotPlug, EachChangeOfTheCameraCountEndsWhereStartUpWouldHave) {
    const Row rows[] = {
        {"0->1, stored set-up",
         {{Setup::Stored, false}},
         false,
         false,
         {{0, true}},
         1,
         true,
         false,
         Next::AnalysisTracking},
        {"0->1, first run", {{Setup::Empty, false}}, false, false, {{0, true}}, 1, true, false, Next::Wizard},
        {"1->0", {{Setup::Stored, true}}, false, true, {{0, false}}, 0, false, true, Next::Nothing},
        {"1->2, param.ini 16/16",
         {{Setup::Stored, true}, {Setup::Empty, false}},
         true,
         true,
         {{1, true}},
         2,
         true,
         true,
         Next::AnalysisTracking},
        {"1->2, no param.ini",
         {{Setup::Empty, true}, {Setup::Empty, false}},
         false,
         false,
         {{1, true}},
         2,
         true,
         true,
         Next::Wizard},
        {"2->1, stored set-up in the one left",
         {{Setup::Stored, true}, {Setup::Empty, true}},
         true,
         true,
         {{1, false}},
         1,
         true,
         true,
         Next::AnalysisTracking},
        {"2->1, no set-up in the one left",
         {{Setup::Empty, true}, {Setup::Stored, true}},
         true,
         true,
         {{1, false}},
         1,
         true,
         true,
         Next::Wizard},
        {"0->2 in one step",
         {{Setup::Empty, false}, {Setup::Empty, false}},
         true,
         false,
         {{0, true}, {1, true}},
         2,
         true,
         false,
         Next::AnalysisTracking},
        {"foreign bridge arrives",
         {{Setup::Stored, true}, {Setup::Empty, false, true}},
         false,
         false,
         {{1, true}},
         1,
         true,
         false,
         Next::AnalysisTracking},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        // A fresh bus per row: the fixture's members are rebuilt by hand.
        c.reset();
        runDeferredDeletes();
        auto localBus = std::make_unique<camsim::SimBus>();
        for (std::size_t i = 0; i < row.bridges.size(); ++i) {
            camsim::BridgeConfig config =
                cameraConfig(("VX" + std::to_string(i)).c_str(), row.bridges[i].setup, row.bridges[i].pluggedAtStart);
            if (row.bridges[i].foreign)
                config.productId = 0x6001;
            localBus->addBridge(config);
        }
        if (row.paramIni)
            writeParam16();
        vexatest::TestServices localServices{*localBus};
        camsim::SimWatcher localWatcher{*localBus};
        auto controller = std::make_unique<VexaPointer>(localServices);
        controller->loadLanguage();
        vexamaincontrol& e = *controller->engine();
        e.setUsbWatcher(&localWatcher);
        int localReports = 0;
        QObject::connect(&localWatcher, &usbwatch::Watcher::bridgeArrived, [&] { ++localReports; });
        QObject::connect(&localWatcher, &usbwatch::Watcher::bridgeRemoved, [&] { ++localReports; });
        controller->initialStart();
        ASSERT_TRUE(localWatcher.isRunning());

        QPointer<AlignmentDlg> view;
        if (row.liveViewBefore) {
            e.StartDisplay(0);
            view = e.alignmentWindow();
            ASSERT_NE(view, nullptr);
        }
        const QPointer<WizardDlg> wizardBefore = controller->wizard();
        const QPointer<QSystemTrayIcon> trayBefore = controller->trayIcon();

        std::thread hand([&] {
            for (const auto& [id, plug] : row.steps) {
                if (plug)
                    localBus->plug(id);
                else
                    localBus->pull(id);
            }
        });
        hand.join();
        // A foreign bridge is not reported at all.
        const int expectedReports = row.bridges.back().foreign ? 0 : static_cast<int>(row.steps.size());
        ASSERT_TRUE(waitFor([&] { return localReports >= expectedReports; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(localReports, expectedReports);
        runDeferredDeletes();

        EXPECT_EQ(e.cameraCount(), row.cameras);
        EXPECT_EQ(e.isReady(), row.ready);
        for (int camera = 0; camera < row.cameras; ++camera) {
            EXPECT_NE(e.link().calibration(camera), nullptr) << "camera " << camera << " has no model";
            EXPECT_NE(e.link().calibrationWide(camera), nullptr) << "camera " << camera << " has no model";
        }
        ASSERT_NE(controller->trayIcon(), nullptr);
        EXPECT_EQ(controller->trayAction(1)->isEnabled(), row.ready) << "tray camera items";
        if (expectedReports > 0) {
            EXPECT_EQ(trayBefore, nullptr) << "the old tray icon was left behind";
        }
        if (row.windowsClosed) {
            EXPECT_EQ(e.alignmentWindow(), nullptr);
            EXPECT_EQ(view, nullptr) << "the live view's window was not deleted";
            if (wizardBefore != nullptr || row.liveViewBefore) {
                EXPECT_EQ(wizardBefore, nullptr) << "the wizard held before was not deleted";
            }
        } else if (row.liveViewBefore) {
            EXPECT_NE(view, nullptr);
        }

        switch (row.next) {
            case Next::Nothing:
                EXPECT_EQ(e.activeReaders(), 0);
                break;
            case Next::AnalysisTracking:
                EXPECT_FALSE(controller->FirstRun.load());
                EXPECT_EQ(controller->wizard(), nullptr);
                // The analysis (or, with a set-up unchanged, tracking at once) runs; tracking follows.
                EXPECT_TRUE(e.engineMode() == Mode::ModeAnalysis || e.engineMode() == Mode::ModeTracking);
                EXPECT_EQ(e.workflowStage.load(), -1);
                EXPECT_TRUE(waitFor([&] { return e.engineMode() == Mode::ModeTracking; }))
                    << "tracking did not follow; mode " << e.engineMode();
                EXPECT_EQ(e.activeReaders(), row.cameras);
                break;
            case Next::Wizard:
                EXPECT_TRUE(controller->FirstRun.load());
                EXPECT_EQ(controller->LensSelect.load(), 1);
                EXPECT_TRUE(controller->CheckCeiling.load());
                ASSERT_NE(controller->wizard(), nullptr);
                EXPECT_TRUE(controller->wizard()->isVisible());
                EXPECT_EQ(e.activeReaders(), 0);
                break;
            case Next::Tracking:
                EXPECT_EQ(e.engineMode(), Mode::ModeTracking);
                break;
        }
        e.StopDevice();
        EXPECT_EQ(e.activeReaders(), 0);
        controller.reset();
        runDeferredDeletes();
    }
}

// A bridge that is no camera came, and the FTDI device count grew past the camera count: the cameras
// are the same after the re-enumeration, so tracking restarts. Values other than 1 and 2 do nothing.
TEST_F(HotPlug, UnchangedCameraCountRestartsTrackingAndOtherEventsDoNothing) {
    bus.addBridge(cameraConfig("VX0", Setup::Stored, true));
    camsim::BridgeConfig foreign = cameraConfig("FR0", Setup::Empty, false);
    foreign.productId = 0x6001;
    const int other = bus.addBridge(foreign);
    start();
    ASSERT_TRUE(waitFor([&] { return engine().engineMode() == Mode::ModeTracking; }));
    engine().StopDevice();
    ASSERT_EQ(engine().activeReaders(), 0);

    engine().deviceEvent(3);
    engine().deviceEvent(0);
    EXPECT_EQ(engine().activeReaders(), 0) << "an unknown event started something";

    // Only one bridge is listed: a removal finds nothing to do.
    engine().deviceEvent(2);
    EXPECT_EQ(engine().activeReaders(), 0);
    EXPECT_EQ(engine().cameraCount(), 1);

    bus.plug(other);
    engine().deviceEvent(1);
    EXPECT_EQ(engine().cameraCount(), 1);
    EXPECT_TRUE(engine().isReady());
    EXPECT_EQ(engine().engineMode(), Mode::ModeTracking);
    EXPECT_EQ(engine().activeReaders(), 1);
}

// A camera pulled while another FTDI bridge stays plugged in is noticed, whatever that bridge is: the
// bus may still list as many bridges as there were cameras, and the reaction asks the cameras' own
// bridges. Its readers stop and the tray shows the camera items disabled.
TEST_F(HotPlug, APulledCameraIsNoticedWhateverElseStaysPluggedIn) {
    struct Other {
        const char* name;
        std::uint16_t product;
        bool failsToOpen;
    };
    const Other others[] = {
        {"a serial adapter", 0x6001, false},
        {"a camera bridge another program holds", 0x6014, true},
    };
    for (const Other& other : others) {
        SCOPED_TRACE(other.name);
        TearDown();
        SetUp();
        camsim::SimBus local;
        vexatest::TestServices localServices{local};
        camsim::SimWatcher localWatcher{local};
        camsim::BridgeConfig config = cameraConfig("OT0", Setup::Empty, true);
        config.productId = other.product;
        const int otherId = local.addBridge(config);
        if (other.failsToOpen) {
            camsim::BridgeFaults faults;
            faults.failOpen = true;
            local.setFaults(otherId, faults);
        }
        const int id = local.addBridge(cameraConfig("VX0", Setup::Stored, true));
        auto controller = std::make_unique<VexaPointer>(localServices);
        controller->loadLanguage();
        controller->engine()->setUsbWatcher(&localWatcher);
        int removals = 0;
        QObject::connect(&localWatcher, &usbwatch::Watcher::bridgeRemoved, [&removals] { ++removals; });
        controller->initialStart();
        vexamaincontrol& e = *controller->engine();
        ASSERT_TRUE(waitFor([&] { return e.engineMode() == Mode::ModeTracking; }));
        ASSERT_EQ(e.cameraCount(), 1);

        std::thread hand([&] { local.pull(id); });
        hand.join();
        ASSERT_TRUE(waitFor([&] { return removals == 1; }));
        EXPECT_FALSE(e.isReady()) << "the pull was not noticed";
        EXPECT_EQ(e.cameraCount(), 0);
        EXPECT_EQ(e.activeReaders(), 0);
        EXPECT_FALSE(controller->trayAction(1)->isEnabled());
        e.StopDevice();
        controller.reset();
        runDeferredDeletes();
    }
}

// The trace each report leaves on standard error.
TEST_F(HotPlug, ReportsAreTracedOnStandardError) {
    const int id = bus.addBridge(cameraConfig("VX0", Setup::Empty, false));
    start();
    ::testing::internal::CaptureStderr();
    change({{id, true}});
    const std::string added = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(added.find("deviceName: Infrared Camera\n"), std::string::npos) << added;
    EXPECT_NE(added.find("Location ID: 0x1100000\n\n"), std::string::npos) << added;
    EXPECT_NE(added.find("Device added.\n"), std::string::npos) << added;

    ::testing::internal::CaptureStderr();
    change({{id, false}});
    const std::string removed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(removed.find("Device removed.\n"), std::string::npos) << removed;
    EXPECT_NE(removed.find("privateDataRef->deviceName: Infrared Camera\n"), std::string::npos) << removed;
    EXPECT_NE(removed.find("privateDataRef->locationID: 0x1100000.\n\n"), std::string::npos) << removed;
    EXPECT_LT(removed.find("Device removed.\n"), removed.find("privateDataRef->deviceName")) << removed;
}

// A camera that comes back after being pulled during a first run opens the wizard again, also when a
// set-up is stored in it now.
TEST_F(HotPlug, CameraBackDuringAFirstRunOpensTheWizardAgain) {
    const int id = bus.addBridge(cameraConfig("VX0", Setup::Empty, true));
    start();
    ASSERT_TRUE(c->FirstRun.load());
    ASSERT_NE(c->wizard(), nullptr);
    change({{id, false}});
    runDeferredDeletes();
    EXPECT_FALSE(engine().isReady());
    EXPECT_EQ(c->wizard(), nullptr) << "the wizard stayed with no camera";
    EXPECT_FALSE(c->trayAction(1)->isEnabled());

    bus.setUserArea(id, cameraConfig("VX0", Setup::Stored, true).userArea);
    change({{id, true}});
    EXPECT_TRUE(engine().isReady());
    ASSERT_NE(c->wizard(), nullptr);
    EXPECT_TRUE(c->wizard()->isVisible());
    EXPECT_TRUE(c->trayAction(1)->isEnabled());
}

// A camera pulled while the calibration's give-up box is open: the reaction runs inside the box's own
// event loop, and once the box is gone the camera number it was opened for is no longer followed up.
TEST_F(HotPlug, CameraPulledWhileAGiveUpBoxIsOpen) {
    writeParam16();
    bus.addBridge(cameraConfig("VX0", Setup::Stored, true));
    const int second = bus.addBridge(cameraConfig("VX1", Setup::Empty, true));
    start();
    ASSERT_EQ(engine().cameraCount(), 2);
    engine().StopDevice();
    engine().workflowStage = 2;
    engine().attemptCounter = 4;
    engine().targetCount = 3;

    bool pulled = false;
    bool closed = false;
    int reportsBefore = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr)
            return;
        if (!pulled) {
            pulled = true;
            reportsBefore = reports;
            std::thread hand([&] { bus.pull(second); });
            hand.join();
            return;
        }
        if (reports > reportsBefore && !closed) {
            closed = true;
            poll.stop();
            box->close();
        }
    });
    poll.start(10);
    c->StopCalibration(1);
    poll.stop();

    ASSERT_TRUE(pulled) << "no give-up box was shown";
    ASSERT_TRUE(closed) << "the pull was not handled while the box was open";
    EXPECT_EQ(engine().cameraCount(), 1);
    EXPECT_TRUE(engine().isReady());
    // The reaction's restore of camera 0 runs (stage -1, tracking next), not a manual calibration of
    // the camera that went (stage 4).
    EXPECT_EQ(engine().engineMode(), Mode::ModeAnalysis);
    EXPECT_EQ(engine().workflowStage.load(), -1);
    EXPECT_EQ(engine().activeReaders(), 1);
}

// Cameras pulled and plugged again and again while the analysis, tracking and the calibrations run:
// no crash, every reader joined, and the engine ends where the cameras left it.
TEST_F(HotPlug, PlugAndPullDuringRunningWorkflows) {
    writeParam16();
    const int first = bus.addBridge(cameraConfig("VX0", Setup::Stored, true));
    const int second = bus.addBridge(cameraConfig("VX1", Setup::Empty, true));
    start();
    ASSERT_EQ(engine().cameraCount(), 2);

    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        switch (round % 4) {
            case 0:
                c->StartACalibration();
                break;
            case 1:
                c->StartMCalibration();
                break;
            case 2:
                c->StartDisplay();
                break;
            default:
                c->StartAnalysis(0);
                break;
        }
        // Let the workflow's reader get going before the bridge goes.
        waitFor([&] { return engine().activeReaders() > 0; }, 2000);
        change({{second, false}});
        EXPECT_EQ(engine().cameraCount(), 1);
        EXPECT_LE(engine().activeReaders(), 2);
        change({{second, true}});
        EXPECT_EQ(engine().cameraCount(), 2);
        change({{first, false}});
        EXPECT_EQ(engine().cameraCount(), 1);
        change({{first, true}});
        EXPECT_EQ(engine().cameraCount(), 2);
        QCoreApplication::processEvents();
        runDeferredDeletes();
        EXPECT_LE(engine().activeReaders(), 2);
    }
    // The workflows signalled before their readers were joined may still be queued: let them run.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(engine().cameraCount(), 2);
    EXPECT_TRUE(engine().isReady());
    engine().StopDevice();
    EXPECT_EQ(engine().activeReaders(), 0) << "a reader was left running";
    runDeferredDeletes();
}

// The camera pulled and plugged again and again while the first-run wizard runs the analysis of its
// second page: the wizard goes with the camera and a fresh one comes back with it, and no reader the
// wizard started is left running.
TEST_F(HotPlug, PlugAndPullDuringTheFirstRunWizard) {
    const int id = bus.addBridge(cameraConfig("VX0", Setup::Empty, true));
    start();
    ASSERT_TRUE(c->FirstRun.load());

    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const QPointer<WizardDlg> wizard = c->wizard();
        ASSERT_NE(wizard, nullptr);
        ASSERT_TRUE(wizard->isVisible());
        for (int page = 0; page < 2; ++page) {  // the first run's page 1 Next starts camera 0's analysis
            auto* next = wizard->findChild<QAbstractButton*>(QStringLiteral("pushNext"));
            ASSERT_NE(next, nullptr);
            next->click();
        }
        ASSERT_TRUE(waitFor([&] { return engine().activeReaders() > 0; }, 2000)) << "no analysis started";

        change({{id, false}});
        runDeferredDeletes();
        EXPECT_EQ(wizard, nullptr) << "the wizard stayed with no camera";
        EXPECT_EQ(engine().activeReaders(), 0) << "a reader the wizard started was left running";
        EXPECT_FALSE(engine().isReady());

        change({{id, true}});
        EXPECT_TRUE(engine().isReady());
    }
    ASSERT_NE(c->wizard(), nullptr);
    EXPECT_TRUE(c->wizard()->isVisible());
}

}  // namespace
