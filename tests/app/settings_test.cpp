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
#include "driver/app/wizardchoices.h"
#include "driver/engine/vexamaincontrol.h"
#include "tests/app/messagelog.h"
#include "tests/app/testfiles.h"
#include "tests/support/testservices.h"
#include <sys/stat.h>

namespace {

// The defaulted comparison covers all four fields, so one EXPECT_EQ checks a whole rectangle.
// loadedFrom fills it from the engine's CameraRoi.
struct Roi {
    int x, y, width, height;
    bool operator==(const Roi&) const = default;
};

// Everything loadINIFile sets.
struct Loaded {
    // loadedFrom and the tables below fill these fields by position. A field added or moved here
    // has to move there too: two swapped ints still compile and only show up as a wrong
    // comparison.
    bool startProgram;
    int radioServer, selectServer, penTouchMode, autoSensing;
    int contrast, contrast2, gain, thresholdStatus, threshold, manualThreshold;
    Roi roi0, roi1;
    bool operator==(const Loaded&) const = default;
};

// GoogleTest finds this function through the namespace of Loaded and uses it to print both sides
// of a failed EXPECT_EQ; without it a failure shows raw bytes. A field missing here would let two
// unequal values print the same text.
void PrintTo(const Loaded& v, std::ostream* os) {
    *os << "{start " << v.startProgram << " radio " << v.radioServer << " select " << v.selectServer << " pen "
        << v.penTouchMode << " sensing " << v.autoSensing << " | " << v.contrast << ' ' << v.contrast2 << ' ' << v.gain
        << ' ' << v.thresholdStatus << ' ' << v.threshold << ' ' << v.manualThreshold << " | roi0 " << v.roi0.x << ','
        << v.roi0.y << ',' << v.roi0.width << ',' << v.roi0.height << " roi1 " << v.roi1.x << ',' << v.roi1.y << ','
        << v.roi1.width << ',' << v.roi1.height << '}';
}

// Gathers the settings from the two places where loadINIFile leaves them: the controller's own
// fields, and the engine, which holds both thresholds and the regions of cameras 0 and 1.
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

// A file that cannot be opened gives the same empty result as an empty file. Tests that need to
// tell the two apart ask QFileInfo::exists.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and its failure returns from this helper alone: the
// calling test is marked as failed but goes on running.
void writeFile(const QString& path, const QByteArray& text) {
    ASSERT_TRUE(writeTestFile(path, text)) << path.toStdString();
}

// Gives each test a controller of its own on a settings folder that did not exist before the
// controller was built, so no test sees another's config.ini.
class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Asked of Qt directly, not of the controller, so that LivesInTheUsersSettingsFolder has
        // something independent to compare the controller's answer with.
        folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        // Removed before the controller is built, so files left by a run that was cut short cannot
        // reach its constructor.
        QDir(folder).removeRecursively();
        controller = std::make_unique<VexaPointer>(services);
        path = controller->configFilePath();
    }
    void TearDown() override {
        // The controller goes first, so nothing its destructor does can bring files back into the
        // folder after it has been removed.
        controller.reset();
        QDir(folder).removeRecursively();
    }

    // Members are built in the order of declaration and destroyed in reverse. The bus therefore
    // comes before the services made from it, and both outlive the controller.
    EmptyBus bus;

    vexatest::TestServices services{bus};
    QString folder;
    QString path;
    std::unique_ptr<VexaPointer> controller;
};

TEST_F(ConfigFile, LivesInTheUsersSettingsFolder) {
    EXPECT_EQ(controller->bundleFolder(), folder);
    EXPECT_EQ(path, folder + QStringLiteral("/config.ini"));
    // The name bundleFolder() suggests the program's own folder, but it gives the per-user one;
    // this check holds the two apart.
    EXPECT_NE(controller->bundleFolder(), controller->executableFolder());
}

TEST_F(ConfigFile, MissingFileKeepsTheConstructionValues) {
    controller->loadINIFile();
    // The regions tell a missing file from an empty one. Here they keep the whole picture, 640 x
    // 480, while the empty_file case below expects 0, 0, 0, 0. For the other values both cases
    // give 0.
    const Loaded expected{false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 640, 480}, {0, 0, 640, 480}};
    EXPECT_EQ(loadedFrom(*controller), expected);
    EXPECT_FALSE(QFileInfo::exists(path)) << "reading must not create the file";
}

// The text is the complete config.ini of the case. The expected values follow the field order of
// Loaded: five program settings, six sensor values, then the two regions.
struct LoadCase {
    const char* name;
    const char* text;
    Loaded expected;
};

// ConfigFile already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ConfigFileLoad : public ConfigFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ConfigFileLoad, ReadsEveryKeyAsAWholeNumber) {
    writeFile(path, GetParam().text);
    // Most expected zeros are also the construction values, so they show that a bad value was
    // refused, not that an old one was cleared. The regions do show clearing, since they start at
    // 640 x 480.
    controller->loadINIFile();
    EXPECT_EQ(loadedFrom(*controller), GetParam().expected);
}

// LanguageID stands in the first text but not in Loaded, because loadLanguageInfo reads it
// separately. The range cases fix the limits from both sides: Gain=255 is kept while Contrast2=256
// and Contrast=-3 give 0, and ThresholdStatus=1 is kept while 2 gives 0. A leading plus sign is
// accepted, so Threshold_Alpha=+7 gives 7.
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
     "[Sensor_Parameter]\nContrast=3a\nContrast2=12.0\nGain=\nThreshold_Alpha=+7\n",
     {true, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    // A mode or sensor value outside its range reads as missing: the tray would show no mode in
    // force and the camera would get a wrapped byte. The update-server choices and Auto_Sensing have
    // no range and pass through as they stand.
    {"out_of_range_reads_as_missing",
     "[Configuration]\nPen_Touch_Mode=2\nRadio_Server=-5\nSelect_Server=300\nAuto_Sensing=7\n"
     "[Sensor_Parameter]\nContrast=-3\nContrast2=256\nGain=255\nThresholdStatus=2\nThreshold_Alpha=0\n"
     "Manual_Threshold=1000\n",
     {false, -5, 300, 0, 7, 0, 0, 255, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    {"laser_and_manual_threshold_kept",
     "[Configuration]\nPen_Touch_Mode=1\n[Sensor_Parameter]\nThresholdStatus=1\n",
     {false, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}}},
};

// The case name becomes part of the test name, where GoogleTest allows only letters, digits and
// underscores and wants no duplicates. That is why these names have no spaces, unlike those in the
// tables looped over inside a test.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigFileLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets the six values that saveSensorParameters writes. The last two belong to the engine, so a
// save has to collect from both objects.
void setSensorValues(VexaPointer& c, int contrast, int contrast2, int gain, int status, int threshold, int manual) {
    c.Contrast = contrast;
    c.Contrast2 = contrast2;
    c.Gain = gain;
    c.ThresholdStatus = status;
    c.engine()->threshold = threshold;
    c.engine()->manualthreshold = manual;
}

TEST_F(ConfigFile, SensorSaveCreatesTheFileWithItsGroupAlone) {
    // The two thresholds differ, 88 and 87, so that writing one under the other's key would show
    // in the text below.
    setSensorValues(*controller, 40, 60, 30, 1, 88, 87);
    controller->saveSensorParameters(0);

    // In a new file the keys come out sorted, whatever order they were set in. Capital S sorts
    // before the underscore, which puts ThresholdStatus ahead of Threshold_Alpha.
    const QByteArray text = readAll(path);
    // Decimal text, not Qt's typed "@Variant" form, so other readers and hand edits see plain numbers.
    EXPECT_EQ(text.toStdString(),
              "[Sensor_Parameter]\nContrast=40\nContrast2=60\nGain=30\nManual_Threshold=87\nThresholdStatus=1\n"
              "Threshold_Alpha=88\n");
}

TEST_F(ConfigFile, SensorSaveKeepsEveryOtherGroupAndKey) {
    // Extra sits inside the very group that is saved, so the save has to merge its keys into the
    // group instead of replacing it. Contrast=1 is there to be overwritten with 200.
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
    // With the first file gone, the second save has to produce the whole text itself and cannot
    // pass on what the first one left.
    QFile::remove(path);
    controller->saveSensorParameters(1);
    EXPECT_EQ(readAll(path).toStdString(), forCamera0.toStdString());
}

TEST_F(ConfigFile, SensorValuesSurviveARestart) {
    // 255 is the largest sensor value that loading accepts, so this also shows that the range
    // check does not refuse what a save may have written.
    setSensorValues(*controller, 255, 0, 17, 1, 99, 100);
    controller->saveSensorParameters(0);

    // A second controller starts with these values at 0, so the non-zero ones it reports after
    // loadINIFile can only have come from the file.
    VexaPointer next(services);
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
    // Used both to loosen the old file and to test the result: a non-zero overlap with the
    // permissions means that the group or others may write.
    const auto foreignWrite = QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const struct {
        const char* name;
        bool fileBefore;
    } cases[] = {{"new file", false}, {"file writable by everyone", true}};
    for (const auto& c : cases) {
        // Both cases start without the folder. For the new file the save therefore has to create
        // folder and file, and their permissions are its own doing.
        QDir(folder).removeRecursively();
        if (c.fileBefore) {
            writeFile(path, "[Configuration]\nPen_Touch_Mode=1\n");
            // Set explicitly, because the umask in force when the file was made may already have
            // taken these bits away.
            ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | foreignWrite));
        }
        // With a umask of 0 the system strips nothing, so any tightness seen below comes from the
        // save itself. The umask belongs to the whole process and is put back before the first
        // ASSERT, which could leave the test early.
        const mode_t previous = ::umask(0);
        controller->saveSensorParameters(0);
        ::umask(previous);

        ASSERT_TRUE(QFileInfo::exists(path)) << c.name;
        EXPECT_FALSE(QFile::permissions(path) & foreignWrite) << c.name << ": config.ini is writable by others";
        // In the other case the folder was made while the test wrote its own file, so its
        // permissions say nothing about the save.
        if (!c.fileBefore) {
            EXPECT_FALSE(QFile::permissions(folder) & foreignWrite) << "the new settings folder is writable by others";
        }
    }
}

TEST_F(ConfigFile, FailedSensorSaveIsLogged) {
    // A folder where the file should be: nothing can be written there.
    QDir().mkpath(path);
    // Opened just before the save, so that a warning found in it belongs to the save and not to
    // the set-up.
    MessageLog log;
    controller->saveSensorParameters(0);
    EXPECT_FALSE(log.messages("vexa.app", QtWarningMsg).isEmpty()) << "the failed write went unreported";
}

// The counterpart of the test above: a save that warned every time would pass that one and fail
// here.
TEST_F(ConfigFile, SuccessfulSensorSaveLogsNoWarning) {
    MessageLog log;
    controller->saveSensorParameters(0);
    EXPECT_TRUE(log.messages("vexa.app", QtWarningMsg).isEmpty()) << log.messages().join('\n').toStdString();
}

// A region of interest sizes tracking's ROI picture and bounds its loops: one that does not lie
// wholly inside the 640 x 480 picture, or has no area, reads as missing (0, 0, 0, 0), which the
// background analysis widens to the whole picture. Each camera's region is judged on its own.
TEST_F(ConfigFile, RegionOfInterestOutsideThePictureReadsAsMissing) {
    // The edges are counted as left plus width: 40 + 600 = 640 still fits, 41 + 600 = 641 does
    // not. The negative width is chosen so that its sum, 300 - 50 = 250, looks valid and only a
    // check of the width itself refuses it. At 2147483647 + 1 a plain int sum overflows, so the
    // limit has to be tested without forming it in int.
    const struct {
        const char* name;
        int x, y, width, height;
        Roi expected;
    } cases[] = {
        {"whole picture", 0, 0, 640, 480, {0, 0, 640, 480}},
        {"inside", 10, 20, 600, 400, {10, 20, 600, 400}},
        {"touching the right and bottom edges", 40, 80, 600, 400, {40, 80, 600, 400}},
        {"one pixel past the right edge", 41, 0, 600, 480, {0, 0, 0, 0}},
        {"one pixel past the bottom edge", 0, 1, 640, 480, {0, 0, 0, 0}},
        {"negative left", -1, 0, 100, 100, {0, 0, 0, 0}},
        {"negative top", 0, -1, 100, 100, {0, 0, 0, 0}},
        {"negative width", 300, 0, -50, 10, {0, 0, 0, 0}},
        {"no width", 0, 0, 0, 100, {0, 0, 0, 0}},
        {"no height", 0, 0, 100, 0, {0, 0, 0, 0}},
        // Widened by the analysis to 640 x 480 it would start 100 pixels inside and run past the edge.
        {"empty at an offset", 100, 100, 0, 0, {0, 0, 0, 0}},
        {"left plus width overflows", 2147483647, 0, 1, 1, {0, 0, 0, 0}},
        {"width at the int limit", 1, 1, 2147483647, 2147483647, {0, 0, 0, 0}},
    };
    // One controller loads all the cases in turn, so a refused region must really be set to 0. If
    // it were just skipped, the case one pixel past the right edge would still show 40, 80, 600,
    // 400 from the case before it.
    for (const auto& c : cases) {
        // Each arg() fills the lowest marker still left, so the calls must stay in the order x, y,
        // width, height. Camera 1 gets the same valid region every time.
        const QByteArray text = QStringLiteral(
                                    "[ROI_Parameter]\nROIRect[0]_x=%1\nROIRect[0]_y=%2\nROIRect[0]_width=%3\n"
                                    "ROIRect[0]_height=%4\nROIRect[1]_x=1\nROIRect[1]_y=2\nROIRect[1]_width=3\n"
                                    "ROIRect[1]_height=4\n")
                                    .arg(c.x)
                                    .arg(c.y)
                                    .arg(c.width)
                                    .arg(c.height)
                                    .toUtf8();
        writeFile(path, text);
        controller->loadINIFile();
        const Loaded loaded = loadedFrom(*controller);
        EXPECT_EQ(loaded.roi0, c.expected) << c.name << ": got " << loaded.roi0.x << ',' << loaded.roi0.y << ','
                                           << loaded.roi0.width << ',' << loaded.roi0.height;
        // The parentheses keep the macro from taking the commas inside the braces as separators
        // between its arguments.
        EXPECT_EQ(loaded.roi1, (Roi{1, 2, 3, 4})) << c.name << ": camera 1's region depends on camera 0's";
    }
}

// loadLanguageInfo differs from loadINIFile when there is no file: LanguageID becomes 0 instead of
// keeping its former value. It also applies no range, so 30 and -2 come through unchanged.
TEST_F(ConfigFile, LanguageIdIsReadAsItStands) {
    const struct {
        const char* name;
        const char* text;  // nullptr: no config.ini
        int expected;
    } cases[] = {
        {"no file", nullptr, 0},
        {"no key", "[Configuration]\nPen_Touch_Mode=1\n", 0},
        {"follows the system", "[Configuration]\nLanguageID=0\n", 0},
        {"Korean", "[Configuration]\nLanguageID=15\n", 15},
        {"last row", "[Configuration]\nLanguageID=24\n", 24},
        // Kept: the language choice reads English for it, and loading changes no setting.
        {"past the table", "[Configuration]\nLanguageID=30\n", 30},
        {"negative", "[Configuration]\nLanguageID=-2\n", -2},
        {"letters", "[Configuration]\nLanguageID=de\n", 0},
    };
    for (const auto& c : cases) {
        // Removes the file of the previous case; otherwise the case with a null text would read
        // that one.
        QFile::remove(path);
        if (c.text != nullptr)
            writeFile(path, c.text);
        // No case expects 99, so a load that left the field untouched would fail, even where the
        // expected value is 0.
        controller->LanguageID = 99;
        controller->loadLanguageInfo();
        EXPECT_EQ(controller->LanguageID, c.expected) << c.name;
        EXPECT_EQ(QFileInfo::exists(path), c.text != nullptr) << c.name << ": reading created or removed the file";
    }
}

// VEXA_TEST_FILES names the folder of the test data. If it is not set, the path begins at /app/
// and the copy that uses it fails its ASSERT.
QString fixture(const char* name) {
    return qEnvironmentVariable("VEXA_TEST_FILES") + QStringLiteral("/app/") + QLatin1String(name);
}

// Every key of `before` except `changed` holds the same value in the file at `path`.
void expectKeptExcept(const QString& path, const QMap<QString, QString>& before, const QStringList& changed) {
    QSettings after(path, QSettings::IniFormat);
    // Walks the keys of the earlier state only: a lost or altered key is reported, a newly added
    // one is not. An empty map checks nothing, so the caller has to know that its first reading
    // found something.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (changed.contains(it.key()))
            continue;
        EXPECT_EQ(after.value(it.key()).toString(), it.value()) << it.key().toStdString() << " was not kept";
    }
}

// Takes a snapshot of a settings file as plain text under full keys such as "Vendor/Note", made
// before a save for expectKeptExcept to compare with afterwards.
QMap<QString, QString> allValues(const QString& path) {
    QSettings file(path, QSettings::IniFormat);
    QMap<QString, QString> values;
    // QSettings may return a list for a value with commas; joining makes one text of it. A plain
    // value becomes a list of one and comes out unchanged.
    for (const QString& key : file.allKeys())
        values.insert(key, file.value(key).toStringList().join(QLatin1Char(',')));
    return values;
}

// The keys updateConfigFile may change in a file that already exists;
// FinishKeepsForeignGroupsAndKeys holds every other key to its old value.
const QStringList kFinishKeys = {"Configuration/Start_Program", "Configuration/Radio_Server",
                                 "Configuration/Select_Server", "Configuration/LanguageID", "Configuration/Server_URL"};

TEST_F(ConfigFile, FinishOnANewFileWritesItsFiveKeysAlone) {
    controller->FirstRun = true;
    // The first, second and fourth choices arrive as Start_Program 1, Radio_Server 1 and
    // LanguageID 7. Select_Server is not among the choices: its 0 is the controller's construction
    // value. Pen_Touch_Mode stays out of the file, since saveMode writes it.
    controller->updateConfigFile(WizardChoices{true, 1, false, 7});

    EXPECT_TRUE(controller->Start_Program);
    EXPECT_EQ(controller->Radio_Server, 1);
    EXPECT_FALSE(controller->FirstRun) << "Finish clears the first run";
    EXPECT_EQ(controller->LanguageID, 7);
    EXPECT_EQ(readAll(path).toStdString(),
              "[Configuration]\nLanguageID=7\nRadio_Server=1\nSelect_Server=0\nServer_URL=\nStart_Program=1\n");
}

TEST_F(ConfigFile, FinishKeepsForeignGroupsAndKeys) {
    // QFile::copy does not create folders, so the target folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(fixture("config-foreign.ini"), path));
    // The copy takes over the permissions of its source, which may be read-only; the save needs a
    // file its owner can write.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QMap<QString, QString> before = allValues(path);
    // Without this check an unread fixture would give an empty snapshot, and the comparison below
    // would pass without comparing anything.
    ASSERT_TRUE(before.contains("Vendor/Note")) << "fixture not read";

    // Loading first brings the file's Select_Server, 3, into the controller. Without it Finish
    // would write the construction value 0 over it.
    controller->loadINIFile();
    controller->updateConfigFile(WizardChoices{false, 2, false, 15});

    expectKeptExcept(path, before, kFinishKeys);
    QSettings after(path, QSettings::IniFormat);
    EXPECT_EQ(after.value("Configuration/LanguageID").toString(), "15");
    EXPECT_EQ(after.value("Configuration/Radio_Server").toString(), "2");
    EXPECT_EQ(after.value("Configuration/Start_Program").toString(), "0");
    EXPECT_EQ(after.value("Configuration/Select_Server").toString(), "3") << "Select_Server passes through";
    EXPECT_EQ(after.value("Configuration/Server_URL").toString(), "") << "nothing fills the server list";
    EXPECT_EQ(after.value("Vendor/Note").toString(), "kept, with a comma");
}

// The update-server list has 255 entries that nothing fills: an index past it gives the empty
// address, not a read beyond the list, and the index itself passes through.
TEST_F(ConfigFile, SelectServerPastTheListWritesAnEmptyAddress) {
    // The file starts with an address, so the empty Server_URL expected below shows that the key
    // was really rewritten.
    writeFile(path, "[Configuration]\nSelect_Server=300\nServer_URL=http://updates.invalid/\n");
    controller->loadINIFile();
    ASSERT_EQ(controller->Select_Server, 300);
    controller->updateConfigFile(WizardChoices{});
    QSettings after(path, QSettings::IniFormat);
    EXPECT_EQ(after.value("Configuration/Select_Server").toString(), "300");
    EXPECT_EQ(after.value("Configuration/Server_URL").toString(), "");

    // 255 is the first index past a list of 255 entries, whose last is 254; -1 lies before its
    // start, and 2147483647 is the largest int. These go through saveINIFile directly, without a
    // Finish.
    for (int index : {255, -1, 2147483647}) {
        controller->Select_Server = index;
        ASSERT_TRUE(controller->saveINIFile()) << index;
        QSettings file(path, QSettings::IniFormat);
        EXPECT_EQ(file.value("Configuration/Server_URL").toString(), "") << index;
        EXPECT_EQ(file.value("Configuration/Select_Server").toString(), QString::number(index));
    }
}

TEST_F(ConfigFile, FinishChoicesSurviveARestart) {
    controller->updateConfigFile(WizardChoices{true, 1, false, 11});
    controller->Pen_Touch_Mode = 1;
    // This second save goes to the same file, so it must leave the keys of the Finish before it in
    // place.
    ASSERT_TRUE(controller->saveMode());

    VexaPointer next(services);
    // Both loads are needed: loadLanguageInfo brings back LanguageID, loadINIFile the other three
    // values checked here.
    next.loadLanguageInfo();
    next.loadINIFile();
    EXPECT_EQ(next.LanguageID, 11);
    EXPECT_TRUE(next.Start_Program);
    EXPECT_EQ(next.Radio_Server, 1);
    EXPECT_EQ(next.Pen_Touch_Mode, 1);
}

TEST_F(ConfigFile, ModeSaveWritesThePenTouchModeAlone) {
    controller->Pen_Touch_Mode = 1;
    ASSERT_TRUE(controller->saveMode());
    EXPECT_EQ(readAll(path).toStdString(), "[Configuration]\nPen_Touch_Mode=1\n");

    // The second half starts again from a file with foreign content, where the save must change
    // its one key and keep the rest.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::copy(fixture("config-foreign.ini"), path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QMap<QString, QString> before = allValues(path);
    ASSERT_TRUE(controller->saveMode());
    expectKeptExcept(path, before, {"Configuration/Pen_Touch_Mode"});
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("Configuration/Pen_Touch_Mode").toString(), "1");
}

// Every writer of the settings folder: a write that cannot happen is reported (result and log), and a
// written file is the user's alone.
struct Writer {
    const char* name;
    // True means the file was written. The lambdas in the table capture nothing, which is what
    // lets them convert to plain function pointers.
    bool (*write)(VexaPointer&);
    QString (*file)(const VexaPointer&);
};

// saveMode and saveINIFile share config.ini, while saveParamINIFile has its own path. Each entry
// therefore names its target, and the tests look at the file that writer really uses.
const Writer kWriters[] = {
    {"saveMode", [](VexaPointer& c) { return c.saveMode(); }, [](const VexaPointer& c) { return c.configFilePath(); }},
    {"saveINIFile", [](VexaPointer& c) { return c.saveINIFile(); },
     [](const VexaPointer& c) { return c.configFilePath(); }},
    {"saveParamINIFile", [](VexaPointer& c) { return c.saveParamINIFile(); },
     [](const VexaPointer& c) { return c.paramFilePath(); }},
};

TEST_F(ConfigFile, FailedWritesAreReported) {
    for (const Writer& w : kWriters) {
        QDir(folder).removeRecursively();
        const QString target = w.file(*controller);
        // This creates the settings folder as well, so the write fails because of its target and
        // not for want of a folder.
        QDir().mkpath(target);  // a folder where the file should be
        // A new log for each writer, so that a warning from the one before cannot count for this
        // one.
        MessageLog log;
        EXPECT_FALSE(w.write(*controller)) << w.name << " reported success";
        EXPECT_FALSE(log.messages("vexa.app", QtWarningMsg).isEmpty()) << w.name << ": the failed write went unlogged";
    }
}

TEST_F(ConfigFile, WrittenFilesAreNotWritableByOthers) {
    const auto foreignWrite = QFileDevice::WriteGroup | QFileDevice::WriteOther;
    for (const Writer& w : kWriters) {
        // Each writer has to create the folder again, so the folder permissions checked below are
        // its own work and not those of an earlier writer.
        QDir(folder).removeRecursively();
        MessageLog log;
        // As in the sensor save test, a umask of 0 leaves the permissions to the writer. The
        // result is kept and asserted only after the umask is back, since a failed ASSERT returns
        // at once.
        const mode_t previous = ::umask(0);
        const bool written = w.write(*controller);
        ::umask(previous);
        const QString target = w.file(*controller);
        ASSERT_TRUE(written) << w.name;
        ASSERT_TRUE(QFileInfo::exists(target)) << w.name;
        EXPECT_FALSE(QFile::permissions(target) & foreignWrite) << w.name << ": writable by others";
        EXPECT_FALSE(QFile::permissions(folder) & foreignWrite) << w.name << ": new folder writable by others";
        EXPECT_TRUE(log.messages("vexa.app", QtWarningMsg).isEmpty()) << w.name;
    }
}

}  // namespace
