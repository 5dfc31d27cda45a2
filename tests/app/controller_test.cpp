// The tray controller on the simulated camera: its form, the engine it owns and the eight connections
// from the engine, the tray it builds at start, the two quit paths and the order in which it goes away.

#include <memory>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "driver/app/emptybus.h"
#include "driver/app/vexapointer.h"
#include "driver/engine/enginehost.h"
#include "driver/engine/vexamaincontrol.h"
#include "tests/app/messagelog.h"
#include "tests/support/testservices.h"

namespace {

// Longest wait in milliseconds for a reader to start.
constexpr int kWaitMs = 30000;

// GoogleTest builds a new fixture for each test, so buses and services start fresh; only the
// configuration folder on disk is shared between tests, and the set-up and tear-down clear it.
class Controller : public ::testing::Test {
protected:
    // A config.ini left by an earlier run could change the start values, and would break the test
    // that expects no file after callClose().
    void SetUp() override {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
    }
    // The tests hold their controllers as locals, so these are already destroyed when the folder
    // is removed.
    void TearDown() override {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
    }

    // A controller on a bus with one simulated camera, its cameras opened and its tray built.
    std::unique_ptr<VexaPointer> startedWithCamera() {
        // The order matters: the bridge must be on the bus before initialStart() looks for
        // cameras, and the texts must be loaded before it builds the tray from them.
        simBus.addBridge(camsim::BridgeConfig{});
        auto controller = std::make_unique<VexaPointer>(simServices);
        controller->loadLanguage();
        controller->initialStart();
        return controller;
    }

    // Runs the application's event loop until something ends it; `inLoop` runs once it is running.
    static int execWith(const std::function<void()>& inLoop) {
        // The zero timer fires once exec() is running. Calling inLoop directly would be too early,
        // since a request to quit has no effect on a loop that has not started.
        QTimer::singleShot(0, inLoop);
        return QCoreApplication::exec();
    }

    // Processes events between the checks, so work queued to this thread can go on while waiting.
    // False when no reader ran within kWaitMs.
    static bool waitForReaders(vexamaincontrol& engine) {
        return QTest::qWaitFor([&engine] { return engine.activeReaders() > 0; }, kWaitMs);
    }

    // The buses are declared ahead of the services built on them, so they are constructed first
    // and destroyed last.
    camsim::SimBus simBus;
    EmptyBus emptyBus;
    vexatest::TestServices simServices{simBus};
    vexatest::TestServices emptyServices{emptyBus};
};

TEST_F(Controller, FormIsTheHiddenFourButtonDialog) {
    // Only the constructor runs here, without loadLanguage(), so the button texts below are those
    // the form itself sets.
    VexaPointer controller(emptyServices);
    EXPECT_EQ(controller.objectName(), QStringLiteral("VexaPointer"));
    EXPECT_EQ(controller.size(), QSize(300, 350));
    EXPECT_TRUE(controller.windowTitle().isEmpty());
    EXPECT_FALSE(controller.isVisible());

    auto* splitter = controller.findChild<QSplitter*>(QStringLiteral("splitter"));
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    EXPECT_EQ(splitter->handleWidth(), 15);
    EXPECT_EQ(splitter->geometry(), QRect(90, 70, 121, 191));
    const struct {
        const char* name;
        const char* text;
    } buttons[] = {{"configButton", "Configuration"},
                   {"alignmentButton", "Alignment"},
                   {"aCalibButton", "Auto Calibration"},
                   {"mCalibButton", "Manual Calibration"}};
    ASSERT_EQ(splitter->count(), 4);
    for (int i = 0; i < 4; ++i) {
        // widget(i) follows the order inside the splitter, so two swapped buttons fail although
        // both exist.
        auto* button = qobject_cast<QPushButton*>(splitter->widget(i));
        ASSERT_NE(button, nullptr) << i;
        EXPECT_EQ(button->objectName(), QLatin1String(buttons[i].name));
        EXPECT_EQ(button->text(), QLatin1String(buttons[i].text));
    }
}

TEST_F(Controller, OwnsTheEngineWhichReachesItAsItsHost) {
    VexaPointer controller(emptyServices);
    vexamaincontrol* engine = controller.engine();
    ASSERT_NE(engine, nullptr);
    // Being a QObject child, the engine is deleted by the base class destructor, after the body of
    // the controller's own destructor has run. The last test checks this order.
    EXPECT_EQ(engine->parent(), &controller);
    // The parent is known only as a QObject, so a dynamic_cast is needed to get across to the
    // EngineHost base. Both sides are then EngineHost pointers and can be compared.
    EXPECT_EQ(dynamic_cast<EngineHost*>(engine->parent()), static_cast<EngineHost*>(&controller));
    EXPECT_EQ(&static_cast<EngineHost&>(controller).driverSetup(), static_cast<DriverSetup*>(&controller));
    // The tray comes with initialStart(), which this test does not call; until then both accessors
    // return null.
    EXPECT_EQ(controller.trayIcon(), nullptr);
    EXPECT_EQ(controller.trayAction(1), nullptr);
    EXPECT_EQ(controller.Command12Arg, 1);
    EXPECT_EQ(controller.Command11Arg, 60);
    EXPECT_EQ(controller.bundleFolder(), QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    EXPECT_EQ(controller.executableFolder(), QCoreApplication::applicationDirPath());
}

// Each engine signal reaches exactly the slot of its row: disconnecting that pair succeeds, and no
// other connection from that signal to the controller is left behind.
TEST_F(Controller, EngineSignalsAreConnectedToTheirSlots) {
    VexaPointer controller(emptyServices);
    vexamaincontrol* e = controller.engine();
    VexaPointer* c = &controller;
    // Values in a braced list are evaluated from left to right, and the rows depend on it: the
    // exact pair is disconnected first, then whatever else goes from that signal to the
    // controller. The other way round, the wildcard would remove the pair too and connected would
    // be false.
    const struct {
        const char* row;
        bool connected;
        bool others;
    } rows[] = {
        {"reSaveINI -> doSaveINI", QObject::disconnect(e, &vexamaincontrol::reSaveINI, c, &VexaPointer::doSaveINI),
         QObject::disconnect(e, &vexamaincontrol::reSaveINI, c, nullptr)},
        {"reStartTracking -> StartTracking",
         QObject::disconnect(e, &vexamaincontrol::reStartTracking, c, &VexaPointer::StartTracking),
         QObject::disconnect(e, &vexamaincontrol::reStartTracking, c, nullptr)},
        {"workingDone -> StopCalibration",
         QObject::disconnect(e, &vexamaincontrol::workingDone, c, &VexaPointer::StopCalibration),
         QObject::disconnect(e, &vexamaincontrol::workingDone, c, nullptr)},
        {"reStartAnalysis -> StartAnalysis",
         QObject::disconnect(e, &vexamaincontrol::reStartAnalysis, c, &VexaPointer::StartAnalysis),
         QObject::disconnect(e, &vexamaincontrol::reStartAnalysis, c, nullptr)},
        {"reStartMCalibration -> StartMCalibration1",
         QObject::disconnect(e, &vexamaincontrol::reStartMCalibration, c, &VexaPointer::StartMCalibration1),
         QObject::disconnect(e, &vexamaincontrol::reStartMCalibration, c, nullptr)},
        {"reStartPreMCalibration -> StartPreMCalibration",
         QObject::disconnect(e, &vexamaincontrol::reStartPreMCalibration, c, &VexaPointer::StartPreMCalibration),
         QObject::disconnect(e, &vexamaincontrol::reStartPreMCalibration, c, nullptr)},
        {"reStartACalibration -> StartACalibration1",
         QObject::disconnect(e, &vexamaincontrol::reStartACalibration, c, &VexaPointer::StartACalibration1),
         QObject::disconnect(e, &vexamaincontrol::reStartACalibration, c, nullptr)},
        {"reWritePixelThreshold -> StartWritePixelThreshold",
         QObject::disconnect(e, &vexamaincontrol::reWritePixelThreshold, c, &VexaPointer::StartWritePixelThreshold),
         QObject::disconnect(e, &vexamaincontrol::reWritePixelThreshold, c, nullptr)},
    };
    for (const auto& row : rows) {
        // disconnect() returns true only when it removed something, so true means the pair was
        // connected, and false in others means nothing was left.
        EXPECT_TRUE(row.connected) << row.row;
        EXPECT_FALSE(row.others) << row.row << ": a further connection to the controller";
    }
}

// Emitted on the GUI thread the signal runs its slot at once: the threshold upload follows the stop.
TEST_F(Controller, ThresholdSignalStopsTheReadersThenUploads) {
    auto controller = startedWithCamera();
    vexamaincontrol& engine = *controller->engine();
    camsim::SimCamera& camera = *simBus.camera(0);
    ASSERT_TRUE(engine.isReady());
    emit engine.reStartTracking();
    ASSERT_TRUE(waitForReaders(engine));

    // Taken as a starting value, because start-up may have uploaded already: if the count is 1
    // here, it must be 2 afterwards.
    const int uploads = camera.thresholdUploads();
    emit engine.reWritePixelThreshold(0);
    EXPECT_EQ(engine.activeReaders(), 0) << "the upload ran beside a reader";
    EXPECT_EQ(camera.thresholdUploads(), uploads + 1);
}

struct TrayItem {
    int key;  // 0: a separator
};

TEST_F(Controller, TrayWithoutCameraOffersOnlyTheItemsThatNeedNone) {
    VexaPointer controller(emptyServices);
    controller.loadLanguage();
    // In place before initialStart(), since the whiteboard path checked at the end is logged
    // during it.
    MessageLog log;
    controller.initialStart();
    ASSERT_FALSE(controller.engine()->isReady());
    ASSERT_NE(controller.trayIcon(), nullptr);
    ASSERT_NE(controller.trayMenu(), nullptr);

    // Each number is both the key for trayAction() and the index of the item's text; 0 stands for
    // a separator. The menu order is not the numeric one: position 8 holds item 8 and position 9
    // holds item 7.
    const int order[] = {1, 2, 3, 4, 0, 5, 6, 0, 8, 7, 0, 9, 10};
    const QList<QAction*> items = controller.trayMenu()->actions();
    ASSERT_EQ(items.size(), static_cast<qsizetype>(std::size(order)));
    for (int i = 0; i < items.size(); ++i) {
        if (order[i] == 0) {
            EXPECT_TRUE(items[i]->isSeparator()) << "position " << i;
            continue;
        }
        EXPECT_EQ(items[i], controller.trayAction(order[i])) << "position " << i;
        EXPECT_EQ(items[i]->text(), controller.texts().t(order[i])) << "T" << order[i];
    }
    EXPECT_EQ(controller.trayMenu()->defaultAction(), controller.trayAction(1));
    for (int key = 1; key <= 6; ++key)
        EXPECT_FALSE(controller.trayAction(key)->isEnabled()) << "T" << key;
    // Depends on the machine, so the expectation is taken from the file system: the item is
    // enabled exactly when the whiteboard program's path exists.
    EXPECT_EQ(controller.trayAction(7)->isEnabled(), QFile::exists(controller.whiteboardPath()));
    for (int key : {8, 9, 10})
        EXPECT_TRUE(controller.trayAction(key)->isEnabled()) << "T" << key;

    // Text 17 is the tool tip without a camera; with one it is text 16, as the next test shows.
    EXPECT_EQ(controller.trayIcon()->toolTip(), controller.texts().m(17));
    EXPECT_FALSE(controller.trayIcon()->icon().pixmap(16, 16).isNull()) << "the tray icon picture did not load";
    EXPECT_EQ(controller.trayIcon()->contextMenu(), controller.trayMenu());
    // The quotes belong to the logged message, as QDebug puts them around a QString.
    EXPECT_TRUE(log.messages().contains(QLatin1Char('"') + controller.whiteboardPath() + QLatin1Char('"')));
}

TEST_F(Controller, TrayWithACameraEnablesTheCameraItemsAndReadsTheFirmware) {
    MessageLog log;
    auto controller = startedWithCamera();
    ASSERT_TRUE(controller->engine()->isReady());
    for (int key = 1; key <= 6; ++key)
        EXPECT_TRUE(controller->trayAction(key)->isEnabled()) << "T" << key;
    EXPECT_EQ(controller->trayIcon()->toolTip(), controller->texts().m(16));
    // The whole message is compared, so the space after the serial number is part of it.
    EXPECT_TRUE(log.messages().contains(QStringLiteral("VX000001 "))) << "serial number line missing";
    EXPECT_FALSE(controller->engine()->cameraRecord(0).firmwareVersion.isEmpty());
}

TEST_F(Controller, ModeItemsShowTheModeInForce) {
    // Mode 0 marks the pen item, mode 1 the laser item and mode 2 neither.
    const struct {
        int mode;
        bool penChecked;
        bool laserChecked;
    } cases[] = {{0, true, false}, {1, false, true}, {2, false, false}};
    for (const auto& c : cases) {
        VexaPointer controller(emptyServices);
        // Set before the actions are created, because createTrayActions() gives them their check
        // mark and bold font from the mode. It is called directly, so no tray start is needed.
        controller.Pen_Touch_Mode = c.mode;
        controller.createTrayActions();
        QAction* pen = controller.trayAction(5);
        QAction* laser = controller.trayAction(6);
        // Both items stay checkable in mode 2 as well, where neither is checked.
        EXPECT_TRUE(pen->isCheckable() && laser->isCheckable()) << "mode " << c.mode;
        EXPECT_EQ(pen->isChecked(), c.penChecked) << "mode " << c.mode;
        EXPECT_EQ(laser->isChecked(), c.laserChecked) << "mode " << c.mode;
        EXPECT_EQ(pen->font().bold(), c.penChecked) << "mode " << c.mode;
        EXPECT_EQ(laser->font().bold(), c.laserChecked) << "mode " << c.mode;
        for (int key : {1, 2, 3, 4, 7, 8, 9, 10})
            EXPECT_FALSE(controller.trayAction(key)->isCheckable()) << key;
    }
}

TEST_F(Controller, QuitItemStopsTheCamerasSavesAndEndsTheLoopWithZero) {
    auto controller = startedWithCamera();
    vexamaincontrol& engine = *controller->engine();
    emit engine.reStartTracking();
    ASSERT_TRUE(waitForReaders(engine));
    // Changed in memory only, one value in the controller and one in the engine. Finding 44 and 91
    // in the file later proves that the quit item wrote both.
    controller->Contrast = 44;
    engine.threshold = 91;

    const int code = execWith([&] { controller->trayAction(10)->trigger(); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(engine.activeReaders(), 0);
    // Asks the simulated camera itself: the engine's reader count could be 0 while the camera was
    // still streaming.
    EXPECT_FALSE(simBus.camera(0)->isStreaming()) << "the stream was not switched off";
    // The controller is still alive here, so the values were saved by the quit path and not by a
    // destructor.
    QSettings config(controller->configFilePath(), QSettings::IniFormat);
    EXPECT_EQ(config.value("Sensor_Parameter/Contrast").toString(), "44");
    EXPECT_EQ(config.value("Sensor_Parameter/Threshold_Alpha").toString(), "91");
}

// The cancelled first-run wizard ends the driver: readers a wizard workflow started must be stopped
// before the engine goes, and nothing is written on this path.
TEST_F(Controller, CallCloseStopsTheReadersAndEndsTheLoopWithoutSaving) {
    auto controller = startedWithCamera();
    vexamaincontrol& engine = *controller->engine();
    emit engine.reStartTracking();
    ASSERT_TRUE(waitForReaders(engine));

    const int code = execWith([&] { controller->callClose(); });
    EXPECT_EQ(code, 0);
    // Checked while the engine still exists, so the stop cannot be the work of its destructor.
    EXPECT_EQ(engine.activeReaders(), 0) << "a reader still ran after the loop ended";
    // The set-up removed the folder, so a file here would have been written during this run, be it
    // by start-up, tracking or callClose().
    EXPECT_FALSE(QFile::exists(controller->configFilePath()));
}

TEST_F(Controller, GoesAwayBeforeItsEngineWhileReadersRun) {
    MessageLog log;
    {
        auto controller = startedWithCamera();
        emit controller->engine()->reStartTracking();
        ASSERT_TRUE(waitForReaders(*controller->engine()));
    }
    const int mainDestroy = log.indexOf(QStringLiteral("main destroy"));
    const int engineDestroy = log.indexOf(QStringLiteral("maincontrol destroy"));
    // A missing message gives -1, which would pass the comparison below as the smaller index, so
    // both are checked first.
    ASSERT_NE(mainDestroy, -1);
    ASSERT_NE(engineDestroy, -1);
    EXPECT_LT(mainDestroy, engineDestroy);
}

}  // namespace
