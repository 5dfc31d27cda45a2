/*
 * Stores scripted touches as a flat list of keyframes and evaluates the list at a given time. The
 * stroke builders break taps, lines and paths down into press and release keyframes, which go
 * through add() in call order. That order matters, because at() sorts by time alone and lets the
 * later addition win a tie. Evaluation works on the stored list afresh at each call and changes
 * nothing in the script.
 */
#include "camsim/contacts.h"

#include <algorithm>
#include <cmath>

namespace camsim {

void ContactScript::setLoop(double period) {
    // A NaN period fails the comparison and an infinite one the finiteness test; both become 0,
    // which at() takes as no repetition.
    m_loop = period > 0 && std::isfinite(period) ? period : 0.0;
}

ContactScript& ContactScript::add(const ContactKeyframe& keyframe) {
    m_keyframes.push_back(keyframe);
    return *this;
}

ContactScript& ContactScript::press(double time, int id, Point2d at) {
    return add({time, id, true, at});
}

ContactScript& ContactScript::release(double time, int id) {
    return add({time, id, false, {}});
}

ContactScript& ContactScript::tap(int id, Point2d at, double time, double duration) {
    press(time, id, at);
    return release(time + duration, id);
}

ContactScript& ContactScript::line(int id, Point2d from, Point2d to, double time, double duration) {
    press(time, id, from);
    press(time + duration, id, to);
    // Press and release share the end time here. The press is the target of the motion up to that
    // time, and the release, added after it, wins from that time on.
    return release(time + duration, id);
}

ContactScript& ContactScript::path(int id, const std::vector<Point2d>& points, double time, double duration) {
    if (points.empty())
        return *this;
    double total = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    double walked = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            walked += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
        // A path that does not move spreads its points evenly over the duration.
        const double share =
            total > 0 ? walked / total : (points.size() > 1 ? double(i) / double(points.size() - 1) : 0.0);
        press(time + duration * share, id, points[i]);
    }
    return release(time + duration, id);
}

void ContactScript::setKind(int id, ContactKind kind) {
    m_kinds[id] = kind;
}

ContactKind ContactScript::kind(int id) const {
    const auto it = m_kinds.find(id);
    return it == m_kinds.end() ? ContactKind::Pen : it->second;
}

void ContactScript::setLook(ContactKind kind, SpotLook look) {
    (kind == ContactKind::Pen ? m_penLook : m_laserLook) = look;
}

SpotLook ContactScript::look(ContactKind kind) const {
    return kind == ContactKind::Pen ? m_penLook : m_laserLook;
}

std::vector<ActiveContact> ContactScript::at(double time) const {
    std::vector<ActiveContact> active;
    if (!(time >= 0.0) || m_keyframes.empty())
        return active;
    // With a loop of 4, time 9.5 is evaluated as 1.5 and time 4 as 0.
    if (m_loop > 0)
        time = std::fmod(time, m_loop);

    std::map<int, std::vector<const ContactKeyframe*>> timelines;
    for (const ContactKeyframe& keyframe : m_keyframes)
        timelines[keyframe.id].push_back(&keyframe);
    for (auto& [id, timeline] : timelines) {
        std::stable_sort(timeline.begin(), timeline.end(),
                         [](const ContactKeyframe* a, const ContactKeyframe* b) { return a->time < b->time; });
        // The last keyframe at or before `time`.
        const auto after = std::upper_bound(timeline.begin(), timeline.end(), time,
                                            [](double t, const ContactKeyframe* k) { return t < k->time; });
        if (after == timeline.begin())
            continue;
        const ContactKeyframe& current = **(after - 1);
        if (!current.pressed)
            continue;
        Point2d at = current.at;
        if (after != timeline.end() && (*after)->pressed) {
            const ContactKeyframe& next = **after;
            // The next keyframe lies strictly after time and the current one at or before it, so
            // the divisor is above 0. From x 100 at time 1 to x 300 at time 3, time 1.5 gives f
            // 0.25 and x 150.
            const double f = (time - current.time) / (next.time - current.time);
            at = {current.at.x + (next.at.x - current.at.x) * f, current.at.y + (next.at.y - current.at.y) * f};
        }
        active.push_back({id, kind(id), at});
    }
    return active;
}

}  // namespace camsim
