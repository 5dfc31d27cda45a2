/*
 * Turns tracking pictures into pen presses on the red marker. Each advance() call refreshes the
 * cached marker, counts one picture for the asking camera and runs one step of the cycle Looking,
 * Pressing, Releasing, Waiting and back to Looking; a change of state clears the counts of all
 * cameras. Configuration, state, counts, random state and taps are guarded by m_mutex, which the
 * private helpers expect to be held already; marker() reads only the screen content and needs no
 * lock here.
 */
#include "camsim/targettapper.h"

#include <cmath>
#include <numbers>

namespace camsim {

namespace {

// Minimum red pixels of a marker: the picture has several hundred; stray red text has far fewer.
constexpr int kMinMarkerPixels = 60;
// A marker that moved less than this (desktop pixels) is the same target.
constexpr double kSamePlace = 2.0;

bool isMarkerRed(QRgb pixel) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    // The margin over the stronger of green and blue rules out orange and pink: (200, 90, 100)
    // passes with 100, (255, 160, 0) fails with 95.
    return r >= 150 && r - std::max(g, b) >= 100;
}

double distance(Point2d a, Point2d b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double uniform(std::uint64_t& state) {
    // The shift leaves 53 bits, which a double holds exactly; the added half keeps the result
    // above 0, so the logarithm in scattered() stays finite.
    return (static_cast<double>(splitmix(state) >> 11) + 0.5) / 9007199254740992.0;  // (0, 1)
}

}  // namespace

void TargetTapper::setConfig(const TargetTapConfig& config) {
    std::lock_guard lock(m_mutex);
    m_config = config;
    // Gives each seed its own odd starting state (seed 1 gives 3), so a run can be repeated with
    // the same scatter.
    m_random = (std::uint64_t(config.seed) << 1) | 1;
    m_taps.clear();
    m_lastTarget.reset();
    m_candidate.reset();
    m_retry = false;
    enter(State::Looking);
}

TargetTapConfig TargetTapper::config() const {
    std::lock_guard lock(m_mutex);
    return m_config;
}

std::vector<TargetTap> TargetTapper::taps() const {
    std::lock_guard lock(m_mutex);
    return m_taps;
}

std::optional<Point2d> TargetTapper::marker() const {
    return findMarker(m_screen.snapshot());
}

std::optional<Point2d> TargetTapper::findMarker(const ScreenContent::Snapshot& content) {
    if (content.isEmpty())
        return std::nullopt;
    const QImage& image = content.desktop;
    double sumX = 0, sumY = 0;
    std::int64_t count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (isMarkerRed(row[x])) {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    }
    if (count < kMinMarkerPixels)
        return std::nullopt;
    return Point2d{content.origin.x() + sumX / double(count), content.origin.y() + sumY / double(count)};
}

void TargetTapper::refreshMarker() {
    if (m_screen.generation() == m_markerGeneration)
        return;
    const ScreenContent::Snapshot content = m_screen.snapshot();
    m_marker = findMarker(content);
    // Takes the generation of the scanned snapshot, not the one compared above: if the content
    // changed in between, the marker and its generation still belong together.
    m_markerGeneration = content.generation;
}

void TargetTapper::enter(State state) {
    m_state = state;
    m_pictures.clear();
}

Point2d TargetTapper::scattered(Point2d target) {
    // Written as a negation so that a NaN scatter also returns the exact target; no random numbers
    // are drawn then.
    if (!(m_config.scatter > 0))
        return target;
    // Box-Muller: two independent normal deviates.
    const double r = m_config.scatter * std::sqrt(-2.0 * std::log(uniform(m_random)));
    const double angle = 2.0 * std::numbers::pi * uniform(m_random);
    return {target.x + r * std::cos(angle), target.y + r * std::sin(angle)};
}

std::optional<Point2d> TargetTapper::advance(int bridgeId) {
    std::lock_guard lock(m_mutex);
    if (!m_config.enabled)
        return std::nullopt;
    refreshMarker();
    const int pictures = ++m_pictures[bridgeId];
    switch (m_state) {
        case State::Looking: {
            if (!m_marker)
                return std::nullopt;
            if (!m_retry && m_lastTarget && distance(*m_marker, *m_lastTarget) < kSamePlace)
                return std::nullopt;  // the target just tapped; the window has not moved on yet
            // A new or moved marker restarts the settling with this picture as the first, so with
            // settlePictures at 4 the fourth picture at one place brings the tap.
            if (!m_candidate || distance(*m_marker, *m_candidate) >= 0.5) {
                m_candidate = m_marker;
                m_pictures.clear();
                m_pictures[bridgeId] = 1;
                return std::nullopt;
            }
            if (pictures < m_config.settlePictures)
                return std::nullopt;
            m_pressAt = scattered(*m_marker);
            m_taps.push_back({*m_marker, m_pressAt});
            m_lastTarget = m_marker;
            m_retry = false;
            // This picture already carries the pen and counts as the first, so pressPictures at 16
            // gives at most 16 pictures with it.
            enter(m_config.pressPictures > 1 ? State::Pressing : State::Releasing);
            m_pictures[bridgeId] = 1;
            return m_pressAt;
        }
        // From here on m_lastTarget holds a value, because Looking sets it before leaving and
        // setConfig() resets it together with the state.
        case State::Pressing:
            // The target was taken (the marker moved on or went): the user lifts the pen.
            if (!m_marker || distance(*m_marker, *m_lastTarget) >= kSamePlace) {
                enter(State::Releasing);
                m_pictures[bridgeId] = 1;
                return std::nullopt;
            }
            if (pictures >= m_config.pressPictures)
                enter(State::Releasing);
            // The picture that completes the press still shows the pen; the next one is the first
            // without it.
            return m_pressAt;
        case State::Releasing:
            if (pictures >= m_config.releasePictures)
                enter(State::Waiting);
            return std::nullopt;
        case State::Waiting:
            if (!m_marker || distance(*m_marker, *m_lastTarget) >= kSamePlace) {
                m_candidate.reset();
                enter(State::Looking);
            } else if (pictures >= m_config.retryPictures) {
                // Lets Looking accept the place it tapped last, which it would otherwise ignore;
                // the marker must settle anew first.
                m_retry = true;
                m_candidate.reset();
                enter(State::Looking);
            }
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace camsim
