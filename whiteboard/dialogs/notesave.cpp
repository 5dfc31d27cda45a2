/*
 * Exports note pages as picture files. SaveOperation reads the form, builds the path, asks before
 * replacing a file and passes the images to writePicture, whose returned text decides whether the
 * dialog closes or shows a warning. The folder comes from the edit field, which SelectDirectory
 * fills through SetPath. InitData must run before the folder picker can open, and SetNoteList must
 * supply the notes before there is anything to write.
 */
#include "whiteboard/dialogs/notesave.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>

#include "ui_notesave.h"
#include "whiteboard/dialogs/dialogresources.h"
#include "whiteboard/dialogs/dialogslog.h"
#include "whiteboard/dialogs/dialogtexts.h"
#include "whiteboard/dialogs/selectdirectory.h"

namespace {

// Writes through a temporary file so that a failed or interrupted export never leaves a truncated
// picture under the final name (an older export of the same name stays whole instead). Returns why it
// failed, empty when the picture was written.
QString writePicture(const QImage& image, const QString& path, const char* format) {
    QSaveFile file(path);
    QString error;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else {
        QImageWriter writer(&file, format);
        if (!writer.write(image)) {
            error = writer.errorString();
            // The encoder may already have written part of the picture; cancelling discards those
            // bytes and leaves the target name untouched.
            file.cancelWriting();
        } else if (!file.commit()) {
            // The final name is only given to the data here, so a failure at this late point
            // counts as a failed export too.
            error = file.errorString();
        }
    }
    if (!error.isEmpty())
        qCWarning(lcScrivanDialogs) << "note export: cannot write" << path << error;
    return error;
}

}  // namespace

NoteSave::NoteSave(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::NoteSave>()) {
    // Must come before the form and style sheets that use ":/Config/..." pictures, which would
    // otherwise not be found.
    initConfigDialogResources();
    ui->setupUi(this);
}

NoteSave::~NoteSave() = default;

void NoteSave::InitData(const QString& language_file, bool right_to_left) {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    ui->diredit->setText(desktop);
    ui->diredit->setToolTip(desktop);
    ui->nameedit->setText(QStringLiteral("noname"));

    // A repeated InitData replaces the picker. Deleting the old one also ends its connection to
    // SetPath, so the plain connect below cannot double up; the buttons outlive the call and
    // therefore use UniqueConnection.
    delete m_selectDirectory;
    m_selectDirectory = new SelectDirectory(this);
    m_selectDirectory->InitData(language_file);

    connect(ui->cancelbtn, &QPushButton::clicked, this, &NoteSave::close, Qt::UniqueConnection);
    connect(ui->okbtn, &QPushButton::clicked, this, &NoteSave::SaveOperation, Qt::UniqueConnection);
    connect(ui->keybtn, &QPushButton::clicked, this, &NoteSave::ShowVirtualKeyboard, Qt::UniqueConnection);
    connect(ui->dirbtn, &QPushButton::clicked, this, &NoteSave::ShowDirectoryDlg, Qt::UniqueConnection);
    // qOverload picks the signal that carries the path; SelectDirectory also has a slot of the
    // same name without arguments.
    connect(m_selectDirectory, qOverload<QString>(&SelectDirectory::SetFilePath), this, &NoteSave::SetPath);

    ui->keybtn->setStyleSheet(
        QStringLiteral("QPushButton {border-image: url(:/Config/key);}"
                       "QPushButton:pressed {border-image: url(:/Config/keypress);}"));

    if (right_to_left) {
        setLayoutDirection(Qt::RightToLeft);
        ui->onlyradiobtn->setLayoutDirection(Qt::RightToLeft);
        ui->nameedit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui->diredit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
}

void NoteSave::SetNoteList(const QString& current_note, QVector<NoteData>& notes) {
    // The stamp is kept as a copy, while the notes are only pointed to, so later changes to the
    // window's vector are seen at export time.
    m_currentNote = current_note;
    m_notes = &notes;
}

void NoteSave::SetLanguage(QVector<QString>& common, QVector<QString>& save_note, QVector<QString>& messages) {
    m_commonTexts = &common;
    m_saveNoteTexts = &save_note;
    m_messageTexts = &messages;

    // Reads through m_saveNoteTexts, which therefore has to be set first; a missing text gives an
    // empty caption.
    const auto saveNote = [this](int key) { return listText(m_saveNoteTexts, LanguageLists::SaveNote, key); };
    setWindowTitle(saveNote(700));
    ui->foldertxt->setText(saveNote(701));
    ui->filetxt->setText(saveNote(702));
    ui->groupBox_2->setTitle(saveNote(703));
    ui->bmpradiobtn->setText(saveNote(704));
    ui->pngradiobtn->setText(saveNote(705));
    ui->jpgradiobtn->setText(saveNote(706));
    ui->groupBox_3->setTitle(saveNote(707));
    ui->onlyradiobtn->setText(saveNote(708));
    ui->allradiobtn->setText(saveNote(709));
    ui->okbtn->setText(listText(m_commonTexts, LanguageLists::Common, 1));
    ui->cancelbtn->setText(listText(m_commonTexts, LanguageLists::Common, 2));
}

void NoteSave::SaveOperation() {
    QString folder = ui->diredit->text();
    const QString name = ui->nameedit->text();
    if (folder.isEmpty() || name.isEmpty()) {
        return;
    }
    // Either slash counts as an ending: "/home/a" becomes "/home/a/", while "C:\out\" stays as it
    // is.
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\'))) {
        folder += QLatin1Char('/');
    }

    // JPG is the fallback when neither the PNG nor the BMP button is checked. The extension and
    // the format must change together, since the writer goes by the format and not by the file
    // name.
    QString extension = QStringLiteral(".jpg");
    const char* format = "JPG";
    if (ui->pngradiobtn->isChecked()) {
        extension = QStringLiteral(".png");
        format = "PNG";
    } else if (ui->bmpradiobtn->isChecked()) {
        extension = QStringLiteral(".bmp");
        format = "BMP";
    }

    const QString basePath = folder + name + extension;
    if (QFile::exists(basePath)) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, QStringLiteral("Confirm"), listText(m_messageTexts, LanguageLists::Messages, 105),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        // Closing the box without an answer counts as No, so only an explicit Yes goes on.
        if (answer != QMessageBox::Yes) {
            return;
        }
    }

    // A picture that cannot be written (a folder that does not exist, one without the right to write)
    // is said in a box and the dialog stays open with the choices made, so that another folder can be
    // picked; the export stops there, since the next pictures would go to the same folder.
    QString failedPath;
    // Empty means no failure so far, and the loop below also stops on it. With three notes and a
    // failure on the second, _1 stays on disk, failedPath names _2 and _3 is not tried.
    QString error;
    if (m_notes != nullptr) {
        if (ui->allradiobtn->isChecked()) {
            for (qsizetype i = 0; i < m_notes->size() && error.isEmpty(); ++i) {
                // arg() applies to the "_%1" piece alone, so a "%1" typed in the name is kept as
                // it is. The first note gets _1 because i starts at 0.
                failedPath = folder + name + QStringLiteral("_%1").arg(i + 1) + extension;
                error = writePicture(m_notes->at(i).PageImage, failedPath, format);
            }
        } else {
            // Looks for the Create stamp rather than a position, so the right note is found even
            // if others were added or removed before it.
            const auto current = std::find_if(m_notes->cbegin(), m_notes->cend(),
                                              [this](const NoteData& note) { return note.Create == m_currentNote; });
            if (current != m_notes->cend()) {
                failedPath = basePath;
                error = writePicture(current->PageImage, basePath, format);
            } else {
                qCWarning(lcScrivanDialogs) << "note export: no note" << m_currentNote << "to write";
            }
        }
    }
    if (!error.isEmpty()) {
        // Both values go into one arg() call, which fills the markers in a single pass; a "%2"
        // inside the path is not mistaken for the place of the error text.
        QMessageBox::warning(
            this, windowTitle(),
            QStringLiteral("The note was not saved as %1:\n%2").arg(QDir::toNativeSeparators(failedPath), error));
        return;
    }
    close();
}

void NoteSave::ShowDirectoryDlg() {
    if (m_selectDirectory != nullptr) {
        // Returns at once; the chosen folder arrives later through SetPath, and a cancelled picker
        // leaves the field alone.
        m_selectDirectory->show();
    }
}

void NoteSave::ShowVirtualKeyboard() {
    emit CallVirtualKeyboard();
    // Focus is set after the signal, so that keys from the on-screen keyboard land in the name
    // field and not on the button just pressed.
    ui->nameedit->setFocus();
}

void NoteSave::SetPath(const QString& path) {
    // An empty path is possible, when Ok is pressed in the picker before any folder was chosen;
    // the field is then emptied and SaveOperation does nothing until it is filled again.
    ui->diredit->setText(path);
    ui->diredit->setToolTip(path);
}
