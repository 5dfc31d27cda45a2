#pragma once

// The note list: every note of the document as a thumbnail titled "Note n"; a double click makes a note
// the current one and the Delete button removes the selected note after a question.
//
// The dialog borrows the window's note vector and three of its text lists between SetNoteList/SetLanguage
// and the next close or selection; it never owns or frees them. Deleting erases the note from that
// vector in place before DeleteItem is emitted, so the receiver finds it already gone. The dialog never
// changes the current note itself; it reports `Create` stamps. GUI thread only.

#include <memory>

#include <QDialog>
#include <QSize>
#include <QString>
#include <QVector>

#include "whiteboard/model/records.h"

class QListWidgetItem;

namespace Ui {
class NoteDialog;
}

class NoteDialog : public QDialog {
    Q_OBJECT

public:
    explicit NoteDialog(QWidget* parent = nullptr);
    ~NoteDialog() override;

    // Once, after construction: list look and connections; forgets any borrowed list.
    void InitData();
    // Borrows `notes` (must stay alive while the dialog is shown) and rebuilds the list from it, re-titling
    // every note by its position.
    void SetNoteList(QVector<NoteData>& notes);
    // Borrows the window's `Common`, `Note List` and `Messages` lists and sets the captions from them.
    void SetLanguage(QVector<QString>& common, QVector<QString>& noteList, QVector<QString>& messages);

signals:
    // `notename` is the chosen or deleted note's `Create` stamp.
    void SelectItem(QString notename);
    void DeleteItem(QString notename);
    void CloseDialog();

public slots:
    void SelectItem(QListWidgetItem* item);
    void DeleteNote();
    void NoteListClose();

private:
    void ClearBorrowed();
    void RebuildList();

    std::unique_ptr<Ui::NoteDialog> ui;
    QVector<QString>* m_common = nullptr;
    QVector<QString>* m_noteListTexts = nullptr;
    QVector<QString>* m_messages = nullptr;
    QVector<NoteData>* m_notes = nullptr;
    QSize m_iconSize;  // 310 x 270 once InitData ran
};
