#include "camsim/screencontent.h"

namespace camsim {

void ScreenContent::set(const QImage& desktop, QPoint origin) {
    // The conversion runs outside the lock: it may copy a whole desktop.
    QImage kept = desktop.isNull() || desktop.format() == QImage::Format_RGB32
                      ? desktop
                      : desktop.convertToFormat(QImage::Format_RGB32);
    std::lock_guard lock(m_mutex);
    m_desktop = std::move(kept);
    m_origin = origin;
    m_generation.fetch_add(1, std::memory_order_acq_rel);
}

void ScreenContent::clear() {
    set(QImage(), QPoint());
}

ScreenContent::Snapshot ScreenContent::snapshot() const {
    std::lock_guard lock(m_mutex);
    return Snapshot{m_desktop, m_origin, m_generation.load(std::memory_order_acquire)};
}

}  // namespace camsim
