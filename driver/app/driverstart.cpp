#include "driver/app/driverstart.h"

#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QSplashScreen>
#include <QThread>
#include <QTimer>

#include "driver/app/applog.h"
#include "driver/app/driverresources.h"
#include "driver/app/quitsignals.h"
#include "driver/app/singleapplication.h"
#include "driver/app/vexapointer.h"
#include "driver/engine/vexamaincontrol.h"
#include "platform/launch/processlauncher.h"
#include "platform/notify/dbuscenter.h"
#include "platform/notify/localcenter.h"
#include "platform/pointer/pointerevents.h"
#include "platform/pointer/screenscale.h"

namespace {

// Hiding and showing again puts the splash back on top with its new line drawn.
void showStatus(QSplashScreen& splash, const QString& status) {
    splash.showMessage(status, Qt::AlignLeft, Qt::white);
    splash.hide();
    splash.show();
}

}  // namespace

pointer::ScreenScale screenScaleOf(const QList<QScreen*>& screens) {
    std::vector<pointer::ScreenScale::Screen> table;
    for (const QScreen* screen : screens)
        table.push_back({screen->geometry(), screen->devicePixelRatio()});
    return pointer::ScreenScale(std::move(table));
}

QString uinputDevicePath() {
    return qEnvironmentVariableIsSet("VEXA_UINPUT_DEVICE") ? qEnvironmentVariable("VEXA_UINPUT_DEVICE")
                                                           : QStringLiteral("/dev/uinput");
}

DriverPlatform::DriverPlatform(const QString& uinputPath)
    : m_launcher(std::make_unique<launch::ProcessLauncher>()), m_screenWatch(std::make_unique<QObject>()) {
    const pointer::ScreenScale scale = screenScaleOf(QGuiApplication::screens());
    pointer::SystemPoster pointerOutput = pointer::makeSystemPoster(scale.deviceBounds(), uinputPath);
    m_poster = std::move(pointerOutput.poster);
    m_pointerOutput = pointerOutput.choice;
    if (m_pointerOutput.kind == pointer::PosterKind::None)
        qCWarning(lcApp).noquote() << "pointer output: none -" << m_pointerOutput.reason;
    else
        qCInfo(lcApp).noquote() << "pointer output:" << pointer::posterName(m_pointerOutput.kind) << "-"
                                << m_pointerOutput.reason;

    // The engine's areas and the posts are in logical pixels; both outputs speak device pixels, so a
    // scaled display needs the screens' scale, whenever they change.
    pointer::EventPoster* poster = m_poster.get();
    auto update = [poster] { poster->setScreenScale(screenScaleOf(QGuiApplication::screens())); };
    auto follow = [this, update](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, m_screenWatch.get(), update);
    };
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, m_screenWatch.get(), [update, follow](QScreen* s) {
        follow(s);
        update();
    });
    // Whether the screen going is still listed while its signal is emitted differs between Qt's
    // versions: the scale is taken once the removal is over.
    QObject* watch = m_screenWatch.get();
    QObject::connect(qApp, &QGuiApplication::screenRemoved, watch,
                     [watch, update] { QTimer::singleShot(0, watch, update); });
    poster->setScreenScale(scale);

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
              launch::Launcher* launcher, usbwatch::Watcher* usbWatcher, QuitSignals* quitSignals,
              std::function<QString()> bridgeNotice) {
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
    // Connected before anything can wait: a signal during the start is taken once the loop runs.
    if (quitSignals != nullptr)
        QObject::connect(quitSignals, &QuitSignals::quitRequested, &controller, &QWidget::close);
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
