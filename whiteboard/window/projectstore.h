#pragma once

// Saving and opening whole documents as project files, off the GUI thread.
//
// A save takes a copy of the document (the containers are implicitly shared, so the copy is cheap and
// the board stays usable) and hands it to a worker thread, which checks it against the limits, writes the
// work folder into a private folder inside the temp folder and packs it (ProjectArchive) into a temporary
// file beside the project file, flushed and renamed over it. The project file is thus either the old one
// or the whole new one. saveFinished reports the outcome on the GUI thread. One save runs at a time.
//
// An open runs its unpacking and reading on a worker thread too, while the GUI thread waits with the
// window painted and the user's input held back. A progress bar shows at the bottom of the window when a
// save or an open takes longer than half a second.
//
// Owned by the window; the destructor waits for a save still running, so that quitting never cuts an
// archive short. GUI thread only (the worker touches nothing of this object but its progress value).

#include <atomic>
#include <memory>
#include <thread>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "whiteboard/project/projectdocument.h"
#include "whiteboard/project/projectstatus.h"

class QProgressBar;
class QWidget;

class ProjectStore : public QObject {
    Q_OBJECT

public:
    // `tempFolder` ends in "/" and is this run's private temp folder. `window`, when given, shows the
    // progress bar.
    ProjectStore(const QString& tempFolder, const QString& clipArtFolder, QWidget* window = nullptr);
    ~ProjectStore() override;

    // Starts saving the document into `projectPath`. False (nothing started, `problem` says why) when a
    // save is running or the path has no name to make a work folder of.
    bool startSave(ProjectDocument document, const QString& projectPath, QString* problem = nullptr);
    bool saving() const { return m_worker.joinable(); }
    // Waits for the running save, the window kept painted; true when none was running or it replaced its
    // file (saveFinished has been emitted by then).
    bool waitForSave();

    // Unpacks the project file and reads it into `document`, waiting for it with the window painted.
    // Returns the problems met (everything left out); `opened` is set when the file was a project
    // archive at all.
    ProjectStatus Open(const QString& projectPath, ProjectDocument& document, bool* opened = nullptr);

    // Deletes a folder's visible content and, unless it is `keptFolder`, the folder itself; false at the
    // first entry that could not be deleted. Links are removed, never followed.
    static bool DeleteDirectory(const QString& path, const QString& keptFolder);

    // The save itself, as the worker runs it; blocking, any thread.
    static ProjectStatus saveProject(const ProjectDocument& document, const QString& projectPath,
                                     const QString& tempFolder, const QString& clipArtFolder,
                                     const std::function<void(double)>& progress = {});
    // The open itself, as the worker runs it; blocking, any thread.
    static ProjectStatus openProject(const QString& projectPath, const QString& tempFolder,
                                     const QString& clipArtFolder, ProjectDocument& document, bool* opened,
                                     const std::function<void(double)>& progress = {});

signals:
    // A save ended: ok when the project file now holds that save; else `reason` says why.
    void saveFinished(const QString& projectPath, bool ok, const QString& reason);

private:
    void finishSave();
    // Shows the progress bar once a job has run for half a second, and keeps it up to date.
    void startProgress();
    void stopProgress();
    // Processes the GUI thread's events but the user's input until `done` is set.
    void waitFor(const std::atomic<bool>& done);

    QString m_tempFolder;
    QString m_clipArtFolder;
    QPointer<QWidget> m_window;

    std::thread m_worker;
    std::atomic<bool> m_saveDone{false};
    QString m_savePath;
    ProjectStatus m_saveStatus;  // written by the worker, read after it is joined
    bool m_lastSaveOk = true;

    std::atomic<int> m_progress{0};  // per mille, written by the workers
    QTimer m_progressDelay;
    QTimer m_progressTick;
    QProgressBar* m_bar = nullptr;  // child of the window, made when first shown
};
