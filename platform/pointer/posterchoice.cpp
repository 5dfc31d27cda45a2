/*
 * Turns two probes into one working output and a readable reason. makeSystemPoster() opens the
 * uinput poster at once but hands the X probe to choosePoster() as a callback, so the XTest poster
 * is created as a side effect of the decision. The poster matching the choice is then moved into
 * the result.
 */
#include "platform/pointer/posterchoice.h"

#include <utility>

#include "platform/pointer/uinputposter.h"
#include "platform/pointer/uinputwriter.h"
#include "platform/pointer/xtestposter.h"

namespace pointer {

PosterChoice choosePoster(const ProbeResult& uinput, const std::function<ProbeResult()>& xDisplay) {
    if (uinput.ok) {
        return {PosterKind::Uinput,
                QStringLiteral("a virtual pointer on %1, which reaches X11 and Wayland windows").arg(uinput.detail)};
    }
    const ProbeResult x = xDisplay();
    if (x.ok) {
        // The two-argument arg() fills both places in one pass, so a "%2" inside a detail would
        // stay plain text.
        return {PosterKind::XTest, QStringLiteral("XTest on the X display %1 (under Wayland it reaches XWayland "
                                                  "windows only); no uinput pointer: %2")
                                       .arg(x.detail, uinput.detail)};
    }
    return {PosterKind::None, QStringLiteral("the system cursor is not driven: no uinput pointer: %1; no XTest: %2")
                                  .arg(uinput.detail, x.detail)};
}

QString posterName(PosterKind kind) {
    switch (kind) {
        case PosterKind::Uinput:
            return QStringLiteral("uinput");
        case PosterKind::XTest:
            return QStringLiteral("XTest");
        case PosterKind::None:
            // Leaves the switch for the final return, which also answers a value outside the enum.
            break;
    }
    return QStringLiteral("none");
}

SystemPoster makeSystemPoster(const QRect& desktop, const QString& uinputPath, const QByteArray& display) {
    SystemPoster result;
    auto uinput = std::make_unique<UinputPoster>(desktop, std::make_unique<KernelUinputWriter>(uinputPath));
    ProbeResult uinputProbe{uinput->isOpen(), uinput->isOpen() ? uinputPath : uinput->error()};
    std::unique_ptr<XTestPoster> xtest;
    // When uinput failed, choosePoster() runs this before returning, so xtest is set when the else
    // branch below moves it; otherwise it stays null.
    result.choice = choosePoster(uinputProbe, [&] {
        xtest = std::make_unique<XTestPoster>(display);
        // Serves the messages only; the poster received display unchanged, even if empty.
        const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
        if (xtest->isOpen())
            return ProbeResult{true, QString::fromLocal8Bit(name)};
        if (name.isEmpty())
            return ProbeResult{false, QStringLiteral("DISPLAY is not set")};
        return ProbeResult{
            false, QStringLiteral("the X display %1 cannot be opened with XTest").arg(QString::fromLocal8Bit(name))};
    });
    if (result.choice.kind == PosterKind::Uinput)
        result.poster = std::move(uinput);
    else
        result.poster = std::move(xtest);  // an XTest poster without a display refuses every post
    return result;
}

}  // namespace pointer
