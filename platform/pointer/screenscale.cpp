#include "platform/pointer/screenscale.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace pointer {

namespace {

// How far a point lies outside a screen's rectangle (0 inside); right and bottom are exclusive.
double outside(const QRect& r, QPointF p) {
    const double dx = std::max({double(r.left()) - p.x(), 0.0, p.x() - (double(r.left()) + r.width())});
    const double dy = std::max({double(r.top()) - p.y(), 0.0, p.y() - (double(r.top()) + r.height())});
    return std::hypot(dx, dy);
}

}  // namespace

ScreenScale::ScreenScale(std::vector<Screen> screens) : m_screens(std::move(screens)) {
    // A ratio that is no positive number would fold the screen onto its corner: it counts as 1.
    for (Screen& s : m_screens) {
        if (!(s.ratio > 0.0) || !std::isfinite(s.ratio))
            s.ratio = 1.0;
    }
}

QPointF ScreenScale::toDevice(QPointF logical) const {
    const Screen* nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const Screen& s : m_screens) {
        const double d = outside(s.logical, logical);
        if (d < best) {
            best = d;
            nearest = &s;
        }
    }
    if (nearest == nullptr)
        return logical;
    const QPointF origin = nearest->logical.topLeft();
    return origin + (logical - origin) * nearest->ratio;
}

QRect ScreenScale::deviceBounds() const {
    QRect desktop;
    for (const Screen& s : m_screens) {
        const QSize size(static_cast<int>(std::lround(s.logical.width() * s.ratio)),
                         static_cast<int>(std::lround(s.logical.height() * s.ratio)));
        desktop |= QRect(s.logical.topLeft(), size);
    }
    return desktop;
}

}  // namespace pointer
