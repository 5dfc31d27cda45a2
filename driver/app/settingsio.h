#pragma once

// Reading and writing the driver's INI settings files (config.ini and param.ini in the per-user
// settings folder, the language files beside the executable) through QSettings.
//
// Every value is read as text. Numbers are whole decimal numbers; a missing key, or a text that is
// no whole decimal number, reads as 0. Values are written as plain decimal text, not as Qt's typed
// "@Variant" form, so that other readers and hand edits see plain numbers.
//
// Threading: GUI thread (QSettings objects are not shared).

#include <QSettings>
#include <QString>

namespace settingsio {

// The value of `key` in the current group as a whole decimal number; 0 when it is missing or is no
// whole decimal number.
int readInt(const QSettings& file, const QString& key);

// The same, but a number outside [low, high] reads as 0, as a missing key does.
int readIntInRange(const QSettings& file, const QString& key, int low, int high);

// The value of `key` as text. An unquoted value with commas, which the INI reader splits into a
// list, comes back whole, its parts joined by ", ". Empty when the key is missing.
QString readText(const QSettings& file, const QString& key);

// Makes the settings folder when it is missing, readable and writable by its owner alone. False,
// and logged, when it cannot be made.
bool prepareFolder(const QString& folder);

// Writes what `file` holds to disk and checks the outcome: false, and a warning naming `what`, when
// the file could not be written. A written file is made not writable by group and others.
bool commit(QSettings& file, const char* what);

}  // namespace settingsio
