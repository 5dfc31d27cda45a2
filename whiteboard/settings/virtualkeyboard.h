#pragma once

// Starting the on-screen keyboard from the whiteboard (popup menu, export and settings dialogs, project
// save). The keyboard is a program of the system, named by its path or by a name found on PATH; it runs
// on by itself. Nothing is shown to the user when it does not start: the log line "error keyboard" only.
//
// Borrows the launcher, which must outlive this object. GUI thread only.

#include <QString>

namespace launch {
class Launcher;
}

class VirtualKeyboard {
public:
    VirtualKeyboard(launch::Launcher& launcher, QString program);

    // Starts the keyboard program without arguments. False when it is not found or did not start.
    bool OptVirtureKeyboard();

private:
    launch::Launcher& m_launcher;
    QString m_program;
};
