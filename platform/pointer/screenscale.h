#pragma once

// From the desktop pixels the pointer output speaks (Qt's logical pixels: QScreen::geometry(), window
// geometry, the engine's screen areas) to the device pixels of the display (the X root window's, which
// XTest and an absolute input device speak). With a device pixel ratio of 1 they are the same; on a
// scaled display (a ratio of 2, QT_SCALE_FACTOR) a logical pixel covers ratio x ratio device pixels.
//
// Each screen keeps its top-left corner in device pixels, as Qt lays out scaled screens, and scales
// what lies inside it: device = topLeft + (logical - topLeft) * ratio. A point on no screen is taken
// by the nearest one. Without screens the mapping is the identity.
//
// Threading: a value type; callers that share one serialise access.

#include <vector>

#include <QPointF>
#include <QRect>

namespace pointer {

class ScreenScale {
public:
    struct Screen {
        QRect logical;  // QScreen::geometry(): the top-left in device pixels, the size in logical ones
        double ratio = 1.0;
    };

    ScreenScale() = default;
    explicit ScreenScale(std::vector<Screen> screens);

    QPointF toDevice(QPointF logical) const;
    // The whole desktop in device pixels: the bounding rectangle of every screen's device-pixel area
    // (its top-left plus its size times the ratio). Empty without screens.
    QRect deviceBounds() const;
    const std::vector<Screen>& screens() const { return m_screens; }

private:
    std::vector<Screen> m_screens;
};

}  // namespace pointer
