#pragma once

// The state file of a simulated bus: what a bridge keeps across power cycles (its EEPROM user
// area), so a set-up the driver stores survives a restart of the driver. A JSON document:
//
//   { "format": 1, "userAreas": { "<vendor>:<product>:<serial>": "<hex bytes>", ... } }
//
// vendor and product as four hex digits, serial as stored (Latin-1). Written atomically; entries
// of other bridges are kept.
//
// Threading: none of its own; SimBus calls it under its lock.

#include <optional>

#include <QByteArray>
#include <QString>

namespace camsim {

// The stored area under `key`; none when the file or the entry is missing or unreadable (a broken
// file is reported through `error`).
std::optional<QByteArray> loadStoredUserArea(const QString& path, const QString& key, QString* error);

// Stores `area` under `key`, keeping the other entries.
bool storeUserArea(const QString& path, const QString& key, const QByteArray& area, QString* error);

}  // namespace camsim
