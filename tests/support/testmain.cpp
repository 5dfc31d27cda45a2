// Test entry point: a QApplication on the offscreen platform, with home, config and cache folders in
// a temporary folder of this run so no test touches the user's own files.

#include <cstdlib>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (home.isValid()) {
        const QByteArray root = home.path().toLocal8Bit();
        setenv("HOME", root.constData(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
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
