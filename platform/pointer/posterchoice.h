#pragma once

// Which poster drives the system cursor in this session, and why. The uinput pointer reaches every
// window under X11 and Wayland, so it comes first wherever the user may write to /dev/uinput; XTest on
// the X display comes next (an X11 session without uinput access; under Wayland it reaches XWayland's
// windows only); without either the cursor is not driven.

#include <functional>
#include <memory>

#include <QByteArray>
#include <QRect>
#include <QString>

#include "platform/pointer/pointerevents.h"

namespace pointer {

enum class PosterKind { Uinput, XTest, None };

// What one probe found: whether that output works here, and in words what was used or what failed.
struct ProbeResult {
    bool ok = false;
    QString detail;
};

struct PosterChoice {
    PosterKind kind = PosterKind::None;
    QString reason;

    friend bool operator==(const PosterChoice&, const PosterChoice&) = default;
};

// The decision alone. `xDisplay` is asked only when uinput failed, so a session with uinput opens no X
// connection it would not use.
PosterChoice choosePoster(const ProbeResult& uinput, const std::function<ProbeResult()>& xDisplay);

QString posterName(PosterKind kind);  // "uinput", "XTest", "none"

struct SystemPoster {
    std::unique_ptr<EventPoster> poster;  // never null; refuses every post when the choice is None
    PosterChoice choice;
};

// Tries the uinput pointer on `uinputPath` over `desktop` (device pixels), then XTest on `display`
// (empty for $DISPLAY), and keeps the first that works.
SystemPoster makeSystemPoster(const QRect& desktop, const QString& uinputPath = QStringLiteral("/dev/uinput"),
                              const QByteArray& display = QByteArray());

}  // namespace pointer
