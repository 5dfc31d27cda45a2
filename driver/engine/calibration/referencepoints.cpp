#include "driver/engine/calibration/referencepoints.h"

#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"

namespace refpoints {

int targetCountForLens(int lens) {
    if (lens == 0)
        return 9;
    if (lens == 1 || lens == 2)
        return 16;
    return 0;
}

void fillTargets(TargetTable& table, int targets, TargetOrder order, int width, int height) {
    const bool nine = targets == 9;
    const int n = nine ? 3 : 4;
    const int margin = nine ? 100 : 70;
    const int divisor = n - 1;
    for (int column = 0; column < n; ++column) {
        for (int row = 0; row < n; ++row) {
            // The product is divided, not the step: (1780 * 2) / 3 is 1186, not 2 * 593.
            const int x = margin + ((width - 2 * margin) * column) / divisor;
            const int y = margin + ((height - 2 * margin) * row) / divisor;
            const int index = order == TargetOrder::ColumnByColumn ? row + n * column : column + n * row;
            table[index] = PointF32{static_cast<float>(x), static_cast<float>(y)};
        }
    }
}

int fillTargetsForLens(TargetTable& table, int lens, TargetOrder order, int width, int height) {
    const int targets = targetCountForLens(lens);
    if (targets != 0)
        fillTargets(table, targets, order, width, height);
    return targets;
}

QPoint mirrorToTrackingFrame(int lens, bool ceiling, bool rear, int x, int y) {
    const bool turned = (lens == 2) == ceiling;
    if (turned)
        return rear ? QPoint(x, kMirrorBottom - y) : QPoint(kMirrorRight - x, kMirrorBottom - y);
    return rear ? QPoint(kMirrorRight - x, y) : QPoint(x, y);
}

int resetCoordinate(CameraRecord& record, const QRect& area, int lens, int calibAction) {
    TargetTable table = record.screenPoints;
    int targets = 0;
    if (calibAction == 2) {
        targets = lens == 0 ? 9 : 16;
        fillTargets(table, targets, TargetOrder::ColumnByColumn, areaWidth(area), areaHeight(area));
    } else if (calibAction == 3) {
        targets = 16;
        fillTargets(table, targets, TargetOrder::RowByRow, areaWidth(area), areaHeight(area));
    }
    record.screenPoints = table;
    return targets;
}

FitOutcome makePoint(CameraRecord& record, Calibration& nine, CalibrationWide& wide, const MakePointSettings& s,
                     const TargetTable* windowTargets) {
    const bool fromRecord = s.stage == -1;
    auto screenPoint = [&](int i, cv::Point2f current) {
        if (fromRecord)
            return cv::Point2f(record.screenPoints[i].x, record.screenPoints[i].y);
        if (windowTargets != nullptr)
            return cv::Point2f((*windowTargets)[i].x, (*windowTargets)[i].y);
        return current;
    };

    if (s.lens == 0 && s.calibAction == 2) {
        for (int i = 0; i < Calibration::kPoints; ++i) {
            nine.cameraPoints[i] = cv::Point2f(record.cameraPoints[i].x, record.cameraPoints[i].y);
            nine.screenPoints[i] = screenPoint(i, nine.screenPoints[i]);
        }
        // A failed nine-point fit leaves the model unmappable, which tracking already treats as
        // "no calibration"; nothing more is reported for it.
        nine.CalibrationMain();
        return FitOutcome::NinePoint;
    }

    for (int i = 0; i < CalibrationWide::kPoints; ++i) {
        PointF32& stored = record.cameraPoints[i];
        if (s.calibAction == 2) {
            wide.cameraPoints[i] = cv::Point2f(stored.x, stored.y);
        } else if (s.calibAction == 3 && s.stage == 2) {
            // The automatic calibration's work picture is already turned by 180 degrees unless the lens
            // is TU, so only the mounting's mirror is left: the one lens TU gets in tracking. Taken on
            // the floats, since detected points lie between pixels.
            if (s.ceiling) {
                stored.y = static_cast<float>(kMirrorBottom) - stored.y;
                if (!s.rear)
                    stored.x = static_cast<float>(kMirrorRight) - stored.x;
            } else if (s.rear) {
                stored.x = static_cast<float>(kMirrorRight) - stored.x;
            }
            wide.cameraPoints[i] = cv::Point2f(stored.x, stored.y);
        } else if (s.calibAction == 3 && s.stage == -1) {
            wide.cameraPoints[i] = cv::Point2f(stored.x, stored.y);
        }
        wide.screenPoints[i] = screenPoint(i, wide.screenPoints[i]);
    }
    return wide.CalibrationMain() ? FitOutcome::SixteenSucceeded : FitOutcome::SixteenFailed;
}

}  // namespace refpoints
