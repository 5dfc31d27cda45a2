/*
 * Saves a document to a project archive and reads one back, with the file work on a worker thread
 * and the progress bar on the GUI thread. A save works on its own copy and returns at once;
 * finishSave later joins the worker and emits the result. An open blocks its caller in a nested
 * event loop until the worker is done. One save runs at a time, and a joinable m_worker marks it
 * as not yet settled. The worker reports through atomics, and its status is read only after the
 * join.
 */
#include "whiteboard/window/projectstore.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QWidget>

#include "whiteboard/project/projectarchive.h"
#include "whiteboard/project/projectfile.h"

Q_LOGGING_CATEGORY(lcProjectStore, "scrivan.io.archive")

namespace {

// A file name must be longer than this: ".wbd" (4) is refused, "a.wbd" (5) is accepted.
constexpr int kExtensionLength = 4;  // ".wbd"
// A job that ends sooner never shows the bar.
constexpr int kProgressDelayMs = 500;
constexpr int kProgressTickMs = 100;
constexpr int kWaitSliceMs = 20;

QString problemsText(const ProjectStatus& status) {
    return status.problems().join(QLatin1Char('\n'));
}

}  // namespace

ProjectStore::ProjectStore(const QString& tempFolder, const QString& clipArtFolder, QWidget* window)
    : m_tempFolder(tempFolder), m_clipArtFolder(clipArtFolder), m_window(window) {
    m_progressDelay.setSingleShot(true);
    m_progressDelay.setInterval(kProgressDelayMs);
    // Fires only when a job outlasts the delay. Without a window there is no bar, and the tick is
    // never started.
    connect(&m_progressDelay, &QTimer::timeout, this, [this] {
        if (!m_window)
            return;
        if (!m_bar) {
            m_bar = new QProgressBar(m_window);
            m_bar->setObjectName(QStringLiteral("projectProgress"));
            // Matches the stored progress, int(fraction * 1000): 0.3 is shown as 300.
            m_bar->setRange(0, 1000);
            m_bar->setTextVisible(false);
        }
        // Worked out at each showing, since the window may have been resized. A window 1000 wide
        // gives a bar of 400 at x = 300; one 600 wide gives 300 at x = 150.
        const QSize size(qMin(400, m_window->width() / 2), 16);
        m_bar->setGeometry((m_window->width() - size.width()) / 2, m_window->height() / 2 - size.height() / 2,
                           size.width(), size.height());
        m_bar->setValue(m_progress.load());
        m_bar->show();
        m_bar->raise();
        m_progressTick.start();
    });
    m_progressTick.setInterval(kProgressTickMs);
    connect(&m_progressTick, &QTimer::timeout, this, [this] {
        if (m_bar)
            m_bar->setValue(m_progress.load());
    });
}

// A save joined here emits no saveFinished: finishSave is skipped, and Qt drops its queued call
// together with this object.
ProjectStore::~ProjectStore() {
    // The owner is going away: nobody is left to tell, but the archive must still be completed.
    if (m_worker.joinable())
        m_worker.join();
}

// Runs on the worker and uses nothing but its arguments. The target path is first handed on for
// writing at the pack step, so a failure before that leaves an existing project file as it was.
ProjectStatus ProjectStore::saveProject(const ProjectDocument& document, const QString& projectPath,
                                        const QString& tempFolder, const QString& clipArtFolder,
                                        const std::function<void(double)>& progress) {
    ProjectStatus status;
    const QFileInfo target(projectPath);
    const QString fileName = target.fileName();
    if (fileName.size() <= kExtensionLength) {
        status.addProblem(QStringLiteral("the name %1 is too short for a project").arg(fileName));
        return status;
    }
    if (!QFileInfo(target.absolutePath()).isDir()) {
        status.addProblem(QStringLiteral("the folder %1 does not exist").arg(target.absolutePath()));
        return status;
    }
    status = ProjectFile::checkLimits(document);
    if (!status.ok())
        return status;

    // A folder of this save alone: neither an earlier save still lying about nor a folder of the user's
    // that happens to sit where the work folder would is ever touched.
    QTemporaryDir staging(tempFolder + QStringLiteral("save-XXXXXX"));
    if (!staging.isValid()) {
        status.addProblem(QStringLiteral("cannot make a work folder in %1: %2").arg(tempFolder, staging.errorString()));
        return status;
    }
    // Staged under the target's own file name, because the work folder takes its name from it:
    // "lesson.wbd" gives the folder "lesson", and that name goes to pack.
    const QString stagedProject = staging.path() + QLatin1Char('/') + fileName;
    const ProjectFile file(tempFolder, clipArtFolder);
    status = file.SaveXmlFile(document, stagedProject);
    if (!status.ok())
        return status;
    if (progress)
        progress(0.3);
    const QString workFolder = ProjectFile::workFolderOf(stagedProject);
    // Packing fills the last 70 percent, so half packed reports 0.3 + 0.7 * 0.5 = 0.65. The
    // staging folder goes when this returns, hence after the pack.
    return ProjectArchive::pack(workFolder, QFileInfo(workFolder).fileName(), target.absoluteFilePath(),
                                [&progress](double fraction) {
                                    if (progress)
                                        progress(0.3 + 0.7 * fraction);
                                });
}

// Fills the document in place and may leave it partly filled: a status with problems and opened
// true means that some parts could not be read.
ProjectStatus ProjectStore::openProject(const QString& projectPath, const QString& tempFolder,
                                        const QString& clipArtFolder, ProjectDocument& document, bool* opened,
                                        const std::function<void(double)>& progress) {
    ProjectStatus status;
    if (opened)
        *opened = false;
    // Removed with everything unpacked into it when this returns.
    QTemporaryDir work(tempFolder + QStringLiteral("open-XXXXXX"));
    if (!work.isValid()) {
        status.addProblem(QStringLiteral("cannot make a work folder in %1").arg(tempFolder));
        return status;
    }
    bool unpacked = false;
    status = ProjectArchive::unpack(projectPath, work.path(), &unpacked, [&progress](double fraction) {
        if (progress)
            progress(0.5 * fraction);
    });
    if (opened)
        *opened = unpacked;
    // Only an archive that did not unpack ends the open. Later problems are merged into the status
    // and the remaining parts are still loaded.
    if (!unpacked)
        return status;

    const ProjectFile file(tempFolder, clipArtFolder);
    status.merge(file.LoadEDXml(document, work.path()));
    status.merge(file.LoadEMXml(document, work.path()));
    if (progress)
        progress(0.6);
    status.merge(file.LoadFPXml(document, work.path()));
    if (progress)
        progress(0.9);
    status.merge(file.LoadNoteXml(document, work.path()));
    status.merge(file.LoadObjectData(document, work.path()));
    if (progress)
        progress(1.0);
    return status;
}

// Takes the document by value, so editing can go on during the save. A false return emits no
// saveFinished; the caller must report the problem itself. A save that has ended but is not
// settled still counts as running, so call waitForSave first.
bool ProjectStore::startSave(ProjectDocument document, const QString& projectPath, QString* problem) {
    if (m_worker.joinable()) {
        if (problem)
            *problem = QStringLiteral("another save is still running");
        return false;
    }
    if (QFileInfo(projectPath).fileName().size() <= kExtensionLength) {
        if (problem)
            *problem = QStringLiteral("the name %1 is too short for a project").arg(QFileInfo(projectPath).fileName());
        return false;
    }
    m_savePath = QFileInfo(projectPath).absoluteFilePath();
    // Reset before the thread starts; done later, it could wipe out the worker's own result.
    m_saveDone = false;
    m_progress = 0;
    startProgress();
    m_worker = std::thread([this, document = std::move(document), path = m_savePath, temp = m_tempFolder,
                            clipArt = m_clipArtFolder] {
        m_saveStatus =
            saveProject(document, path, temp, clipArt, [this](double fraction) { m_progress = int(fraction * 1000); });
        // Set after the status is written, because finishSave takes this flag to mean that the
        // result is complete.
        m_saveDone = true;
        // Queued, so that the join and the signal happen on this object's thread and not on the
        // worker.
        QMetaObject::invokeMethod(this, &ProjectStore::finishSave, Qt::QueuedConnection);
    });
    return true;
}

// Reached from the worker's queued call and from waitForSave; whichever comes first settles the
// save, and the other stops at the test below.
void ProjectStore::finishSave() {
    // The worker's call may arrive after a wait settled its save, or even while the next save runs.
    if (!m_worker.joinable() || !m_saveDone.load())
        return;
    m_worker.join();
    stopProgress();
    m_lastSaveOk = m_saveStatus.ok();
    if (!m_lastSaveOk)
        qCWarning(lcProjectStore) << "save of" << m_savePath << "failed:" << m_saveStatus.problems();
    // The member is emptied before the signal: a handler may start the next save, whose worker
    // writes to it.
    const ProjectStatus status = m_saveStatus;
    m_saveStatus = ProjectStatus();
    emit saveFinished(m_savePath, status.ok(), problemsText(status));
}

// True also when no save is running, even if the last one failed, since saveFinished has already
// told of that. The nested loop may deliver the queued finishSave first; m_lastSaveOk then holds
// the result all the same.
bool ProjectStore::waitForSave() {
    if (!m_worker.joinable())
        return true;
    waitFor(m_saveDone);
    finishSave();
    return m_lastSaveOk;
}

ProjectStatus ProjectStore::Open(const QString& projectPath, ProjectDocument& document, bool* opened) {
    // A save of this very file may still be running: its archive is what the open must read.
    waitForSave();
    std::atomic<bool> done{false};
    ProjectStatus status;
    bool unpacked = false;
    m_progress = 0;
    startProgress();
    // The worker writes to locals and to the caller's document by reference, so this method must
    // not return, nor the document be read, before the join.
    std::thread worker([&] {
        status = openProject(projectPath, m_tempFolder, m_clipArtFolder, document, &unpacked,
                             [this](double fraction) { m_progress = int(fraction * 1000); });
        done = true;
    });
    waitFor(done);
    worker.join();
    stopProgress();
    if (opened)
        *opened = unpacked;
    return status;
}

void ProjectStore::startProgress() {
    m_progressDelay.start();
}

void ProjectStore::stopProgress() {
    // Stopping the delay as well keeps the bar from appearing after a short job has ended.
    m_progressDelay.stop();
    m_progressTick.stop();
    if (m_bar)
        m_bar->hide();
}

// Timers and queued calls run inside this loop, so other methods of this object can be entered
// before it returns. The flag is polled, so the return comes about 20 ms after the job's end at
// the latest, unless a handler holds the loop longer.
void ProjectStore::waitFor(const std::atomic<bool>& done) {
    if (done.load())
        return;
    // Paints, timers and the driver link go on; clicks and keys wait until the job is over, so nothing
    // the user does can reach a document that is being replaced or a window that is closing.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kWaitSliceMs);
    connect(&poll, &QTimer::timeout, &loop, [&loop, &done] {
        if (done.load())
            loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// False for a missing folder, a link or anything that could not be removed. The kept folder loses
// its entries but stays itself.
bool ProjectStore::DeleteDirectory(const QString& path, const QString& keptFolder) {
    const QFileInfo folder(path);
    bool result = folder.isDir() && !folder.isSymLink();
    if (result) {
        const QFileInfoList entries =
            QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo& entry : entries) {
            // A link to a folder also counts as a directory, so the link test sends it to remove,
            // which deletes the link and not the folder it points to.
            const bool removed = entry.isDir() && !entry.isSymLink()
                                     ? DeleteDirectory(entry.absoluteFilePath(), keptFolder)
                                     : QFile::remove(entry.absoluteFilePath());
            // Stops at the first failure; what was already deleted stays deleted, and the folders
            // above are kept too.
            if (!removed) {
                result = false;
                break;
            }
        }
    }
    // Both paths are made absolute and cleaned, so "/tmp/work/" and "/tmp/work" compare as equal.
    if (result &&
        QDir::cleanPath(folder.absoluteFilePath()) != QDir::cleanPath(QFileInfo(keptFolder).absoluteFilePath()))
        result = QDir().rmdir(folder.absoluteFilePath());
    return result;
}
