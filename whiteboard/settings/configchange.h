#pragma once

// What taking a settings record from the settings dialog changed that the window itself has to act on.
// The settings library has no window: it takes the values, writes Config.ini and reports here what is left
// for the window to do.

struct ConfigChange {
    // The colour, the background picture or the logo changed: every white-board note is rendered again.
    bool redrawWhiteBoardNotes = false;
    // The cursor setting changed: while the free pen is the tool, the window takes the pen cursor (setting
    // on) or the penless cursor (off) at once; with any other tool the free pen's next choice does it.
    bool cursorChanged = false;
    // Config.ini was written and flushed to disk.
    bool saved = false;
};
