#include "driver/app/driverstart.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QSplashScreen>
#include <QThread>

#include "driver/app/applog.h"
#include "driver/app/driverresources.h"
#include "driver/app/singleapplication.h"
#include "driver/app/vexapointer.h"
#include "driver/engine/vexamaincontrol.h"
#include "platform/launch/processlauncher.h"
#include "platform/notify/dbuscenter.h"
#include "platform/notify/localcenter.h"
#include "platform/pointer/xtestposter.h"

namespace {

// Hiding and showing again puts the splash back on top with its new line drawn.
void showStatus(QSplashScreen& splash, const QString& status) {
    splash.showMessage(status, Qt::AlignLeft, Qt::white);
    splash.hide();
    splash.show();
}

}  // namespace

DriverPlatform::DriverPlatform() : m_launcher(std::make_unique<launch::ProcessLauncher>()) {
    auto poster = std::make_unique<pointer::XTestPoster>();
    m_hasDisplay = poster->isOpen();
    m_poster = std::move(poster);
    if (!m_hasDisplay)
        qCWarning(lcApp) << "no X display with XTest: the system cursor is not driven";

    auto bus = std::make_unique<notify::DBusCenter>();
    m_hasSessionBus = bus->isConnected();
    if (m_hasSessionBus) {
        m_center = std::move(bus);
    } else {
        // An unconnected bus center would warn at every pen event; the in-process one stays quiet.
        qCWarning(lcApp) << "no D-Bus session bus: pens and the whiteboard's status are not exchanged";
        m_center = std::make_unique<notify::LocalCenter>();
    }
}

DriverPlatform::~DriverPlatform() = default;

int runDriver(const EngineServices& services, const std::function<bool()>& lock, SingleApplication* guard,
              launch::Launcher* launcher, usbwatch::Watcher* usbWatcher, std::function<QString()> bridgeNotice) {
    initDriverResources();
    // A tray program: closing a message box while no other window shows must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationVersion(QStringLiteral("2.2.1.3"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/VexaPointer/icon")));

    QPixmap pixmap(QStringLiteral(":/VexaPointer/splash"));
    QSplashScreen splash(pixmap, Qt::WindowStaysOnTopHint);
    splash.show();
    showStatus(splash, QStringLiteral("Loading Resource"));

    VexaPointer controller(services);
    controller.setLauncher(launcher);
    controller.setBridgeNotice(std::move(bridgeNotice));
    controller.engine()->setUsbWatcher(usbWatcher);
    controller.loadLanguage();
    QThread::msleep(1000);

    showStatus(splash, QStringLiteral("Loading INI"));
    controller.loadINIFile();
    QThread::msleep(1000);

    controller.hide();
    splash.finish(&controller);

    if (!lock()) {
        qCWarning(lcApp) << "another driver of this user is running; this one ends";
        QMessageBox::critical(nullptr, QStringLiteral("Quillex"), controller.texts().m(2), QMessageBox::Ok);
        return 1;
    }

    controller.initialStart();
    if (guard != nullptr)
        QObject::connect(guard, &SingleApplication::closeData, &controller, &QWidget::close);
    return QApplication::exec();
}
