#include <malloc.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScopedValueRollback>

#include "whiteboard/window/dialog.h"
#include "whiteboard/window/windowlog.h"

namespace {

const QString kSaveTitle = QStringLiteral("Save project file");
const QString kLoadTitle = QStringLiteral("Load project file");
// A box lists this many problems at most; the log has them all.
constexpr int kShownProblems = 12;

QString problemList(const QStringList& problems) {
    QStringList shown = problems.mid(0, kShownProblems);
    if (problems.size() > kShownProblems)
        shown << QStringLiteral("... and %1 more").arg(problems.size() - kShownProblems);
    return QStringLiteral("- ") + shown.join(QStringLiteral("\n- "));
}

}  // namespace

ProjectStore& Dialog::projectStore() {
    if (!Store) {
        Store = std::make_unique<ProjectStore>(Config.folders().TempPath, Config.folders().ClipartPath, this);
        connect(Store.get(), &ProjectStore::saveFinished, this,
                [this](const QString& path, bool ok, const QString& reason) {
                    if (ok) {
                        // Changes made while the save ran are not in the file.
                        if (Board.changeSerial == SavedChangeSerial)
                            Board.modified = false;
                        return;
                    }
                    Board.modified = true;
                    QMessageBox::warning(this, kSaveTitle,
                                         QStringLiteral("The lesson could not be saved to %1:\n%2\n\nIt is still here, "
                                                        "unsaved.")
                                             .arg(path, reason));
                });
    }
    return *Store;
}

ProjectDocument Dialog::currentDocument() const {
    ProjectDocument document;
    document.notes = Notes.notes();
    for (int p = 0; p < kPointerCount; ++p) {
        document.masters[p] = Board.pointers[p].masters;
        document.details[p] = Board.pointers[p].details;
        document.nextEventId[p] = Board.pointers[p].nextEventId;
    }
    document.freePens = Board.freePenMap;
    document.images = ImageList;
    document.imageCount = ImageCount;
    // The page pictures are not part of the file; the copy need not keep them alive.
    for (NoteData& note : document.notes)
        note.PageImage = QImage();
    return document;
}

int Dialog::AskSaveQuestion() {
    return QMessageBox::question(this, QStringLiteral("Confirm"), Language.text(LanguageLists::Messages, 103),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
}

bool Dialog::SettleUnsavedChanges() {
    // A save still running must end before the document or the temp folder is thrown away; when it
    // failed, its box has told the user and the document is modified again.
    projectStore().waitForSave();
    if (!Board.modified)
        return true;
    const int answer = AskSaveQuestion();
    if (answer == QMessageBox::Yes) {
        // A cancelled save dialog goes on; a save that failed keeps the work.
        if (OptProjectSave() == 1 && !projectStore().waitForSave())
            return false;
        return true;
    }
    return answer == QMessageBox::No;
}

bool Dialog::ReadyToClose() {
    if (ClosingAsked)
        return false;
    const QScopedValueRollback<bool> asking(ClosingAsked, true);
    // Closing ends the process: a running save completes first, and one that failed keeps the window.
    if (!projectStore().waitForSave())
        return false;
    if (!Board.modified)
        return true;
    const int answer = AskSaveQuestion();
    if (answer == QMessageBox::Yes)
        return OptProjectSave() == 1 && projectStore().waitForSave();
    return answer == QMessageBox::No;
}

bool Dialog::DeleteDirectory(QString path) {
    return ProjectStore::DeleteDirectory(path, Config.folders().TempPath);
}

int Dialog::OptProjectSave() {
    if (ProjectPath.isEmpty()) {
        OptVirtureKeyboard();
        const QString suggested =
            QDir(Config.projectPath()).filePath(GetCurrentDateStr() + Config.folders().ProjectExtension);
        QString path = QFileDialog::getSaveFileName(this, kSaveTitle, suggested, Config.folders().ProjectFilter);
        if (path.isEmpty())
            return 0;
        // The work folder is the path less its extension, so the extension must be there.
        if (!path.endsWith(Config.folders().ProjectExtension, Qt::CaseInsensitive))
            path += Config.folders().ProjectExtension;
        ProjectPath = path;
    }
    // One save at a time; the next one starts from the document as it is now.
    projectStore().waitForSave();
    SavedChangeSerial = Board.changeSerial;
    QString problem;
    if (!projectStore().startSave(currentDocument(), ProjectPath, &problem)) {
        Board.modified = true;
        QMessageBox::warning(this, kSaveTitle,
                             QStringLiteral("The lesson could not be saved to %1:\n%2").arg(ProjectPath, problem));
        return 0;
    }
    return 1;
}

void Dialog::OptProjectSaveAs() {
    const QString kept = ProjectPath;
    ProjectPath.clear();
    if (OptProjectSave() == 0)
        ProjectPath = kept;
}

void Dialog::OptProjectOpen() {
    if (!SettleUnsavedChanges())
        return;
    const QString file =
        QFileDialog::getOpenFileName(this, kLoadTitle, Config.projectPath(), Config.folders().ProjectFilter);
    if (file.isEmpty())
        return;
    LoadProjectFile(file);
}

void Dialog::OpenWBDFile(QString filename) {
    // A file handed over by the desktop must not silently throw away unsaved objects.
    if (!SettleUnsavedChanges())
        return;
    LoadProjectFile(filename);
}

void Dialog::LoadProjectFile(const QString& file) {
    InitProject(true);
    ClearNotes();
    // The lesson just thrown away can be hundreds of megabytes of small blocks, which the allocator keeps
    // for this thread while the open builds the new lesson on its worker: hand them back first, or a
    // round trip holds both.
    malloc_trim(0);
    OptProjectOpen(file);
}

void Dialog::OptProjectOpen(QString file) {
    ProjectDocument document;
    bool opened = false;
    const ProjectStatus status = projectStore().Open(file, document, &opened);
    for (int p = 0; p < kPointerCount; ++p) {
        Board.pointers[p].masters = document.masters[p];
        Board.pointers[p].details = document.details[p];
        Board.pointers[p].nextEventId = document.nextEventId[p];
    }
    Board.freePenMap = document.freePens;
    Notes.notes() = document.notes;
    ImageList = document.images;
    ImageCount = document.imageCount;

    syncNoteSettings();
    // Paper notes name their paper by its path in the installation that saved them; a project made by
    // another installation finds the same paper in this one's folder.
    for (NoteData& note : Notes.notes()) {
        if (note.Type != NoteBook::kPaperNote || QFileInfo(note.Path).isFile())
            continue;
        const QString here = Notes.paperPath() + QFileInfo(note.Path).fileName();
        if (QFileInfo(here).isFile())
            note.Path = here;
    }
    if (Notes.RebuildPages()) {
        // What could not be read must not be lost by the next save over the file: such a lesson opens as
        // a new project without a name, and the next save asks for one.
        ProjectPath = status.ok() ? file : QString();
        Board.modified = false;
    } else {
        InitProject(false);
    }
    if (status.ok())
        return;
    qCWarning(lcScrivanWindow) << "project" << file << "opened with problems:" << status.problems();
    const QString text = !opened
                             ? QStringLiteral("%1 could not be opened:\n%2").arg(file, problemList(status.problems()))
                             : QStringLiteral(
                                   "Parts of %1 could not be read and are left out:\n%2\n\nThe lesson opens as a new "
                                   "project without a name, so that saving it does not replace the file.")
                                   .arg(file, problemList(status.problems()));
    QMessageBox::warning(this, kLoadTitle, text);
}

void Dialog::OptNewLecture() {
    if (!SettleUnsavedChanges())
        return;
    InitProject(true);
}

void Dialog::OptCloseArdel() {
    // The close handler asks the question, as it does for the window's own close button.
    close();
}
