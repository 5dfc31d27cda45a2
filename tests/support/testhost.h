#pragma once

// The engine's host in place of the tray controller, for the engine's tests and harnesses: a set-up
// of its own, the calibration window's two texts, the language and the driver's folder as the test
// sets them, and each save of sensor values the engine asks for, in order. GUI thread.

#include <vector>

#include <QDir>
#include <QObject>
#include <QString>

#include "driver/engine/enginehost.h"
#include "driver/engine/setup/driversetup.h"
#include "driver/engine/windows/engineermode.h"

namespace vexatest {

class TestHost : public QObject, public EngineHost {
public:
    DriverSetup& driverSetup() override { return setup; }
    QString calibrationText(int index) const override { return index == 0 ? firstText : secondText; }
    int languageIndex() const override { return language; }
    // The temporary folder unless the test names a folder of its own.
    QString bundleFolder() const override { return folder.isEmpty() ? QDir::tempPath() : folder; }
    void saveSensorParameters(int devNum) override {
        saved.push_back(devNum);
        savedValues.push_back(SensorValues{setup.Contrast.load(), setup.Contrast2.load(), setup.Gain.load(), 0, 0,
                                           setup.ThresholdStatus.load()});
    }

    DriverSetup setup;
    QString firstText;
    QString secondText;
    int language = 1;  // English
    QString folder;
    std::vector<int> saved;                 // the cameras whose sensor values were saved
    std::vector<SensorValues> savedValues;  // the set-up's values at each save; threshold fields unused
};

}  // namespace vexatest
