#pragma once

// Saving and opening whole documents as project files: the document's records go through ProjectFile
// into a work folder, which the system's `zip` packs into the project file, and `unzip` unpacks a
// project file into a work folder for ProjectFile to read. Both programs run with argument lists, never
// through a shell.
//
// Work folders are private: a save writes into a new hidden folder beside the project file (the
// archive's entries still carry a folder named like the file), zip packs it there, and only a zip that
// finished well replaces the project file, in one rename; a later save of the same file supersedes an
// earlier one still packing, so two saves never mix or delete each other's files, and a folder that
// happens to lie where the work folder would be is never touched. An open unpacks into a new folder
// inside the temp folder, flat (unzip drops the archive's folders and refuses names leaving the
// target), and removes it after reading.
//
// The save does not wait for zip; saveFinished reports the outcome. The open waits for unzip. Owned by
// the window; the destructor waits for saves still packing, so that quitting never cuts an archive
// short. GUI thread only.

#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

#include "whiteboard/model/records.h"
#include "whiteboard/project/projectfile.h"
#include "whiteboard/project/projectstatus.h"

struct BoardState;
class QProcess;

class ProjectStore : public QObject {
    Q_OBJECT

public:
    // `tempFolder` ends in "/" and is this run's private temp folder.
    ProjectStore(const QString& tempFolder, const QString& clipArtFolder, QObject* parent = nullptr);
    ~ProjectStore() override;

    // Writes the document's work folder and starts zip on it. False (with the problems logged) when the
    // work folder, one of its XML files or StrData.dat could not be written, or zip could not be started:
    // nothing is replaced then. A picture that cannot be copied along is logged and left out of the archive.
    bool Save(const BoardState& state, const QVector<NoteData>& notes, const QVector<QString>& images, int imageCount,
              const QString& projectPath);

    // Unpacks the project file and reads it into the (reset) document: the pointers' lists, counters
    // and free-hand samples of `state`, the notes and the image list. Returns the problems met; an
    // archive that does not unpack is one of them, and adds nothing.
    ProjectStatus Open(const QString& projectPath, BoardState& state, QVector<NoteData>& notes,
                       QVector<QString>& images, int& imageCount);

    // Waits for every save still packing; true when all of them replaced their project files.
    bool waitForSaves();
    bool savesPending() const { return !m_pending.isEmpty(); }

    // Deletes a folder's visible content and, unless it is `keptFolder`, the folder itself; false at the
    // first entry that could not be deleted. Links are removed, never followed.
    static bool DeleteDirectory(const QString& path, const QString& keptFolder);

signals:
    // A save's zip ended: ok when the project file now holds that save.
    void saveFinished(const QString& projectPath, bool ok);

private:
    struct PendingSave {
        QString projectPath;
        QString stagingFolder;  // the private folder holding the work folder and the new archive
        QString archive;        // the new archive inside stagingFolder
        quint64 serial = 0;
    };

    void finishSave(QProcess* process, bool started);

    QString m_tempFolder;
    ProjectFile m_file;
    QHash<QProcess*, PendingSave> m_pending;
    QHash<QString, quint64> m_latestSerial;  // by project path: the newest save started
    quint64 m_nextSerial = 1;
    bool m_lastSaveOk = true;  // outcome of the save settled last
};
