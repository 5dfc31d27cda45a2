#pragma once

// The whiteboard's settings record: what Config.ini holds, as the window keeps it and as the settings
// dialog edits a copy of it and hands it back. A plain value; copies are member-wise.
//
// Paths are absolute, as the user chose them or the built-in settings give them (WhiteboardConfig::defaults);
// a record made here is all empty, 0 and false. No locking: the whiteboard reads and changes its settings on the GUI
// thread only.

#include <QMetaType>
#include <QString>

struct ConfigInfomation {
    QString proj;           // project folder; where the project save and open dialogs start
    QString color;          // colour name of the white-board paper and of the canvas background ("white")
    QString bgfile;         // picture drawn on white-board paper; empty for none
    int language = 0;       // language index 0 to 23 of the language files; -1 follows the system locale
    int bgtrans = 0;        // transparency of the background picture, 0 to 255; nothing draws with it
    QString logofile;       // logo picture path; nothing draws with it
    int logotrans = 0;      // transparency of the logo, 0 to 255; nothing draws with it
    int logopos = 0;        // logo position, 0 or 1; stored only
    bool dual = false;      // one window across two screens (taken up at the next start)
    bool erase = false;     // ask before erasing everything on a note
    bool cursor = false;    // pen cursor for the free pen; off gives the invisible penless cursor
    int toolpos = 0;        // toolbar edge: 0 bottom, 1 top, 2 left, 3 right
    bool toolsave = false;  // start with the toolbar at the stored edge (else at the bottom)
    QString version;        // version text the settings dialog shows
    int updatetype = 0;     // kept from the file; nothing uses it
    QString upserver;       // kept from the file; nothing uses it

    bool operator==(const ConfigInfomation&) const = default;
};

Q_DECLARE_METATYPE(ConfigInfomation)
