#include "whiteboard/settings/folderlayout.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStandardPaths>

FolderLayout::Roots FolderLayout::systemRoots() {
    // The generic locations keep the folders where they belong whatever organisation or application name
    // the program object carries.
    const QString program = QStringLiteral("/Scrivan");
    return Roots{
        QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + program,
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + program,
    };
}

void FolderLayout::SetPathForMac(const Roots& roots) {
    ConfigFile = roots.configFolder + QStringLiteral("/Config.ini");
    DefaultProjectPath = roots.documentsFolder + QStringLiteral("/proj/");
    KeyboardProgram = QStringLiteral("onboard");
    PaperPath = roots.executableFolder + QStringLiteral("/Paper/");
    ClipartPath = roots.executableFolder + QStringLiteral("/Clipart/");
    LanguagePath = roots.executableFolder + QStringLiteral("/Language/");
    // The process id keeps two runs apart; the random part keeps a crashed run's left-overs (same id
    // after a reboot) out of this run's folder.
    TempPath = roots.cacheFolder + QStringLiteral("/temp-%1-%2/")
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    ProjectFilter = QStringLiteral("Scrivan project file (*.wbd)");
    ProjectExtension = QStringLiteral(".wbd");
}
