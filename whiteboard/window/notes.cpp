/*
 * Links the window's note buttons, note dialogs and document reset to the note book, which owns
 * the pages. Calls that depend on the paper folder, background file or toolbar first run
 * syncNoteSettings, then hand over to the note book; its signals come back to enable the buttons
 * and select the free pen. Dialogs that show every page are filled in a fixed order: store the
 * canvas, draw the pending pages, then pass the notes.
 */
#include <QPushButton>

#include "ui_dialog.h"
#include "whiteboard/dialogs/clipart.h"
#include "whiteboard/dialogs/notedialog.h"
#include "whiteboard/dialogs/noteprint.h"
#include "whiteboard/dialogs/notesave.h"
#include "whiteboard/window/dialog.h"

namespace {

// The note group's choices that make a paper note, with the paper each one names.
struct PaperChoice {
    const char* choice;
    // Becomes the note's name and so its picture file: choice "BlackNote" gives the name
    // "BlackBoard", and the note book loads "BlackBoard.png" from the paper folder.
    const char* paper;
};
constexpr PaperChoice kPaperChoices[] = {
    {"WhiteBoard", "WhiteBoard"}, {"BlackNote", "BlackBoard"}, {"MusicNote", "MusicNote"},
    {"EngNote", "EnglishNote"},   {"GraphNote", "GraphNote"},  {"ManuNote", "ManuScriptH"},
};

}  // namespace

// Run before each use that needs current settings, because the note book keeps its own copies and
// does not see a later change of the configuration or toolbar.
void Dialog::syncNoteSettings() {
    Notes.setPaperPath(Config.folders().PaperPath);
    Notes.setBackgroundFile(Config.config().bgfile);
    Notes.setToolBar(BarThickness, ToolPos);
    // Connects once only; without the flag every sync would add another connection and each signal
    // would run its handler several times.
    if (!NotesWired) {
        NotesWired = true;
        connect(&Notes, &NoteBook::noteButtonsEnabled, this, [this](bool previousEnabled, bool nextEnabled) {
            ui->prebtn->setEnabled(previousEnabled);
            ui->postbtn->setEnabled(nextEnabled);
        });
        connect(&Notes, &NoteBook::freePenRequested, this, [this] { SetFreePenMode(); });
    }
}

QString Dialog::currentNoteCreate() const {
    return Notes.currentNote().Create;
}

// Changes the separate current-note value only; the entry in the note vector keeps its own
// picture.
void Dialog::setCurrentPageImage(const QImage& image) {
    Notes.currentNote().PageImage = image;
}

QImage Dialog::backgroundImage() const {
    return Notes.background();
}

void Dialog::DrawNoteCountText(bool redraw) {
    syncNoteSettings();
    Notes.PlaceCounterBox();
    Notes.DrawNoteCountText(redraw);
}

QString Dialog::GetCurrentDateStr() {
    return NoteBook::GetCurrentDateStr();
}

void Dialog::CreateNote(int type, QString name, QString path) {
    syncNoteSettings();
    Notes.CreateNote(type, name, path);
}

void Dialog::SetInitImage(QString path, int type) {
    syncNoteSettings();
    Notes.SetInitImage(path, type);
}

void Dialog::SaveCurrentNote() {
    Notes.SaveCurrentNote();
}

void Dialog::SetNoteBtnEnable() {
    syncNoteSettings();
    Notes.SetNoteBtnEnable();
}

void Dialog::ChangeNoteFromIndex() {
    syncNoteSettings();
    Notes.ChangeNoteFromIndex();
}

void Dialog::ChangeNote(QString note_name) {
    syncNoteSettings();
    Notes.ChangeNote(note_name);
}

void Dialog::DeleteNote(QString note_name) {
    syncNoteSettings();
    Notes.DeleteNote(note_name);
}

void Dialog::CloseNoteListDialog() {
    syncNoteSettings();
    Notes.CloseNoteListDialog();
}

void Dialog::BackGroundClipArtImage(QString image_path) {
    syncNoteSettings();
    Notes.BackGroundClipArtImage(image_path);
}

// CurNoteBtn must be set before OptNoteBtn runs, which reads it to decide what to make.
void Dialog::ClickNoteBtn(QString note_name) {
    ClearSubButton();
    CurNoteBtn = note_name;
    SetButtonData(ui->notebtn, BarThickness, BarThickness, note_name);
    OptNoteBtn();
}

void Dialog::OptNoteBtn() {
    if (LongPressStep(ui->notebtn, &Dialog::OptNoteBtn, &Dialog::CreateNoteSubBtn))
        return;
    for (const PaperChoice& paper : kPaperChoices) {
        if (CurNoteBtn == QLatin1String(paper.choice)) {
            CreateNote(NoteBook::kPaperNote, QString::fromLatin1(paper.paper), QString());
            return;
        }
    }
    // These two choices create no note in this method, and a text that matches nothing is ignored.
    if (CurNoteBtn == QLatin1String("ClipArt")) {
        if (ClipArtDialog) {
            ClipArtDialog->SetLanguage(Language.list(LanguageLists::Common), Language.list(LanguageLists::Clipart));
            ClipArtDialog->show();
        }
    } else if (CurNoteBtn == QLatin1String("LoadImage")) {
        OptLoadImage();
    }
}

void Dialog::OptPreNoteBtn() {
    syncNoteSettings();
    Notes.StepNote(-1);
}

void Dialog::OptPostNoteBtn() {
    syncNoteSettings();
    Notes.StepNote(+1);
}

// The counter is drawn after the page is stored, and before the null test, so it appears even
// without a dialog.
void Dialog::OptNoteListBtn() {
    syncNoteSettings();
    Notes.SaveCurrentNote();
    Notes.renderPendingPages();
    Notes.DrawNoteCountText(false);
    if (!NoteListDialog)
        return;
    // The dialog erases entries from this vector itself; DeleteNote then only cleans up the
    // objects and the current note.
    NoteListDialog->SetNoteList(Notes.notes());
    NoteListDialog->SetLanguage(Language.list(LanguageLists::Common), Language.list(LanguageLists::NoteList),
                                Language.list(LanguageLists::Messages));
    NoteListDialog->show();
}

void Dialog::OptNotePrint() {
    syncNoteSettings();
    Notes.SaveCurrentNote();
    Notes.renderPendingPages();
    if (NotePrintDialog) {
        NotePrintDialog->SetLanguage(Language.list(LanguageLists::Common), Language.list(LanguageLists::Print));
        NotePrintDialog->SetNoteList(Notes.notes());
        NotePrintDialog->show();
    }
    Notes.DrawNoteCountText(false);
}

void Dialog::OptNoteSave() {
    syncNoteSettings();
    Notes.SaveCurrentNote();
    Notes.renderPendingPages();
    if (NoteSaveDialog) {
        NoteSaveDialog->SetLanguage(Language.list(LanguageLists::Common), Language.list(LanguageLists::SaveNote),
                                    Language.list(LanguageLists::Messages));
        NoteSaveDialog->SetNoteList(Notes.currentNote().Create, Notes.notes());
        NoteSaveDialog->show();
    }
    Notes.DrawNoteCountText(false);
}

// With full false only the project path, display data and notes are reset; strokes, image lists
// and the temp folder stay. A full reset discards unsaved work without asking, so callers settle
// that first.
void Dialog::InitProject(bool full) {
    syncNoteSettings();
    if (full) {
        for (PointerTrack& track : Board.pointers) {
            if (track.smoother)
                track.smoother->InitInput();
            track.masters.clear();
            track.details.clear();
            track.currentStroke.clear();
            track.nextEventId = 0;
            track.pressed = false;
        }
        ImageCount = 0;
        LongPressCount = 0;
        Board.mousePointerIndex = 0;
        Board.modified = false;
        Board.highlighter = false;
        Board.selectShown = false;
        ClearSubButton();
        Board.freePenMap.clear();
        Notes.ClearNotes();
        Board.currentNoteKeys.clear();
        Board.selectKeys.clear();
        ImageList.clear();
        CaptureRectList.clear();
        // Empties the temp folder but keeps the folder itself. Saves stage their files there, so
        // none may be running now.
        DeleteDirectory(Config.folders().TempPath);
    }
    // With no path, the next save asks for a name.
    ProjectPath.clear();
    Drawing.SetDisplayData();
    Notes.ResetToOneNote();
}

// Leaves no note at all, unlike InitProject, which ends with one fresh note; an open calls this
// afterwards so that the vector starts empty.
void Dialog::ClearNotes() {
    Notes.ClearNotes();
}

void Dialog::RedrawWhiteBoardNote() {
    syncNoteSettings();
    Notes.RedrawWhiteBoardNote();
}
