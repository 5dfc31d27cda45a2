#pragma once

// Scene files: an INI file that describes a simulated bus, its bridges and what their cameras see
// (format in camsim/README.md). The program picks the simulated bus when the environment variable
// VEXA_CAMSIM_SCENE names a scene file.
//
// Threading: GUI thread (QSettings).

#include <memory>

#include <QString>

#include "camsim/simbus.h"
#include "platform/ftdi/ftdibus.h"

namespace camsim {

inline constexpr char kSceneVariable[] = "VEXA_CAMSIM_SCENE";

// The bus of the scene at `path`; null with a reason in *error (when given) for a missing or broken
// file. A relative state file is taken relative to the scene file's folder.
std::unique_ptr<SimBus> loadScene(const QString& path, QString* error);

// The bus of the scene that VEXA_CAMSIM_SCENE names; null when the variable is not set or empty, or
// when the scene does not load (then logged and, when given, in *error).
std::unique_ptr<ftdi::Bus> busFromEnvironment(QString* error = nullptr);

}  // namespace camsim
