// The toolbar: its button table and the dressing of buttons by name, the bar's layout along a window
// edge and its connections, and what the tool, colour, width and highlighter buttons do, with the
// sub-button rows and width sliders they open.

#include <mutex>

#include <QMessageBox>
#include <QPushButton>
#include <QSignalMapper>
#include <QSlider>
#include <QTimer>

#include "ui_dialog.h"
#include "whiteboard/dialogs/clipart.h"
#include "whiteboard/dialogs/configdlg.h"
#include "whiteboard/dialogs/notedialog.h"
#include "whiteboard/dialogs/notesave.h"
#include "whiteboard/window/dialog.h"

// Outside any namespace: the resource compiler's initialiser is a global function.
static void registerToolbarPictures() {
    // Q_INIT_RESOURCE takes the base name of the resource file. It is needed when the pictures sit
    // in a static library, where the linker may otherwise drop them and the style sheets' ":/"
    // paths would find nothing.
    Q_INIT_RESOURCE(toolbar);
}

namespace {

// The length in pixels of both width sliders, as the form gives it.
constexpr int kSliderLength = 160;

// The colour sub-buttons' names are the basic HTML colour keywords; picking one gives the pen its value.
QColor basicColour(const QString& name) {
    // Plain integers in a constexpr table, so nothing is built at start-up; the QColor is made for
    // the matching row alone.
    struct Entry {
        const char* name;
        int red, green, blue;
    };
    static constexpr Entry kColours[] = {
        {"black", 0, 0, 0},        {"maroon", 128, 0, 0},    {"green", 0, 128, 0},  {"olive", 128, 128, 0},
        {"navy", 0, 0, 128},       {"purple", 128, 0, 128},  {"teal", 0, 128, 128}, {"gray", 128, 128, 128},
        {"silver", 192, 192, 192}, {"red", 255, 0, 0},       {"lime", 0, 255, 0},   {"yellow", 255, 255, 0},
        {"blue", 0, 0, 255},       {"fuchsia", 255, 0, 255}, {"aqua", 0, 255, 255}, {"white", 255, 255, 255},
    };
    // The comparison is case-sensitive. The names come from ColorBtnNames, and its sixteen entries
    // are all in this table, so a colour added there needs a row here too or it will draw in
    // black.
    for (const Entry& entry : kColours) {
        if (name == QLatin1String(entry.name))
            return QColor(entry.red, entry.green, entry.blue);
    }
    return QColor(0, 0, 0);
}

}  // namespace

// ---- The button table ----

void Dialog::SetButtonImageData() {
    // The pictures are registered once per process, even if the table is filled again or from a
    // second window.
    static std::once_flag once;
    std::call_once(once, registerToolbarPictures);

    // Hints are looked up while the table is filled and stored as text, so a change of language
    // shows up in the tooltips only after the table is refilled and the buttons are dressed again.
    const auto hint = [this](int key) { return Language.text(LanguageLists::Hint, key); };
    const QString none;
    // Starting from an empty list lets this run again. GetButtonStyle stops at the first row with
    // a matching name, so with old rows left in front the new ones would not be found.
    BtnImageList.clear();

    InsertButtonData("WhiteBoard", "Note", "New", hint(900), none);
    InsertButtonData("BlackNote", "Note", "black", hint(946), none);
    InsertButtonData("MusicNote", "Note", "music", hint(947), none);
    InsertButtonData("EngNote", "Note", "english", hint(948), none);
    InsertButtonData("ManuNote", "Note", "manu", hint(949), none);
    InsertButtonData("GraphNote", "Note", "graph", hint(950), none);
    InsertButtonData("Office", "Note", "office", hint(904), none);
    InsertButtonData("ClipArt", "Note", "clipart", hint(903), none);
    InsertButtonData("LoadImage", "Note", "image", hint(957), none);
    InsertButtonData("Notelist", "Note", "list", hint(937), none);
    InsertButtonData("Winmode", "Window", "win", hint(951), none);
    InsertButtonData("Capture", "Window", "allcap", hint(902), none);
    InsertButtonData("RectCapture", "Window", "rectcap", hint(954), none);

    // The order matters twice: it is the order of the opened row, and it ties each colour to its
    // hint, key 905 for black up to 920 for white. Inserting a name in the middle shifts the hints
    // of those after it.
    ColorBtnNames = {"black",  "maroon", "green", "olive",  "navy", "purple",  "teal", "gray",
                     "silver", "red",    "lime",  "yellow", "blue", "fuchsia", "aqua", "white"};
    for (int k = 0; k < ColorBtnNames.size(); ++k)
        InsertButtonData(ColorBtnNames[k], "Color", ColorBtnNames[k], hint(905 + k), none);

    // The names Pwid1 to Pwid10 match what ChangePenWidth builds from the slider value. For n = 3
    // the picture base is "p3_", so the files are p3_1, p3_2 and p3_3.
    for (int n = 1; n <= 10; ++n)
        InsertButtonData(QString("Pwid%1").arg(n), "Penwid", QString("p%1_").arg(n),
                         hint(921) + QString(" : %1").arg(n), none);

    InsertButtonData("ekTrans", "Draw", "trans", hint(922), "trans0");
    InsertButtonData("ekFree", "Draw", "free", hint(923), none);
    InsertButtonData("ekLine", "Draw", "line", hint(924), none);
    InsertButtonData("ekRect", "Draw", "rect", hint(925), none);
    InsertButtonData("ekFillRect", "Draw", "frect", hint(926), none);
    InsertButtonData("ekEllipse", "Draw", "ellipse", hint(927), none);
    InsertButtonData("ekFillEllipse", "Draw", "fellipse", hint(928), none);
    InsertButtonData("ekBArrow", "Draw", "barrow", hint(929), none);
    InsertButtonData("ekEArrow", "Draw", "sarrow", hint(930), none);
    InsertButtonData("ekEraseAll", "Erase", "all", hint(931), none);
    InsertButtonData("ekSelEraser", "Erase", "sel", hint(932), none);
    InsertButtonData("ekAreaEraser", "Erase", "area", hint(933), none);
    InsertButtonData("PreNote", "Object", "before", hint(934), "before0");
    InsertButtonData("PostNote", "Object", "after", hint(935), "after0");
    InsertButtonData("ekSelect", "Object", "select", hint(936), none);
    InsertButtonData("ekMoveAll", "Object", "moveall", hint(960), none);
    InsertButtonData("Separatebot", "Separate", "bottom", none, none);
    InsertButtonData("Separatetop", "Separate", "top", none, none);
    InsertButtonData("Separateleft", "Separate", "left", none, none);
    InsertButtonData("Separateright", "Separate", "right", none, none);

    // These lists say what each sub-button row offers and in what order. A name must also be a row
    // of the table above, or its button appears without a picture.
    NoteBtnNames = {"WhiteBoard", "BlackNote", "MusicNote", "EngNote", "GraphNote", "ManuNote", "ClipArt", "LoadImage"};
    DrawBtnNames = {"ekFree", "ekLine", "ekRect", "ekFillRect", "ekEllipse", "ekFillEllipse", "ekBArrow", "ekEArrow"};
    EraseBtnNames = {"ekEraseAll", "ekSelEraser", "ekAreaEraser"};
    ObjectBtnNames = {"ekSelect", "ekMoveAll"};
}

void Dialog::InsertButtonData(const QString& name, const QString& group, const QString& base, const QString& hint,
                              const QString& image0) {
    // The digit at the end of a picture's name is its state. Base "line" gives line1, line2 and
    // line3; image0, the disabled look, is passed whole because few buttons have one.
    BtnImageList.append(BtnImageData{name, group, base + "1", base + "2", base + "3", hint, image0});
}

// Finds the row by name and builds a style sheet from its pictures: ekLine, in group Draw, shows
// :/Draw/line1 at rest and :/Draw/line3 while pressed or checked. For an unknown name it returns
// an empty style and leaves `hint` as the caller had it.
QString Dialog::GetButtonStyle(const QString& name, QString& hint) const {
    for (const BtnImageData& row : BtnImageList) {
        if (row.BtnName != name)
            continue;
        hint = row.HintText;
        QString style = QString("QPushButton {border-image: url(:/%1/%2);}").arg(row.GroupName, row.Image1) +
                        QString("QPushButton:pressed {border-image: url(:/%1/%2);}").arg(row.GroupName, row.Image3);
        // Only the note-paging buttons are ever disabled; the others have a checked look instead.
        if (name == "PreNote" || name == "PostNote")
            style += QString("QPushButton:disabled {border-image: url(:/%1/%2);}").arg(row.GroupName, row.Image0);
        else
            style += QString("QPushButton:checked {border-image: url(:/%1/%2);}").arg(row.GroupName, row.Image3);
        return style;
    }
    return {};
}

// Dresses a button as the named table row. It is used both to set a button up and to change its
// face later, as when a picked tool takes over the main button. It changes the look only; the
// caller keeps the matching Cur...Btn name in step.
void Dialog::SetButtonData(QPushButton* button, int width, int height, const QString& name) {
    QString hint;
    const QString style = GetButtonStyle(name, hint);
    button->resize(width, height);
    button->setStyleSheet(style);
    // A row without a hint leaves the present tooltip alone rather than clearing it.
    if (!hint.isEmpty())
        button->setToolTip(hint);
    button->setCursor(Qt::ArrowCursor);
}

// ---- Start-up and shut-down ----

void Dialog::InitToolBar() {
    // The steps below depend on their order. The button table must be filled and the window size
    // known beforehand; SetMainButtonData then sizes the buttons and fills MainBtnList, which
    // CreateMainBar walks to place them.
    if (!SubBtnMapper)
        SubBtnMapper = new QSignalMapper(this);

    const int W = WinWidth;
    const int H = WinHeight;
    ToolPos = 0;
    BarThickness = 40;
    const int T = BarThickness;
    // Both lists are indexed by ToolPos: 0 bottom, 1 top, 2 left, 3 right. In a window of 1920 by
    // 1080 with a thickness of 40, the bottom bar starts at (0, 1040) and is 1920 by 40, and the
    // right one starts at (1880, 0) and is 40 by 1080.
    BarPos = {QPoint(0, H - T), QPoint(0, 0), QPoint(0, 0), QPoint(W - T, 0)};
    BarSize = {QSize(W, T), QSize(W, T), QSize(T, H), QSize(T, H)};
    // The stored edge is range-checked because it indexes the two lists above, which have four
    // entries. With saving off or a value outside 0 to 3 the bar stays at the bottom.
    if (Config.config().toolsave && Config.config().toolpos >= 0 && Config.config().toolpos <= 3)
        ToolPos = Config.config().toolpos;

    SetMainButtonData();
    // Interval in milliseconds and number of repeats for LongPressStep; together they make a hold
    // of about 400 ms open the sub-buttons.
    LongPressInterval = 200;
    LongPressCount = 0;
    LongPressLimit = 2;
    CreateMainBar();
    SetSignalSlot();

    ui->horwidthslider->setFixedHeight(T);
    ui->horwidthslider->setStyleSheet("border-image: url(:/Bar/leftright);");
    ui->horwidthslider->setCursor(Qt::ArrowCursor);
    ui->horwidthslider->hide();
    ui->verwidthslider->setFixedWidth(T);
    ui->verwidthslider->setStyleSheet("border-image: url(:/Bar/topbottom);");
    ui->verwidthslider->setCursor(Qt::ArrowCursor);
    ui->verwidthslider->hide();

    ui->mainbar->setCursor(Qt::ArrowCursor);
    ui->logbtn->setCursor(Qt::ArrowCursor);
}

// Deleting the mapper also ends its connections, and the null pointer makes the next user create a
// new one. Clearing SubBtnList only forgets the buttons; they are children of the dialog, which
// deletes them.
void Dialog::ClearToolBarData() {
    delete SubBtnMapper;
    SubBtnMapper = nullptr;
    BtnImageList.clear();
    MainBtnList.clear();
    SubBtnList.clear();
}

// ---- The bar ----

void Dialog::SetMainButtonData() {
    // Sets the starting face of the bar. The CurNoteBtn, CurDrawBtn, CurEraseBtn and CurObjectBtn
    // names set here are what a short press on the main button acts on until a sub-button is
    // picked.
    const int T = BarThickness;
    CurNoteBtn = "WhiteBoard";
    SetButtonData(ui->notebtn, T, T, CurNoteBtn);
    SetButtonData(ui->windowbtn, T, T, "Winmode");
    SetButtonData(ui->colorbtn, T, T, "black");
    SetButtonData(ui->pwidthbtn, T, T, "Pwid1");
    SetButtonData(ui->transbtn, T, T, "ekTrans");
    // The name does two jobs: it picks the button's picture, and GetToolKindFromString turns it
    // into the tool when the button is pressed.
    CurDrawBtn = "ekFree";
    SetButtonData(ui->drawbtn, T, T, CurDrawBtn);
    CurEraseBtn = "ekEraseAll";
    SetButtonData(ui->erasebtn, T, T, CurEraseBtn);
    SetButtonData(ui->prebtn, T, T, "PreNote");
    ui->prebtn->setEnabled(false);
    SetButtonData(ui->postbtn, T, T, "PostNote");
    ui->postbtn->setEnabled(false);
    CurObjectBtn = "ekSelect";
    SetButtonData(ui->objectbtn, T, T, CurObjectBtn);
    SetButtonData(ui->notelistbtn, T, T, "Notelist");

    // The order of this list is the order along the bar, with each arrow right after the button
    // whose row it opens.
    MainBtnList = {ui->logbtn,      ui->notebtn,      ui->notesubbtn, ui->windowbtn, ui->colorbtn,     ui->colorsubbtn,
                   ui->pwidthbtn,   ui->pwidthsubbtn, ui->transbtn,   ui->drawbtn,   ui->drawsubbtn,   ui->erasebtn,
                   ui->erasesubbtn, ui->prebtn,       ui->postbtn,    ui->objectbtn, ui->objectsubbtn, ui->notelistbtn};
}

// Lays the whole bar out for the edge in ToolPos, so it can be called again whenever the edge
// changes. The position and size lists must have been set by InitToolBar.
void Dialog::CreateMainBar() {
    const int e = ToolPos;
    const int T = BarThickness;
    const bool vertical = e == 2 || e == 3;
    ui->mainbar->setGeometry(QRect(BarPos[e], BarSize[e]));
    if (vertical) {
        ui->mainbar->setStyleSheet("border-image: url(:/Bar/leftright);");
        ui->logbtn->resize(T, 60);
        ui->logbtn->setStyleSheet("QPushButton {border:none; border-image: url(:/Logo/leftright);}");
    } else {
        ui->mainbar->setStyleSheet("border-image: url(:/Bar/topbottom);");
        ui->logbtn->resize(70, T);
        ui->logbtn->setStyleSheet("QPushButton {border:none; border-image: url(:/Logo/topbottom);}");
    }
    // Must come before the packing below, which uses the widgets' sizes: the arrows are 12 by 40
    // on a horizontal bar and 40 by 12 on a vertical one. At the bottom the logo takes 70 pixels,
    // so the note button lies at x = 70, its arrow at 110 and the window button at 122.
    SetSeparateButton();

    // Packed edge to edge from the bar's start; a bar shorter than the widgets lets them run past it.
    QPoint at = BarPos[e];
    for (QWidget* widget : std::as_const(MainBtnList)) {
        widget->move(at);
        if (vertical)
            at.ry() += widget->height();
        else
            at.rx() += widget->width();
    }

    // The page counter moves with the bar.
    Notes.setToolBar(T, e);
    Notes.PlaceCounterBox();
}

void Dialog::SetSeparateButton() {
    // In the order of ToolPos, so that the arrow's picture goes with the edge the bar is on.
    static const char* const kNames[] = {"Separatebot", "Separatetop", "Separateleft", "Separateright"};
    const int T = BarThickness;
    const bool vertical = ToolPos == 2 || ToolPos == 3;
    const int width = vertical ? T : 12;
    const int height = vertical ? 12 : T;
    const QString name = kNames[ToolPos];
    for (QPushButton* arrow :
         {ui->notesubbtn, ui->colorsubbtn, ui->pwidthsubbtn, ui->drawsubbtn, ui->erasesubbtn, ui->objectsubbtn})
        SetButtonData(arrow, width, height, name);
}

void Dialog::OptToolPosBottom() {
    // The edge has to be set before CreateMainBar, which reads it for the position, the size and
    // the pictures. The three methods below work the same way for their edges.
    ToolPos = 0;
    CreateMainBar();
    SetToolPosEnable();
    DrawNoteCountText(true);
}

void Dialog::OptToolPosTop() {
    ToolPos = 1;
    CreateMainBar();
    SetToolPosEnable();
    DrawNoteCountText(true);
}

void Dialog::OptToolPosLeft() {
    ToolPos = 2;
    CreateMainBar();
    SetToolPosEnable();
    DrawNoteCountText(true);
}

void Dialog::OptToolPosRight() {
    ToolPos = 3;
    CreateMainBar();
    SetToolPosEnable();
    DrawNoteCountText(true);
}

// Runs once, from InitToolBar: a second run would double the connections and one press would then
// call its slot twice. A dialog that is still null at this point is skipped and stays unconnected,
// so the dialogs have to be made first.
void Dialog::SetSignalSlot() {
    // The secondary dialogs exist once the start sequence made them.
    if (NoteListDialog) {
        connect(NoteListDialog, qOverload<QString>(&NoteDialog::SelectItem), this, &Dialog::ChangeNote);
        connect(NoteListDialog, &NoteDialog::DeleteItem, this, &Dialog::DeleteNote);
        connect(NoteListDialog, &NoteDialog::CloseDialog, this, &Dialog::CloseNoteListDialog);
    }
    if (ClipArtDialog) {
        connect(ClipArtDialog, qOverload<QString>(&clipart::InsertImage), this, &Dialog::InsertClipArtImage);
        connect(ClipArtDialog, qOverload<QString>(&clipart::InsertBackGroundImage), this,
                &Dialog::BackGroundClipArtImage);
    }
    if (NoteSaveDialog)
        connect(NoteSaveDialog, &NoteSave::CallVirtualKeyboard, this, &Dialog::OptVirtureKeyboard);
    if (ConfigDialog) {
        connect(ConfigDialog, &ConfigDlg::CallVirtualKeyboard, this, &Dialog::OptVirtureKeyboard);
        connect(ConfigDialog, &ConfigDlg::CallSaveConfigData, this,
                qOverload<ConfigInfomation>(&Dialog::SaveConfigData));
    }

    // Buttons with a long press must use pressed, since LongPressStep polls while the button is
    // held and clicked comes only after the release. The window and note list buttons act on the
    // release instead.
    connect(ui->logbtn, &QPushButton::pressed, this, &Dialog::OptMenuBtn);
    connect(ui->notebtn, &QPushButton::pressed, this, &Dialog::OptNoteBtn);
    connect(ui->windowbtn, &QPushButton::clicked, this, &Dialog::OptWinBtn);
    connect(ui->colorbtn, &QPushButton::pressed, this, &Dialog::OptColorBtn);
    connect(ui->pwidthbtn, &QPushButton::pressed, this, &Dialog::OptPenWidthBtn);
    connect(ui->transbtn, &QPushButton::pressed, this, &Dialog::OptTransBtn);
    connect(ui->drawbtn, &QPushButton::pressed, this, &Dialog::OptDrawBtn);
    connect(ui->erasebtn, &QPushButton::pressed, this, &Dialog::OptEraseBtn);
    connect(ui->prebtn, &QPushButton::pressed, this, &Dialog::OptPreNoteBtn);
    connect(ui->postbtn, &QPushButton::pressed, this, &Dialog::OptPostNoteBtn);
    connect(ui->objectbtn, &QPushButton::pressed, this, &Dialog::OptObjectBtn);
    connect(ui->notelistbtn, &QPushButton::clicked, this, &Dialog::OptNoteListBtn);
    connect(ui->horwidthslider, &QSlider::valueChanged, this, &Dialog::ChangePenWidth);
    connect(ui->verwidthslider, &QSlider::valueChanged, this, &Dialog::ChangePenWidth);
    connect(ui->notesubbtn, &QPushButton::pressed, this, &Dialog::CreateNoteSubBtn);
    connect(ui->colorsubbtn, &QPushButton::pressed, this, &Dialog::CreateColorSubBtn);
    connect(ui->pwidthsubbtn, &QPushButton::pressed, this, &Dialog::ShowPenWidthSlider);
    connect(ui->drawsubbtn, &QPushButton::pressed, this, &Dialog::CreateDrawSubBtn);
    connect(ui->erasesubbtn, &QPushButton::pressed, this, &Dialog::CreateEraseSubBtn);
    connect(ui->objectsubbtn, &QPushButton::pressed, this, &Dialog::CreateObjectSubBtn);
}

// ---- Tools, colours, widths ----

bool Dialog::LongPressStep(QPushButton* button, void (Dialog::*slot)(), void (Dialog::*open)()) {
    if (button->isDown()) {
        if (LongPressCount < LongPressLimit) {
            ++LongPressCount;
            // The timer calls the slot that called this method, so the slot is its own poll.
            // Passing `this` drops the call if the dialog is destroyed first.
            QTimer::singleShot(LongPressInterval, this, slot);
        } else {
            LongPressCount = 0;
            (this->*open)();
        }
        return true;
    }
    // The button is up: either it was released before the limit, or the slot was called directly,
    // as the Click methods do. The caller now acts, so a short tap takes effect at the next check,
    // not at the press itself.
    LongPressCount = 0;
    return false;
}

// Also reached from OptColorBtn and OptPenWidthBtn, so choosing a colour or a width while erasing
// or selecting goes back to the current drawing tool.
void Dialog::OptDrawBtn() {
    if (LongPressStep(ui->drawbtn, &Dialog::OptDrawBtn, &Dialog::CreateDrawSubBtn))
        return;
    Board.currentTool = GetToolKindFromString(CurDrawBtn);
    if (Board.currentTool == ekFree)
        setCursor(Config.config().cursor ? PenCursor : PenlessCursor);
    else
        setCursor(CrossCursor);
    // A selection belongs to the select tool. It is dropped and the board redrawn, so that no
    // selection marks stay behind while drawing.
    if (Board.selectShown) {
        Editor.SelectListClear();
        Editor.RedrawFromEventData(true);
        Board.selectShown = false;
    }
    SetBtnChecked(1);
}

void Dialog::OptEraseBtn() {
    if (LongPressStep(ui->erasebtn, &Dialog::OptEraseBtn, &Dialog::CreateEraseSubBtn))
        return;
    // Kept because erase-all is an action rather than a mode: the tool is put back before the
    // question is asked, so answering No leaves the earlier tool in force.
    const ToolKind previous = Board.currentTool;
    Board.currentTool = GetToolKindFromString(CurEraseBtn);
    if (Board.currentTool == ekSelEraser || Board.currentTool == ekAreaEraser) {
        SetBtnChecked(2);
        setCursor(HandCursor);
        return;
    }
    // Erase-all acts at once and never stays the tool.
    Board.currentTool = previous;
    // With the setting off the note is cleared without a question.
    if (Config.config().erase) {
        const auto answer = QMessageBox::question(this, "Confirm", Language.text(LanguageLists::Messages, 121),
                                                  QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    Editor.NoteClear(true);
    // After the clearing the free pen is chosen, whatever tool was in use before.
    SetFreePenMode();
    DrawNoteCountText(false);
}

void Dialog::OptObjectBtn() {
    if (LongPressStep(ui->objectbtn, &Dialog::OptObjectBtn, &Dialog::CreateObjectSubBtn))
        return;
    Board.currentTool = GetToolKindFromString(CurObjectBtn);
    if (Board.currentTool == ekMoveAll) {
        // The move tool works on everything on the note, so the objects are collected when the
        // tool is chosen.
        Editor.GetCurrentObjectList();
        setCursor(SizeAllCursor);
    } else if (Board.currentTool == ekSelect) {
        setCursor(HandCursor);
    }
    SetBtnChecked(3);
}

void Dialog::OptColorBtn() {
    if (LongPressStep(ui->colorbtn, &Dialog::OptColorBtn, &Dialog::CreateColorSubBtn))
        return;
    focusMainBar();
    // Copies the colour into the pen before the drawing tool is taken up; ClickColorBtn relies on
    // this, since it changes only Board.penColor.
    ApplyHighlighterAlpha();
    OptDrawBtn();
}

void Dialog::OptPenWidthBtn() {
    if (LongPressStep(ui->pwidthbtn, &Dialog::OptPenWidthBtn, &Dialog::ShowPenWidthSlider))
        return;
    ApplyHighlighterWidth();
    OptDrawBtn();
    focusMainBar();
}

// No long press here, so the switch happens at the press. Transparency and width change together,
// because the highlighter has a width of its own; the current tool stays as it is.
void Dialog::OptTransBtn() {
    Board.highlighter = !Board.highlighter;
    ApplyHighlighterAlpha();
    ApplyHighlighterWidth();
}

void Dialog::ApplyHighlighterAlpha() {
    // 127 of 255 is about half transparent. The alpha is set both ways, so switching the
    // highlighter off makes the same colour opaque again.
    Board.penColor.setAlpha(Board.highlighter ? 127 : 255);
    Board.pen.setColor(Board.penColor);
}

void Dialog::ApplyHighlighterWidth() {
    const int width = Board.highlighter ? Board.highlighterWidth : Board.penWidth;
    // Half the line lies on either side of its path, and two pixels are added to spare. Width 4
    // gives a margin of 4, width 9 gives 6. It has to follow each width change, or a redraw could
    // leave the edge of a stroke out.
    Board.redrawMargin = width / 2 + 2;
    Board.pen.setWidth(width);
}

void Dialog::SetFreePenMode() {
    // The name, the picture, the tool, the cursor and the checked button are changed together
    // here, as each is kept separately. Unlike OptDrawBtn this does not go through the long-press
    // check.
    CurDrawBtn = "ekFree";
    SetButtonData(ui->drawbtn, BarThickness, BarThickness, CurDrawBtn);
    Board.currentTool = ekFree;
    setCursor(Config.config().cursor ? PenCursor : PenlessCursor);
    SetBtnChecked(1);
}

// 1 is the draw button, 2 the erase button, and other values the object button. The three are
// cleared first so that just one shows as checked.
void Dialog::SetBtnChecked(int which) {
    ui->drawbtn->setChecked(false);
    ui->erasebtn->setChecked(false);
    ui->objectbtn->setChecked(false);
    if (which == 1)
        ui->drawbtn->setChecked(true);
    else if (which == 2)
        ui->erasebtn->setChecked(true);
    else
        ui->objectbtn->setChecked(true);
}

void Dialog::ClickColorBtn(QString color_name) {
    ClearSubButton();
    // The table's colours are opaque; OptColorBtn then puts the highlighter's alpha back. With the
    // highlighter on, "lime" ends up as (0, 255, 0) with alpha 127.
    Board.penColor = basicColour(color_name);
    SetButtonData(ui->colorbtn, BarThickness, BarThickness, color_name);
    OptColorBtn();
}

// Turns a slider value into both widths, so that they grow together: value 3 gives a pen of 4, a
// highlighter of 9 and the Pwid3 face. OptPenWidthBtn then puts the width that applies into the
// pen.
void Dialog::ChangePenWidth(int val) {
    Board.penWidth = val + 1;
    Board.highlighterWidth = val + 6;
    SetButtonData(ui->pwidthbtn, BarThickness, BarThickness, QString("Pwid%1").arg(val));
    OptPenWidthBtn();
}

void Dialog::ClickDrawBtn(QString draw_name) {
    ClearSubButton();
    CurDrawBtn = draw_name;
    SetButtonData(ui->drawbtn, BarThickness, BarThickness, draw_name);
    OptDrawBtn();
}

void Dialog::ClickEraseBtn(QString erase_name) {
    ClearSubButton();
    CurEraseBtn = erase_name;
    SetButtonData(ui->erasebtn, BarThickness, BarThickness, erase_name);
    // Picking a sub-button acts as a short press on the main button, so choosing erase-all here
    // starts the clearing straight away.
    OptEraseBtn();
}

void Dialog::ClickObjectBtn(QString object_name) {
    ClearSubButton();
    CurObjectBtn = object_name;
    SetButtonData(ui->objectbtn, BarThickness, BarThickness, object_name);
    OptObjectBtn();
}

// ---- Sub-buttons and width sliders ----

void Dialog::CreateNoteSubBtn() {
    OpenSubButtons(NoteBtnNames, ui->notebtn, &Dialog::ClickNoteBtn);
}

void Dialog::CreateColorSubBtn() {
    OpenSubButtons(ColorBtnNames, ui->colorbtn, &Dialog::ClickColorBtn);
}

void Dialog::CreateDrawSubBtn() {
    OpenSubButtons(DrawBtnNames, ui->drawbtn, &Dialog::ClickDrawBtn);
}

void Dialog::CreateEraseSubBtn() {
    OpenSubButtons(EraseBtnNames, ui->erasebtn, &Dialog::ClickEraseBtn);
}

void Dialog::CreateObjectSubBtn() {
    OpenSubButtons(ObjectBtnNames, ui->objectbtn, &Dialog::ClickObjectBtn);
}

// Closes whatever is open, then builds one button per name. The mapper turns a press on one of
// them into a call of `pick` with that button's name, which is how a single slot serves a whole
// row.
void Dialog::OpenSubButtons(const QStringList& names, QPushButton* anchor, void (Dialog::*pick)(QString)) {
    // Besides removing the old row this supplies a fresh mapper. An old one would still be
    // connected to its former `pick`, and a colour picked now could also reach the slot of an
    // earlier row.
    ClearSubButton();
    if (!SubBtnMapper)
        SubBtnMapper = new QSignalMapper(this);
    for (const QString& name : names) {
        auto* button = new QPushButton(this);
        KeepOffTheKeyboard(button);
        SetButtonData(button, BarThickness, BarThickness, name);
        SubBtnMapper->setMapping(button, name);
        connect(button, &QPushButton::pressed, SubBtnMapper, qOverload<>(&QSignalMapper::map));
        SubBtnList.append(button);
    }
    // Called once the list is complete, since the number of buttons decides the size of
    // SubBtnArea.
    ShowSubButton(anchor);
    connect(SubBtnMapper, &QSignalMapper::mappedString, this, pick);
}

// Stacks the buttons away from the bar, the first one nearest to the anchor, and records the strip
// they cover. With the bar at the bottom, an anchor at y = 1040 and three buttons of 40, they lie
// at 1000, 960 and 920, and the area runs from 920 down to the anchor's lower edge.
void Dialog::ShowSubButton(QPushButton* anchor) {
    SubBtnShown = true;
    const QRect r = anchor->geometry();
    // QRect's right and bottom are the last pixels inside, left + width - 1 and top + height - 1.
    // The areas below are built from two corner points, which count as inside in the same way.
    const int L = r.left(), U = r.top(), R = r.right(), B = r.bottom();
    const int w = r.width(), h = r.height();
    const int T = BarThickness;
    const int n = int(SubBtnList.size());
    for (int k = 0; k < n; ++k) {
        QPoint at;
        switch (ToolPos) {
            case 0:
                at = QPoint(L, U - h - k * T);
                break;
            case 1:
                at = QPoint(L, B + k * T);
                break;
            case 2:
                at = QPoint(R + k * T, U);
                break;
            default:
                at = QPoint(L - w - k * T, U);
                break;
        }
        SubBtnList[k]->move(at);
        SubBtnList[k]->show();
    }
    switch (ToolPos) {
        case 0:
            SubBtnArea = QRect(QPoint(L, U - h - (n - 1) * T), QPoint(R, B));
            break;
        case 1:
            SubBtnArea = QRect(QPoint(L, B), QPoint(R, B + n * T));
            break;
        case 2:
            SubBtnArea = QRect(QPoint(R, U), QPoint(R + n * T, B));
            break;
        default:
            SubBtnArea = QRect(QPoint(L - w - (n - 1) * T, U), QPoint(L, B));
            break;
    }
}

void Dialog::ShowPenWidthSlider() {
    ClearSubButton();
    SubBtnShown = true;
    // Either slider may differ from the pen width (a reset elsewhere); setting it then applies it.
    ui->horwidthslider->setValue(Board.penWidth - 1);
    // The - 1 undoes the + 1 of ChangePenWidth: a pen of width 4 stands at slider value 3. Qt
    // emits valueChanged only when the value differs, so a slider that already agrees causes no
    // call.
    ui->verwidthslider->setValue(Board.penWidth - 1);

    const QRect r = ui->pwidthbtn->geometry();
    const int L = r.left(), U = r.top(), R = r.right(), B = r.bottom();
    const int T = BarThickness;
    QSlider* slider = nullptr;
    switch (ToolPos) {
        case 0:
            slider = ui->verwidthslider;
            // A widget is placed by its top left corner, so at the bottom and right edges the
            // slider's length is subtracted to make its far end meet the button.
            slider->move(L, U - kSliderLength);
            slider->setLayoutDirection(Qt::LeftToRight);
            SubBtnArea = QRect(QPoint(L, U - kSliderLength + T), QPoint(R, B));
            break;
        case 1:
            slider = ui->verwidthslider;
            slider->move(L, B);
            slider->setLayoutDirection(Qt::RightToLeft);
            SubBtnArea = QRect(QPoint(L, B), QPoint(R, B));
            break;
        case 2:
            slider = ui->horwidthslider;
            slider->move(R, U);
            slider->setLayoutDirection(Qt::LeftToRight);
            SubBtnArea = QRect(QPoint(R, U), QPoint(R, B));
            break;
        default:
            slider = ui->horwidthslider;
            slider->move(L - kSliderLength, U);
            slider->setLayoutDirection(Qt::RightToLeft);
            SubBtnArea = QRect(QPoint(L - kSliderLength + T, U), QPoint(L, B));
            break;
    }
    slider->show();
}

// Closes a button row or a width slider, whichever is open; both share SubBtnShown. With nothing
// open it returns at once and leaves the mapper as it is.
void Dialog::ClearSubButton() {
    if (!SubBtnShown)
        return;
    // The pick that closes the row runs inside the mapper's and the pressed button's own signals, so
    // both are deleted once control is back in the event loop.
    if (SubBtnMapper)
        SubBtnMapper->deleteLater();
    // Made at once, while the old mapper still awaits deletion, so the pointer stays usable for
    // the next row.
    SubBtnMapper = new QSignalMapper(this);
    for (QPushButton* button : std::as_const(SubBtnList)) {
        // Hidden now because the deletion comes later; otherwise the row would stay on screen
        // until then.
        button->hide();
        button->deleteLater();
    }
    SubBtnList.clear();
    SubBtnShown = false;
    ui->horwidthslider->hide();
    ui->verwidthslider->hide();
}

void Dialog::KeepOffTheKeyboard(QPushButton* button) {
    // Pressing the button does not move the keyboard focus. Auto-default is switched off because
    // in a QDialog the Enter key would otherwise press such a button.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
}

// ---- What the drawing asks of the toolbar ----

bool Dialog::subBtnShown() const {
    return SubBtnShown;
}

QRect Dialog::subBtnArea() const {
    // The rectangle is not reset when the row closes, so it has a meaning only while subBtnShown
    // returns true.
    return SubBtnArea;
}

void Dialog::focusMainBar() {
    ui->mainbar->setFocus();
}
