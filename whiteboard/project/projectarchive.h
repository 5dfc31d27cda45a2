#pragma once

// The zip archive a project file is: the work folder's files as entries "<folder>/<file>" after a folder
// entry "<folder>/", as the zip program run from the project's parent folder writes them. Built on
// libzip, with no outside program.
//
// Packing writes a temporary file in the target's folder, flushes it to the disk and renames it over the
// target, so the target is either the old file or the whole new archive, never half of one.
//
// Unpacking treats the archive as untrusted. Every entry is checked before anything is written: only
// plain files are taken (no links, no devices), named by the last part of their name (flat, as
// `unzip -j` does, so no name leads out of the target folder), each within the size ProjectFile allows
// for its name and all together within ProjectLimits::kMaxProjectBytes and the free space of the target's
// disk. Entries that are left out, and entries whose data turn out damaged, are reported; the others
// are unpacked.
//
// Both calls block and run on any thread (one archive per call, nothing shared); `progress`, when given,
// is called on that thread with the fraction done, 0 to 1.

#include <functional>

#include <QString>

#include "whiteboard/project/projectstatus.h"

class ProjectArchive {
public:
    using Progress = std::function<void(double fraction)>;

    // Packs every regular file of `workFolder` under `folderName` into `archivePath`. On failure the
    // problems say why and `archivePath` is untouched.
    static ProjectStatus pack(const QString& workFolder, const QString& folderName, const QString& archivePath,
                              const Progress& progress = {});

    // Unpacks `archivePath` flat into the existing, empty `targetFolder`. `opened` is set when the file
    // was a readable zip archive at all (else nothing was written).
    static ProjectStatus unpack(const QString& archivePath, const QString& targetFolder, bool* opened = nullptr,
                                const Progress& progress = {});
};
