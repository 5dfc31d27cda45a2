/*
 * Packs a document into a project file with `zip` and reads one back with `unzip`, with
 * ProjectFile writing and reading the XML in between. A save returns once zip is running; its
 * entry in the pending table carries what is needed to finish, and the settling step run from the
 * process's signals renames the new archive over the project file. An open first waits until that
 * table is empty, then unpacks and loads synchronously. Serial numbers per project path decide
 * which of several overlapping saves may replace the file.
 */
#include "whiteboard/window/projectstore.h"

#include <filesystem>
#include <system_error>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "whiteboard/project/projectdocument.h"
#include "whiteboard/view/boardstate.h"

Q_LOGGING_CATEGORY(lcProjectStore, "scrivan.io.archive")

namespace {

// Longest wait for one archive program; a program still running then is killed and counts as failed.
constexpr int kArchiveWaitMs = 120000;
constexpr int kExtensionLength = 4;  // ".wbd"

void quietChannels(QProcess& process) {
    // unzip asks on stdin before replacing a newer file; an empty stdin answers "none".
    process.setStandardInputFile(QProcess::nullDevice());
    // Output is thrown away, so the exit code and the files left behind are all the callers have
    // to judge a run by.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

}  // namespace

ProjectStore::ProjectStore(const QString& tempFolder, const QString& clipArtFolder, QObject* parent)
    : QObject(parent), m_tempFolder(tempFolder), m_file(tempFolder, clipArtFolder) {}

ProjectStore::~ProjectStore() {
    // The owner is going away: nobody is left to tell, but the archives must still be completed.
    blockSignals(true);
    // Must run in the destructor body, while m_pending and the child processes still exist. Only
    // this object's signals are blocked; the processes' own signals still reach finishSave.
    waitForSaves();
}

bool ProjectStore::Save(const BoardState& state, const QVector<NoteData>& notes, const QVector<QString>& images,
                        int imageCount, const QString& projectPath) {
    const QFileInfo target(projectPath);
    const QString fileName = target.fileName();
    // A name must be longer than its extension: "a.wbd" has 5 characters and passes, a bare ".wbd"
    // has 4 and is refused.
    if (fileName.size() <= kExtensionLength) {
        qCWarning(lcProjectStore) << "project file name too short for a work folder:" << projectPath;
        return false;
    }

    // A hidden folder of this save alone, beside the project file so that the final rename stays
    // on one file system.
    QTemporaryDir staging(target.absolutePath() + QStringLiteral("/.") + fileName + QStringLiteral("-save-XXXXXX"));
    if (!staging.isValid()) {
        qCWarning(lcProjectStore) << "cannot make a work folder beside" << projectPath << staging.errorString();
        return false;
    }

    ProjectDocument document;
    document.notes = notes;
    for (int p = 0; p < kPointerCount; ++p) {
        document.masters[p] = state.pointers[p].masters;
        document.details[p] = state.pointers[p].details;
        document.nextEventId[p] = state.pointers[p].nextEventId;
    }
    document.freePens = state.freePenMap;
    document.images = images;
    document.imageCount = imageCount;

    // Checked before SaveXmlFile writes anything. This return and the others before zip starts
    // emit no saveFinished, and `staging` deletes its folder as it goes out of scope.
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty()) {
        qCWarning(lcProjectStore) << "the zip program is not installed; nothing saved to" << projectPath;
        return false;
    }

    // The new archive already bears its final name: for /home/a/plan.wbd it is plan.wbd inside a
    // folder such as /home/a/.plan.wbd-save-Ab12Cd, so finishing takes one rename.
    const QString archive = staging.path() + QLatin1Char('/') + fileName;
    const ProjectStatus status = m_file.SaveXmlFile(document, archive);
    if (!status.ok()) {
        qCWarning(lcProjectStore) << "work folder of" << projectPath << "not written; the project file is kept";
        return false;
    }

    auto* zip = new QProcess(this);
    quietChannels(*zip);
    zip->setProgram(QStringLiteral("zip"));
    zip->setArguments({QStringLiteral("-r"), QStringLiteral("-m"), archive, ProjectFile::workFolderOf(archive)});

    // The entry must be in m_pending before zip->start(), because a start can fail inside that
    // call and finishSave ignores a process it cannot find there.
    PendingSave pending;
    pending.projectPath = target.absoluteFilePath();
    pending.stagingFolder = staging.path();
    pending.archive = archive;
    pending.serial = m_nextSerial++;
    m_latestSerial.insert(pending.projectPath, pending.serial);
    m_pending.insert(zip, pending);
    // From here finishSave owns the folder and deletes it; otherwise it would vanish under the
    // running zip when this method returns.
    staging.setAutoRemove(false);

    connect(zip, &QProcess::finished, this, [this, zip] { finishSave(zip, true); });
    // Qt emits no finished signal for a process that failed to start, so that case is settled
    // here. A crash does emit finished and is left to the other connection.
    connect(zip, &QProcess::errorOccurred, this, [this, zip](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finishSave(zip, false);
    });
    zip->start();
    // A start that failed at once has been settled already.
    return m_pending.contains(zip) || m_lastSaveOk;
}

// Settles one save exactly once. Both signals and waitForSaves may call it for the same process;
// the first call takes the entry out of m_pending and later ones return at once.
void ProjectStore::finishSave(QProcess* process, bool started) {
    const auto it = m_pending.find(process);
    if (it == m_pending.end())
        return;
    const PendingSave pending = it.value();
    m_pending.erase(it);
    process->deleteLater();

    // With saves 1 and 2 of one path, the table holds 2. If 2 ends first it renames and drops the
    // entry; save 1 then reads the default 0, which matches no serial since they start at 1, so
    // its older archive is discarded.
    const bool latest = m_latestSerial.value(pending.projectPath) == pending.serial;
    bool ok = started && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0 &&
              QFileInfo(pending.archive).isFile();
    if (!ok) {
        qCWarning(lcProjectStore) << "zip failed for" << pending.projectPath << "exit code" << process->exitCode()
                                  << process->errorString();
    } else if (latest) {
        std::error_code error;
        // Unlike QFile::rename, this replaces an existing target. The error_code overload reports
        // failure without throwing.
        std::filesystem::rename(QFile::encodeName(pending.archive).toStdString(),
                                QFile::encodeName(pending.projectPath).toStdString(), error);
        if (error) {
            ok = false;
            qCWarning(lcProjectStore) << "cannot replace" << pending.projectPath
                                      << QString::fromStdString(error.message());
        }
    }
    // Runs on success and failure alike; after a good rename the archive has already left this
    // folder.
    QDir(pending.stagingFolder).removeRecursively();
    m_lastSaveOk = ok;
    if (latest) {
        // Dropped before the signal, so that a slot which starts a new save of the same path keeps
        // the serial it has just entered.
        m_latestSerial.remove(pending.projectPath);
        emit saveFinished(pending.projectPath, ok);
    }
}

bool ProjectStore::waitForSaves() {
    bool allOk = true;
    // Results are gathered through the signal because finishSave returns nothing. The lambda
    // refers to the local allOk, hence the disconnect before returning.
    const auto onFinished =
        connect(this, &ProjectStore::saveFinished, this, [&allOk](const QString&, bool ok) { allOk = allOk && ok; });
    while (!m_pending.isEmpty()) {
        QProcess* process = m_pending.begin().key();
        // waitForFinished emits finished itself, so a normal end has gone through finishSave and
        // left m_pending by the time it returns true. The wait applies to each process separately.
        if (process->state() == QProcess::NotRunning || !process->waitForFinished(kArchiveWaitMs)) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kArchiveWaitMs);
            }
            // A process that ended without telling (never started, or killed) is settled here.
            finishSave(process,
                       process->exitStatus() == QProcess::NormalExit && process->error() != QProcess::FailedToStart);
        }
    }
    disconnect(onFinished);
    return allOk;
}

ProjectStatus ProjectStore::Open(const QString& projectPath, BoardState& state, QVector<NoteData>& notes,
                                 QVector<QString>& images, int& imageCount) {
    // An earlier save of this file may still be packing: its archive is what this open must read.
    waitForSaves();
    ProjectStatus status;
    const QFileInfo source(projectPath);
    if (!source.isFile()) {
        status.addProblem(QStringLiteral("project file %1 not found").arg(projectPath));
        return status;
    }
    // Removed with everything unzip put there, links included (never followed), when this returns.
    QTemporaryDir work(m_tempFolder + QStringLiteral("open-XXXXXX"));
    if (!work.isValid()) {
        status.addProblem(QStringLiteral("cannot make a work folder in %1").arg(m_tempFolder));
        return status;
    }

    QProcess unzip;
    quietChannels(unzip);
    // Absolute paths: a file name starting with "-" can never read as an option.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-j"), QStringLiteral("-u"), QStringLiteral("-d"), work.path(),
                                          source.absoluteFilePath()});
    if (!unzip.waitForStarted(kArchiveWaitMs)) {
        status.addProblem(QStringLiteral("unzip could not be started: %1").arg(unzip.errorString()));
        return status;
    }
    if (!unzip.waitForFinished(kArchiveWaitMs)) {
        // The killed program must be gone before `work` is removed, or it could still be writing
        // there.
        unzip.kill();
        unzip.waitForFinished(kArchiveWaitMs);
        status.addProblem(QStringLiteral("unzip of %1 did not end").arg(projectPath));
        return status;
    }
    // 1 is a warning (a file kept rather than replaced); anything above means the archive is damaged.
    if (unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() > 1)
        status.addProblem(
            QStringLiteral("%1 could not be unpacked (unzip exit code %2)").arg(projectPath).arg(unzip.exitCode()));

    // A bad unzip exit does not return: the loaders run on whatever was unpacked, and each adds
    // its problems without stopping the next.
    ProjectDocument document;
    status.merge(m_file.LoadEDXml(document, work.path()));
    status.merge(m_file.LoadEMXml(document, work.path()));
    status.merge(m_file.LoadFPXml(document, work.path()));
    status.merge(m_file.LoadNoteXml(document, work.path()));
    status.merge(m_file.LoadObjectData(document, work.path()));

    // The earlier returns leave the caller's document untouched; from here it is overwritten even
    // when `status` holds problems.
    for (int p = 0; p < kPointerCount; ++p) {
        state.pointers[p].masters = document.masters[p];
        state.pointers[p].details = document.details[p];
        state.pointers[p].nextEventId = document.nextEventId[p];
    }
    state.freePenMap = document.freePens;
    notes = document.notes;
    images = document.images;
    imageCount = document.imageCount;
    return status;
}

bool ProjectStore::DeleteDirectory(const QString& path, const QString& keptFolder) {
    const QFileInfo folder(path);
    bool result = folder.isDir() && !folder.isSymLink();
    if (result) {
        // QDir::System brings in broken links and special files. Hidden entries are not listed, so
        // a folder holding one fails at rmdir, which removes only empty folders.
        const QFileInfoList entries =
            QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo& entry : entries) {
            // isDir follows links, so the isSymLink test is what sends a link to a folder to
            // QFile::remove instead of into the recursion.
            const bool removed = entry.isDir() && !entry.isSymLink()
                                     ? DeleteDirectory(entry.absoluteFilePath(), keptFolder)
                                     : QFile::remove(entry.absoluteFilePath());
            if (!removed) {
                result = false;
                break;
            }
        }
    }
    // Both paths are made absolute and cleaned, so "/tmp/x/" and "/tmp/x" count as the same
    // folder.
    if (result &&
        QDir::cleanPath(folder.absoluteFilePath()) != QDir::cleanPath(QFileInfo(keptFolder).absoluteFilePath()))
        result = QDir().rmdir(folder.absoluteFilePath());
    return result;
}
