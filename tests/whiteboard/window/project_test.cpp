// The whiteboard's project commands with the real zip and unzip: a document drawn through the window's
// pointer operations is saved, thrown away and opened again; the save question's answers on exit and
// new; damaged and hostile project files; emptying folders.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/whiteboard/window/notesfixture.h"

namespace {

QString fixture(const QString& name) {
    return qEnvironmentVariable("VEXA_TEST_FILES") + QStringLiteral("/whiteboard/project/") + name;
}

QStringList archiveEntries(const QString& path) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
    if (!unzip.waitForFinished(60000))
        return {};
    QStringList names;
    for (const QString& line : QString::fromLocal8Bit(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        names << QFileInfo(line).fileName();
    return names;
}

// Everything a project file must bring back, per pointer and per note.
struct Snapshot {
    std::array<QVector<EventMaster>, kPointerCount> masters;
    std::array<QVector<EventDetail>, kPointerCount> details;
    std::array<int, kPointerCount> next{};
    FreePenMap freePens;
    QVector<NoteData> notes;
    QVector<QImage> images;
};

Snapshot take(Dialog& w) {
    Snapshot s;
    BoardState& board = NotesProbe::board(w);
    for (int p = 0; p < kPointerCount; ++p) {
        s.masters[p] = board.pointers[p].masters;
        s.details[p] = board.pointers[p].details;
        s.next[p] = board.pointers[p].nextEventId;
    }
    s.freePens = board.freePenMap;
    s.notes = NotesProbe::notes(w).notes();
    for (const QString& path : NotesProbe::images(w))
        s.images << QImage(path).convertToFormat(QImage::Format_RGB32);
    return s;
}

void expectSameDetail(const EventDetail& a, const EventDetail& b) {
    EXPECT_EQ(a.EventID, b.EventID);
    EXPECT_EQ(a.osP, b.osP);
    EXPECT_EQ(a.oeP, b.oeP);
    EXPECT_EQ(a.msP, b.msP);
    EXPECT_EQ(a.meP, b.meP);
    EXPECT_EQ(a.PenColor.rgba(), b.PenColor.rgba());
    EXPECT_EQ(a.PenWidth, b.PenWidth);
    EXPECT_EQ(a.Deleted, b.Deleted);
    EXPECT_EQ(a.Transparent, b.Transparent);
    EXPECT_EQ(a.NoteWidth, b.NoteWidth);
    EXPECT_EQ(a.NoteHeight, b.NoteHeight);
}

}  // namespace

class ProjectWindow : public NotesWindow {
protected:
    void SetUp() override {
        NotesWindow::SetUp();
        ASSERT_TRUE(dir.isValid());
    }

    QTemporaryDir dir;
};

TEST_F(ProjectWindow, ADrawnDocumentComesBackWhole) {
    Dialog& w = *window;
    BoardState& b = board();
    const QString first = notes().currentNote().Create;

    // Note 1: a mouse stroke, a highlighter stroke, a rectangle, a pen's ellipse, an image object.
    stroke({80, 80}, {300, 120});
    b.highlighter = true;
    b.penColor.setAlpha(127);
    stroke({80, 200}, {300, 200});
    b.highlighter = false;
    b.penColor.setAlpha(255);
    b.currentTool = ekRect;
    b.penColor = QColor(0, 128, 255);
    stroke({350, 80}, {450, 160});
    b.currentTool = ekEllipse;
    window->MousePressOpt(1, {100, 300});
    window->MouseMoveOpt(1, {160, 340});
    window->MouseReleaseOpt(1, {200, 380});

    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString picturePath = NotesProbe::folders(w).TempPath + "Obj_image_fixture.png";
    ASSERT_TRUE(picture.save(picturePath));
    NotesProbe::images(w).append(picturePath);
    b.currentTool = ekImage;
    b.pointers[0].startPoint = {500, 300};
    b.pointers[0].currentPoint = {530, 320};
    NotesProbe::drawing(w).InsertObjectData(0, NotesProbe::imageCount(w)++);
    b.currentTool = ekFree;

    // Note 2, an image note, with a stroke that is then erased.
    QImage background(64, 48, QImage::Format_RGB32);
    background.fill(Qt::magenta);
    const QString backgroundPath = NotesProbe::folders(w).TempPath + "board.png";
    ASSERT_TRUE(background.save(backgroundPath));
    NotesProbe::CreateNote(w, 2, "board.png", backgroundPath);
    stroke({100, 450}, {300, 450});
    NotesProbe::editor(w).FindObjectFromPoint({200, 450}, {200, 450}, ObjectEditor::kEraseMode);
    ASSERT_TRUE(b.pointers[0].details.last().Deleted);
    window->ChangeNote(first);
    EXPECT_TRUE(b.modified);

    // A folder where the work folder of the project would lie: it must survive the save and the open.
    const QString project = dir.filePath("lesson.wbd");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("lesson")));
    QFile foreign(dir.filePath("lesson/keep.txt"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("mine");
    foreign.close();

    QString suggested;
    answerNextFileDialog(project, &suggested);
    EXPECT_EQ(window->OptProjectSave(), 1);
    ASSERT_TRUE(NotesProbe::store(w).waitForSaves()) << "zip did not complete";
    const QRegularExpression suggestion(QRegularExpression::escape(QDir(NotesProbe::config(w).proj).path() + "/") +
                                        "[0-9]{17}\\.wbd");
    EXPECT_TRUE(suggestion.match(suggested).hasMatch()) << qPrintable(suggested);
    EXPECT_FALSE(b.modified);
    EXPECT_EQ(NotesProbe::projectPath(w), project);
    EXPECT_EQ(keyboard.requests().size(), 1u) << "the first save starts the on-screen keyboard";
    const QStringList entries = archiveEntries(project);
    for (const char* name : {"Notes.xml", "FreePts.xml", "EM_0.xml", "ED_0.xml", "EM_1.xml", "ED_1.xml", "StrData.dat",
                             "Obj_image_fixture.png", "board.png"})
        EXPECT_TRUE(entries.contains(name)) << "archive lacks " << name;

    // Save as, cancelled, keeps the path.
    answerNextFileDialog(QString());
    window->OptProjectSaveAs();
    EXPECT_EQ(NotesProbe::projectPath(w), project);

    // The pages as a replay draws them: what the open must rebuild.
    for (const NoteData& note : QVector<NoteData>(notes().notes())) {
        window->ChangeNote(note.Create);
        NotesProbe::SaveCurrentNote(w);
    }
    window->ChangeNote(first);
    const Snapshot before = take(w);

    window->OptNewLecture();  // nothing unsaved: no question
    ASSERT_EQ(notes().notes().size(), 1);
    ASSERT_TRUE(b.pointers[0].masters.isEmpty());
    ASSERT_TRUE(NotesProbe::images(w).isEmpty());
    ASSERT_TRUE(NotesProbe::projectPath(w).isEmpty());
    EXPECT_EQ(b.pointers[1].nextEventId, 0);
    EXPECT_TRUE(b.freePenMap.isEmpty());
    EXPECT_EQ(NotesProbe::imageCount(w), 0);
    EXPECT_FALSE(QFileInfo::exists(picturePath)) << "the reset must empty the temp folder";
    EXPECT_TRUE(QFileInfo(NotesProbe::folders(w).TempPath).isDir()) << "the temp folder itself stays";

    window->OpenWBDFile(project);
    const Snapshot after = take(w);
    EXPECT_EQ(NotesProbe::projectPath(w), project);
    EXPECT_FALSE(b.modified);
    EXPECT_EQ(notes().currentNoteIndex(), 0);
    EXPECT_EQ(notes().currentNote().Create, first);
    EXPECT_EQ(after.next, before.next) << "the next-EventID counters continue after the loaded objects";
    for (int p = 0; p < kPointerCount; ++p) {
        SCOPED_TRACE(p);
        ASSERT_EQ(after.masters[p].size(), before.masters[p].size());
        for (int k = 0; k < before.masters[p].size(); ++k) {
            EXPECT_EQ(after.masters[p][k].TEventKind, before.masters[p][k].TEventKind);
            EXPECT_EQ(after.masters[p][k].NoteName, before.masters[p][k].NoteName);
            EXPECT_EQ(after.masters[p][k].StrData, before.masters[p][k].StrData);
            EXPECT_EQ(after.masters[p][k].TouchIndex, before.masters[p][k].TouchIndex);
            expectSameDetail(after.details[p][k], before.details[p][k]);
        }
    }
    EXPECT_EQ(after.freePens.keys(), before.freePens.keys());
    ASSERT_EQ(after.notes.size(), 2);
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(after.notes[n].Name, before.notes[n].Name);
        EXPECT_EQ(after.notes[n].Create, before.notes[n].Create);
        EXPECT_EQ(after.notes[n].Type, before.notes[n].Type);
        EXPECT_TRUE(after.notes[n].PageImage == before.notes[n].PageImage) << "page not rebuilt as drawn";
    }
    EXPECT_EQ(after.notes[0].Path, before.notes[0].Path);
    EXPECT_TRUE(after.notes[1].Path.startsWith(NotesProbe::folders(w).TempPath)) << qPrintable(after.notes[1].Path);
    ASSERT_EQ(after.images.size(), 1);
    EXPECT_TRUE(after.images[0] == before.images[0]);

    QFile kept(dir.filePath("lesson/keep.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "a folder at the work folder's place was deleted";
    EXPECT_EQ(kept.readAll(), "mine");

    // A second save to the same file replaces the first: an object erased since comes back erased.
    NotesProbe::editor(w).FindObjectFromPoint({190, 100}, {190, 100}, ObjectEditor::kEraseMode);
    const int erased = int(std::count_if(b.pointers[0].details.cbegin(), b.pointers[0].details.cend(),
                                         [](const EventDetail& d) { return d.Deleted; }));
    ASSERT_EQ(erased, 2);
    EXPECT_FALSE(b.modified) << "erasing must not mark the document modified";
    EXPECT_EQ(window->OptProjectSave(), 1);
    // Opened while zip may still be packing: the open must read the new archive, not the old one.
    window->OpenWBDFile(project);
    EXPECT_EQ(std::count_if(b.pointers[0].details.cbegin(), b.pointers[0].details.cend(),
                            [](const EventDetail& d) { return d.Deleted; }),
              2);
}

// A note or an image object whose picture cannot be copied into the project must not make the save fail:
// nothing the user can do brings such a picture back, so every later save would fail too.
TEST_F(ProjectWindow, APictureThatCannotBeCopiedDoesNotStopTheSave) {
    const struct {
        const char* what;
        bool folderBackground;  // else an image object whose picture is gone
    } cases[] = {
        {"a note whose background names a folder", true},
        {"an image object whose picture is gone", false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dialog& w = *window;
        NotesProbe::InitProject(w, true);
        BoxAnswerer loadWarnings(QMessageBox::Yes);  // a background that does not load warns
        stroke({80, 80}, {300, 120});
        if (c.folderBackground) {
            // The clip-art dialog's background button pressed before any picture was clicked sends the
            // category folder.
            const QString category = dir.filePath(QStringLiteral("Clipart%1/Nature/").arg(index));
            ASSERT_TRUE(QDir().mkpath(category));
            window->BackGroundClipArtImage(category);
            ASSERT_EQ(notes().currentNote().Type, 2);
            ASSERT_EQ(notes().currentNote().Path, category);
        } else {
            NotesProbe::images(w).append(NotesProbe::folders(w).TempPath + "Obj_image_gone.png");
            board().currentTool = ekImage;
            board().pointers[0].startPoint = {500, 300};
            board().pointers[0].currentPoint = {530, 320};
            NotesProbe::drawing(w).InsertObjectData(0, NotesProbe::imageCount(w)++);
            board().currentTool = ekFree;
            ASSERT_FALSE(QFileInfo::exists(NotesProbe::images(w).last()));
        }
        const QString project = dir.filePath(QStringLiteral("kept%1.wbd").arg(index++));
        answerNextFileDialog(project);
        EXPECT_EQ(window->OptProjectSave(), 1);
        EXPECT_FALSE(board().modified);
        ASSERT_TRUE(NotesProbe::store(w).waitForSaves()) << "zip did not complete";
        const QStringList entries = archiveEntries(project);
        for (const char* name : {"Notes.xml", "FreePts.xml", "StrData.dat", "EM_0.xml", "ED_0.xml"})
            EXPECT_TRUE(entries.contains(name)) << "archive lacks " << name;

        // The next save of the same document still goes through.
        stroke({80, 200}, {300, 220});
        EXPECT_EQ(window->OptProjectSave(), 1);
        ASSERT_TRUE(NotesProbe::store(w).waitForSaves()) << "the second zip did not complete";
        for (const QString& title : loadWarnings.titles())
            EXPECT_NE(title, QStringLiteral("Save project file")) << "a save was refused";

        // Opened by the open slot as the menu's and the desktop's open reach it, into a reset document.
        NotesProbe::InitProject(w, true);
        notes().ClearNotes();
        ASSERT_TRUE(
            QMetaObject::invokeMethod(window.get(), "OptProjectOpen", Qt::DirectConnection, Q_ARG(QString, project)));
        EXPECT_EQ(NotesProbe::projectPath(w), project);
        ASSERT_EQ(notes().notes().size(), 1);
        EXPECT_EQ(notes().notes()[0].Type, c.folderBackground ? 2 : 1);
        EXPECT_EQ(board().pointers[0].masters.size(), c.folderBackground ? 2 : 3);
        EXPECT_EQ(NotesProbe::images(w).size(), c.folderBackground ? 0 : 1);
    }
}

TEST_F(ProjectWindow, AProjectFromAnotherInstallationFindsItsPapersAndPicturesHere) {
    // The committed work folder of a project saved elsewhere (paper and temp paths of that machine),
    // packed by the real zip as a save would.
    QProcess zip;
    zip.setWorkingDirectory(fixture(""));
    zip.start("zip", {"-r", dir.filePath("lesson.wbd"), "lesson"});
    ASSERT_TRUE(zip.waitForFinished(60000) && zip.exitCode() == 0) << zip.errorString().toStdString();

    BoxAnswerer answer(QMessageBox::Yes);
    window->OpenWBDFile(dir.filePath("lesson.wbd"));
    EXPECT_EQ(answer.shown(), 0) << "nothing about this project should need a warning";

    const QString temp = NotesProbe::folders(*window).TempPath;
    const QVector<NoteData>& list = notes().notes();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].Path, NotesProbe::folders(*window).PaperPath + "WhiteBoard.png");
    EXPECT_EQ(list[1].Path, temp + "board.png");
    EXPECT_TRUE(QFileInfo(list[1].Path).isFile());
    ASSERT_EQ(NotesProbe::images(*window).size(), 1);
    EXPECT_EQ(NotesProbe::images(*window)[0], temp + "Obj_image20240303101700001.png");
    EXPECT_TRUE(QFileInfo(NotesProbe::images(*window)[0]).isFile());
    ASSERT_EQ(board().pointers[1].masters.size(), 3);
    EXPECT_EQ(board().pointers[1].nextEventId, 3);
    EXPECT_TRUE(board().pointers[1].details[1].Deleted);
    EXPECT_EQ(notes().currentNote().Create, "20240303101500123");
    EXPECT_FALSE(list[1].PageImage.isNull()) << "every note's page is rebuilt";
    EXPECT_FALSE(board().modified);
}

TEST_F(ProjectWindow, TheSaveQuestionsAnswersOnExitAndNew) {
    const struct {
        const char* what;
        bool exit;  // exit, else new
        QMessageBox::StandardButton answer;
        bool chooseName;  // the save dialog gets a name (else it is cancelled); only after Yes
        bool expectOpen;  // the window still shown
        bool expectFile;
        bool expectObjects;  // the stroke still in the document
    } cases[] = {
        {"exit, Yes, save cancelled: stays open", true, QMessageBox::Yes, false, true, false, true},
        {"exit, Yes, name chosen: saved and closed", true, QMessageBox::Yes, true, false, true, true},
        {"exit, No: closed unsaved", true, QMessageBox::No, false, false, false, true},
        {"exit, Cancel: stays open", true, QMessageBox::Cancel, false, true, false, true},
        {"new, Yes, save cancelled: fresh document all the same", false, QMessageBox::Yes, false, true, false, false},
        {"new, Cancel: nothing changes", false, QMessageBox::Cancel, false, true, false, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!window) {
            window = std::make_unique<Dialog>(center);
            window->InitDialog();
            NotesProbe::useKeyboard(*window, keyboard);
            window->show();
        }
        stroke({100, 100}, {200, 150});
        ASSERT_TRUE(board().modified);
        const QString path = dir.filePath(QStringLiteral("answer%1.wbd").arg(index++));

        BoxAnswerer answer(c.answer);
        if (c.answer == QMessageBox::Yes)
            answerNextFileDialog(c.chooseName ? path : QString());
        if (c.exit)
            window->OptCloseArdel();
        else
            window->OptNewLecture();
        EXPECT_EQ(answer.shown(), 1) << "the question was not asked";
        EXPECT_EQ(window->isVisible(), c.expectOpen);
        EXPECT_EQ(QFileInfo::exists(path), c.expectFile);
        if (c.expectFile) {
            EXPECT_TRUE(archiveEntries(path).contains("ED_0.xml"));
        }
        if (c.expectOpen) {
            EXPECT_EQ(!board().pointers[0].masters.isEmpty(), c.expectObjects);
        }
        if (!c.expectOpen)
            window.reset();
        else
            NotesProbe::InitProject(*window, true);
    }

    // Nothing drawn: exit closes without a question.
    if (!window) {
        window = std::make_unique<Dialog>(center);
        window->InitDialog();
        window->show();
    }
    window->OptCloseArdel();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ProjectWindow, ADamagedOrHostileProjectFileOpensSilentlyAndLeavesAFreshNote) {
    const QString garbage = dir.filePath("garbage.wbd");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const QString empty = dir.filePath("empty.wbd");
    QFile(empty).open(QIODevice::WriteOnly);
    // Entries named "../escape.txt" and "lesson/../../escape-deep.txt", and a link to /etc/passwd named
    // as a note's picture: unpacking must stay inside the work folder and reading must not follow it.
    const QString hostile = dir.filePath("deep/escape.wbd");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("deep")));
    ASSERT_TRUE(QFile::copy(fixture("escape.wbd"), hostile));

    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"not a zip archive", garbage},
        {"an empty file", empty},
        {"a missing file", dir.filePath("missing.wbd")},
        {"entry names leaving the folder", hostile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BoxAnswerer answer(QMessageBox::Ok);
        window->OpenWBDFile(c.path);
        // The problems go to the log only; a background that does not load may still warn, as drawing a
        // note with it always does.
        for (const QString& title : answer.titles())
            EXPECT_EQ(title, QStringLiteral("Note image load fail")) << "the open showed a message";
        ASSERT_EQ(notes().notes().size(), 1);
        if (c.path != hostile) {  // the hostile file holds one readable note
            EXPECT_EQ(notes().currentNote().Name, "WhiteBoard");
            EXPECT_TRUE(NotesProbe::projectPath(*window).isEmpty());
        }
        EXPECT_FALSE(board().modified);
        // The archive is unpacked into a work folder inside the temp folder: "../escape.txt" would land in
        // the temp folder and "lesson/../../escape-deep.txt" there too, or one level further up if the
        // unpacking kept folders. The temp folder is only emptied by the next reset, so look now.
        const QDir temp(NotesProbe::folders(*window).TempPath);
        QDir above = temp;
        ASSERT_TRUE(above.cdUp());
        for (const QDir& landing : {temp, above})
            for (const char* name : {"escape.txt", "escape-deep.txt"})
                EXPECT_FALSE(QFileInfo::exists(landing.filePath(QLatin1String(name))))
                    << "written outside the work folder: " << qPrintable(landing.filePath(QLatin1String(name)));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("deep/escape"))) << "a work folder was left beside the file";
}

TEST_F(ProjectWindow, EmptyingAFolderKeepsHiddenEntriesAndNeverFollowsLinks) {
    // Outside content a link points at: must survive.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("outside")));
    QFile precious(dir.filePath("outside/precious.txt"));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();

    const struct {
        const char* what;
        bool hidden;
        bool link;
        bool expectResult;
        bool expectFolder;
    } cases[] = {
        {"plain files and a sub-folder: all gone", false, false, true, false},
        {"a hidden file: the rest goes, the folder stays", true, false, false, true},
        {"a link to a folder: the link goes, its target stays", false, true, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.filePath(QStringLiteral("work%1").arg(n++));
        ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
        QFile(folder + "/a.xml").open(QIODevice::WriteOnly);
        QFile(folder + "/sub/b.png").open(QIODevice::WriteOnly);
        if (c.hidden)
            QFile(folder + "/.hidden").open(QIODevice::WriteOnly);
        if (c.link) {
            ASSERT_TRUE(QFile::link(dir.filePath("outside"), folder + "/linked"));
        }

        EXPECT_EQ(NotesProbe::DeleteDirectory(*window, folder), c.expectResult);
        EXPECT_EQ(QFileInfo::exists(folder), c.expectFolder);
        EXPECT_FALSE(QFileInfo::exists(folder + "/a.xml"));
        EXPECT_FALSE(QFileInfo::exists(folder + "/sub"));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("outside/precious.txt")));
    }

    // The temp folder is emptied, never removed.
    const QString temp = NotesProbe::folders(*window).TempPath;
    QFile(temp + "grab.png").open(QIODevice::WriteOnly);
    EXPECT_TRUE(NotesProbe::DeleteDirectory(*window, temp));
    EXPECT_TRUE(QFileInfo(temp).isDir());
    EXPECT_FALSE(QFileInfo::exists(temp + "grab.png"));
}
