#pragma once

// Keeps a ScreenContent equal to what this process's own visible top-level widgets show, so that the
// simulated cameras see the calibration window's black, white, pattern and target screens.
//
// The desktop image covers the union of the screens' geometries, black where no window is; each
// visible top-level widget's grab() is drawn at its geometry (its client area: frameless windows,
// like the calibration window, are all client area), windows that stay on top last. It is composed
// again, coalesced through a 0 ms single-shot timer, after a top-level widget is shown, hidden,
// moved, resized or repainted; the paint events its own grabs cause are ignored. A composition
// that gives the same pixels leaves the content (and its generation) as it is.
//
// Threading: GUI thread only (it watches the application's events). The content must outlive the
// feed; the feed leaves the content as it last made it when it goes.

#include <cstdint>

#include <QObject>
#include <QTimer>

#include "camsim/screencontent.h"

namespace camsim {

class WindowFeed : public QObject {
    Q_OBJECT

public:
    explicit WindowFeed(ScreenContent& content, QObject* parent = nullptr);
    ~WindowFeed() override;

    // Composes the desktop now.
    void recompose();
    // How many times the desktop was composed.
    std::uint64_t compositions() const { return m_compositions; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScreenContent& m_content;
    QTimer m_timer;
    bool m_grabbing = false;
    std::uint64_t m_compositions = 0;
};

}  // namespace camsim
