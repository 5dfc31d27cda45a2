// The screen area of each camera, from the screen sizes and the camera count.

#include "driver/engine/link/monitorlayout.h"

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Corner coordinates. Right and bottom are expected to equal the screen's size, 1920 for a screen
// 1920 wide, not one less as QRect reports for a rectangle built from position and size.
struct Area {
    int x1, y1, x2, y2;
    // The defaulted comparison also supplies !=, which the parameterised test uses.
    bool operator==(const Area&) const = default;
};

std::vector<Area> coordinates(const std::vector<MonitorArea>& areas) {
    std::vector<Area> out;
    for (const MonitorArea& a : areas)
        out.push_back({a.area.left(), a.area.top(), a.area.right(), a.area.bottom()});
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Area.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Area& a, std::ostream* os) {
    *os << "(" << a.x1 << ", " << a.y1 << ", " << a.x2 << ", " << a.y2 << ")";
}

// The corners of a default-constructed QRect, expected for a camera that gets no screen area.
constexpr Area kUnset{0, 0, -1, -1};

struct LayoutCase {
    const char* name;
    QList<QSize> screens;
    int cameras;
    // One entry for each camera, even when the layout is unsupported; only a camera count of 0
    // gives an empty list.
    std::vector<Area> areas;
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, AreasPerCamera) {
    const LayoutCase& c = GetParam();
    const std::vector<MonitorArea> areas = computeMonitorAreas(c.screens, c.cameras);
    EXPECT_EQ(coordinates(areas), c.areas);
    for (std::size_t k = 0; k < areas.size(); ++k) {
        // The index is checked only for areas that were set.
        if (coordinates(areas)[k] != kUnset) {
            EXPECT_EQ(areas[k].index, static_cast<int>(k));
        }
    }
}

// An odd width is halved by integer division: 1365 / 2 is 682, and the second camera gets 682 to
// 1365, one pixel more. With two screens the second area starts where the first ends, 1920 + 1280
// = 3200, and keeps its own height.
const LayoutCase kLayoutCases[] = {
    {"OneScreenOneCamera", {QSize(1920, 1080)}, 1, {{0, 0, 1920, 1080}}},
    {"OneScreenTwoCameras", {QSize(1366, 768)}, 2, {{0, 0, 683, 768}, {683, 0, 1366, 768}}},
    {"OneScreenOfOddWidthTwoCameras", {QSize(1365, 768)}, 2, {{0, 0, 682, 768}, {682, 0, 1365, 768}}},
    {"TwoScreensOneCamera", {QSize(1920, 1080), QSize(1280, 1024)}, 1, {{0, 0, 1920, 1080}}},
    {"TwoScreensTwoCameras", {QSize(1920, 1080), QSize(1280, 1024)}, 2, {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}},
    {"ThreeScreensTwoCameras", {QSize(800, 600), QSize(800, 600), QSize(800, 600)}, 2, {kUnset, kUnset}},
    {"NoScreenOneCamera", {}, 1, {kUnset}},
    {"NoCamera", {QSize(1920, 1080)}, 0, {}},
    {"ThreeCameras", {QSize(1920, 1080)}, 3, {kUnset, kUnset, kUnset}},
};

INSTANTIATE_TEST_SUITE_P(Screens, Layout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Layout, DiagnosticLines) {
    EXPECT_EQ(monitorAreaLines(computeMonitorAreas({QSize(1366, 768)}, 2)),
              QStringList({"Monitor - No : 0 / Left : 0 / Right : 683 Top : 0 / Bottom : 768",
                           "Monitor - No : 1 / Left : 683 / Right : 1366 Top : 0 / Bottom : 768"}));
    // The sizes do not matter here, since three screens leave both areas unset. The lines are
    // still written, with -1 for right and bottom.
    const QList<QSize> threeScreens{QSize(1, 1), QSize(1, 1), QSize(1, 1)};
    EXPECT_EQ(monitorAreaLines(computeMonitorAreas(threeScreens, 2)),
              QStringList({"Monitor - No : 0 / Left : 0 / Right : -1 Top : 0 / Bottom : -1",
                           "Monitor - No : 1 / Left : 0 / Right : -1 Top : 0 / Bottom : -1"}));
    EXPECT_TRUE(monitorAreaLines(computeMonitorAreas({QSize(1920, 1080)}, 0)).isEmpty());
}

// The screens as the platform reports them. The offscreen platform takes its screens from a JSON
// file named on the platform's command line; the running test has its single default screen, so
// the check runs in a child process of this test program with two screens, the second one placed
// to the left of the first (where screens lie must not matter).
constexpr const char* kChildVariable = "VEXA_LINK_SCREENS_CHILD";

TEST(PlatformScreens, TwoOffscreenScreensOfChosenSizes) {
    // The same test plays both parts. With the variable set it is the child: it checks the screens
    // and returns, so no further child is started.
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        const QList<QSize> sizes = currentScreenSizes();
        ASSERT_EQ(sizes.size(), 2);
        EXPECT_EQ(sizes[0].width(), 1920);
        EXPECT_EQ(sizes[0].height(), 1080);
        EXPECT_EQ(sizes[1].width(), 1280);
        EXPECT_EQ(sizes[1].height(), 1024);
        // The second screen lies at x = -1280 in the configuration, yet its area starts at 1920.
        EXPECT_EQ(coordinates(computeMonitorAreas(sizes, 2)),
                  (std::vector<Area>{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}));
        return;
    }
    // Removes the directory when it goes out of scope, so it has to live until the child has
    // ended.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath("screens.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "right", "x": -1280, "y": -200, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]})");
    // Flushes the text to disk before the child reads it.
    file.close();

    QProcess child;
    // Starts from a copy of this process's environment, so the child keeps its search paths.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    env.insert(kChildVariable, "1");
    child.setProcessEnvironment(env);
    // Puts the child's error output into the text shown when a check fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=PlatformScreens.TwoOffscreenScreensOfChosenSizes"});
    ASSERT_TRUE(child.waitForFinished(60000)) << "the child test did not end";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 alone could also mean that the filter matched no test, so the summary line
    // must report one passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace
