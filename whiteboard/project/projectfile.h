#pragma once

// The work folder of a project file: what the save writes before it is zipped, and what the open reads
// after it is unzipped.
//
//   Notes.xml      NoteList / NoteInfo per note, page order
//   FreePts.xml    FreePenPoints / FreePenInfo per free-hand sample, strokes in ascending key order
//   EM_n.xml       EventMaster / EMInfo per object of pointer n (only for pointers that drew)
//   ED_n.xml       EventDetail / EDInfo per object of pointer n (the same pointers)
//   StrData.dat    the image list, one path per line, in the local 8-bit encoding
//   picture copies one per image-list entry and one per image note, by file name
//
// Numbers are written in the C locale whatever the user's locale: integers in plain decimal, doubles and
// the float Angle with at most six significant digits. Every file is written atomically (a reader never
// sees half a file, a failed write leaves the old file). A pointer file of an earlier save into the same
// folder, for a pointer that has no objects now, is removed so that the archive cannot take it along.
//
// Reading treats the folder as untrusted: record counts and file sizes are bounded (ProjectLimits), only
// regular files are read (never a link, a FIFO or a device), object
// keys must name a loaded object, each pointer's two lists are cut to the shorter one and renumbered
// when a damaged file broke the EventID-is-position rule, and a picture is only ever restored into the
// temp folder (or left where it is when it is an existing clip-art picture), never to a place a file
// name points to. An image object's StrData is kept as read: whoever draws it checks it against the
// image list.
//
// Every operation returns a ProjectStatus: empty when all went well, else the problems met, each also
// logged under scrivan.io. For the writers a problem means a file of the format (an XML file, StrData.dat)
// or the folder itself was not written, or a picture that is there could not be copied into the folder; a
// picture that is not there to copy (missing, a folder, no usable name) is only logged, and the save stays
// good without it. Readers keep what they could read
// before a problem, as the document would show it. Folder arguments carry no trailing slash. Not
// thread-safe: one object per thread (the save and the open each make their own on their worker thread).

#include <functional>

#include <QDate>
#include <QHash>
#include <QString>

#include "whiteboard/project/projectdocument.h"
#include "whiteboard/project/projectlimits.h"
#include "whiteboard/project/projectstatus.h"

class ProjectFile {
public:
    // `tempFolder`: this run's private temp folder, where pictures of an opened project are restored.
    // `clipArtFolder`: the installed clip-art folder, whose pictures a note may use in place.
    ProjectFile(QString tempFolder, QString clipArtFolder);

    // The local date written as makedate; today by default. Lets a caller pin the date.
    void setDateSource(std::function<QDate()> today);

    // FreePts.xml, nearly all of a large project, is written and, when in the writer's own form, read
    // without Qt's XML classes, which would take most of a save or an open. With true every file goes
    // through QXmlStreamWriter and QXmlStreamReader: the tests and the fuzzer compare the two ways.
    void setXmlClassesOnly(bool only) { m_xmlClassesOnly = only; }

    // The work folder of a project file: its path without the last four characters (the ".wbd").
    static QString workFolderOf(const QString& projectPath);

    // True for the names of the format's own files (Notes.xml, FreePts.xml, StrData.dat, EM_n.xml, ED_n.xml).
    static bool isFormatFileName(const QString& name);
    // The largest size a work-folder file of that name may have (see ProjectLimits): its format's limit,
    // or the picture limit for any other name.
    static qint64 maxFileBytes(const QString& name);
    // `name` when `taken` says it is free, else the first free of "stem_2.ext", "stem_3.ext", ...
    static QString distinctFileName(const QString& name, const std::function<bool(const QString&)>& taken);

    // Checks the document against the limits the readers apply, before anything is written: empty when
    // it can be saved and opened again whole, else what is too large.
    static ProjectStatus checkLimits(const ProjectDocument& document);

    // Writes the whole work folder of the project file `path`, creating the folder when missing. Nothing
    // is written when the document is beyond the limits (checkLimits). Two pictures of the same file name
    // from different places are copied under distinct names, the note's Name or the image-list line
    // following the copy, so that neither shows the other after the open.
    ProjectStatus SaveXmlFile(const ProjectDocument& document, const QString& path) const;

    // The single writers, each into `folder`. `path` is the project file (its name is the ClassName).
    ProjectStatus SaveEDXml(const ProjectDocument& document, const QString& folder) const;
    ProjectStatus SaveEMXml(const ProjectDocument& document, const QString& folder, const QString& path) const;
    ProjectStatus SaveFPXml(const ProjectDocument& document, const QString& folder) const;
    ProjectStatus SaveNoteXml(const ProjectDocument& document, const QString& folder) const;
    ProjectStatus SaveObjectData(const ProjectDocument& document, const QString& folder) const;

    // The readers, each adding what it reads from `folder` to `document`. Call them in this order on
    // a reset document, as the open does: LoadEMXml pairs each pointer's lists with the details read
    // before it, and LoadFPXml keeps only strokes whose key names a loaded object.
    ProjectStatus LoadEDXml(ProjectDocument& document, const QString& folder) const;
    ProjectStatus LoadEMXml(ProjectDocument& document, const QString& folder) const;
    ProjectStatus LoadFPXml(ProjectDocument& document, const QString& folder) const;
    ProjectStatus LoadNoteXml(ProjectDocument& document, const QString& folder) const;
    ProjectStatus LoadObjectData(ProjectDocument& document, const QString& folder) const;

private:
    // The path a stored picture path is restored to, after copying `sourceName` from the work folder
    // there when nothing is there yet.
    QString restoreCopy(ProjectDocument& document, const QString& folder, const QString& sourceName,
                        const QString& storedPath, ProjectStatus& status) const;
    // The name under which `source` is copied into the work folder in this save: its own name unless an
    // earlier copy of another file took it.
    QString copyNameFor(const QString& source, const QString& name) const;

    QString m_tempFolder;
    QString m_clipArtFolder;
    std::function<QDate()> m_today;
    bool m_xmlClassesOnly = false;
    // Copies made into the work folder by the save under way: name -> source file. Reset by SaveXmlFile.
    mutable QHash<QString, QString> m_copyNames;
};
