#pragma once

// The note export dialog: writes the current note, or every note, of the document as JPG, PNG or BMP
// pictures (each note's rendered PageImage, at its own size) into a folder the user picks, under a file
// name the user types. All notes are written as name_1, name_2, ... in note order; the overwrite question
// is asked for the plain name only.
//
// Created once by the main window as its Qt child and hidden between uses; the folder, the name and the
// chosen buttons persist between showings. The text lists and the note vector are the window's, borrowed:
// the window hands them again before each showing and keeps them alive while the dialog is shown.
// GUI thread only.

#include <memory>

#include <QDialog>
#include <QString>
#include <QVector>

#include "whiteboard/model/records.h"

class SelectDirectory;

namespace Ui {
class NoteSave;
}

class NoteSave : public QDialog {
    Q_OBJECT

public:
    explicit NoteSave(QWidget* parent = nullptr);
    ~NoteSave() override;

    // Start-up values (the desktop folder and "noname"), the folder picker with its captions from
    // `language_file`, the wiring, and the right-to-left layout when `right_to_left` is set.
    void InitData(const QString& language_file, bool right_to_left);
    // The current note's Create stamp and the window's note vector (borrowed).
    void SetNoteList(const QString& current_note, QVector<NoteData>& notes);
    // The window's Common, Save Note and Messages lists (borrowed); sets the captions.
    void SetLanguage(QVector<QString>& common, QVector<QString>& save_note, QVector<QString>& messages);

public slots:
    // Ok: exports as chosen and closes. A picture that could not be written is said in a warning box and
    // the dialog stays open; does nothing while the folder or the name is empty, and stays open when the
    // user declines to overwrite an existing file.
    void SaveOperation();
    // Shows the folder picker without waiting.
    void ShowDirectoryDlg();
    // Asks for the on-screen keyboard and leaves the focus in the name field.
    void ShowVirtualKeyboard();
    // The picked folder becomes the folder field's text and tooltip.
    void SetPath(const QString& path);

signals:
    void CallVirtualKeyboard();

private:
    std::unique_ptr<Ui::NoteSave> ui;
    SelectDirectory* m_selectDirectory = nullptr;  // Qt child; made by InitData
    QVector<QString>* m_commonTexts = nullptr;
    QVector<QString>* m_saveNoteTexts = nullptr;
    QVector<QString>* m_messageTexts = nullptr;
    QVector<NoteData>* m_notes = nullptr;
    QString m_currentNote;
};
