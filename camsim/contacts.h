#pragma once

// Pen and laser contacts on the screen, scripted over time: what the scene's users do in front of
// the cameras. A script is a list of keyframes per contact id; every camera of the scene evaluates
// it at the clock time of each tracking picture it sends (camsim/simcamera.h says which clock).
//
// Coordinates: desktop pixels (camsim/groundtruth/groundtruth.h), the space of the driver's screen
// areas. Times: seconds or picture indices, as the script's unit says.
//
// Rules of evaluation, per contact id, at time t:
// - The contact is seen at t when the last of its keyframes at or before t is pressed. An infrared
//   pen shines only while its tip is pressed and a laser pointer only while it is switched on, so
//   a released contact is invisible.
// - While the next keyframe is pressed too, the contact moves on a straight line from this
//   keyframe's point to the next one's, at constant speed; otherwise it stays where it is.
// - Keyframes at the same time: the one added last wins.
// - Before its first keyframe a contact is not there. With a loop period p > 0 the script repeats:
//   t is taken modulo p (negative times stay empty).
//
// The appearance of a contact in the camera (its spot) follows its kind: a pen tip is a small
// bright spot, a laser spot a larger one. Spots are radiance added to the infrared background, so
// how bright they show depends on the sensor registers the driver sends.
//
// Value type; no threading of its own.

#include <map>
#include <vector>

#include "camsim/groundtruth/groundtruth.h"

namespace camsim {

enum class ContactKind { Pen, Laser };

// A spot's radiance profile: peak * exp(-d^2 / (2 radius^2)) at distance d from its centre, in
// camera pixels and background radiance units (camsim/background.h). The camera takes the radius
// within kMinRadius .. kMaxRadius; a spot whose peak is not above 0 is not drawn.
struct SpotLook {
    static constexpr double kMinRadius = 0.1;
    static constexpr double kMaxRadius = 100.0;
    double radius = 1.5;
    double peak = 6000.0;
    bool operator==(const SpotLook&) const = default;
};

struct ContactKeyframe {
    double time = 0.0;
    int id = 0;
    bool pressed = false;
    Point2d at;  // desktop pixels; unused when released
    bool operator==(const ContactKeyframe&) const = default;
};

struct ActiveContact {
    int id = 0;
    ContactKind kind = ContactKind::Pen;
    Point2d at;  // desktop pixels
};

class ContactScript {
public:
    enum class TimeUnit { Seconds, Pictures };

    // Pen tip: lit about 5 camera pixels wide under the pen-tracking settings. Laser spot: about 10.
    static constexpr SpotLook kPenLook{1.5, 6000.0};
    static constexpr SpotLook kLaserLook{2.0, 3000.0};

    ContactScript() = default;
    explicit ContactScript(TimeUnit unit) : m_unit(unit) {}

    TimeUnit unit() const { return m_unit; }
    void setUnit(TimeUnit unit) { m_unit = unit; }
    double loop() const { return m_loop; }
    void setLoop(double period);  // 0 (or a period that is not > 0): the script plays once

    // Raw keyframes.
    ContactScript& add(const ContactKeyframe& keyframe);
    ContactScript& press(double time, int id, Point2d at);  // pressed at `at` (also: move on to `at`)
    ContactScript& release(double time, int id);
    // Strokes: pressed from `time` for `duration`, released at time + duration.
    ContactScript& tap(int id, Point2d at, double time, double duration);
    ContactScript& line(int id, Point2d from, Point2d to, double time, double duration);
    // Through `points` at constant speed; a single point is a hold.
    ContactScript& path(int id, const std::vector<Point2d>& points, double time, double duration);

    void setKind(int id, ContactKind kind);
    ContactKind kind(int id) const;  // Pen unless set
    void setLook(ContactKind kind, SpotLook look);
    SpotLook look(ContactKind kind) const;

    bool empty() const { return m_keyframes.empty(); }
    const std::vector<ContactKeyframe>& keyframes() const { return m_keyframes; }

    // The contacts seen at `time` (in the script's unit), in the order of their ids.
    std::vector<ActiveContact> at(double time) const;

    bool operator==(const ContactScript&) const = default;

private:
    TimeUnit m_unit = TimeUnit::Seconds;
    double m_loop = 0.0;
    std::vector<ContactKeyframe> m_keyframes;  // in the order added
    std::map<int, ContactKind> m_kinds;
    SpotLook m_penLook = kPenLook;
    SpotLook m_laserLook = kLaserLook;
};

}  // namespace camsim
