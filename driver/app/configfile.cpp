// config.ini: the language choice, pen or laser mode, the sensor values, the cameras' regions of
// interest, the auto-start choice (which the wizard's Finish also turns into the autostart entry) and
// the pass-through update-server choices. Each operation opens the file anew and writes only its own
// keys; every other group and key in the file survives.

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include "driver/app/applog.h"
#include "driver/app/autostart.h"
#include "driver/app/settingsio.h"
#include "driver/app/vexapointer.h"
#include "driver/engine/vexamaincontrol.h"

using settingsio::readInt;
using settingsio::readIntInRange;

namespace {

constexpr int kByteMax = 255;
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

QString decimal(int value) {
    return QString::number(value);
}

// A region of interest from the file: used only when it has an area and lies inside the 640 x 480
// picture; anything else reads as a missing one (all 0), which the background analysis widens to the
// whole picture.
CameraRoi readRoi(const QSettings& file, int camera) {
    const QString prefix = QStringLiteral("ROIRect[%1]_").arg(camera);
    const qint64 x = readInt(file, prefix + QStringLiteral("x"));
    const qint64 y = readInt(file, prefix + QStringLiteral("y"));
    const qint64 width = readInt(file, prefix + QStringLiteral("width"));
    const qint64 height = readInt(file, prefix + QStringLiteral("height"));
    const bool fits =
        x >= 0 && y >= 0 && width > 0 && height > 0 && x + width <= kPictureWidth && y + height <= kPictureHeight;
    if (!fits) {
        if (x != 0 || y != 0 || width != 0 || height != 0)
            qCWarning(lcApp) << "config.ini: region of interest of camera" << camera << "outside the picture:" << x << y
                             << width << height;
        return CameraRoi{0, 0, 0, 0};
    }
    return CameraRoi{static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

void VexaPointer::loadLanguageInfo() {
    // Without the file (or the key) LanguageID is 0 and the system language decides. A value outside
    // 0-24 is kept: the language choice reads English for it.
    QSettings file(configFilePath(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Configuration"));
    LanguageID = readInt(file, QStringLiteral("LanguageID"));
    file.endGroup();
}

void VexaPointer::loadINIFile() {
    const QString path = configFilePath();
    if (!QFileInfo::exists(path))
        return;
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        qCWarning(lcApp) << "config.ini could not be read:" << path;

    // Values outside their range read as missing (0), as the tray, the commands and the analysis
    // expect one of their own values.
    file.beginGroup(QStringLiteral("Configuration"));
    Start_Program = readInt(file, QStringLiteral("Start_Program")) != 0;
    Radio_Server = readInt(file, QStringLiteral("Radio_Server"));
    Select_Server = readInt(file, QStringLiteral("Select_Server"));
    Pen_Touch_Mode = readIntInRange(file, QStringLiteral("Pen_Touch_Mode"), 0, 1);
    Auto_Sensing = readInt(file, QStringLiteral("Auto_Sensing"));
    file.endGroup();

    file.beginGroup(QStringLiteral("Sensor_Parameter"));
    Contrast = readIntInRange(file, QStringLiteral("Contrast"), 0, kByteMax);
    Contrast2 = readIntInRange(file, QStringLiteral("Contrast2"), 0, kByteMax);
    Gain = readIntInRange(file, QStringLiteral("Gain"), 0, kByteMax);
    ThresholdStatus = readIntInRange(file, QStringLiteral("ThresholdStatus"), 0, 1);
    m_engine->threshold = readIntInRange(file, QStringLiteral("Threshold_Alpha"), 0, kByteMax);
    m_engine->manualthreshold = readIntInRange(file, QStringLiteral("Manual_Threshold"), 0, kByteMax);
    file.endGroup();

    file.beginGroup(QStringLiteral("ROI_Parameter"));
    for (int camera = 0; camera < 2; ++camera)
        m_engine->cameraRoi(camera) = readRoi(file, camera);
    file.endGroup();
}

void VexaPointer::saveSensorParameters(int) {
    // One set of sensor values serves every camera: the camera number changes nothing.
    if (!settingsio::prepareFolder(m_bundleFolder))
        return;
    QSettings file(configFilePath(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Sensor_Parameter"));
    file.setValue(QStringLiteral("Contrast"), decimal(Contrast));
    file.setValue(QStringLiteral("Contrast2"), decimal(Contrast2));
    file.setValue(QStringLiteral("Gain"), decimal(Gain));
    file.setValue(QStringLiteral("ThresholdStatus"), decimal(ThresholdStatus));
    file.setValue(QStringLiteral("Threshold_Alpha"), decimal(m_engine->threshold));
    file.setValue(QStringLiteral("Manual_Threshold"), decimal(m_engine->manualthreshold));
    file.endGroup();
    settingsio::commit(file, "sensor parameters");
}

bool VexaPointer::saveMode() {
    if (!settingsio::prepareFolder(m_bundleFolder))
        return false;
    QSettings file(configFilePath(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Configuration"));
    file.setValue(QStringLiteral("Pen_Touch_Mode"), decimal(Pen_Touch_Mode));
    file.endGroup();
    return settingsio::commit(file, "pen or laser mode");
}

bool VexaPointer::saveINIFile() {
    if (!settingsio::prepareFolder(m_bundleFolder))
        return false;
    // Nothing fills the update-server list, so the address is empty; an index outside it, which
    // Select_Server may hold as read, gives the empty address too.
    const bool listed = Select_Server >= 0 && Select_Server < static_cast<int>(m_updateServers.size());
    const QString serverUrl = listed ? m_updateServers[static_cast<std::size_t>(Select_Server)] : QString();

    QSettings file(configFilePath(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Configuration"));
    file.setValue(QStringLiteral("Start_Program"), decimal(Start_Program ? 1 : 0));
    file.setValue(QStringLiteral("Radio_Server"), decimal(Radio_Server));
    file.setValue(QStringLiteral("Select_Server"), decimal(Select_Server));
    file.setValue(QStringLiteral("LanguageID"), decimal(LanguageID));
    // An empty text, not a null one: QSettings writes a null value as "@Invalid()".
    file.setValue(QStringLiteral("Server_URL"), serverUrl.isNull() ? QStringLiteral("") : serverUrl);
    file.endGroup();
    return settingsio::commit(file, "configuration");
}

void VexaPointer::updateConfigFile(const WizardChoices& choices) {
    Start_Program = choices.autoStart;
    Radio_Server = choices.serverChoice;
    FirstRun = choices.firstRun;
    LanguageID = choices.languageId;
    CreateShortcut(Start_Program, QStringLiteral("Quillex"));
    saveINIFile();
}

bool VexaPointer::CreateShortcut(bool autoStart, const QString& name) {
    // The executable itself, links resolved: the entry keeps working whatever link or folder the
    // driver was started through.
    return autostart::apply(autostart::userFolder(), name, QCoreApplication::applicationFilePath(), autoStart);
}
