// The driver's start-up and run as a whole, in-process on the simulated camera: a refused second
// instance, and a normal start that runs until the quit item ends it.

#include "driver/app/driverstart.h"

#include <functional>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSplashScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "driver/app/vexapointer.h"
#include "driver/engine/vexamaincontrol.h"
#include "platform/notify/notifycenter.h"
#include "platform/pointer/pointerevents.h"
#include "tests/app/messagelog.h"
#include "tests/support/testservices.h"

namespace {

VexaPointer* runningController() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* controller = qobject_cast<VexaPointer*>(widget))
            return controller;
    }
    return nullptr;
}

bool splashVisible() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QSplashScreen*>(widget) != nullptr && widget->isVisible())
            return true;
    }
    return false;
}

// Calls `step` whenever events are processed (also inside the start-up's own processing) until it
// returns true.
class Poller {
public:
    explicit Poller(std::function<bool()> step) : m_step(std::move(step)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_step())
                m_timer.stop();
        });
        m_timer.start(10);
    }

private:
    std::function<bool()> m_step;
    QTimer m_timer;
};

class DriverStart : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
        bus.addBridge(camsim::BridgeConfig{});
    }
    void TearDown() override {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
    }

    camsim::SimBus bus;

    vexatest::TestServices services{bus};
};

TEST_F(DriverStart, SecondInstanceShowsTheQuillexBoxAndEndsWithOne) {
    struct Seen {
        bool box = false;
        QString title, text, expectedText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QList<QAbstractButton*> buttons;
        bool okButton = false;
        bool splashStillVisible = true;
        bool controllerVisible = true;
    } seen;
    Poller poller([&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return false;
        seen.box = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->buttons();
        seen.okButton = box->button(QMessageBox::Ok) != nullptr;
        seen.splashStillVisible = splashVisible();
        if (VexaPointer* controller = runningController()) {
            seen.expectedText = controller->texts().m(2);
            seen.controllerVisible = controller->isVisible();
        }
        box->button(QMessageBox::Ok)->click();
        return true;
    });

    MessageLog log;
    const int code = runDriver(services, [] { return false; });

    EXPECT_EQ(code, 1);
    ASSERT_TRUE(seen.box) << "no box was shown";
    EXPECT_EQ(seen.title, QStringLiteral("Quillex"));
    EXPECT_FALSE(seen.expectedText.isEmpty()) << "M2 is empty";
    EXPECT_EQ(seen.text, seen.expectedText) << "the box does not show M2";
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons.size(), 1);
    EXPECT_TRUE(seen.okButton);
    EXPECT_FALSE(seen.splashStillVisible) << "the splash stayed over the box";
    EXPECT_FALSE(seen.controllerVisible);
    // The refused instance never reached the start sequence: no camera was spoken to, no tray built.
    EXPECT_TRUE(bus.camera(0)->frameLog().empty()) << "the second instance sent the camera commands";
    for (const QString& message : log.messages())
        EXPECT_FALSE(message.endsWith(QStringLiteral("/Scrivan\"")));
    EXPECT_FALSE(log.messages("vexa.app", QtWarningMsg).isEmpty()) << "the refusal was not logged";
    // The pictures are compiled in under the names the start-up and the tray load.
    EXPECT_FALSE(QPixmap(QStringLiteral(":/VexaPointer/splash")).isNull());
    EXPECT_FALSE(QIcon(QStringLiteral(":/VexaPointer/icon")).isNull());
}

// A normal start: the loop runs after the start sequence, survives the closing of a message box while
// no other window shows, and ends with 0 through the quit item, which saves the sensor values.
TEST_F(DriverStart, RunsUntilTheQuitItemAndSurvivesClosedBoxes) {
    struct Seen {
        bool running = false;
        bool controllerVisible = true;
        bool splashStillVisible = true;
        QString version;
        bool quitOnLastWindowClosed = true;
        bool windowIcon = false;
        bool cameraReady = false;
        bool quitItemReached = false;
    } seen;
    QMessageBox* box = nullptr;
    Poller poller([&] {
        VexaPointer* controller = runningController();
        // The tray exists once the start sequence ran; loop level 1 is the driver's own event loop.
        if (controller == nullptr || controller->trayIcon() == nullptr || QThread::currentThread()->loopLevel() != 1) {
            return false;
        }
        seen.running = true;
        seen.controllerVisible = controller->isVisible();
        seen.splashStillVisible = splashVisible();
        seen.version = QCoreApplication::applicationVersion();
        seen.quitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
        seen.windowIcon = !QApplication::windowIcon().isNull();
        seen.cameraReady = controller->engine()->isReady();

        // The only visible window (the tray's balloon goes first); closing it must not end the driver.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible())
                widget->hide();
        }
        box = new QMessageBox(QMessageBox::Information, QString(), QStringLiteral("a box"), QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        QTimer::singleShot(0, box, [box] { box->close(); });
        // A timer event, not a posted one: events posted while the loop is being told to end still
        // run in the same pass, a timer due later does not.
        QTimer::singleShot(100, controller, [controller, &seen] {
            seen.quitItemReached = true;
            controller->trayAction(10)->trigger();
        });
        return true;
    });

    MessageLog log;
    const int code = runDriver(services, [] { return true; });

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(seen.running) << "the event loop never ran with the tray built";
    EXPECT_FALSE(seen.controllerVisible);
    EXPECT_FALSE(seen.splashStillVisible);
    EXPECT_EQ(seen.version, QStringLiteral("2.2.1.3"));
    EXPECT_FALSE(seen.quitOnLastWindowClosed);
    EXPECT_TRUE(seen.windowIcon) << "the application icon did not load from the resources";
    EXPECT_TRUE(seen.cameraReady);

    EXPECT_TRUE(seen.quitItemReached) << "closing the box ended the event loop";
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/config.ini";
    EXPECT_TRUE(QSettings(config, QSettings::IniFormat).contains("Sensor_Parameter/Contrast"))
        << "the quit item did not save the sensor values";
    const int mainDestroy = log.indexOf(QStringLiteral("main destroy"));
    const int engineDestroy = log.indexOf(QStringLiteral("maincontrol destroy"));
    EXPECT_NE(mainDestroy, -1);
    EXPECT_GT(engineDestroy, mainDestroy);
}

// Without uinput, an X display or a session bus the program still gets services that work: the
// cursor's events are refused, and the link stays inside the process, where the engine's own status
// observer still hears what is posted. Each lack is logged once, not at every event.
TEST(DriverPlatform, WithoutPointerOutputOrSessionBusTheDriverRunsOnWhatWorks) {
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray busAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vexa-no-session-bus");
    MessageLog log;
    {
        DriverPlatform platform(QStringLiteral("/nonexistent/vexa-no-uinput"));
        EXPECT_EQ(platform.pointerOutput().kind, pointer::PosterKind::None)
            << platform.pointerOutput().reason.toStdString();
        EXPECT_FALSE(platform.hasSessionBus());
        EXPECT_FALSE(platform.poster().post(pointer::MouseEvent{}));

        camsim::SimBus bus;
        vexamaincontrol engine(EngineServices{bus, platform.poster(), platform.center()});
        for (int i = 0; i < 3; ++i)
            engine.pointerOutput().SendPointData(101, 20, 10 + i, 20);
        platform.center().post(u"TalvoVexaPointer", u"com.talvo.vexapointer", {{u"Status", u"Daroro"}}, true);
        const QDeadlineTimer deadline(10000);
        while (!engine.pointerOutput().drawingMode() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(engine.pointerOutput().drawingMode());
    }
    EXPECT_EQ(log.messages("vexa.app", QtWarningMsg).size(), 2) << log.messages().join('\n').toStdString();
    EXPECT_TRUE(log.messages("vexa.notify", QtWarningMsg).size() <= 1)
        << "the pen posts must not each warn: " << log.messages().join('\n').toStdString();
    if (display.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", display);
    if (busAddress.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress);
}

}  // namespace
