#pragma once

// The driver's start-up, run and shut-down, for a process whose application object exists.

#include <functional>
#include <memory>

#include <QString>

#include "driver/engine/engineservices.h"
#include "platform/pointer/posterchoice.h"

namespace launch {
class Launcher;
}
namespace notify {
class Center;
}
namespace usbwatch {
class Watcher;
}
namespace pointer {
class EventPoster;
class ScreenScale;
}  // namespace pointer
class QObject;
class QScreen;
template <typename T>
class QList;
class SingleApplication;
class QuitSignals;

// The uinput device the driver's pointer output tries: $VEXA_UINPUT_DEVICE when set, else /dev/uinput.
// Tests that run the driver on a private X server name a missing one, so the cursor they watch stays on
// their display instead of the machine's own session.
QString uinputDevicePath();

// The program's own pointer output, notification link and program starts: the system cursor through a
// uinput virtual pointer where `uinputPath` can be written, else through XTest on the X display that
// $DISPLAY names (both with the screens' scale from logical to device pixels, kept up to date as
// screens come, go or change); the notification center on the D-Bus session bus; QProcess's detached start. Which
// pointer output is used, and why, is logged at construction. Without either output (a console
// session without uinput access) the cursor's events are dropped; without a session bus the link stays
// inside the process, so pens and the whiteboard's status are not exchanged. Either lack is logged once
// and the driver runs on with what works. Made after the application object, on the GUI thread (it
// reads the screens for the uinput pointer's range); it must outlive the controller that uses it.
class DriverPlatform {
public:
    explicit DriverPlatform(const QString& uinputPath = uinputDevicePath());
    ~DriverPlatform();
    DriverPlatform(const DriverPlatform&) = delete;
    DriverPlatform& operator=(const DriverPlatform&) = delete;

    pointer::EventPoster& poster() { return *m_poster; }
    notify::Center& center() { return *m_center; }
    launch::Launcher& launcher() { return *m_launcher; }
    const pointer::PosterChoice& pointerOutput() const { return m_pointerOutput; }
    bool hasSessionBus() const { return m_hasSessionBus; }

private:
    std::unique_ptr<pointer::EventPoster> m_poster;
    std::unique_ptr<notify::Center> m_center;
    std::unique_ptr<launch::Launcher> m_launcher;
    // Context of the screen-change connections that reach the poster; goes before it.
    std::unique_ptr<QObject> m_screenWatch;
    pointer::PosterChoice m_pointerOutput;
    bool m_hasSessionBus = false;
};

// The screens' scale from desktop (logical) pixels to device pixels, as Qt lays the screens out.
pointer::ScreenScale screenScaleOf(const QList<QScreen*>& screens);

// Shows the splash, builds the controller on `services`, reads the language file and config.ini,
// then takes the single-instance lock with `lock`; when another instance holds it, shows the
// "Quillex" box and returns 1. Otherwise runs the start sequence and the event loop and returns the
// loop's exit code (0 on every normal end) once the controller is gone. `guard`, when given, is the
// application's single-instance guard, whose closeData() closes the controller. The tray starts its
// programs through `launcher` (none started without one). `usbWatcher`, when given, reports the camera
// bridges that come and go (the start sequence starts it); it must outlive the controller.
// `quitSignals`, when given, closes the controller as the tray's quit item does. `bridgeNotice`, when
// given, tells what keeps camera bridges from the driver (VexaPointer::setBridgeNotice). GUI thread.
int runDriver(const EngineServices& services, const std::function<bool()>& lock, SingleApplication* guard = nullptr,
              launch::Launcher* launcher = nullptr, usbwatch::Watcher* usbWatcher = nullptr,
              QuitSignals* quitSignals = nullptr, std::function<QString()> bridgeNotice = {});
