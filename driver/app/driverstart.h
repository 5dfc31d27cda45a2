#pragma once

// The driver's start-up, run and shut-down, for a process whose application object exists.

#include <functional>
#include <memory>

#include <QString>

#include "driver/engine/engineservices.h"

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
}
class SingleApplication;

// The program's own pointer output, notification link and program starts: XTest on the X display
// that $DISPLAY names, the notification center on the D-Bus session bus and QProcess's detached
// start. Without a display (the offscreen platform, a console session) the cursor's events are
// dropped; without a session bus the link stays inside the process, so pens and the whiteboard's
// status are not exchanged. Either case is logged once and the driver runs on with what works. Made
// after the application object, on the GUI thread; it must outlive the controller that uses it.
class DriverPlatform {
public:
    DriverPlatform();
    ~DriverPlatform();
    DriverPlatform(const DriverPlatform&) = delete;
    DriverPlatform& operator=(const DriverPlatform&) = delete;

    pointer::EventPoster& poster() { return *m_poster; }
    notify::Center& center() { return *m_center; }
    launch::Launcher& launcher() { return *m_launcher; }
    bool hasDisplay() const { return m_hasDisplay; }
    bool hasSessionBus() const { return m_hasSessionBus; }

private:
    std::unique_ptr<pointer::EventPoster> m_poster;
    std::unique_ptr<notify::Center> m_center;
    std::unique_ptr<launch::Launcher> m_launcher;
    bool m_hasDisplay = false;
    bool m_hasSessionBus = false;
};

// Shows the splash, builds the controller on `services`, reads the language file and config.ini,
// then takes the single-instance lock with `lock`; when another instance holds it, shows the
// "Quillex" box and returns 1. Otherwise runs the start sequence and the event loop and returns the
// loop's exit code (0 on every normal end) once the controller is gone. `guard`, when given, is the
// application's single-instance guard, whose closeData() closes the controller. The tray starts its
// programs through `launcher` (none started without one). `usbWatcher`, when given, reports the camera
// bridges that come and go (the start sequence starts it); it must outlive the controller.
// `bridgeNotice`, when given, tells what keeps camera bridges from the driver (VexaPointer::setBridgeNotice).
// GUI thread.
int runDriver(const EngineServices& services, const std::function<bool()>& lock, SingleApplication* guard = nullptr,
              launch::Launcher* launcher = nullptr, usbwatch::Watcher* usbWatcher = nullptr,
              std::function<QString()> bridgeNotice = {});
