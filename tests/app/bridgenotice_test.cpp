// What the driver tells a user whose camera bridge it may not use, on the libftdi1 bus over emulated
// bridges: a camera bridge this user may not open, or a libusb that does not start, is said on
// standard error and in the tray's balloon, naming the udev rule and the README's section; a camera
// that opens, or no camera at all, gets the usual balloon.

#include <memory>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "driver/app/vexapointer.h"
#include "driver/engine/vexamaincontrol.h"
#include "platform/ftdi/libftdibus.h"
#include "tests/support/testservices.h"
#include "tests/usbemu/usbemu.h"

namespace {

struct NoticeCase {
    const char* name;
    bool camera;
    bool noPermission;
    bool usbFails;
    bool ready;
    const char* noticeNames;  // in the balloon and on standard error; null: the usual balloon
};

const NoticeCase kCases[] = {
    {"camera this user may not open", true, true, false, false, "60-vexapointer.rules"},
    {"libusb that does not start", true, false, true, false, "libusb"},
    {"camera that opens", true, false, false, true, nullptr},
    {"no camera", false, false, false, false, nullptr},
};

TEST(BridgeNotice, TheTrayAndStandardErrorSayWhatKeepsTheCamera) {
    for (const NoticeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
        usbemu::Emulator& emu = usbemu::Emulator::instance();
        emu.reset();
        if (c.camera) {
            camsim::BridgeConfig config;
            config.camera.pacing = camsim::Pacing::Stepped;
            usbemu::DeviceConfig device;
            device.noPermission = c.noPermission;
            emu.addBridge(config, device);
        }
        emu.setInitFails(c.usbFails);
        {
            ftdi::LibFtdiBus bus;
            vexatest::TestServices services(bus);
            QTemporaryDir exeDir;
            VexaPointer controller(services);
            controller.loadLanguageFrom(QCoreApplication::applicationDirPath() + QStringLiteral("/language"));
            controller.setExecutableFolder(exeDir.path());
            controller.setBridgeNotice([&bus] { return QString::fromStdString(bus.accessNotice()); });
            vexamaincontrol& engine = *controller.engine();
            ::testing::internal::CaptureStderr();
            engine.InitDeviceCheck();
            controller.createTrayActions();
            controller.setupTray();
            const std::string err = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(engine.isReady(), c.ready);
            const QString balloon = controller.trayBalloonText();
            if (c.noticeNames != nullptr) {
                EXPECT_TRUE(balloon.contains(QLatin1String(c.noticeNames))) << balloon.toStdString();
                EXPECT_TRUE(balloon.contains(QLatin1String("\"Real cameras\""))) << balloon.toStdString();
                EXPECT_NE(err.find(balloon.toStdString()), std::string::npos) << err;
            } else {
                EXPECT_EQ(balloon, controller.texts().m(c.ready ? 18 : 19));
                EXPECT_EQ(err.find("60-vexapointer.rules"), std::string::npos) << err;
            }
            engine.StopDevice();
        }
        emu.reset();
    }
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
}

}  // namespace
