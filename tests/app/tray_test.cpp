// The tray on the simulated camera: which items are enabled with and without a camera and with and
// without the whiteboard program beside the driver, the mode items' marks and weights, the switch of
// mode (written to a real config.ini), the release of an earlier build, the two program starts
// through the recording launcher, and the About window's firmware line for zero, one and two cameras.

#include <functional>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "driver/app/aboutdlg.h"
#include "driver/app/emptybus.h"
#include "driver/app/vexapointer.h"
#include "driver/engine/vexamaincontrol.h"
#include "platform/launch/recordinglauncher.h"
#include "tests/app/messagelog.h"
#include "tests/support/testservices.h"

namespace {

constexpr int kWaitMs = 30000;

QString languageFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/language");
}

bool makeExecutable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n");
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

camsim::BridgeConfig camera(const char* serial, std::uint8_t major, std::uint8_t minor) {
    camsim::BridgeConfig config;
    config.serialNumber = serial;
    config.camera.versionReply = std::array<std::uint8_t, 2>{major, minor};
    return config;
}

// A controller on `bus` whose executable folder is a temporary one, texts from the build's language
// folder, cameras opened and their firmware read, and the tray built in `mode`. No stored set-up is
// restored and no wizard is opened: only what the tray shows is under test.
struct Rig {
    explicit Rig(ftdi::Bus& bus, int mode = 0, bool whiteboard = false) : services(bus) {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
        if (whiteboard)
            makeExecutable(exeDir.filePath(QStringLiteral("Scrivan")));
        controller = std::make_unique<VexaPointer>(services);
        controller->loadLanguageFrom(languageFolder());
        controller->setExecutableFolder(exeDir.path());
        controller->setLauncher(&launcher);
        controller->Pen_Touch_Mode = mode;
        vexamaincontrol& engine = *controller->engine();
        engine.InitDeviceCheck();
        engine.GetMonitorInf();
        if (engine.isReady())
            engine.FirmwareVersionCheck();
        controller->createTrayActions();
        controller->setupTray();
    }
    ~Rig() {
        controller.reset();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
    }

    QAction* item(int key) const { return controller->trayAction(key); }
    QString configValue(const char* key) const {
        return QSettings(controller->configFilePath(), QSettings::IniFormat).value(QLatin1String(key)).toString();
    }

    QTemporaryDir exeDir;
    vexatest::TestServices services;
    launch::RecordingLauncher launcher;
    std::unique_ptr<VexaPointer> controller;
};

// Every combination the tray tells apart: camera or none, whiteboard beside the driver or not, and
// the three kinds of mode value (pen, laser, anything else from a hand-edited config.ini).
TEST(Tray, EnabledStatesMarksAndWeightsFollowCameraWhiteboardAndMode) {
    for (bool withCamera : {false, true}) {
        for (bool whiteboard : {false, true}) {
            for (int mode : {0, 1, 2}) {
                camsim::SimBus bus;
                if (withCamera)
                    bus.addBridge(camsim::BridgeConfig{});
                Rig rig(bus, mode, whiteboard);
                const std::string where = std::string("camera ") + (withCamera ? "yes" : "no") + ", whiteboard " +
                                          (whiteboard ? "yes" : "no") + ", mode " + std::to_string(mode);
                ASSERT_EQ(rig.controller->engine()->isReady(), withCamera) << where;
                ASSERT_FALSE(rig.controller->texts().t(5).isEmpty()) << "no language texts were read";

                for (int key = 1; key <= 6; ++key)
                    EXPECT_EQ(rig.item(key)->isEnabled(), withCamera) << where << ": T" << key;
                EXPECT_EQ(rig.item(7)->isEnabled(), whiteboard) << where << ": T7";
                for (int key : {8, 9, 10})
                    EXPECT_TRUE(rig.item(key)->isEnabled()) << where << ": T" << key;

                QAction* pen = rig.item(5);
                QAction* laser = rig.item(6);
                EXPECT_EQ(pen->isChecked(), mode == 0) << where;
                EXPECT_EQ(laser->isChecked(), mode == 1) << where;
                EXPECT_EQ(pen->font().weight(), mode == 0 ? QFont::Bold : QFont::Normal) << where;
                EXPECT_EQ(laser->font().weight(), mode == 1 ? QFont::Bold : QFont::Normal) << where;
                for (int key : {1, 2, 3, 4, 7, 8, 9, 10}) {
                    EXPECT_FALSE(rig.item(key)->isCheckable()) << where << ": T" << key;
                    EXPECT_FALSE(rig.item(key)->font().bold()) << where << ": T" << key;
                }

                QSystemTrayIcon* icon = rig.controller->trayIcon();
                EXPECT_EQ(icon->toolTip(), rig.controller->texts().m(withCamera ? 16 : 17)) << where;
                EXPECT_TRUE(icon->isVisible()) << where;
                EXPECT_EQ(rig.controller->trayMenu()->defaultAction(), rig.item(1)) << where;
            }
        }
    }
}

// The whiteboard's presence is read when the tray is built, not when the item is chosen.
TEST(Tray, WhiteboardItemFollowsTheProgramOnlyAtTheNextBuild) {
    EmptyBus bus;
    Rig rig(bus);
    ASSERT_FALSE(rig.item(7)->isEnabled());
    const QString whiteboard = rig.controller->whiteboardPath();
    ASSERT_EQ(whiteboard, rig.exeDir.filePath(QStringLiteral("Scrivan")));
    ASSERT_TRUE(makeExecutable(whiteboard));
    EXPECT_FALSE(rig.item(7)->isEnabled());
    rig.controller->createTrayActions();
    rig.controller->setupTray();
    EXPECT_TRUE(rig.item(7)->isEnabled());
}

// Each mode item on a camera: from the other mode it switches, starts the analysis that leads on to
// tracking, rebuilds the tray with the new marks and writes the mode to config.ini.
TEST(Tray, ModeItemSwitchesRebuildsAndWritesTheMode) {
    const struct {
        int from;
        int item;
        int to;
    } cases[] = {{0, 6, 1}, {1, 5, 0}};
    for (const auto& c : cases) {
        camsim::SimBus bus;
        bus.addBridge(camsim::BridgeConfig{});
        Rig rig(bus, c.from);
        vexamaincontrol& engine = *rig.controller->engine();
        ASSERT_TRUE(engine.isReady());
        engine.workflowStage = 4;
        QAction* chosen = rig.item(c.item);

        chosen->trigger();

        EXPECT_EQ(rig.controller->Pen_Touch_Mode, c.to) << "item T" << c.item;
        EXPECT_EQ(engine.workflowStage.load(), -1) << "item T" << c.item << ": tracking must follow the analysis";
        EXPECT_TRUE(QTest::qWaitFor([&engine] { return engine.activeReaders() > 0; }, kWaitMs))
            << "item T" << c.item << ": no background analysis started";
        EXPECT_NE(rig.item(c.item), chosen) << "item T" << c.item << ": the tray was not rebuilt";
        EXPECT_EQ(rig.item(5)->isChecked(), c.to == 0);
        EXPECT_EQ(rig.item(6)->isChecked(), c.to == 1);
        EXPECT_EQ(rig.item(5)->font().bold(), c.to == 0);
        EXPECT_EQ(rig.item(6)->font().bold(), c.to == 1);
        EXPECT_TRUE(rig.controller->trayIcon()->isVisible());
        EXPECT_EQ(rig.configValue("Configuration/Pen_Touch_Mode"), QString::number(c.to)) << "item T" << c.item;
    }
}

// Qt toggles a checkable item before its slot runs; choosing the mode already in force (or a mode
// item while the value is neither mode) must leave the marks showing the mode in force, start
// nothing, rebuild nothing and write nothing.
TEST(Tray, ModeItemOfTheModeInForceKeepsItsMarkAndChangesNothing) {
    const struct {
        int mode;
        int item;
    } cases[] = {{0, 5}, {1, 6}, {2, 5}, {2, 6}};
    for (const auto& c : cases) {
        camsim::SimBus bus;
        bus.addBridge(camsim::BridgeConfig{});
        Rig rig(bus, c.mode);
        QAction* chosen = rig.item(c.item);
        QMenu* menu = rig.controller->trayMenu();

        chosen->trigger();

        const std::string where = "mode " + std::to_string(c.mode) + ", T" + std::to_string(c.item);
        EXPECT_EQ(rig.controller->Pen_Touch_Mode, c.mode) << where;
        EXPECT_EQ(rig.item(c.item), chosen) << where << ": the tray was rebuilt";
        EXPECT_EQ(rig.controller->trayMenu(), menu) << where;
        EXPECT_EQ(rig.item(5)->isChecked(), c.mode == 0) << where;
        EXPECT_EQ(rig.item(6)->isChecked(), c.mode == 1) << where;
        EXPECT_EQ(rig.controller->engine()->activeReaders(), 0) << where << ": an analysis started";
        EXPECT_FALSE(QFile::exists(rig.controller->configFilePath())) << where << ": config.ini was written";
    }
}

// A rebuild must not leave the previous icon showing, nor its menu and items alive and reaching the
// controller.
TEST(Tray, RebuildHidesAndReleasesThePreviousBuild) {
    camsim::SimBus bus;
    bus.addBridge(camsim::BridgeConfig{});
    Rig rig(bus, 0);
    QPointer<QSystemTrayIcon> oldIcon = rig.controller->trayIcon();
    QPointer<QMenu> oldMenu = rig.controller->trayMenu();
    QPointer<QAction> oldLaser = rig.item(6);
    QPointer<QAction> oldAbout = rig.item(9);
    ASSERT_TRUE(oldIcon->isVisible());

    oldLaser->trigger();

    ASSERT_NE(rig.controller->trayIcon(), oldIcon.data());
    if (oldIcon) {
        EXPECT_FALSE(oldIcon->isVisible()) << "the previous icon still shows";
    }
    if (oldAbout) {
        // Still here until the loop is back: it must no longer reach the controller.
        EXPECT_FALSE(
            QObject::disconnect(oldAbout, &QAction::triggered, rig.controller.get(), &VexaPointer::StartAbout));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return oldIcon.isNull() && oldMenu.isNull() && oldLaser.isNull(); }, kWaitMs))
        << "the previous build was not released";
    EXPECT_TRUE(oldAbout.isNull());
    EXPECT_EQ(rig.controller->findChildren<QSystemTrayIcon*>().size(), 1);
    EXPECT_EQ(rig.controller->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

// The whiteboard program is the executable beside the driver, the keyboard the one on PATH; each is
// one program path with no arguments, so blanks in the folder stay part of the path.
TEST(Tray, LaunchersStartTheirProgramsAsOnePathWithoutArguments) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.filePath(QStringLiteral("bin with blanks"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString keyboard = bin + QStringLiteral("/onboard");
    ASSERT_TRUE(makeExecutable(keyboard));
    const QByteArray savedPath = qgetenv("PATH");

    EmptyBus bus;
    Rig rig(bus, 0, true);
    ASSERT_TRUE(rig.item(7)->isEnabled());

    rig.item(7)->trigger();
    qputenv("PATH", QFile::encodeName(bin));
    rig.item(8)->trigger();
    qputenv("PATH", QFile::encodeName(root.filePath(QStringLiteral("empty"))));
    MessageLog log;
    rig.item(8)->trigger();
    qputenv("PATH", savedPath);

    const std::vector<launch::LaunchRequest> expected = {
        {rig.exeDir.filePath(QStringLiteral("Scrivan")), {}},
        {keyboard, {}},
    };
    EXPECT_EQ(rig.launcher.requests(), expected);
    EXPECT_FALSE(log.messages("vexa.app", QtWarningMsg).isEmpty()) << "a missing keyboard went unreported";
}

// A program that does not start is reported in the log only; without a launcher nothing starts.
TEST(Tray, FailedOrImpossibleStartIsLoggedOnly) {
    EmptyBus bus;
    Rig rig(bus, 0, true);
    rig.launcher.setResult(false);
    {
        MessageLog log;
        rig.item(7)->trigger();
        EXPECT_EQ(rig.launcher.requests().size(), 1u);
        EXPECT_EQ(log.messages("vexa.app", QtWarningMsg).size(), 1) << "the failed start went unreported";
    }
    rig.controller->setLauncher(nullptr);
    MessageLog log;
    rig.item(7)->trigger();
    EXPECT_EQ(rig.launcher.requests().size(), 1u);
    EXPECT_EQ(log.messages("vexa.app", QtWarningMsg).size(), 1);
}

// What the About window shows while it runs modally; `close` dismisses it.
struct AboutSeen {
    bool shown = false;
    QString title;
    QString firmware;
    QString name;
    QString version;
};

// Watches for the modal About window, notes what it shows and presses Escape on it; gives up after
// the wait.
void watchAbout(AboutSeen& seen) {
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, &seen] {
        auto* dialog = qobject_cast<AboutDlg*>(QApplication::activeModalWidget());
        if (dialog != nullptr) {
            seen.shown = true;
            seen.title = dialog->windowTitle();
            seen.firmware = dialog->findChild<QLabel*>(QStringLiteral("labelHardVer"))->text();
            seen.name = dialog->findChild<QLabel*>(QStringLiteral("labelAppName"))->text();
            seen.version = dialog->findChild<QLabel*>(QStringLiteral("labelSoftVer"))->text();
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        if (dialog != nullptr || clock->elapsed() > kWaitMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

TEST(Tray, AboutShowsTheFirmwareOfEachCamera) {
    const struct {
        int cameras;
        const char* line;
    } cases[] = {{0, "Firmware Version : "}, {1, "Firmware Version : 2.5"}, {2, "Firmware Version : 2.5   2.7"}};
    QCoreApplication::setApplicationVersion(QStringLiteral("2.2.1.3"));
    for (const auto& c : cases) {
        camsim::SimBus bus;
        if (c.cameras >= 1)
            bus.addBridge(camera("VX000001", 2, 5));
        if (c.cameras >= 2)
            bus.addBridge(camera("VX000002", 2, 7));
        Rig rig(bus);
        ASSERT_EQ(rig.controller->engine()->cameraCount(), c.cameras);

        AboutSeen seen;
        watchAbout(seen);
        rig.controller->StartAbout();

        ASSERT_TRUE(seen.shown) << c.cameras << " cameras: the About window never showed";
        EXPECT_EQ(seen.firmware, QLatin1String(c.line)) << c.cameras << " cameras";
        EXPECT_EQ(seen.title, rig.controller->texts().t(9));
        EXPECT_EQ(seen.name, QStringLiteral("Quillex"));
        EXPECT_EQ(seen.version, QStringLiteral("Driver Version : 2.2.1.3"));
    }
}

// The About item runs the window from the event loop, not from inside the menu's click.
TEST(Tray, AboutItemOpensTheWindowOnceTheLoopIsBack) {
    EmptyBus bus;
    Rig rig(bus);
    AboutSeen seen;
    watchAbout(seen);
    rig.item(9)->trigger();
    EXPECT_FALSE(seen.shown) << "the About window ran inside the item's trigger";
    EXPECT_TRUE(QTest::qWaitFor([&seen] { return seen.shown; }, kWaitMs));
    EXPECT_EQ(seen.firmware, QStringLiteral("Firmware Version : "));
}

}  // namespace
