// config.ini as the controller reads it at start-up and writes its sensor values, on real files in the
// per-user settings folder (a temporary home for the tests).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "driver/app/emptybus.h"
#include "driver/app/vexapointer.h"
#include "driver/engine/vexamaincontrol.h"
#include "tests/app/messagelog.h"
#include <sys/stat.h>

namespace {

struct Roi {
    int x, y, width, height;
    bool operator==(const Roi&) const = default;
};

// Everything loadINIFile sets.
struct Loaded {
    bool startProgram;
    int radioServer, selectServer, penTouchMode, autoSensing;
    int contrast, contrast2, gain, thresholdStatus, threshold, manualThreshold;
    Roi roi0, roi1;
    bool operator==(const Loaded&) const = default;
};

void PrintTo(const Loaded& v, std::ostream* os) {
    *os << "{start " << v.startProgram << " radio " << v.radioServer << " select " << v.selectServer << " pen "
        << v.penTouchMode << " sensing " << v.autoSensing << " | " << v.contrast << ' ' << v.contrast2 << ' ' << v.gain
        << ' ' << v.thresholdStatus << ' ' << v.threshold << ' ' << v.manualThreshold << " | roi0 " << v.roi0.x << ','
        << v.roi0.y << ',' << v.roi0.width << ',' << v.roi0.height << " roi1 " << v.roi1.x << ',' << v.roi1.y << ','
        << v.roi1.width << ',' << v.roi1.height << '}';
}

Loaded loadedFrom(VexaPointer& c) {
    vexamaincontrol& e = *c.engine();
    const CameraRoi& r0 = e.cameraRoi(0);
    const CameraRoi& r1 = e.cameraRoi(1);
    return Loaded{c.Start_Program,
                  c.Radio_Server,
                  c.Select_Server,
                  c.Pen_Touch_Mode,
                  c.Auto_Sensing,
                  c.Contrast,
                  c.Contrast2,
                  c.Gain,
                  c.ThresholdStatus,
                  e.threshold,
                  e.manualthreshold,
                  {r0.x, r0.y, r0.width, r0.height},
                  {r1.x, r1.y, r1.width, r1.height}};
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QDir(folder).removeRecursively();
        controller = std::make_unique<VexaPointer>(bus);
        path = controller->configFilePath();
    }
    void TearDown() override {
        controller.reset();
        QDir(folder).removeRecursively();
    }

    EmptyBus bus;
    QString folder;
    QString path;
    std::unique_ptr<VexaPointer> controller;
};

TEST_F(ConfigFile, LivesInTheUsersSettingsFolder) {
    EXPECT_EQ(controller->bundleFolder(), folder);
    EXPECT_EQ(path, folder + QStringLiteral("/config.ini"));
    EXPECT_NE(controller->bundleFolder(), controller->executableFolder());
}

TEST_F(ConfigFile, MissingFileKeepsTheConstructionValues) {
    controller->loadINIFile();
    const Loaded expected{false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 640, 480}, {0, 0, 640, 480}};
    EXPECT_EQ(loadedFrom(*controller), expected);
    EXPECT_FALSE(QFileInfo::exists(path)) << "reading must not create the file";
}

struct LoadCase {
    const char* name;
    const char* text;
    Loaded expected;
};

class ConfigFileLoad : public ConfigFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ConfigFileLoad, ReadsEveryKeyAsAWholeNumber) {
    writeFile(path, GetParam().text);
    controller->loadINIFile();
    EXPECT_EQ(loadedFrom(*controller), GetParam().expected);
}

const LoadCase kLoadCases[] = {
    {"everything",
     "[Configuration]\nLanguageID=11\nStart_Program=1\nRadio_Server=2\nSelect_Server=300\nPen_Touch_Mode=1\n"
     "Auto_Sensing=1\n[Sensor_Parameter]\nContrast=41\nContrast2=61\nGain=31\nThresholdStatus=1\n"
     "Threshold_Alpha=87\nManual_Threshold=89\n[ROI_Parameter]\nROIRect[0]_x=10\nROIRect[0]_y=20\n"
     "ROIRect[0]_width=600\nROIRect[0]_height=400\nROIRect[1]_x=5\nROIRect[1]_y=6\nROIRect[1]_width=7\n"
     "ROIRect[1]_height=8\n",
     {true, 2, 300, 1, 1, 41, 61, 31, 1, 87, 89, {10, 20, 600, 400}, {5, 6, 7, 8}}},
    // A file that exists sets every value it lacks to 0, the regions of interest too.
    {"no_roi_group",
     "[Sensor_Parameter]\nContrast=40\nContrast2=60\nGain=30\nThresholdStatus=0\nThreshold_Alpha=88\n"
     "Manual_Threshold=88\n",
     {false, 0, 0, 0, 0, 40, 60, 30, 0, 88, 88, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    {"empty_file", "", {false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    // Letters, fractions and hexadecimal are not whole decimal numbers; any non-zero number is true.
    {"not_whole_numbers",
     "[Configuration]\nStart_Program=2\nPen_Touch_Mode=laser\nRadio_Server=1.5\nSelect_Server=0x10\n"
     "[Sensor_Parameter]\nContrast=-3\nContrast2=12.0\nGain=\nThreshold_Alpha=+7\n",
     {true, 0, 0, 0, 0, -3, 0, 0, 0, 7, 0, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    {"value_kept_as_stands",
     "[Configuration]\nPen_Touch_Mode=2\n",
     {false, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFileLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

void setSensorValues(VexaPointer& c, int contrast, int contrast2, int gain, int status, int threshold, int manual) {
    c.Contrast = contrast;
    c.Contrast2 = contrast2;
    c.Gain = gain;
    c.ThresholdStatus = status;
    c.engine()->threshold = threshold;
    c.engine()->manualthreshold = manual;
}

TEST_F(ConfigFile, SensorSaveCreatesTheFileWithItsGroupAlone) {
    setSensorValues(*controller, 40, 60, 30, 1, 88, 87);
    controller->saveSensorParameters(0);

    const QByteArray text = readAll(path);
    // Decimal text, not Qt's typed "@Variant" form, so other readers and hand edits see plain numbers.
    EXPECT_EQ(text.toStdString(),
              "[Sensor_Parameter]\nContrast=40\nContrast2=60\nGain=30\nManual_Threshold=87\nThresholdStatus=1\n"
              "Threshold_Alpha=88\n");
}

TEST_F(ConfigFile, SensorSaveKeepsEveryOtherGroupAndKey) {
    writeFile(path,
              "[Configuration]\nLanguageID=11\nPen_Touch_Mode=1\nAuto_Sensing=1\n[Sensor_Parameter]\nContrast=1\n"
              "Extra=keep\n[ROI_Parameter]\nROIRect[0]_x=10\n");
    setSensorValues(*controller, 200, 201, 202, 0, 203, 204);
    controller->saveSensorParameters(0);

    QSettings file(path, QSettings::IniFormat);
    EXPECT_EQ(file.value("Configuration/LanguageID").toString(), "11");
    EXPECT_EQ(file.value("Configuration/Pen_Touch_Mode").toString(), "1");
    EXPECT_EQ(file.value("Configuration/Auto_Sensing").toString(), "1");
    EXPECT_EQ(file.value("ROI_Parameter/ROIRect[0]_x").toString(), "10");
    EXPECT_EQ(file.value("Sensor_Parameter/Extra").toString(), "keep");
    EXPECT_EQ(file.value("Sensor_Parameter/Contrast").toString(), "200");
    EXPECT_EQ(file.value("Sensor_Parameter/Manual_Threshold").toString(), "204");
}

TEST_F(ConfigFile, SensorSaveIgnoresTheCameraNumber) {
    setSensorValues(*controller, 1, 2, 3, 1, 4, 5);
    controller->saveSensorParameters(0);
    const QByteArray forCamera0 = readAll(path);
    QFile::remove(path);
    controller->saveSensorParameters(1);
    EXPECT_EQ(readAll(path).toStdString(), forCamera0.toStdString());
}

TEST_F(ConfigFile, SensorValuesSurviveARestart) {
    setSensorValues(*controller, 255, 0, 17, 1, 99, 100);
    controller->saveSensorParameters(0);

    VexaPointer next(bus);
    next.loadINIFile();
    EXPECT_EQ(next.Contrast, 255);
    EXPECT_EQ(next.Contrast2, 0);
    EXPECT_EQ(next.Gain, 17);
    EXPECT_EQ(next.ThresholdStatus, 1);
    EXPECT_EQ(next.engine()->threshold, 99);
    EXPECT_EQ(next.engine()->manualthreshold, 100);
}

// Nobody but the user may change what the driver does: neither a file made under a permissive umask
// nor one that was left writable by everyone (a rewrite keeps the old file's permissions) stays so.
TEST_F(ConfigFile, WrittenFileAndFolderAreNotWritableByOthers) {
    const auto foreignWrite = QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const struct {
        const char* name;
        bool fileBefore;
    } cases[] = {{"new file", false}, {"file writable by everyone", true}};
    for (const auto& c : cases) {
        QDir(folder).removeRecursively();
        if (c.fileBefore) {
            writeFile(path, "[Configuration]\nPen_Touch_Mode=1\n");
            ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | foreignWrite));
        }
        const mode_t previous = ::umask(0);
        controller->saveSensorParameters(0);
        ::umask(previous);

        ASSERT_TRUE(QFileInfo::exists(path)) << c.name;
        EXPECT_FALSE(QFile::permissions(path) & foreignWrite) << c.name << ": config.ini is writable by others";
        if (!c.fileBefore) {
            EXPECT_FALSE(QFile::permissions(folder) & foreignWrite) << "the new settings folder is writable by others";
        }
    }
}

TEST_F(ConfigFile, FailedSensorSaveIsLogged) {
    // A folder where the file should be: nothing can be written there.
    QDir().mkpath(path);
    MessageLog log;
    controller->saveSensorParameters(0);
    EXPECT_FALSE(log.messages("vexa.app", QtWarningMsg).isEmpty()) << "the failed write went unreported";
}

TEST_F(ConfigFile, SuccessfulSensorSaveLogsNoWarning) {
    MessageLog log;
    controller->saveSensorParameters(0);
    EXPECT_TRUE(log.messages("vexa.app", QtWarningMsg).isEmpty()) << log.messages().join('\n').toStdString();
}

}  // namespace
