#pragma once

// What the desktop shows: one image of the whole desktop in desktop pixels, with the desktop point
// of its top-left pixel. The simulated cameras add its light to what they see through their ground
// truth; the simulated user looks at it to find the calibration targets.
//
// Pixel (i, j) of the image shows desktop pixel origin + (i, j); a pixel's centre is at its integer
// coordinates. Empty content means the screens show nothing at all (no light added).
//
// Threading: every call may come from any thread. A snapshot is a cheap shallow copy (QImage shares
// its pixels and copies on write), so readers never hold the lock while they work. The generation
// rises with every change; a reader caches what it made from a snapshot under its generation.

#include <atomic>
#include <cstdint>
#include <mutex>

#include <QImage>
#include <QPoint>

namespace camsim {

class ScreenContent {
public:
    struct Snapshot {
        QImage desktop;  // Format_RGB32; null when the screens show nothing
        QPoint origin;   // desktop pixel of the image's top-left pixel
        std::uint64_t generation = 0;
        bool isEmpty() const { return desktop.isNull(); }
    };

    ScreenContent() = default;
    ScreenContent(const ScreenContent&) = delete;
    ScreenContent& operator=(const ScreenContent&) = delete;

    // Replaces the content; a null image clears it. The image is kept as RGB32 (alpha dropped).
    void set(const QImage& desktop, QPoint origin);
    void clear();

    Snapshot snapshot() const;
    std::uint64_t generation() const { return m_generation.load(std::memory_order_acquire); }

private:
    mutable std::mutex m_mutex;
    QImage m_desktop;
    QPoint m_origin;
    std::atomic<std::uint64_t> m_generation{0};
};

}  // namespace camsim
