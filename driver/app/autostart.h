#pragma once

// Starting the driver when its user logs in, the desktop's way: an autostart entry,
// <folder>/<name>.desktop, whose Exec names the driver's executable. The desktop reads the per-user
// entries from $XDG_CONFIG_HOME/autostart (~/.config/autostart).
//
// Threading: GUI thread.

#include <QByteArray>
#include <QString>

namespace autostart {

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable is unset.
QString userFolder();

// `program` as the single argument of an Exec key: always quoted, so that spaces, quotes, '$', '%' and
// backslashes in the path reach the program as they are.
QString execArgument(const QString& program);

// The entry's text, UTF-8.
QByteArray entryText(const QString& name, const QString& program);

// `on`: writes <folder>/<name>.desktop (atomically; the folder is made when missing) naming `program`.
// Off: removes that file when it is there. Nothing else in the folder is touched. False, and logged,
// when the entry could not be written or removed, or `name` is no plain file name.
bool apply(const QString& folder, const QString& name, const QString& program, bool on);

}  // namespace autostart
