#pragma once

// The whiteboard's settings as the window holds them: the settings record, the folder layout, the current
// project folder and the canvas background colour; reading and writing Config.ini, and taking a record
// back from the settings dialog.
//
// Config.ini is an INI file (UTF-8; texts as they are, truth values true or false, whole numbers in
// decimal, all independent of the user's locale) with the groups Normal, Note and Option. The file is
// written whole through QSettings, which replaces it atomically; a failed write is logged and returned.
//
// Owned by the window; GUI thread only.

#include <QColor>
#include <QString>

#include "whiteboard/settings/configchange.h"
#include "whiteboard/settings/configinfomation.h"
#include "whiteboard/settings/folderlayout.h"

class WhiteboardConfig {
public:
    explicit WhiteboardConfig(FolderLayout::Roots roots = FolderLayout::systemRoots());

    // The built-in settings of a first start, with `projectFolder` as the project folder.
    static ConfigInfomation defaults(const QString& projectFolder);

    // Lays out the folders, then takes the built-in settings and, when Config.ini exists, every key of
    // it. A key the file lacks reads as an empty text, 0 or false, not as its built-in value; a toolbar
    // edge other than 0 to 3 reads as 0 (bottom), and a colour that is missing or no colour name as
    // "white". The project folder and the canvas colour follow the record. False, with the built-in
    // settings kept, when the file exists but cannot be read.
    bool LoadConfigInfoData();

    // Stores `toolPos` (the toolbar's current edge, 0 to 3) in the record and writes all sixteen keys to
    // Config.ini, making the file and its folder when missing. False, and logged, when the file could
    // not be written.
    bool SaveConfigData(int toolPos);

    // Takes what the settings dialog hands back: proj, color, bgfile, logofile, logotrans, bgtrans,
    // logopos, dual, language, erase, toolsave and cursor (toolpos, version, updatetype and upserver
    // stay), then writes Config.ini with `toolPos` as above. A changed language or dual setting takes
    // effect at the next start. The result says what the window still has to do.
    ConfigChange SaveConfigData(const ConfigInfomation& config_data, int toolPos);

    // Makes this run's temp folder (readable by its owner only) and the project folder when they are
    // missing. False, and logged, when one could not be made.
    bool CreateFolders() const;

    const ConfigInfomation& config() const { return m_config; }
    // The language loading writes the index it chose back through this (see LanguageLists).
    ConfigInfomation& config() { return m_config; }
    const FolderLayout& folders() const { return m_folders; }
    // The folder the project dialogs start in: proj at start-up and after each change of it.
    const QString& projectPath() const { return m_projectPath; }
    // The canvas background colour made from the colour name; invalid for a name that is no colour.
    const QColor& backgroundColor() const { return m_backgroundColor; }

private:
    FolderLayout::Roots m_roots;
    FolderLayout m_folders;
    ConfigInfomation m_config;
    QString m_projectPath;
    QColor m_backgroundColor;
};
