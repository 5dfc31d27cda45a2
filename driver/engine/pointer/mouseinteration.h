#pragma once

// The pointer output: turns the tracked spots of the engine's pointers into input. Pointer 0 is the
// system cursor, driven through synthesized mouse events; pointers 1 to 3 are the pens 101 to 103, whose
// events go to the whiteboard program as notifications ("TalvoVexaPointer", a single key "101".."103"
// with the value "code-x-y"). Every pointer runs the same contact machine (press, move, release, double
// tap, hold still), with codes and thresholds of its kind. All positions are screen (desktop) pixels.
// Thresholds count pictures and pixels, never time.
//
// Positions are smoothed through CBSplineCurve in smoothing mode 1 and used as given in mode 2, which the
// engine selects while the whiteboard annotates the screen (drawing mode, switched by the whiteboard's
// "Status" notification).
//
// Ownership: the event poster and the notification center are borrowed and must outlive this object.
// The constructor registers this object as observer of the whiteboard's status notification and the
// destructor removes it: construct and destroy it on the thread whose event loop runs the center's
// callbacks (the GUI thread).
//
// Threading: the on- and off-operations run on the camera reader threads. With two cameras both readers
// drive the one object, each for its own pointers; they must use MouseOnEventIn() and MouseOffEventOf(),
// which hold one lock around the area and the operation so that an operation always tests the area its
// own thread gave, and a pointer handed from one camera to the other is never driven by both at once.
// SetArea() with MouseOnEvent()..MouseOnEvent3() and the plain off-operations take no lock: they are for
// a single driving thread. setCurvefittingData() and the drawing-mode flag are atomic; RecvNotifiStatus()
// runs on the GUI thread. Events to the poster and posts to the center are serialised.

#include <atomic>
#include <cstdint>
#include <mutex>

#include <QPoint>
#include <QRect>
#include <QString>

#include "driver/engine/pointer/cbsplinecurve.h"
#include "platform/notify/notifycenter.h"
#include "platform/pointer/pointerevents.h"

class MouseInteration {
public:
    static constexpr int kPointers = 10;  // per-pointer arrays; the engine uses pointers 0 to 3
    static constexpr int kDrivenPointers = 4;

    MouseInteration(pointer::EventPoster& poster, notify::Center& center);
    ~MouseInteration();

    MouseInteration(const MouseInteration&) = delete;
    MouseInteration& operator=(const MouseInteration&) = delete;

    // The screen rectangle the next on-operation tests against: x1 < x <= x2 and y1 < y <= y2 with
    // (x1, y1) = rect's left and top and (x2, y2) = its right and bottom (QRect::setCoords()).
    void SetArea(QRect rect);
    QRect area() const { return m_area; }

    // mode 1 smooths positions (t is the curve parameter, windowFlag goes to the curve's insertions);
    // mode 2 uses them as given. Called by the engine with every tracking byte.
    void setCurvefittingData(int mode, double t, bool windowFlag);
    int smoothingMode() const { return m_mode.load(std::memory_order_relaxed); }

    // Pointer 0 (system cursor) and pointers 1 to 3 (pens 101 to 103) saw a spot at (x, y) in a completed
    // picture, or saw none. Each returns true.
    bool MouseOnEvent(int x, int y) { return onEvent(0, x, y); }
    bool MouseOnEvent1(int x, int y) { return onEvent(1, x, y); }
    bool MouseOnEvent2(int x, int y) { return onEvent(2, x, y); }
    bool MouseOnEvent3(int x, int y) { return onEvent(3, x, y); }
    bool MouseOffEvent() { return offEvent(0); }
    bool MouseOffEvent1() { return offEvent(1); }
    bool MouseOffEvent2() { return offEvent(2); }
    bool MouseOffEvent3() { return offEvent(3); }

    // The locked forms for two driving threads: SetArea(area) and the on-operation of pointer 0..3 as
    // one step; the off-operation under the same lock. False (and nothing done) for another pointer.
    bool MouseOnEventIn(QRect area, int pointer, int x, int y);
    bool MouseOffEventOf(int pointer);

    // Tracking stopped: every pointer that holds a press releases it as when its spot goes (the left or
    // right button up for the system cursor, the pen's up message for a pen), so that no button stays
    // down in the system and no stroke stays open in the whiteboard. Pointers not pressed are left as
    // they are. Call once the readers that drive this object have returned.
    void releasePressed();

    // Posts the system-cursor event of a pointer-0 code at (x, y): 50 left press, 10 drag, 60 left
    // release, 30 right press, 90 right release, 70 double click (press and release, click state 2).
    // Other codes post nothing.
    void MouseEvent(int x, int y, int code);

    // Posts one pen message: key id in decimal, value "code-x-y".
    void SendPointData(int id, int code, int x, int y);

    // Registers the observer of the whiteboard's status notification; called by the constructor.
    void SetNotification();

    // "Start" and "Daroro" turn drawing mode on, "Window" turns it off; any other text changes nothing.
    void RecvNotifiStatus(const QString& status);
    bool drawingMode() const { return m_drawingMode.load(); }

    static int Square(int v) { return v * v; }
    // Euclidean distance from p to (x, y), truncated toward zero.
    static int CalcDistance(QPoint p, int x, int y);

    // State of one pointer, for the thread that drives it (and tests).
    int lastCode(int pointer) const;
    bool pressed(int pointer) const;
    QPoint currentPoint(int pointer) const;
    QPoint rawPoint(int pointer) const;
    const CBSplineCurve& curve() const { return m_curve; }

private:
    struct Rules;
    static const Rules& rulesFor(int pointer);
    static bool valid(int pointer) { return pointer >= 0 && pointer < kDrivenPointers; }

    bool onEvent(int p, int x, int y);
    bool offEvent(int p);
    QPoint position(int p, int x, int y);
    void output(int p, int code, QPoint at);

    // Members in the order of the pointer output's record; per-pointer arrays are indexed by pointer.
    QPoint m_prevPoint[kPointers] = {};         // last position of a first tap, for counting its moves
    std::uint64_t m_moveCount[kPointers] = {};  // pictures of a first tap whose position changed
    bool m_moved[kPointers] = {};               // move count >= 4: blocks a double click or tap
    std::atomic<bool> m_drawingMode{false};     // written on the GUI thread, read by the readers
    QRect m_area;                               // null until SetArea(): every position is outside
    notify::Center& m_center;
    QString m_object;
    int m_contactCount[kPointers] = {};   // pictures of the current contact inside the area
    int m_holdCount[kPointers] = {};      // consecutive qualifying pictures near the press point
    int m_dcWindowCount[kPointers] = {};  // released pictures since the double-click window opened
    int m_lastCode[kPointers];
    int m_currentX[kPointers] = {};  // position last used for output
    int m_currentY[kPointers] = {};
    int m_tapCount[kPointers] = {};          // contacts counted toward a double click
    CBSplineCurve m_curve;                   // channel p for pointer p
    bool m_dcWindow[kPointers] = {};         // the window for a second tap is open
    bool m_pressed[kPointers] = {};          // a press was reported and its release is still due
    QPoint m_rawPoint[kPointers] = {};       // last unsmoothed position, kept in mode 1 only
    QPoint m_firstTapPoint[kPointers] = {};  // where the first tap began
    QPoint m_pressPoint[kPointers] = {};     // where the current press began: the reference for holding still
    std::atomic<double> m_t{0.8};
    std::atomic<int> m_mode{1};
    std::atomic<bool> m_windowFlag{true};

    pointer::EventPoster& m_poster;
    std::mutex m_pairLock;  // SetArea and on-operation pairs of the two reader threads
    std::mutex m_postLock;  // notification posts from the two reader threads
};

// The center's callback for "TalvoVexaPointer": acts only on a dictionary of exactly one entry whose key
// is "Status", handing its value to the MouseInteration that SetNotification() stored as the global
// object. Runs on the thread that registered the observer.
void notificationCallback(notify::Center* center, void* observer, notify::StringRef name, notify::StringRef object,
                          const notify::UserInfo& info);
