/*
 * Turns camera bytes into pointer events, one completed picture at a time. A byte first sets its
 * camera's slots to -2; once the parser reports a finished picture, the detector finds spots, the
 * association gives them slots, the arbitration settles which camera drives the first two
 * pointers, and the hand-off calls the pointer output. A slot follows a contact because the last
 * picture's points are kept and matched by distance. The order associate, arbitrate,
 * finishPicture, handOff is required: the arbitration reads the spot count that finishPicture
 * clears, and the hand-off reads the positions and states it leaves alone.
 */
#include "driver/engine/tracking/spotassociation.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <QDebug>
#include <QThread>

#include "driver/engine/pointer/mouseinteration.h"

// ---- SpotAssociation ----------------------------------------------------------------------------

int SpotAssociation::CalcDistance(QPoint p, int x, int y) {
    // 64-bit and double: positions from a poor calibration can lie anywhere in int range.
    const double dx = static_cast<double>(static_cast<long long>(p.x()) - x);
    const double dy = static_cast<double>(static_cast<long long>(p.y()) - y);
    const double d = std::sqrt(dx * dx + dy * dy);
    // Clamped because converting a double beyond int range is undefined. Offsets of 3 and 4 give
    // 5.
    return d >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(d);
}

void SpotAssociation::markNoPicture() {
    for (auto& state : m_state)
        state.store(-2, std::memory_order_relaxed);
}

// Works in passes: match spots to remembered points, mark slots that lost theirs, give unmatched
// spots the free slots, then write positions and states. With only (500, 500) remembered, in slot
// 0, a spot at (510, 500) is 10 pixels away and stays there, while one at (900, 300) takes slot 1.
int SpotAssociation::associate(const QPoint* spots, int count, const QRect& area, bool laser) {
    int resets = 0;
    int newCount = 0;
    for (int i = 0; i < count && i < kSlots; ++i) {
        const QPoint spot = spots[i];
        if (spot.x() == 0 || spot.y() == 0)
            continue;
        // Left and top are exclusive, right and bottom inclusive, and QRect::right() is left +
        // width - 1: an area from 0 with width 1920 accepts x from 1 to 1919. A default QRect has
        // right -1 and so accepts no spot.
        if (!(area.left() < spot.x() && spot.x() <= area.right() && area.top() < spot.y() &&
              spot.y() <= area.bottom())) {
            continue;
        }
        ++m_spotsInArea;
        bool matched = false;
        for (int s = 0; s < kSlots; ++s) {
            // An empty slot is no previous point: were (0, 0) matched, a spot near the screen's
            // top-left corner would take over whichever slot happens to be empty.
            if (m_previous[s].isNull())
                continue;
            // The first slot in range wins, not the nearest: with two remembered points within 80
            // pixels, the lower slot takes the spot.
            if (CalcDistance(m_previous[s], spot.x(), spot.y()) < kMatchDistance) {
                m_assigned[s] = spot;  // a later spot near the same point replaces an earlier one
                matched = true;
                break;
            }
        }
        if (!matched)
            m_new[newCount++] = spot;
    }

    if (laser) {
        if (m_spotsInArea == 0) {
            // The counter is shared with emptyPicture(), so dark pictures and lit ones without a
            // spot in the area add up. The 301st asks for one reset and the count restarts.
            if (++m_noSpotCount > kLaserNoSpotLimit) {
                ++resets;
                m_noSpotCount = 0;
            }
            for (int s = 0; s < kSlots; ++s) {
                m_stillReference[s] = QPoint();
                m_stillCount[s] = 0;
            }
        } else {
            m_noSpotCount = 0;
        }
    }

    for (int s = 0; s < kSlots; ++s) {
        // The -1 lasts only until the output pass below, where it tells a slot that has just lost
        // its contact from one that was free before.
        if (bothSet(m_previous[s]) && m_assigned[s].isNull()) {
            m_x[s] = 0;
            m_y[s] = 0;
            m_state[s].store(-1, std::memory_order_relaxed);
        }
    }

    int taken = 0;
    for (int s = 0; s < kSlots; ++s) {
        // No new spot is left over: with at most ten spots, matched slots and new spots together
        // never exceed the ten slots.
        if (m_assigned[s].isNull())
            m_assigned[s] = taken < newCount ? m_new[taken++] : QPoint();
    }

    for (int s = 0; s < kSlots; ++s) {
        const QPoint a = m_assigned[s];
        if (a.x() == 0 || a.y() == 0) {
            m_x[s] = 0;
            m_y[s] = 0;
            m_state[s].store(0, std::memory_order_relaxed);
        } else if (m_state[s].load(std::memory_order_relaxed) == -1) {
            // Lost and taken by a new spot in the same picture: the release is reported first, the new
            // spot with the next picture.
            m_state[s].store(0, std::memory_order_relaxed);
        } else {
            if (laser) {
                if (m_previous[s].isNull()) {
                    // Set when a contact starts and not moved along with it, so a slow drift
                    // beyond 40 pixels also stops the counting.
                    m_stillReference[s] = a;
                } else if (bothSet(m_previous[s]) && CalcDistance(m_stillReference[s], a.x(), a.y()) < kStillDistance) {
                    if (++m_stillCount[s] > kStillLimit) {
                        ++resets;
                        m_stillCount[s] = 0;
                    }
                }
            }
            m_x[s] = a.x();
            m_y[s] = a.y();
            m_state[s].store(1, std::memory_order_relaxed);
            m_area[s] = m_camera;
        }
    }
    return resets;
}

void SpotAssociation::finishPicture() {
    for (int s = 0; s < kSlots; ++s) {
        // Also carries over a new spot whose slot reported 0 in this picture, so that the next
        // picture can match it and report 1.
        m_previous[s] = m_assigned[s];
        m_assigned[s] = QPoint();
        m_new[s] = QPoint();
    }
    m_spotsInArea = 0;
}

// Forgets the remembered points too, so the next spot starts as a new one instead of being matched
// across the dark picture.
int SpotAssociation::emptyPicture(bool laser) {
    int resets = 0;
    m_spotsInArea = 0;
    if (laser && ++m_noSpotCount > kLaserNoSpotLimit) {
        ++resets;
        m_noSpotCount = 0;
    }
    for (int s = 0; s < kSlots; ++s) {
        m_previous[s] = QPoint();
        m_assigned[s] = QPoint();
        m_new[s] = QPoint();
        m_x[s] = 0;
        m_y[s] = 0;
        m_state[s].store(0, std::memory_order_relaxed);
    }
    return resets;
}

_MultiCoodinates SpotAssociation::slot(int s) const {
    if (s < 0 || s >= kSlots)
        return {};
    return {m_x[s], m_y[s], m_state[s].load(std::memory_order_relaxed), m_area[s]};
}

// ---- TrackingPipeline ---------------------------------------------------------------------------

TrackingPipeline::TrackingPipeline(MouseInteration& pointer)
    : m_pointer(pointer), m_pause([](unsigned ms) { QThread::msleep(ms); }) {}

void TrackingPipeline::configure(int camera, TrackingContext context) {
    CameraStages& c = m_cameras[index(camera)];
    c.context = std::move(context);
    // Reads the stored copy, because the parameter has been moved from.
    c.parser.reset(c.context.roi);
}

void TrackingPipeline::setLayout(int cameraCount, const std::vector<MonitorArea>& areas) {
    m_cameraCount = cameraCount;
    for (int k = 0; k < kCameras; ++k) {
        // Without a record the area is a default QRect, in which associate() counts no spot.
        m_areas[k] = k < static_cast<int>(areas.size()) ? areas[k].area : QRect();
    }
}

void TrackingPipeline::clearPacketBuffers() {
    for (CameraStages& c : m_cameras)
        c.parser.clearPacketBuffer();
}

void TrackingPipeline::resetNoSpotCounters() {
    for (CameraStages& c : m_cameras)
        c.association.resetNoSpotCounter();
}

void TrackingPipeline::setPause(std::function<void(unsigned)> pause) {
    m_pause = std::move(pause);
}

_MultiCoodinates TrackingPipeline::slot(int camera, int s) const {
    return m_cameras[index(camera)].association.slot(s);
}

TrackingPipeline::Arbitration TrackingPipeline::arbitration() const {
    std::lock_guard<std::mutex> guard(m_pictureLock);
    return m_arbitration;
}

QRect TrackingPipeline::areaOf(int areaIndex) const {
    return areaIndex == 0 || areaIndex == 1 ? m_areas[areaIndex] : QRect();
}

void TrackingPipeline::handleByte(int camera, unsigned char byte) {
    CameraStages& c = m_cameras[camera];
    // Must come before feed(): a picture completed by this byte then overwrites the -2, while one
    // that is dropped leaves it in place.
    c.association.markNoPicture();
    m_pointer.setCurvefittingData(m_pointer.drawingMode() ? 2 : 1, 0.8, true);
    // Every other byte leaves all slots at -2, whose hand-off calls nothing.
    if (c.parser.feed(byte))
        endOfPicture(camera);
}

void TrackingPipeline::endOfPicture(int camera) {
    CameraStages& c = m_cameras[camera];
    // Read once, so that the laser test, the detector and the association use the same values for
    // the whole picture.
    const TrackingSettings settings = c.context.settings ? c.context.settings() : TrackingSettings{};
    const bool laser = settings.penTouchMode == 1;

    if (laser) {
        const int value = c.parser.pictureValue();
        // With a reference of 100, values from 61 to 149 pass, while 150 or 60 resets the camera
        // and becomes the new reference. The reference changes only here, so slow drift adds up
        // until it crosses a limit. It starts at 0, so a first value of 50 already takes this
        // path.
        if (value >= c.laserReference + kLaserRaise || value <= c.laserReference - kLaserDrop) {
            // The lit pixels stay and count again with the next picture.
            resetCamera(camera, 1);
            c.laserReference = value;
            return;
        }
    }

    int resets = 0;
    if (c.parser.roi().width < 1 || !c.parser.hasLitPixels()) {
        {
            std::lock_guard<std::mutex> guard(m_pictureLock);
            m_arbitration.empty[camera] = true;
            if (m_arbitration.empty[1 - camera])
                m_arbitration.latch = false;
            resets = c.association.emptyPicture(laser);
            handOff(camera);
        }
        c.parser.clearImage();
        resetCamera(camera, resets);
        return;
    }

    const SpotDetector::Camera cameraInfo{camera, c.parser.roi(), areaOf(camera), c.context.calibration,
                                          c.context.calibrationWide};
    const SpotDetector::Result& found = c.detector.detect(c.parser.image(), c.parser.litBounds(), cameraInfo, settings);
    // The association memory stays untouched here, so the next accepted picture is matched against
    // the last accepted one.
    if (found.outcome != SpotDetector::Outcome::Spots) {
        // Dropped: the pointers see neither a move nor a release.
        if (found.outcome == SpotDetector::Outcome::LaserTooManySpots)
            resetCamera(camera, 1);
        c.parser.clearImage();
        return;
    }
    qDebug() << "real Count : " << found.count;

    {
        std::lock_guard<std::mutex> guard(m_pictureLock);
        resets = c.association.associate(found.positions.data(), found.count, areaOf(camera), laser);
        arbitrate(camera);
        c.association.finishPicture();
        handOff(camera);
    }
    c.parser.clearImage();
    // Done after the lock is released, because each reset pauses this thread and would hold up the
    // other camera's picture.
    resetCamera(camera, resets);
}

// A camera that sees spots alone becomes owner and, unless the latch is set, primary. With spots
// on both, owner and primary stay as they are and only suppression or the latch is decided. An
// empty slot 0 enters the x comparisons as 0.
void TrackingPipeline::arbitrate(int camera) {
    Arbitration& a = m_arbitration;
    const int other = 1 - camera;
    const int count0 = m_cameras[0].association.spotsInArea();
    const int count1 = m_cameras[1].association.spotsInArea();
    a.empty[camera] = m_cameras[camera].association.spotsInArea() <= 0;

    if (a.empty[camera]) {
        if (a.empty[other])
            a.latch = false;
        return;
    }
    if (!a.empty[other]) {
        qDebug() << (camera == 0 ? "No1. Thread is checked both device." : "No2. Thread is checked both device.")
                 << a.owner << count0 << count1;
        const _MultiCoodinates first0 = m_cameras[0].association.slot(0);
        const _MultiCoodinates first1 = m_cameras[1].association.slot(0);
        // The boundary between the two areas, as each camera sees it.
        const int boundary = camera == 0 ? m_areas[0].right() : m_areas[1].left();
        if (a.owner == camera + 1 && (count0 == 1 || count1 == 1) && first0.x <= boundary && first1.x <= boundary) {
            if (camera == 1)
                qDebug() << first0.x << first0.y << first1.x << first1.y;
            // The block is serialised, so the other camera's hand-off of its last picture is done: this
            // marks its slot 0 as suppressed until its next byte, it holds back no call.
            m_cameras[other].association.suppressSlot0();
        } else if (std::llabs(static_cast<long long>(first0.x) - first1.x) > 50) {
            a.latch = true;
        }
        return;
    }
    a.owner = camera + 1;
    // Keeps a contact on its pointer: if camera 0 is primary and its contact lifts while the latch
    // is set, camera 1's contact stays on pointer 2 instead of jumping to pointer 0. The latch
    // falls once both cameras are empty.
    if (!a.latch) {
        a.primary[camera] = true;
        a.primary[other] = false;
    }
}

void TrackingPipeline::handOff(int camera) {
    CameraStages& c = m_cameras[camera];
    if (m_cameraCount == 1) {
        for (int p = 0; p < kPointers; ++p) {
            const _MultiCoodinates s = c.association.slot(p);
            if (camera == 0) {
                handOffHeld(c, p, s);
            } else {
                handOffSlot(p, s);
            }
        }
    } else if (m_cameraCount == 2) {
        const int first = m_arbitration.primary[camera] ? 0 : 2;
        for (int s = 0; s < 2; ++s)
            handOffSlot(first + s, c.association.slot(s));
    }
}

void TrackingPipeline::handOffSlot(int pointer, const _MultiCoodinates& slot) {
    if (slot.state == 1) {
        m_pointer.MouseOnEventIn(areaOf(slot.area), pointer, slot.x, slot.y);
    } else if (slot.state == 0) {
        // Sent for an empty slot with every handed-off picture, not just once at the release.
        m_pointer.MouseOffEventOf(pointer);
    }
}

// The hold count goes 0, 1, 2. A contact at (100, 100) and then (104, 100) sends nothing for the
// first picture, both points in order for the second, and one point for each later picture.
void TrackingPipeline::handOffHeld(CameraStages& c, int pointer, const _MultiCoodinates& slot) {
    if (slot.state == 1) {
        int& held = c.holdCount[pointer];
        if (held <= 0) {
            // A contact seen in one picture only never presses.
            c.held[pointer] = QPoint(slot.x, slot.y);
            ++held;
        } else if (held == 1) {
            const QRect area = areaOf(slot.area);
            m_pointer.MouseOnEventIn(area, pointer, c.held[pointer].x(), c.held[pointer].y());
            m_pointer.MouseOnEventIn(area, pointer, slot.x, slot.y);
            ++held;
        } else {
            m_pointer.MouseOnEventIn(areaOf(slot.area), pointer, slot.x, slot.y);
        }
    } else if (slot.state == 0) {
        m_pointer.MouseOffEventOf(pointer);
        // Without this the next contact would skip the hold and press with its first picture.
        c.holdCount[pointer] = 0;
    }
}

// Zero times does nothing. Several laser rules can ask in one picture, and each command gets its
// own pause on the calling thread.
void TrackingPipeline::resetCamera(int camera, int times) {
    CameraStages& c = m_cameras[camera];
    for (int i = 0; i < times; ++i) {
        if (c.context.sendCommand13)
            c.context.sendCommand13();
        if (m_pause)
            m_pause(kCommandPauseMs);
    }
}
