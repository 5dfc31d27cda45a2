// The whiteboard's project commands with the real zip and unzip: a document drawn through the window's
// pointer operations is saved, thrown away and opened again; the save question's answers on exit and
// new; damaged and hostile project files; emptying folders.

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/whiteboard/window/notesfixture.h"
#include <sys/stat.h>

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
    NotesProbe::notes(w).renderPendingPages();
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
    ASSERT_TRUE(NotesProbe::store(w).waitForSave()) << "zip did not complete";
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
    EXPECT_TRUE(b.modified) << "erasing changes the lesson";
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
        ASSERT_TRUE(NotesProbe::store(w).waitForSave()) << "the save did not complete";
        EXPECT_FALSE(board().modified);
        const QStringList entries = archiveEntries(project);
        for (const char* name : {"Notes.xml", "FreePts.xml", "StrData.dat", "EM_0.xml", "ED_0.xml"})
            EXPECT_TRUE(entries.contains(name)) << "archive lacks " << name;

        // The next save of the same document still goes through.
        stroke({80, 200}, {300, 220});
        EXPECT_EQ(window->OptProjectSave(), 1);
        ASSERT_TRUE(NotesProbe::store(w).waitForSave()) << "the second zip did not complete";
        for (const QString& title : loadWarnings.titles())
            EXPECT_NE(title, QStringLiteral("Save project file")) << "a save was refused";

        // Opened by the open slot as the menu's and the desktop's open reach it, into a reset document. The
        // picture is missing from the file: the box says so, and the lesson opens without a name, so
        // that the next save cannot replace the file unasked.
        NotesProbe::InitProject(w, true);
        notes().ClearNotes();
        BoxAnswerer openBox(QMessageBox::Ok);
        ASSERT_TRUE(
            QMetaObject::invokeMethod(window.get(), "OptProjectOpen", Qt::DirectConnection, Q_ARG(QString, project)));
        EXPECT_TRUE((openBox.titles() + loadWarnings.titles()).contains(QStringLiteral("Load project file")))
            << "the missing picture went unsaid";
        EXPECT_EQ(NotesProbe::projectPath(w), QString());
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
    EXPECT_FALSE(list[0].PageImage.isNull()) << "the note shown is drawn at once";
    EXPECT_TRUE(list[1].PageImage.isNull()) << "a note not shown yet is drawn when it is";
    window->ChangeNote(list[1].Create);
    EXPECT_FALSE(notes().notes()[1].PageImage.isNull()) << "showing a note draws its page";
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

namespace {

// Builds a project archive with Python's zipfile from the committed work folder `lesson` and a list of
// changes, so that each damaged file is made here, small, the way the damage would look.
//   prefix      entry names start with it ("lesson/", as the zip program writes them)
//   truncate    {file: bytes} keeps only the first bytes of a file
//   zeros       {file: size} adds a file of that many zero bytes
//   link        {file: target} adds a symbolic-link entry
//   corrupt     file stored uncompressed with one byte of its data changed (its CRC no longer matches)
//   replace     {file: text} replaces a file's content
const char* kMakeZip = R"PY(
import json, os, stat, sys, zipfile
out, source, changes = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
files = {name: open(os.path.join(source, name), 'rb').read() for name in sorted(os.listdir(source))}
for name, size in changes.get('truncate', {}).items():
    files[name] = files[name][:size]
for name, text in changes.get('replace', {}).items():
    files[name] = text.encode()
prefix = changes.get('prefix', 'lesson/')
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    if prefix:
        z.writestr(zipfile.ZipInfo(prefix), b'')
    for name, data in files.items():
        info = zipfile.ZipInfo(prefix + name)
        info.external_attr = (stat.S_IFREG | 0o644) << 16
        info.compress_type = zipfile.ZIP_STORED if name == changes.get('corrupt') else zipfile.ZIP_DEFLATED
        z.writestr(info, data)
    for name, target in changes.get('link', {}).items():
        info = zipfile.ZipInfo(prefix + name)
        info.external_attr = (stat.S_IFLNK | 0o777) << 16
        z.writestr(info, target.encode())
    for name, size in changes.get('zeros', {}).items():
        info = zipfile.ZipInfo(prefix + name)
        info.compress_type = zipfile.ZIP_DEFLATED
        with z.open(info, 'w', force_zip64=True) as w:
            chunk = bytes(1 << 20)
            left = size
            while left > 0:
                w.write(chunk[:min(left, len(chunk))])
                left -= len(chunk)
corrupt = changes.get('corrupt')
if corrupt:
    data = bytearray(open(out, 'rb').read())
    original = files[corrupt]
    at = data.find(original)
    data[at + len(original) // 2] ^= 0xff
    open(out, 'wb').write(bytes(data))
)PY";

bool makeZip(const QString& out, const QString& changesJson) {
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kMakeZip), out,
                                             fixture(QStringLiteral("lesson")), changesJson});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

// Every damaged, oversized or hostile file opens without hanging and with a box that says what was left
// out; what could be read is shown, the file keeps no name in the window so the next save asks for one,
// and the file on disk is what it was.
TEST_F(ProjectWindow, ADamagedFileOpensWithABoxAndIsNotReplacedUnasked) {
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoPaper = QStringLiteral(R"({"replace": {"Notes.xml": "<?xml version=\"1.0\"?>\n<NoteList>\n)"
                                             R"(<NoteInfo Type=\"1\" Name=\"WhiteBoard\" Create=\"20240303101500123\" )"
                                             R"(Path=\"%1\"/>\n</NoteList>\n"}})")
                                  .arg(fifo);
    const QString garbage = dir.filePath("garbage.wbd");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    // Entries named "../escape.txt" and "lesson/../../escape-deep.txt", and a link to /etc/passwd named
    // as a note's picture.
    const QString hostile = dir.filePath("deep/escape.wbd");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("deep")));
    ASSERT_TRUE(QFile::copy(fixture("escape.wbd"), hostile));

    const struct {
        const char* what;
        QString file;     // the project file, made by `changes` when these are given
        QString changes;  // for makeZip
        const char* box;  // a text the load box holds; empty: no box
        int notes;        // notes shown
        int strokes;      // free-hand strokes restored
        bool named;       // the window keeps the file as its project path
    } cases[] = {
        {"written by the zip program's layout, whole", "whole.wbd", "{}", "", 2, 1, true},
        {"entries without the folder", "flat.wbd", R"({"prefix": ""})", "", 2, 1, true},
        {"FreePts.xml cut short", "cut.wbd", R"({"truncate": {"FreePts.xml": 400}})", "FreePts.xml", 2, 0, false},
        {"Notes.xml cut inside the second note", "notes.wbd", R"({"truncate": {"Notes.xml": 200}})", "Notes.xml", 1, 1,
         false},
        {"a picture of 257 MB of zeros (a 260 KB file)", "zeros.wbd", R"({"zeros": {"zeros.png": 269484033}})",
         "too large", 2, 1, false},
        {"a link entry", "link.wbd", R"({"link": {"passwd.png": "/etc/passwd"}})", "not a plain file", 2, 1, false},
        {"a damaged entry", "crc.wbd", R"({"corrupt": "board.png"})", "damaged", 2, 1, false},
        {"a paper path that names a FIFO", "fifo-paper.wbd", fifoPaper, "", 1, 1, true},
        {"not a zip archive", garbage, "", "could not be opened", 1, 0, false},
        {"a FIFO as the project file", fifo, "", "not a plain file", 1, 0, false},
        {"a missing file", dir.filePath("missing.wbd"), "", "could not be opened", 1, 0, false},
        {"entry names leaving the folder and a link", hostile, "", "not a plain file", 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QFileInfo(c.file).isAbsolute() ? c.file : dir.filePath(c.file);
        if (!c.changes.isEmpty()) {
            ASSERT_TRUE(makeZip(path, c.changes));
        }
        const QByteArray before = QFileInfo(path).isFile() ? fileBytes(path) : QByteArray("<none>");

        BoxAnswerer answer(QMessageBox::Ok);
        window->OpenWBDFile(path);
        QStringList loadBoxes;
        for (const QString& title : answer.titles()) {
            if (title == QStringLiteral("Load project file"))
                loadBoxes << title;
            else
                EXPECT_EQ(title, QStringLiteral("Note image load fail")) << "an unexpected box";
        }
        if (QByteArray(c.box).isEmpty()) {
            EXPECT_TRUE(loadBoxes.isEmpty()) << "a box for a whole project";
        } else {
            EXPECT_EQ(loadBoxes.size(), 1) << "no box said what was left out";
            EXPECT_TRUE(answer.texts().join('\n').contains(QLatin1String(c.box)))
                << qPrintable(answer.texts().join('\n'));
        }
        EXPECT_EQ(notes().notes().size(), c.notes);
        EXPECT_EQ(board().freePenMap.size(), c.strokes);
        EXPECT_EQ(NotesProbe::projectPath(*window), c.named ? path : QString());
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

        // A save now asks for a name unless the file opened whole; cancelled, nothing is written.
        board().markModified();
        bool asked = false;
        onNextModal<QFileDialog>([&asked](QFileDialog* dialog) {
            asked = true;
            dialog->reject();
        });
        const int saved = window->OptProjectSave();
        ASSERT_TRUE(NotesProbe::store(*window).waitForSave());
        EXPECT_EQ(asked, !c.named);
        EXPECT_EQ(saved, c.named ? 1 : 0);
        if (!c.named) {
            EXPECT_EQ(QFileInfo(path).isFile() ? fileBytes(path) : QByteArray("<none>"), before)
                << "the file changed on disk";
        }
        board().modified = false;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("deep/escape"))) << "a work folder was left beside the file";
    const QStringList left =
        QDir(NotesProbe::folders(*window).TempPath)
            .entryList({QStringLiteral("open-*"), QStringLiteral("save-*")}, QDir::Dirs | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(' '));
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

// Every change to the lesson marks it modified, so that exit and the close button ask before it is lost.
TEST_F(ProjectWindow, EveryChangeToTheLessonMarksItModified) {
    Dialog& w = *window;
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString picturePath = dir.filePath("pic.png");
    ASSERT_TRUE(picture.save(picturePath));
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"erasing a stroke",
         [&] {
             NotesProbe::editor(w).FindObjectFromPoint({150, 100}, {150, 100}, ObjectEditor::kEraseMode);
         }},
        {"erasing all", [&] { NotesProbe::editor(w).NoteClear(true); }},
        {"moving everything",
         [&] {
             board().currentTool = ekMoveAll;
             NotesProbe::editor(w).GetCurrentObjectList();
             w.MousePressOpt(0, {150, 100});
             w.MouseMoveOpt(0, {170, 130});
             w.MouseReleaseOpt(0, {170, 130});
             board().currentTool = ekFree;
         }},
        {"adding a note", [&] { NotesProbe::CreateNote(w, 1, "BlackBoard", QString()); }},
        {"deleting a note",
         [&] {
             NotesProbe::CreateNote(w, 1, "BlackBoard", QString());
             board().modified = false;
             const QString second = notes().currentNote().Create;
             notes().notes().removeAt(notes().currentNoteIndex());
             w.DeleteNote(second);
         }},
        {"a background", [&] { w.BackGroundClipArtImage(picturePath); }},
        {"an image object", [&] { w.InsertClipArtImage(picturePath); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NotesProbe::InitProject(w, true);
        stroke({100, 100}, {200, 100});
        board().modified = false;
        c.change();
        EXPECT_TRUE(board().modified);
    }
}

// The close button asks what exit asks; a save that fails keeps the window open with the work and says
// why; a name chosen without the extension gets it.
TEST_F(ProjectWindow, TheCloseButtonAsksAndAFailedSaveKeepsTheWork) {
    stroke({100, 100}, {200, 150});
    {
        BoxAnswerer cancel(QMessageBox::Cancel);
        EXPECT_FALSE(window->close());
        EXPECT_EQ(cancel.titles(), QStringList{"Confirm"});
        EXPECT_TRUE(window->isVisible());
    }
    // A folder where the file would go: the archive cannot be renamed over it.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("blocked.wbd")));
    {
        // As after an earlier save or open of that path.
        NotesProbe::projectPath(*window) = dir.filePath("blocked.wbd");
        BoxAnswerer yes(QMessageBox::Yes);
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(yes.titles(), (QStringList{"Confirm", "Save project file"}));
        EXPECT_TRUE(yes.texts().last().contains("blocked.wbd")) << qPrintable(yes.texts().last());
        EXPECT_TRUE(yes.texts().last().contains("cannot replace")) << qPrintable(yes.texts().last());
        EXPECT_TRUE(board().modified);
        EXPECT_EQ(board().pointers[0].masters.size(), 1);
    }
    NotesProbe::projectPath(*window).clear();
    BoxAnswerer yes(QMessageBox::Yes);
    answerNextFileDialog(dir.filePath("named"));
    EXPECT_TRUE(window->close());
    EXPECT_EQ(yes.titles(), QStringList{"Confirm"});
    EXPECT_TRUE(QFileInfo(dir.filePath("named.wbd")).isFile());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("named"))) << "the name without the extension was used";
    window.reset();
}

// Two pictures of one file name from two folders stay two pictures, on the board and in the saved file.
TEST_F(ProjectWindow, PicturesOfTheSameNameStayDistinct) {
    Dialog& w = *window;
    const QColor colours[] = {Qt::red, Qt::blue};
    QStringList paths;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QString::number(i))));
        QImage picture(32, 32, QImage::Format_RGB32);
        picture.fill(colours[i]);
        paths << dir.filePath(QStringLiteral("%1/pic.png").arg(i));
        ASSERT_TRUE(picture.save(paths.last()));
    }
    // Loaded as notes through the picture entry (Yes), and set as a background of a paper note.
    for (const QString& path : paths) {
        BoxAnswerer yes(QMessageBox::Yes);
        answerNextFileDialog(path);
        window->ClickNoteBtn("LoadImage");
    }
    NotesProbe::CreateNote(w, 1, "WhiteBoard", QString());
    window->BackGroundClipArtImage(paths[1]);
    auto noteColours = [&] {
        QList<QRgb> found;
        for (const NoteData& note : notes().notes()) {
            if (note.Type == 2)
                found << QImage(note.Path).pixel(0, 0);
        }
        return found;
    };
    const QList<QRgb> expected = {QColor(Qt::red).rgb(), QColor(Qt::blue).rgb(), QColor(Qt::blue).rgb()};
    EXPECT_EQ(noteColours(), expected);

    const QString project = dir.filePath("same.wbd");
    answerNextFileDialog(project);
    ASSERT_EQ(window->OptProjectSave(), 1);
    ASSERT_TRUE(NotesProbe::store(w).waitForSave());
    BoxAnswerer none(QMessageBox::Ok);
    window->OpenWBDFile(project);
    EXPECT_EQ(none.shown(), 0) << qPrintable(none.texts().join('\n'));
    EXPECT_EQ(noteColours(), expected);
}
