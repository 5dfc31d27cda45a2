/*
 * Builds a threshold map, one value per picture cell, from a run of camera pictures, and decides
 * which calibration or tracking step follows. ScreenPositions works out where each picture pixel
 * lands on the screen; BackgroundAnalysis takes that table in begin, gathers each cell's brightest
 * value through addPicture and turns the maxima into thresholds in complete. The map belongs to
 * the caller, and the same one must go through all three calls, since it holds the running maxima
 * first and the thresholds afterwards. The free functions at the end hold no state.
 */
#include "driver/engine/calibration/analysis.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <QDebug>

#include "driver/engine/calibration/referencepoints.h"
#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/tracking/spotassociation.h"

namespace analysis {

namespace {

// Caps the upper side only; cellThreshold clamps negative results to 0.
int computed(int value) {
    return value > kHighestThreshold ? kHighestThreshold : value;
}

// The cell's threshold from its background maximum `background` and the rule's `value`.
// - A cell that the white screen alone drives to the sensor's top level (a lamp, a reflection) can
//   never tell a pen or a laser from its background: any threshold below 255 would let it light in
//   every picture and hold the cursor, so it is excluded whatever the rule computed.
// - Otherwise a threshold computed from the background stops below the exclusion value, so a bright
//   cell is not blinded by arithmetic, and a background passed through as it is keeps its value.
std::uint8_t cellThreshold(int background, int value) {
    if (background >= kExcluded)
        return kExcluded;
    // Equality marks a background passed through unchanged, so this test has to come before the
    // cap, which could otherwise lower the threshold beneath the cell's own background. A
    // background of 100 with value 188 goes on to the capped return instead.
    if (value == background)
        return static_cast<std::uint8_t>(std::clamp(value, 0, int(kExcluded)));
    return static_cast<std::uint8_t>(std::clamp(computed(value), 0, kHighestThreshold));
}

int distanceInCells(QPoint referenceCell, int cx, int cy) {
    return SpotAssociation::CalcDistance(referenceCell, cx, cy);
}

}  // namespace

ScreenPositions::ScreenPositions(const Calibration& nine, const CalibrationWide& wide, const Setup& setup,
                                 const QRect& area) {
    // Depends on the point count alone and is set before the early return: a 9-point set-up that
    // needs the wide model counts as calibrated but gets no positions here.
    m_calibrated = setup.pointCount == 9 || setup.pointCount == 16;
    const bool ninePointModel = setup.lens == 0 && setup.calibAction == 2;
    const bool usable = ninePointModel ? setup.pointCount == 9 : setup.pointCount == 16;
    if (!usable)
        return;
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            std::optional<QPoint> p;
            if (ninePointModel) {
                // The nine-point model works on undistorted coordinates, so the correction must
                // come before CalcNewPoint.
                const QPoint corrected = nine.Undistorted(x, y);
                p = nine.CalcNewPoint(corrected.x(), corrected.y());
            } else {
                // The wide model expects coordinates in the tracking frame, so lens and mounting
                // are mirrored out of the raw pixel first.
                const QPoint m = refpoints::mirrorToTrackingFrame(setup.lens, setup.ceiling, setup.rear, x, y);
                p = wide.CalPosition(m.x(), m.y());
            }
            if (!p)
                continue;
            // The model's x is relative to the area; a position that leaves int range once the
            // area's left is added has no screen position.
            const long long sx = static_cast<long long>(p->x()) + area.left();
            if (sx < INT_MIN || sx > INT_MAX)
                continue;
            // The flag and the point are written together; readers ask has() before at(), because
            // a skipped pixel has no meaningful point.
            m_known[index(x, y)] = 1;
            m_points[index(x, y)] = QPoint(static_cast<int>(sx), p->y());
        }
    }
}

// Takes the positions from `f` instead of the models. They are stored as returned, with no area
// offset added, so `f` must deliver final screen coordinates.
ScreenPositions ScreenPositions::fromFunction(bool calibrated,
                                              const std::function<std::optional<QPoint>(int, int)>& f) {
    ScreenPositions s;
    s.m_calibrated = calibrated;
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            if (const auto p = f(x, y)) {
                s.m_known[index(x, y)] = 1;
                s.m_points[index(x, y)] = *p;
            }
        }
    }
    return s;
}

void BackgroundAnalysis::begin(ScreenPositions positions, const QRect& area, cv::Mat& map) {
    m_positions = std::move(positions);
    m_area = area;
    m_pictureCount = 0;
    // create keeps the existing buffer when size and type already match, so the old thresholds
    // must be cleared explicitly; 0 is also the starting value for the running maximum.
    map.create(kCellsY, kCellsX, CV_8UC1);
    map.setTo(0);
    m_cornerPixels.clear();
    const int x1 = area.left();
    const int x2 = area.right();
    const int y2 = area.bottom();
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            if (!m_positions.has(x, y))
                continue;
            const QPoint p = m_positions.at(x, y);
            // Collects the pixels that land within 20 screen pixels of the bottom left or bottom
            // right corner. For an area of 1920 x 1080 at the origin that is y 1059 to 1079 with x
            // 0 to 20 or 1899 to 1919.
            const bool bottom = y2 - 20 <= p.y() && p.y() <= y2;
            const bool left = x1 <= p.x() && p.x() <= x1 + 20;
            const bool right = x2 - 20 <= p.x() && p.x() <= x2;
            if (bottom && (left || right))
                m_cornerPixels.push_back(y * kPictureWidth + x);
        }
    }
}

// The picture counter drives the run: the first kSkippedPictures are dropped, those up to
// kRunLength are accumulated, the next one reports Completed without being used, and later ones
// are ignored. Completed is therefore returned once per begin, and the caller then runs complete
// itself. `picture` must be a full picture, row by row without padding.
BackgroundAnalysis::Step BackgroundAnalysis::addPicture(const std::uint8_t* picture, cv::Mat& map) {
    if (m_pictureCount > kRunLength)
        return Step::Ignored;
    if (m_pictureCount < kSkippedPictures) {
        ++m_pictureCount;
        return Step::Skipped;
    }
    if (m_pictureCount == kRunLength) {
        ++m_pictureCount;
        return Step::Completed;
    }
    for (int cy = 0; cy < kCellsY; ++cy) {
        std::uint8_t* cells = map.ptr<std::uint8_t>(cy);
        for (int cx = 0; cx < kCellsX; ++cx) {
            // Starts from the maximum of the earlier pictures, so a cell can only rise during the
            // run.
            std::uint8_t brightest = cells[cx];
            for (int dy = 0; dy < kCell; ++dy) {
                const std::uint8_t* row = picture + (cy * kCell + dy) * kPictureWidth + cx * kCell;
                for (int dx = 0; dx < kCell; ++dx)
                    brightest = std::max(brightest, row[dx]);
            }
            cells[cx] = brightest;
        }
    }
    // Without corner pixels the mean would divide by zero. The mean is taken per picture and the
    // highest one kept: means of 40, 52 and 47 raise a lower stored value to 52.
    if (!m_cornerPixels.empty()) {
        long long sum = 0;
        for (int i : m_cornerPixels)
            sum += picture[i];
        m_cornerBrightness =
            std::max(m_cornerBrightness, static_cast<int>(sum / static_cast<long long>(m_cornerPixels.size())));
    }
    ++m_pictureCount;
    return Step::Accumulated;
}

// Finds the picture pixel that lands at the middle of the screen's top edge (ceiling mounting) or
// bottom edge. The zone radius and the cell distances are measured from it, so it runs before
// both.
void BackgroundAnalysis::findReferencePixel(bool ceiling) {
    const int x1 = m_area.left();
    const int x2 = m_area.right();
    const int y2 = m_area.bottom();
    const int middle = x1 + (x2 - x1) / 2;
    for (int x = 0; x < kPictureWidth; ++x) {
        for (int y = 0; y < kPictureHeight; ++y) {
            if (!m_positions.has(x, y))
                continue;
            const QPoint p = m_positions.at(x, y);
            // Widened to 64 bits because a position may lie near the limits of int, where the
            // subtraction would overflow. With x from 0 to 1919 the middle is 959, and 958 to 960
            // are accepted.
            if (std::abs(static_cast<long long>(p.x()) - middle) > 1)
                continue;
            const bool edge = ceiling ? (p.y() == 0 || p.y() == 1) : (y2 - 2 <= p.y() && p.y() <= y2);
            if (!edge)
                continue;
            m_reference = QPoint(x, y);
            qDebug() << p.x() << p.y();
            // Ends this column only. A later column with a match replaces the reference, so the
            // result is the first match in the rightmost matching column.
            break;
        }
    }
    qDebug() << m_reference.x() << m_reference.y();
}

// Measures, in cells, from the reference to the left corner on the opposite edge: bottom left for
// a ceiling mounting, top left otherwise. As with the reference, the rightmost matching column
// decides. The radius stays 0 when no pixel lands in that corner.
void BackgroundAnalysis::findZoneRadius(bool ceiling) {
    const int x1 = m_area.left();
    const int y1 = m_area.top();
    const int y2 = m_area.bottom();
    const QPoint referenceCell(m_reference.x() / kCell, m_reference.y() / kCell);
    m_radius = 0;
    for (int x = 0; x < kPictureWidth; ++x) {
        for (int y = 0; y < kPictureHeight; ++y) {
            if (!m_positions.has(x, y))
                continue;
            const QPoint p = m_positions.at(x, y);
            if (p.x() < x1 || p.x() > x1 + 6)
                continue;
            const bool corner = ceiling ? (y2 - 6 <= p.y() && p.y() <= y2) : (y1 <= p.y() && p.y() <= y1 + 6);
            if (!corner)
                continue;
            m_radius = distanceInCells(referenceCell, x / kCell, y / kCell);
            qDebug() << p.x() << p.y() << m_radius;
            break;
        }
    }
}

// One pixel landing on the screen or in its margin is enough to keep the whole cell. For x from 0
// to 1919 the accepted range is -13 to 1933, as the lower bound is exclusive. A cell without known
// positions is outside.
bool BackgroundAnalysis::cellInside(int cx, int cy) const {
    // 64-bit: a poor calibration can put positions anywhere in int range.
    const long long x1 = m_area.left();
    const long long x2 = m_area.right();
    const long long y1 = m_area.top();
    const long long y2 = m_area.bottom();
    for (int dy = 0; dy < kCell; ++dy) {
        for (int dx = 0; dx < kCell; ++dx) {
            const int x = cx * kCell + dx;
            const int y = cy * kCell + dy;
            if (!m_positions.has(x, y))
                continue;
            const QPoint p = m_positions.at(x, y);
            if (x1 - 14 < p.x() && p.x() <= x2 + 14 && y1 - 14 < p.y() && p.y() <= y2 + 14)
                return true;
        }
    }
    return false;
}

void BackgroundAnalysis::applyCalibratedRule(const ThresholdSettings& s, cv::Mat& map) const {
    const double firmware = firmwareNumber(s.firmwareVersion);
    const QPoint referenceCell(m_reference.x() / kCell, m_reference.y() / kCell);
    // Only threshold status 0 replaces a missing radius. With status 1 and radius 0 both zones are
    // empty, so the cells keep their background. A radius of 50 gives an inner limit of 20 cells
    // and an outer one of 60.
    const int radius = (s.thresholdStatus == 0 && m_radius == 0) ? 300 : m_radius;
    const int inner = static_cast<int>(0.4 * radius);
    const int outer = static_cast<int>(1.2 * radius);
    for (int cx = 0; cx < kCellsX; ++cx) {
        for (int cy = 0; cy < kCellsY; ++cy) {
            std::uint8_t& cell = map.at<std::uint8_t>(cy, cx);
            const int v = cell;
            if (!cellInside(cx, cy)) {
                cell = kExcluded;
                continue;
            }
            const int d = distanceInCells(referenceCell, cx, cy);
            int value = v;
            if (s.penMode == 0) {
                value = v + 88;
            } else if (s.penMode == 1) {
                // From 2.5 on, the threshold is 0 except for excluded cells; versions between 2.43
                // and 2.5 keep the background. An unreadable version counts as 0.0 and so takes
                // the branch below.
                if (firmware >= 2.5) {
                    value = 0;
                } else if (firmware <= 2.43) {
                    // With status 0 and a threshold of 88, a background of 30 inside the outer
                    // limit becomes 118. With status 1 and a manual threshold of 88, the inner
                    // zone gets 118, the ring 88 and the rest its background; a background of 100
                    // in the ring stays 100.
                    if (s.thresholdStatus == 0)
                        value = d < outer ? v + s.threshold : v;
                    else if (s.thresholdStatus == 1)
                        // The manual threshold never goes below the cell's own background: a light
                        // brighter than it would otherwise be a laser spot in every picture.
                        value = std::max(v, d < inner ? s.manualthreshold + 30 : (d < outer ? s.manualthreshold : v));
                }
            }
            cell = cellThreshold(v, value);
        }
    }
}

// Needs no positions, so no cell is excluded for lying off the screen. Outside pen mode, with a
// manual threshold of 88, a background of 90 stays and one of 60 becomes 84.
void BackgroundAnalysis::applyUncalibratedRule(const ThresholdSettings& s, cv::Mat& map) {
    for (int cy = 0; cy < kCellsY; ++cy) {
        std::uint8_t* cells = map.ptr<std::uint8_t>(cy);
        for (int cx = 0; cx < kCellsX; ++cx) {
            const int v = cells[cx];
            const int value = s.penMode == 0 ? v + 88 : (v > s.manualthreshold ? v : v + 24);
            cells[cx] = cellThreshold(v, value);
        }
    }
}

void BackgroundAnalysis::applyManualFollowsRule(const ThresholdSettings& s, cv::Mat& map) {
    // Exclusions are gathered apart and applied after the loop. Written straight into the map,
    // they would be overwritten when a neighbour is visited later, or be read as bright
    // backgrounds and spread from cell to cell.
    cv::Mat mask(kCellsY, kCellsX, CV_8UC1, cv::Scalar(0));
    for (int cx = 0; cx < kCellsX; ++cx) {
        for (int cy = 0; cy < kCellsY; ++cy) {
            std::uint8_t& cell = map.at<std::uint8_t>(cy, cx);
            const int v = cell;
            if (s.penMode == 0) {
                cell = cellThreshold(v, v + 88);
            } else if (v > s.manualthreshold + 30) {
                // A bright spot in the white screen (a lamp, a reflection) would read as a touch.
                for (int mx = std::max(cx - 2, 0); mx <= std::min(cx + 1, kCellsX - 1); ++mx)
                    for (int my = std::max(cy - 2, 0); my <= std::min(cy + 1, kCellsY - 1); ++my)
                        mask.at<std::uint8_t>(my, mx) = kExcluded;
            } else {
                cell = cellThreshold(v, s.manualthreshold);
            }
        }
    }
    map.setTo(kExcluded, mask);
}

// Call once per run: the rules rewrite the map in place, and a second call would treat thresholds
// as backgrounds and raise them again. The reference must be found before the radius, and both
// before the calibrated rule. Stages other than those tested here leave the raw maxima in the map.
CellCount BackgroundAnalysis::complete(const ThresholdSettings& s, cv::Mat& map) {
    const bool runStage = s.stage == -1 || s.stage == 0 || s.stage == 2;
    if (runStage && m_positions.calibrated()) {
        findReferencePixel(s.ceiling);
        findZoneRadius(s.ceiling);
        applyCalibratedRule(s, map);
    } else if (runStage) {
        applyUncalibratedRule(s, map);
    } else if (s.stage == 4) {
        applyManualFollowsRule(s, map);
    }
    const CellCount count = countCells(map);
    qDebug() << count.cells << count.high << count.low;
    return count;
}

// Text that is not entirely a number, such as "2.43b", gives 0.0, as do "nan" and "inf", so the
// version comparisons always get a finite value.
double firmwareNumber(const QString& version) {
    bool ok = false;
    const double f = version.trimmed().toDouble(&ok);
    return ok && std::isfinite(f) ? f : 0.0;
}

CellCount countCells(const cv::Mat& map) {
    CellCount c;
    c.cells = static_cast<int>(map.total()) - cv::countNonZero(map == kExcluded);
    // The count is also split into two bytes: 1200 usable cells give high 4 and low 176, as 4 *
    // 256 + 176 = 1200.
    c.high = static_cast<unsigned short>((c.cells >> 8) & 0xff);
    c.low = static_cast<unsigned short>(c.cells & 0xff);
    return c;
}

bool applyFirstRunSensorValues(SensorValues& v) {
    // A single non-zero value means the sensor has settings, and then nothing is touched.
    // thresholdStatus is not part of the test but is reset along with the rest.
    if (v.contrast != 0 || v.contrast2 != 0 || v.gain != 0 || v.threshold != 0 || v.manualthreshold != 0)
        return false;
    v.contrast = 40;
    v.contrast2 = 60;
    v.gain = 30;
    v.threshold = 88;
    v.manualthreshold = 88;
    v.thresholdStatus = 0;
    return true;
}

void completeRoi(CameraRoi& roi) {
    // Only a region with both sides 0 counts as unset; its position is left as it is.
    if (roi.width == 0 && roi.height == 0) {
        roi.width = kPictureWidth;
        roi.height = kPictureHeight;
    }
}

// Only describes the step; the caller carries it out, including the stage change that
// stageBecomesManual asks for. With two cameras, camera 0's analysis leads on to camera 1, and
// camera 1's to tracking. Any count other than 1 or 2 returns the default step.
NextStep nextStep(int cameraCount, int stage, int devNum, int lens) {
    NextStep n;
    if (cameraCount == 1) {
        n.kind = stage == 4 ? NextStep::ManualCalibration : NextStep::Tracking;
        n.devNum = devNum;
        return n;
    }
    if (cameraCount != 2)
        return n;
    // Tested before the camera number, because in stage 4 each camera goes on to its own manual
    // calibration.
    if (stage == 4) {
        n.kind = NextStep::ManualCalibration;
        n.devNum = devNum;
        return n;
    }
    if (devNum == 0) {
        n.devNum = 1;
        if (stage == 2) {
            n.kind = NextStep::AutoCalibration;
        } else if (stage == 0) {
            // With two cameras in stage 0, lens 2 sends camera 1 to the preparatory step, while
            // other lenses analyse its background first, with the stage turned to manual.
            if (lens == 2) {
                n.kind = NextStep::PreManualCalibration;
            } else {
                n.stageBecomesManual = true;
                n.kind = NextStep::Analysis;
            }
        } else {
            n.printStage = true;
            n.kind = NextStep::Analysis;
        }
    } else if (devNum == 1) {
        n.kind = NextStep::Tracking;
        n.printStage = stage != 0 && stage != 2;
    }
    return n;
}

}  // namespace analysis
