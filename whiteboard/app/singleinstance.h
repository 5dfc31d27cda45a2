#pragma once

// The whiteboard's first step once its application object exists: refuse to run beside another instance.

#include <functional>

// Exit code of a start refused because another whiteboard runs.
inline constexpr int kAlreadyRunningExitCode = 1;

// Takes the single-instance lock with `lock` (the application's SingleApplication::lock). When it is
// refused, shows the critical box titled "Scrivan" with the text "Scrivan already running" and the single
// button OK, without a parent, and once it is dismissed returns kAlreadyRunningExitCode without calling
// `run`: no window is created and the running instance is left alone. Otherwise returns what `run`
// returns (the program's window, event loop and exit code). GUI thread.
int runSingleInstance(const std::function<bool()>& lock, const std::function<int()>& run);
