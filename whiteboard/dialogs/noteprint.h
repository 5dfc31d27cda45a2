#pragma once

// The print dialog: a printer chosen from the system's printers and any number of notes chosen from
// thumbnails; each chosen note's page is stretched over one whole landscape A4 sheet, and goes to a
// printer as a job of its own.
//
// The printer list is read once, by InitData. The dialog borrows the window's note vector and its
// `Common` and `Print` lists (never frees them). With no printer the dialog says so, and a job that
// cannot start is said in a box; the dialog then stays open. GUI thread only.

#include <memory>

#include <QDialog>
#include <QSize>
#include <QString>
#include <QVector>

#include "whiteboard/model/records.h"

class QCloseEvent;
class QPrinter;

namespace Ui {
class NotePrint;
}

class NotePrint : public QDialog {
    Q_OBJECT

public:
    explicit NotePrint(QWidget* parent = nullptr);
    ~NotePrint() override;

    // Once, after construction: printers, list look, connections; `rightToLeft` lays the dialog out right
    // to left.
    void InitData(bool rightToLeft);
    // Borrows `notes` (must stay alive while the dialog is shown) and rebuilds the list with no selection.
    void SetNoteList(QVector<NoteData>& notes);
    // Borrows the window's `Common` and `Print` lists and sets the captions from them.
    void SetLanguage(QVector<QString>& common, QVector<QString>& printTexts);

    // The default printer after InitData, the chosen one after a print.
    const QString& printerName() const { return m_printerName; }
    // Titles of the selected notes in the order the list reports them.
    const QVector<QString>& selectedTitles() const { return m_selectedTitles; }

public slots:
    void SelectNotes();
    void PressCtrl();
    // Ok: prints each chosen note as a job of one sheet and closes. Without a chosen note nothing
    // happens; without a printer, or when a job cannot start, a warning box says so and the dialog
    // stays open.
    void PrintOperation();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Called with the printer fully set up, before each job starts; the default does nothing. A subclass
    // may send the job elsewhere (a file of its own for each job: a PDF file, for instance); a job that
    // goes to a file needs no printer.
    virtual void PreparePrinter(QPrinter& printer);

private:
    void SetNoteView();

    std::unique_ptr<Ui::NotePrint> ui;
    QVector<QString>* m_common = nullptr;
    QVector<QString>* m_printTexts = nullptr;
    QVector<NoteData>* m_notes = nullptr;
    QString m_printerName;
    QSize m_iconSize;  // 130 x 110 once InitData ran
    QVector<QString> m_selectedTitles;
    bool m_ctrl = false;  // the hidden control button's state; nothing reads it
};
