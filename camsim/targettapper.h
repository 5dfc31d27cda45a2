#pragma once

// A simulated user who taps the calibration targets: it watches what the screens show for the
// calibration window's target marker (its red rings and cross, whose centre lies on the target),
// and once the marker has stood still for a few pictures, presses a pen at its centre (plus a
// seeded Gaussian scatter) for long enough that the manual calibration takes the target, and lifts
// it once the marker moves on or vanishes (the target was taken) or the press has lasted its
// length. A marker that stays put long after a release (the tap was missed) is tapped again.
//
// It is paced by the tracking pictures: every camera asks it once per tracking picture, and each
// step counts the pictures of the camera that asked (a manual calibration streams one camera).
//
// Coordinates: desktop pixels, as the contacts (camsim/contacts.h).
//
// Threading: every call may come from any thread; the cameras call advance() with their link's
// mutex held, so it takes no lock but its own and the screen content's.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "camsim/groundtruth/groundtruth.h"
#include "camsim/screencontent.h"

namespace camsim {

struct TargetTapConfig {
    bool enabled = false;
    double scatter = 0.0;  // standard deviation of the tap's miss, per axis, desktop pixels
    std::uint32_t seed = 1;
    int contactId = 100;      // the pen's id among the drawn contacts
    int settlePictures = 4;   // the marker stands still this long before the tap
    int pressPictures = 16;   // at most; a target is taken from the first 8 spot pictures of a touch
    int releasePictures = 6;  // pictures without the pen after a tap
    int retryPictures = 180;  // a marker still there this long after a release is tapped again
    bool operator==(const TargetTapConfig&) const = default;
};

struct TargetTap {
    Point2d target;  // the marker's centre as seen, desktop pixels
    Point2d tapped;  // where the pen was pressed
};

class TargetTapper {
public:
    explicit TargetTapper(const ScreenContent& screen) : m_screen(screen) {}

    void setConfig(const TargetTapConfig& config);  // starts afresh: no taps, no pending press
    TargetTapConfig config() const;

    // One tracking picture of camera `bridgeId`: the pen's point when it is pressed in this picture.
    std::optional<Point2d> advance(int bridgeId);

    std::vector<TargetTap> taps() const;
    // The marker's centre in the content as it stands; none when no marker is shown.
    std::optional<Point2d> marker() const;

    // The centre of the marker's red pixels in `content`, desktop pixels; none without enough of them.
    static std::optional<Point2d> findMarker(const ScreenContent::Snapshot& content);

private:
    enum class State { Looking, Pressing, Releasing, Waiting };

    void refreshMarker();
    void enter(State state);
    Point2d scattered(Point2d target);

    const ScreenContent& m_screen;
    mutable std::mutex m_mutex;
    TargetTapConfig m_config;
    State m_state = State::Looking;
    std::map<int, int> m_pictures;  // per camera: pictures in this state
    std::uint64_t m_markerGeneration = 0;
    std::optional<Point2d> m_marker;
    std::optional<Point2d> m_candidate;  // the marker position the settling counts for
    std::optional<Point2d> m_lastTarget;
    bool m_retry = false;
    Point2d m_pressAt;
    std::uint64_t m_random = 1;
    std::vector<TargetTap> m_taps;
};

}  // namespace camsim
