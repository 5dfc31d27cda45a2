#pragma once

// Where the whiteboard finds its files, computed once at start-up.
//
// Config.ini lies in the user's config folder (~/.config/Scrivan/), the default project folder proj/ in
// the user's documents folder, the read-only Paper/, Clipart/ and Language/ beside the executable, and the
// temp folder (screen grabs, inserted pictures, capture pieces) is a folder of this run alone in the
// user's cache folder, readable by its owner only. Every folder path ends in "/", so that a file name can
// be appended as it stands.
//
// No locking: filled and read on the GUI thread.

#include <QString>

class FolderLayout {
public:
    // The system folders the layout is derived from (absolute paths, no trailing "/").
    struct Roots {
        QString executableFolder;  // the folder of the running program
        QString configFolder;      // holds Config.ini
        QString documentsFolder;   // holds the default project folder
        QString cacheFolder;       // holds the temp folder of each run
    };

    // The roots of this process: applicationDirPath() and the user's XDG config, documents and cache
    // folders with "/Scrivan" for the config and cache folders.
    static Roots systemRoots();

    // Computes every path below from `roots`, and the project-file filter and extension. The temp
    // folder gets a name no other run uses. Nothing is created here (see WhiteboardConfig::CreateFolders).
    void SetPathForMac(const Roots& roots);

    QString ConfigFile;          // the settings file Config.ini
    QString DefaultProjectPath;  // proj/ in the documents folder
    QString KeyboardProgram;     // the on-screen keyboard, a program name found on PATH
    QString PaperPath;           // Paper/ beside the executable: note papers
    QString TempPath;            // this run's temp folder
    QString ClipartPath;         // Clipart/ beside the executable
    QString LanguagePath;        // Language/ beside the executable: the language files
    QString ProjectFilter;       // file-dialog filter of project files
    QString ProjectExtension;    // ".wbd"
};
