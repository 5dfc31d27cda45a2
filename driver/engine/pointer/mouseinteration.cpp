/*
 * Turns what each picture shows of a pointer, a spot or none, into press, move, release, double
 * and hold codes. An on-operation computes the position, tests the area, counts the picture and
 * picks the codes from per-pointer counters and the last code; output() sends them as mouse events
 * for pointer 0 or as notifications for the pens. An off-operation is expected for every picture
 * without a spot: the first releases a held press, and repeated ones let the double-tap window run
 * out.
 */
#include "driver/engine/pointer/mouseinteration.h"

#include <climits>
#include <cmath>

#include <QDebug>

#include "common/notifystring.h"

namespace {

const char16_t kNotificationName[] = u"TalvoVexaPointer";
const char kObjectString[] = "com.talvo.vexapointer";

constexpr int kPenIdBase = 100;

// Pointer-0 codes: the system-cursor events of MouseEvent().
constexpr int kDrag = 10;
constexpr int kRightDown = 30;
constexpr int kLeftDown = 50;
constexpr int kLeftUp = 60;
constexpr int kDoubleClick = 70;
constexpr int kRightUp = 90;

// Pen codes of the notifications.
constexpr int kPenDown = 10;
constexpr int kPenMove = 20;
constexpr int kPenUp = 30;
constexpr int kPenDoubleTap = 40;
constexpr int kPenLongPress = 50;

constexpr int kDoubleTapDistance = 20;  // pixels between the first pictures of the two taps, exclusive
constexpr int kHoldDistance = 5;        // pixels from the press point, exclusive
constexpr int kHoldFirstPicture = 3;    // the first picture of a contact that may count as held
constexpr int kMovedPictures = 4;       // a first tap that moved on this many pictures is no tap
constexpr int kDoubleTapWindow = 25;    // released pictures in which a second tap may begin

}  // namespace

// What differs between the system cursor and a pen; the machine itself is shared.
struct MouseInteration::Rules {
    // A hold that fires restarts the contact count while the spot is still there, so the next
    // picture looks like the first of a contact. The last code, still the hold's second code,
    // keeps it from pressing again.
    int newContactUnless;  // the first picture of a contact starts a press unless the last code is this
    int doubleCode;
    int pressCode;
    // The hold count starts growing at picture 3, so it is n - 3 when picture n is tested. The
    // cursor needs more than 25, first reached at picture 29, its last allowed one: a single
    // picture away from the press point after that start rules the hold out for this contact. A
    // pen needs more than 50, so picture 54 at the earliest.
    int holdLastPicture;  // contact picture count up to which holding still counts
    int holdExceeds;      // the hold count that must be exceeded to fire
    int holdFirstCode;
    int holdSecondCode;  // also the last code afterwards, which blocks firing again
    int moveCode;
    int releasedCode;  // the last code after a release
};

const MouseInteration::Rules& MouseInteration::rulesFor(int pointer) {
    static const Rules cursor{.newContactUnless = kRightDown,
                              .doubleCode = kDoubleClick,
                              .pressCode = kLeftDown,
                              .holdLastPicture = 29,
                              .holdExceeds = 25,
                              .holdFirstCode = kLeftUp,
                              .holdSecondCode = kRightDown,
                              .moveCode = kDrag,
                              .releasedCode = kLeftUp};
    // A pen's long press has no last picture: it may fire however long the contact has lasted.
    static const Rules pen{.newContactUnless = kPenLongPress,
                           .doubleCode = kPenDoubleTap,
                           .pressCode = kPenDown,
                           .holdLastPicture = INT_MAX,
                           .holdExceeds = 50,
                           .holdFirstCode = kPenUp,
                           .holdSecondCode = kPenLongPress,
                           .moveCode = kPenMove,
                           .releasedCode = kPenUp};
    return pointer == 0 ? cursor : pen;
}

MouseInteration::MouseInteration(pointer::EventPoster& poster, notify::Center& center)
    : m_center(center), m_object(QString::fromLatin1(kObjectString)), m_poster(poster) {
    for (int p = 0; p < kPointers; ++p) {
        m_lastCode[p] = kLeftUp;
    }
    SetNotification();
}

MouseInteration::~MouseInteration() {
    m_center.removeObserver(this, kNotificationName);
    // A notification arriving after this object is gone must not reach it through the global hook.
    void* self = this;
    // Clears the hook only while it still points here; an object that has registered itself since
    // then keeps it.
    g_dlg.compare_exchange_strong(self, nullptr);
}

void MouseInteration::SetArea(QRect rect) {
    m_area = rect;
}

void MouseInteration::setCurvefittingData(int mode, double t, bool windowFlag) {
    m_mode.store(mode, std::memory_order_relaxed);
    m_t.store(t, std::memory_order_relaxed);
    m_windowFlag.store(windowFlag, std::memory_order_relaxed);
}

bool MouseInteration::MouseOnEventIn(QRect area, int pointer, int x, int y) {
    if (!valid(pointer)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(m_pairLock);
    SetArea(area);
    return onEvent(pointer, x, y);
}

bool MouseInteration::MouseOffEventOf(int pointer) {
    if (!valid(pointer)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(m_pairLock);
    return offEvent(pointer);
}

void MouseInteration::releasePressed() {
    // The loop calls offEvent() directly because MouseOffEventOf() would take this non-recursive
    // lock a second time.
    std::lock_guard<std::mutex> guard(m_pairLock);
    for (int p = 0; p < kDrivenPointers; ++p) {
        if (m_pressed[p])
            offEvent(p);
    }
}

// Truncation decides the limits: an offset of (4, 2) is 4.47, counts as 4 and is within the hold
// distance of 5, while (3, 4) gives 5 and is not. The squares are summed as int; offsets up to
// 32767 on both axes fit.
int MouseInteration::CalcDistance(QPoint p, int x, int y) {
    return static_cast<int>(std::sqrt(static_cast<double>(Square(p.x() - x) + Square(p.y() - y))));
}

// Runs before the area test, so positions outside the area still feed the curve and become the
// current point, where an unsmoothed release is reported.
QPoint MouseInteration::position(int p, int x, int y) {
    QPoint at(x, y);
    if (m_mode.load(std::memory_order_relaxed) == 1) {
        m_rawPoint[p] = at;
        m_curve.insertConnerPoint(p, at, m_windowFlag.load(std::memory_order_relaxed));
        at = m_curve.calBSpline(p, static_cast<float>(m_t.load(std::memory_order_relaxed)));
        m_curve.setLastSmoothedPoint(p, at);
    }
    m_currentX[p] = at.x();
    m_currentY[p] = at.y();
    return at;
}

// The two code sets overlap, so a code has a meaning only together with its pointer: 10 is a drag
// for the cursor and a press for a pen.
void MouseInteration::output(int p, int code, QPoint at) {
    if (p == 0) {
        MouseEvent(at.x(), at.y(), code);
    } else {
        SendPointData(kPenIdBase + p, code, at.x(), at.y());
    }
}

bool MouseInteration::onEvent(int p, int x, int y) {
    const Rules& r = rulesFor(p);
    const QPoint at = position(p, x, y);
    // An area with left 0 and right 1919 takes x from 1 to 1919. A picture outside changes no
    // count and releases nothing: a press stays held until an off-operation, and a contact that
    // began outside presses at its first picture inside.
    if (!(m_area.left() < at.x() && at.x() <= m_area.right() && m_area.top() < at.y() && at.y() <= m_area.bottom())) {
        return true;
    }
    ++m_contactCount[p];

    if (m_contactCount[p] == 1 && m_lastCode[p] != r.newContactUnless) {
        ++m_tapCount[p];
        // m_moved still describes the first tap, because it is updated only while the tap count is
        // 1. A second contact that fails this test becomes a plain press and leaves the count at
        // 2, so no double can follow until a hold or the closing window sets it back to 0.
        if (m_tapCount[p] == 2 && CalcDistance(m_firstTapPoint[p], at.x(), at.y()) < kDoubleTapDistance &&
            !m_moved[p] && !m_drawingMode.load()) {
            output(p, r.doubleCode, at);
            m_lastCode[p] = r.doubleCode;
            m_tapCount[p] = 0;
            m_dcWindowCount[p] = 0;
            m_pressed[p] = true;
            m_dcWindow[p] = false;
        } else {
            output(p, r.pressCode, at);
            m_lastCode[p] = r.pressCode;
            m_pressed[p] = true;
            m_dcWindow[p] = true;
            if (m_tapCount[p] == 1) {
                m_prevPoint[p] = at;
                m_firstTapPoint[p] = at;
            }
        }
        m_pressPoint[p] = at;
    }

    if (m_lastCode[p] == r.pressCode && m_tapCount[p] == 1) {
        if (at != m_prevPoint[p]) {
            ++m_moveCount[p];
        }
        m_prevPoint[p] = at;
        m_moved[p] = m_moveCount[p] >= kMovedPictures;
    }

    if (CalcDistance(m_pressPoint[p], at.x(), at.y()) < kHoldDistance && m_contactCount[p] >= kHoldFirstPicture &&
        m_contactCount[p] <= r.holdLastPicture) {
        // The first code ends the press before the second begins the hold: the cursor's left
        // button goes up before the right one goes down. m_pressed stays set, so the off-operation
        // still sends the final release.
        if (m_holdCount[p] > r.holdExceeds && m_lastCode[p] != r.holdSecondCode) {
            output(p, r.holdFirstCode, at);
            output(p, r.holdSecondCode, at);
            m_holdCount[p] = 0;
            m_contactCount[p] = 0;
            m_tapCount[p] = 0;
            m_dcWindowCount[p] = 0;
            m_dcWindow[p] = false;
            m_lastCode[p] = r.holdSecondCode;
        }
        ++m_holdCount[p];
    } else {
        m_holdCount[p] = 0;
    }

    // Sent for every picture inside the area, so a press is followed at once by a move to the same
    // point.
    output(p, r.moveCode, at);
    return true;
}

bool MouseInteration::offEvent(int p) {
    const Rules& r = rulesFor(p);
    m_moveCount[p] = 0;
    m_contactCount[p] = 0;
    m_holdCount[p] = 0;
    // The next contact refills the window with its own first point instead of curving in from
    // where this one ended.
    m_curve.setStarted(p, false);

    if (m_pressed[p]) {
        const bool smoothed = m_mode.load(std::memory_order_relaxed) == 1;
        const QPoint current(m_currentX[p], m_currentY[p]);
        if (p == 0) {
            if (m_lastCode[p] == kLeftDown) {
                if (smoothed) {
                    // The smoothed point trails the pointer, so the drag is carried on to the last
                    // raw position before the button goes up there.
                    output(p, kDrag, m_rawPoint[p]);
                    output(p, kLeftUp, m_rawPoint[p]);
                } else {
                    output(p, kLeftUp, current);
                }
            } else if (m_lastCode[p] == kRightDown) {
                output(p, kRightUp, smoothed ? m_rawPoint[p] : current);
            }
            // After a double click the button is already up: nothing to release.
        } else if (smoothed) {
            output(p, kPenMove, m_rawPoint[p]);
            output(p, kPenUp, m_rawPoint[p]);
        } else {
            output(p, kPenUp, current);
        }
        m_pressed[p] = false;
    }

    if (m_dcWindow[p]) {
        ++m_dcWindowCount[p];
        // The window survives 25 released pictures and closes at the 26th; a second tap that
        // failed to pair does not restart this count.
        if (m_dcWindowCount[p] > kDoubleTapWindow) {
            m_tapCount[p] = 0;
            m_dcWindowCount[p] = 0;
            m_dcWindow[p] = false;
        }
    }
    if (m_lastCode[p] == r.holdSecondCode) {
        m_pressPoint[p] = QPoint(0, 0);
    }
    // Also lifts the block left by a hold, so the next contact can press. The test above needs the
    // old code, so this comes after it.
    m_lastCode[p] = r.releasedCode;
    return true;
}

void MouseInteration::MouseEvent(int x, int y, int code) {
    pointer::MouseEvent event;
    event.x = static_cast<double>(x);
    event.y = static_cast<double>(y);
    switch (code) {
        case kLeftDown:
            event.type = pointer::EventType::LeftMouseDown;
            qDebug() << "1-down" << x << y;
            break;
        case kDrag:
            event.type = pointer::EventType::LeftMouseDragged;
            qDebug() << "drag" << x << y;
            break;
        case kLeftUp:
            event.type = pointer::EventType::LeftMouseUp;
            qDebug() << "1-up" << x << y;
            break;
        case kRightDown:
            event.type = pointer::EventType::RightMouseDown;
            event.button = pointer::Button::Right;
            qDebug() << "2-down,up" << x << y;
            break;
        case kRightUp:
            event.type = pointer::EventType::RightMouseUp;
            event.button = pointer::Button::Right;
            qDebug() << "2-up" << x << y;
            break;
        case kDoubleClick:
            event.type = pointer::EventType::LeftMouseDown;
            // The event is reused, so press and release both carry click state 2; both are posted
            // here, hence the return.
            event.clickState = 2;
            m_poster.post(event);
            event.type = pointer::EventType::LeftMouseUp;
            m_poster.post(event);
            return;
        default:
            return;
    }
    // A failed post is logged by the poster; the pointer machine goes on as the events were meant.
    m_poster.post(event);
}

void MouseInteration::SendPointData(int id, int code, int x, int y) {
    const QString key = QString::number(id);
    // Pen 1 pressed at (640, 360) gives key 101 and value 10-640-360.
    const QString value = QStringLiteral("%1-%2-%3").arg(code).arg(x).arg(y);
    const notify::UserInfo info{{key.toStdU16String(), value.toStdU16String()}};
    std::lock_guard<std::mutex> guard(m_postLock);
    m_center.post(kNotificationName, m_object.toStdU16String(), info, true);
}

void MouseInteration::SetNotification() {
    // The callback finds its target through this global pointer, not its observer argument, so it
    // is set before the observer is registered.
    SetGlobalDialog(this);
    m_object = QString::fromLatin1(kObjectString);
    m_center.addObserver(this, notificationCallback, kNotificationName, m_object.toStdU16String());
}

// Within this class the flag only blocks doubles: in drawing mode two quick taps stay two presses.
void MouseInteration::RecvNotifiStatus(const QString& status) {
    if (status == QLatin1String("Start") || status == QLatin1String("Daroro")) {
        m_drawingMode.store(true);
    } else if (status == QLatin1String("Window")) {
        m_drawingMode.store(false);
    }
}

int MouseInteration::lastCode(int pointer) const {
    return valid(pointer) ? m_lastCode[pointer] : 0;
}

bool MouseInteration::pressed(int pointer) const {
    return valid(pointer) && m_pressed[pointer];
}

QPoint MouseInteration::currentPoint(int pointer) const {
    return valid(pointer) ? QPoint(m_currentX[pointer], m_currentY[pointer]) : QPoint();
}

QPoint MouseInteration::rawPoint(int pointer) const {
    return valid(pointer) ? m_rawPoint[pointer] : QPoint();
}

void notificationCallback(notify::Center* center, void* observer, notify::StringRef name, notify::StringRef object,
                          const notify::UserInfo& info) {
    Q_UNUSED(center);
    Q_UNUSED(observer);
    Q_UNUSED(name);
    Q_UNUSED(object);
    if (info.size() != 1) {
        return;
    }
    const QString key = QString::fromStdU16String(info.front().first);
    const QString value = QString::fromStdU16String(info.front().second);
    // Pen messages are posted under the same name and object as this callback is registered for;
    // their keys 101 to 103 tell them from a status.
    if (key != QLatin1String("Status")) {
        return;
    }
    auto* target = static_cast<MouseInteration*>(g_dlg.load());
    if (target != nullptr) {
        target->RecvNotifiStatus(value);
    }
}
