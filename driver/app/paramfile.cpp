// param.ini: the two-camera set-up (lens, mountings, how the calibration was made, whether the
// cameras are swapped) and both cameras' calibration points. With one camera the same lives in the
// camera's EEPROM user area instead.
//
// Point groups, per camera c: "NImage_<c>" (camera points) and "NPattern_<c>" (screen points) for a
// nine-point calibration (lens TB with a manual calibration), "USImage_<c>" and "USPattern_<c>" for
// every other set-up; keys "No<k>.X" and "No<k>.Y" for k below the camera's point count. Camera
// points are in pixels of the 640 x 480 picture, screen points in screen pixels, both written as
// whole numbers.

#include <algorithm>
#include <array>
#include <cstring>

#include <QDebug>
#include <QFileInfo>
#include <QSettings>

#include <opencv2/core.hpp>

#include "driver/app/applog.h"
#include "driver/app/settingsio.h"
#include "driver/app/vexapointer.h"
#include "driver/engine/link/cameralink.h"
#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"
#include "driver/engine/vexamaincontrol.h"

using settingsio::readInt;
using settingsio::readIntInRange;

namespace {

constexpr int kRecordPoints = 16;  // a CameraRecord's point tables
constexpr int kSerialLength = 15;  // the longest serial number a bridge has

// A stored point count is a loop bound over the 16-point tables: only the counts of a calibration
// are taken, anything else is no calibration.
int acceptedCount(int count) {
    return count == 9 || count == 16 ? count : 0;
}

int readCalibAction(const QSettings& file) {
    const int action = readInt(file, QStringLiteral("CalibAction"));
    return action == 2 || action == 3 ? action : 0;
}

bool ninePointSetup(int lensSelect, int calibAction) {
    return lensSelect == 0 && calibAction == 2;
}

QString imageGroup(bool ninePoint, int camera) {
    return (ninePoint ? QStringLiteral("NImage_") : QStringLiteral("USImage_")) + QString::number(camera);
}

QString patternGroup(bool ninePoint, int camera) {
    return (ninePoint ? QStringLiteral("NPattern_") : QStringLiteral("USPattern_")) + QString::number(camera);
}

QString keyX(int k) {
    return QStringLiteral("No%1.X").arg(k);
}

QString keyY(int k) {
    return QStringLiteral("No%1.Y").arg(k);
}

// "%.0f": rounded to a whole number, sign kept (-0.3 gives "-0"); always with the C locale's digits.
QString coordinate(float value) {
    return QString::asprintf("%.0f", static_cast<double>(value));
}

QString serialText(const CameraRecord* record) {
    if (record == nullptr)
        return QString();
    const auto& field = record->serialNumber;
    return QString::fromLatin1(field.data(), static_cast<int>(strnlen(field.data(), field.size())));
}

template <std::size_t N>
void writeGroup(QSettings& file, const QString& group, const std::array<cv::Point2f, N>& points, int count) {
    file.beginGroup(group);
    for (int k = 0; k < count; ++k) {
        file.setValue(keyX(k), coordinate(points[static_cast<std::size_t>(k)].x));
        file.setValue(keyY(k), coordinate(points[static_cast<std::size_t>(k)].y));
    }
    file.endGroup();
}

void readGroup(QSettings& file, const QString& group, std::array<PointF32, kRecordPoints>& points, int count) {
    file.beginGroup(group);
    for (int k = 0; k < count; ++k) {
        points[static_cast<std::size_t>(k)].x = static_cast<float>(readInt(file, keyX(k)));
        points[static_cast<std::size_t>(k)].y = static_cast<float>(readInt(file, keyY(k)));
    }
    file.endGroup();
}

}  // namespace

QString VexaPointer::paramSerialNumber(int camera) const {
    return camera == 0 || camera == 1 ? m_paramSerialNumbers[static_cast<std::size_t>(camera)] : QString();
}

bool VexaPointer::saveParamINIFile() {
    CameraLink& link = m_engine->link();
    const CameraRecord* records[2] = {link.record(0), link.record(1)};
    qDebug().noquote() << serialText(records[0]) << serialText(records[1]);

    if (!settingsio::prepareFolder(m_bundleFolder))
        return false;
    const int lensSelect = LensSelect;
    const int calibAction = CalibAction;
    const bool ninePoint = ninePointSetup(lensSelect, calibAction);

    QSettings file(paramFilePath(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Configuration"));
    file.setValue(QStringLiteral("LensSelect"), QString::number(lensSelect));
    file.setValue(QStringLiteral("CheckCeiling"), QString::number(CheckCeiling ? 1 : 0));
    file.setValue(QStringLiteral("CheckRear"), QString::number(CheckRear ? 1 : 0));
    file.setValue(QStringLiteral("CornerCount1"), QString::number(records[0] ? records[0]->pointCount : 0));
    file.setValue(QStringLiteral("CornerCount2"), QString::number(records[1] ? records[1]->pointCount : 0));
    file.setValue(QStringLiteral("SerialNumber1"), serialText(records[0]));
    file.setValue(QStringLiteral("SerialNumber2"), serialText(records[1]));
    file.setValue(QStringLiteral("CalibAction"), QString::number(calibAction));
    file.setValue(QStringLiteral("ChangeDevice"), QString::number(ChangeDevice ? 1 : 0));
    file.endGroup();

    const int cameras = std::min<int>(m_engine->cameraCount(), CameraLink::kMaxCameras);
    for (int c = 0; c < cameras; ++c) {
        if (records[c] == nullptr)
            continue;
        // The points come from the model the calibration just solved, never more than it holds.
        const int count = acceptedCount(records[c]->pointCount);
        if (ninePoint) {
            const Calibration* model = link.calibration(c);
            if (model == nullptr)
                continue;
            const int n = std::min(count, Calibration::kPoints);
            writeGroup(file, imageGroup(true, c), model->cameraPoints, n);
            writeGroup(file, patternGroup(true, c), model->screenPoints, n);
        } else {
            const CalibrationWide* model = link.calibrationWide(c);
            if (model == nullptr)
                continue;
            const int n = std::min(count, CalibrationWide::kPoints);
            writeGroup(file, imageGroup(false, c), model->cameraPoints, n);
            writeGroup(file, patternGroup(false, c), model->screenPoints, n);
        }
    }
    return settingsio::commit(file, "two-camera set-up");
}

void VexaPointer::loadParamINIFile() {
    const QString path = paramFilePath();
    if (!QFileInfo::exists(path))
        return;
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        qCWarning(lcApp) << "param.ini could not be read:" << path;
    CameraLink& link = m_engine->link();

    file.beginGroup(QStringLiteral("Configuration"));
    const int lensSelect = readIntInRange(file, QStringLiteral("LensSelect"), 0, 2);
    LensSelect = lensSelect;
    CheckCeiling = readInt(file, QStringLiteral("CheckCeiling")) != 0;
    CheckRear = readInt(file, QStringLiteral("CheckRear")) != 0;
    const QString countKeys[2] = {QStringLiteral("CornerCount1"), QStringLiteral("CornerCount2")};
    const QString serialKeys[2] = {QStringLiteral("SerialNumber1"), QStringLiteral("SerialNumber2")};
    for (int c = 0; c < 2; ++c) {
        const int stored = readInt(file, countKeys[c]);
        const int count = acceptedCount(stored);
        if (count != stored)
            qCWarning(lcApp) << "param.ini:" << countKeys[c] << stored << "is no calibration's point count";
        if (CameraRecord* record = link.record(c))
            record->pointCount = count;
        // For information only: the serial numbers in use are the bridges' own.
        m_paramSerialNumbers[static_cast<std::size_t>(c)] =
            settingsio::readText(file, serialKeys[c]).left(kSerialLength);
    }
    // The swap comes before the points and after the counts: the counts travel with the records, the
    // point groups are taken by the records' new places.
    const bool swapped = readInt(file, QStringLiteral("ChangeDevice")) != 0;
    ChangeDevice = swapped;
    if (swapped)
        m_engine->changeDevice();
    const int calibAction = readCalibAction(file);
    CalibAction = calibAction;
    file.endGroup();

    const bool ninePoint = ninePointSetup(lensSelect, calibAction);
    const int cameras = std::min<int>(m_engine->cameraCount(), CameraLink::kMaxCameras);
    for (int c = 0; c < cameras; ++c) {
        CameraRecord* record = link.record(c);
        if (record == nullptr)
            continue;
        const int count = std::clamp(record->pointCount, 0, kRecordPoints);
        readGroup(file, imageGroup(ninePoint, c), record->cameraPoints, count);
        readGroup(file, patternGroup(ninePoint, c), record->screenPoints, count);
    }
}
