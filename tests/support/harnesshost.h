#pragma once

// What the engine-level system harnesses share: the controller's stand-in that the engine reaches as its
// Qt parent, and conditions waited for with deadlines while the event loop runs. GUI thread only.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include "tests/support/testhost.h"

namespace vexaharness {

// The engine's host in place of the tray controller: a set-up of its own, the two calibration-window
// texts (none unless the harness sets them), English, and the temporary folder as the driver's folder.
using Host = vexatest::TestHost;

// A check of a harness: said on standard error as "ok: ..." or "FAIL: ...", and counted when it fails.
inline int& failures() {
    static int count = 0;
    return count;
}

inline void check(bool ok, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    if (!ok)
        ++failures();
}

// Runs the event loop until `done` holds or `ms` have passed; whether it holds.
inline bool waitFor(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    QTimer tick;
    tick.start(5);
    for (;;) {
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Lets the event loop run for `ms` (for a pointer to come to rest, say).
inline void pause(int ms) {
    const QDeadlineTimer deadline(ms);
    waitFor([&] { return deadline.hasExpired(); }, ms + 1000);
}

// The value below which `fraction` of `values` lie (the nearest rank).
inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t at =
        std::min(values.size() - 1, static_cast<std::size_t>(std::ceil(fraction * values.size())) - 1);
    return values[at];
}

}  // namespace vexaharness
