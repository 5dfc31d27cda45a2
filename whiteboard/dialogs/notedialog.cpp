/*
 * Shows the borrowed notes as thumbnails and turns a choice or a deletion into a signal carrying
 * the note's Create stamp. Items are tied to notes by title text alone, so the list is rebuilt
 * whenever the vector changes here. SetNoteList and SetLanguage must run again before each
 * showing, because choosing a note or pressing the close button drops all four borrowed pointers.
 */
#include "whiteboard/dialogs/notedialog.h"

#include <utility>

#include <QListWidget>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>

#include "ui_notedialog.h"
#include "whiteboard/dialogs/dialogtexts.h"
#include "whiteboard/dialogs/thumbnaillist.h"

NoteDialog::NoteDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::NoteDialog>()) {
    ui->setupUi(this);
}

NoteDialog::~NoteDialog() {
    ClearBorrowed();
}

// The connections are plain ones, so a second call would make each click run its slot twice.
void NoteDialog::InitData() {
    ClearBorrowed();
    m_iconSize = QSize(310, 270);

    QListWidget* list = ui->listWidget;
    setUpThumbnailList(list, m_iconSize, QSize(360, 310));

    // SelectItem names both a signal taking a string and this slot, so the overload has to be
    // picked by its argument type.
    connect(list, &QListWidget::itemDoubleClicked, this, qOverload<QListWidgetItem*>(&NoteDialog::SelectItem));
    connect(ui->deletebtn, &QPushButton::clicked, this, &NoteDialog::DeleteNote);
    connect(ui->closebtn, &QPushButton::clicked, this, &NoteDialog::NoteListClose);
}

void NoteDialog::SetNoteList(QVector<NoteData>& notes) {
    m_notes = &notes;
    RebuildList();
}

void NoteDialog::SetLanguage(QVector<QString>& common, QVector<QString>& noteList, QVector<QString>& messages) {
    m_common = &common;
    m_noteListTexts = &noteList;
    m_messages = &messages;
    setWindowTitle(listText(m_noteListTexts, LanguageLists::NoteList, 500));
    ui->deletebtn->setText(listText(m_noteListTexts, LanguageLists::NoteList, 501));
    ui->closebtn->setText(listText(m_common, LanguageLists::Common, 4));
}

void NoteDialog::RebuildList() {
    ui->listWidget->clear();
    if (!m_notes)
        return;
    addNoteThumbnails(ui->listWidget, *m_notes, QStringLiteral("Note %1"), QSize(310, 270));
    // The last remaining note cannot be deleted: going from two notes to one disables the button
    // during the rebuild that follows the removal.
    ui->deletebtn->setEnabled(m_notes->size() != 1);
}

void NoteDialog::SelectItem(QListWidgetItem* item) {
    if (!item || !m_notes)
        return;
    const QString title = item->text();
    // A copy of the stamp, so it stays valid whatever the receivers of the signal do to the
    // vector.
    QString create;
    for (const NoteData& note : std::as_const(*m_notes)) {
        if (note.Title == title) {
            create = note.Create;
            break;
        }
    }
    if (create.isEmpty())
        return;
    // The QString argument selects the signal, not this slot, so there is no recursion.
    emit SelectItem(create);
    ClearBorrowed();
    emit CloseDialog();
    close();
}

void NoteDialog::DeleteNote() {
    QListWidgetItem* item = ui->listWidget->currentItem();
    if (!item || !m_notes)
        return;
    const QString title = item->text();
    for (int i = 0; i < m_notes->size(); ++i) {
        if ((*m_notes)[i].Title != title)
            continue;
        const QMessageBox::StandardButton answer =
            QMessageBox::question(this, QStringLiteral("Comfirm"), listText(m_messages, LanguageLists::Messages, 122),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        // The question runs an event loop of its own: the window may have taken its vector back meanwhile.
        if (answer != QMessageBox::Yes || !m_notes || i >= m_notes->size() || (*m_notes)[i].Title != title)
            return;
        // Copied before removeAt, which destroys the record holding it.
        const QString create = (*m_notes)[i].Create;
        m_notes->removeAt(i);
        // Runs before the signal so that list and vector agree again when the receiver acts.
        // Deleting the second of three notes leaves two, retitled "Note 1" and "Note 2".
        RebuildList();
        emit DeleteItem(create);
        return;
    }
}

void NoteDialog::NoteListClose() {
    ClearBorrowed();
    emit CloseDialog();
    close();
}

// Only forgets the pointers. Until lists are lent again, SelectItem and DeleteNote return without
// doing anything.
void NoteDialog::ClearBorrowed() {
    m_common = nullptr;
    m_noteListTexts = nullptr;
    m_messages = nullptr;
    m_notes = nullptr;
}
