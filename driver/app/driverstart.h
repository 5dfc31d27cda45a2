#pragma once

// The driver's start-up, run and shut-down, for a process whose application object exists.

#include <functional>

namespace ftdi {
class Bus;
}
class SingleApplication;

// Shows the splash, builds the controller on `bus`, reads the language file and config.ini, then
// takes the single-instance lock with `lock`; when another instance holds it, shows the "Quillex"
// box and returns 1. Otherwise runs the start sequence and the event loop and returns the loop's
// exit code (0 on every normal end) once the controller is gone. `guard`, when given, is the
// application's single-instance guard, whose closeData() closes the controller. GUI thread.
int runDriver(ftdi::Bus& bus, const std::function<bool()>& lock, SingleApplication* guard = nullptr);
