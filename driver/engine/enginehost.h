#pragma once

// What the engine needs of the object that owns it (the tray controller). The engine finds it as
// its Qt parent, once per operation, and never keeps the pointer.

#include <QString>

#include "driver/engine/setup/driversetup.h"

class EngineHost {
public:
    virtual ~EngineHost() = default;

    virtual DriverSetup& driverSetup() = 0;

    // Instruction lines of the manual calibration window and the language index (0 and 7 are
    // right to left).
    virtual QString calibrationText(int index) const = 0;  // 0: CW1, 1: CW2
    virtual int languageIndex() const = 0;

    // The driver's own writable folder (settings, calibration scratch pictures).
    virtual QString bundleFolder() const = 0;

    // Writes the sensor parameter set to config.ini; the camera number does not change what is written.
    virtual void saveSensorParameters(int devNum) = 0;

    // What the hot-plug reaction asks of the controller (GUI thread). A host without a tray or a
    // wizard does nothing.
    // Hides the tray icon shown and builds the tray's actions, menu and icon anew for the cameras now
    // counted.
    virtual void rebuildTray() {}
    // Reads the two-camera set-up (param.ini) into the set-up and both camera records; readers stopped.
    virtual void loadTwoCameraSetup() {}
    // Hides the setup wizard and lets it go once the handler running now has returned.
    virtual void closeSetupWizard() {}
    // Opens the setup wizard, or raises the one shown.
    virtual void startSetupWizard() {}
    // Shows the controller's window and hides it again at once.
    virtual void flashControllerWindow() {}
};
