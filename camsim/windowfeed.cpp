/*
 * Paints the application's visible windows into one desktop image and hands it to the screen
 * content when it differs. An application-wide event filter notices window changes and starts the
 * timer, whose timeout runs recompose(); the constructor starts it once for the first picture.
 */
#include "camsim/windowfeed.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace camsim {

WindowFeed::WindowFeed(ScreenContent& content, QObject* parent) : QObject(parent), m_content(content) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &WindowFeed::recompose);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    m_timer.start();
}

WindowFeed::~WindowFeed() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool WindowFeed::eventFilter(QObject* watched, QEvent* event) {
    // grab() makes the widget paint, so without the flag each composition would set off the next.
    if (m_grabbing || !watched->isWidgetType())
        return false;
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
        case QEvent::UpdateRequest:
            if (static_cast<QWidget*>(watched)->isWindow() && !m_timer.isActive())
                m_timer.start();
            break;
        default:
            break;
    }
    // The filter only watches: false lets the event go on to its receiver.
    return false;
}

void WindowFeed::recompose() {
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    // Without a screen area the content is emptied, and this still counts as a composition.
    if (desktop.isEmpty()) {
        m_content.clear();
        ++m_compositions;
        return;
    }

    std::vector<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !widget->isMinimized() && widget->windowType() != Qt::Desktop)
            windows.push_back(widget);
    }
    // Stay-on-top windows move to the end and are painted over the others; the stable form keeps
    // the order within both groups.
    std::stable_partition(windows.begin(), windows.end(),
                          [](const QWidget* widget) { return !(widget->windowFlags() & Qt::WindowStaysOnTopHint); });

    QImage image(desktop.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        for (QWidget* widget : windows) {
            m_grabbing = true;
            const QPixmap picture = widget->grab();
            m_grabbing = false;
            // Image coordinates start at the desktop's corner: with that at x = -1920, a window at
            // x = 100 is drawn at 2020. The target rectangle scales a high-DPI grab back to the
            // widget's size.
            painter.drawPixmap(QRect(widget->geometry().topLeft() - desktop.topLeft(), widget->size()), picture);
        }
    }
    ++m_compositions;
    // Unchanged pixels keep the generation, so the cameras do not render the same light again.
    const ScreenContent::Snapshot last = m_content.snapshot();
    if (!last.isEmpty() && last.origin == desktop.topLeft() && last.desktop == image)
        return;
    m_content.set(image, desktop.topLeft());
}

}  // namespace camsim
