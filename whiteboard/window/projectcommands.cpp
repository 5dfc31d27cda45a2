#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "whiteboard/window/dialog.h"
#include "whiteboard/window/windowlog.h"

ProjectStore& Dialog::projectStore() {
    if (!Store) {
        Store = std::make_unique<ProjectStore>(Config.folders().TempPath, Config.folders().ClipartPath);
        connect(Store.get(), &ProjectStore::saveFinished, this, [this](const QString& path, bool ok) {
            if (ok)
                return;
            // The objects are not in any file: exit must ask again.
            Board.modified = true;
            QMessageBox::warning(this, QStringLiteral("Save project file"), path);
        });
    }
    return *Store;
}

int Dialog::AskSaveQuestion() {
    return QMessageBox::question(this, QStringLiteral("Confirm"), Language.text(LanguageLists::Messages, 103),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
}

bool Dialog::SettleUnsavedChanges() {
    if (!Board.modified)
        return true;
    const int answer = AskSaveQuestion();
    if (answer == QMessageBox::Yes)
        OptProjectSave();
    return answer == QMessageBox::Yes || answer == QMessageBox::No;
}

bool Dialog::DeleteDirectory(QString path) {
    return ProjectStore::DeleteDirectory(path, Config.folders().TempPath);
}

int Dialog::OptProjectSave() {
    if (ProjectPath.isEmpty()) {
        OptVirtureKeyboard();
        const QString suggested =
            QDir(Config.projectPath()).filePath(GetCurrentDateStr() + Config.folders().ProjectExtension);
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save project file"), suggested,
                                                          Config.folders().ProjectFilter);
        if (path.isEmpty())
            return 0;
        ProjectPath = path;
    }
    // The old file stays until the new archive is complete; the store replaces it then.
    Board.modified = false;
    if (!projectStore().Save(Board, Notes.notes(), ImageList, ImageCount, ProjectPath)) {
        Board.modified = true;
        QMessageBox::warning(this, QStringLiteral("Save project file"), ProjectPath);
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
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Load project file"), Config.projectPath(),
                                                      Config.folders().ProjectFilter);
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
    OptProjectOpen(file);
}

void Dialog::OptProjectOpen(QString file) {
    ProjectPath = file;
    const ProjectStatus status = projectStore().Open(file, Board, Notes.notes(), ImageList, ImageCount);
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
    if (Notes.RebuildPages())
        Board.modified = false;
    else
        InitProject(false);
    // Opening shows no message: a damaged or unreadable file ends in what could be read (at worst a fresh
    // note), and the log says why.
    if (!status.ok())
        qCWarning(lcScrivanWindow) << "project" << file << "opened with problems:" << status.problems();
}

void Dialog::OptNewLecture() {
    if (!SettleUnsavedChanges())
        return;
    InitProject(true);
}

void Dialog::OptCloseArdel() {
    if (!Board.modified) {
        close();
        return;
    }
    const int answer = AskSaveQuestion();
    if (answer == QMessageBox::Yes) {
        // Closing ends the process: the archive must be complete first.
        if (OptProjectSave() == 1 && projectStore().waitForSaves())
            close();
    } else if (answer == QMessageBox::No) {
        close();
    }
}
