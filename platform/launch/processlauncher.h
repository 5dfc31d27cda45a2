#pragma once

// The system's way of starting a program: QProcess::startDetached with the program and its argument
// list. The started program outlives the driver.

#include "platform/launch/launcher.h"

namespace launch {

class ProcessLauncher final : public Launcher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
};

}  // namespace launch
