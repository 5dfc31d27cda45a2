// Test entry point: a QApplication on the offscreen platform, with home, config, cache and runtime
// folders in a temporary folder of this run, so that no test touches the user's own files and no
// single-instance guard of a test meets the user's programs or another test run.

#include <cstdlib>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (home.isValid()) {
        const QByteArray root = home.path().toLocal8Bit();
        setenv("HOME", root.constData(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
        // The guards' key files go to the runtime folder, which must be the user's alone.
        const QByteArray runtime = root + "/runtime";
        if (::mkdir(runtime.constData(), 0700) == 0)
            setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!qEnvironmentVariableIsSet("VEXA_TEST_FILES"))
        setenv("VEXA_TEST_FILES", VEXA_TEST_FILES_DIR, 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
