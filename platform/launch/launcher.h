#pragma once

// Starting another program (the whiteboard, the on-screen keyboard) so that it runs on by itself.
// The program is named by its path or by a name the system finds on PATH, and each argument is passed
// as it stands: nothing goes through a shell and nothing is split or joined, so blanks and quotation
// marks in a path stay part of it.
//
// Threading: called on the GUI thread.

#include <QString>
#include <QStringList>

namespace launch {

class Launcher {
public:
    virtual ~Launcher() = default;

    // Starts `program` with `arguments`, detached from this process. True when it started; a program
    // that is missing or cannot be run gives false (and is logged by the implementation).
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};

}  // namespace launch
