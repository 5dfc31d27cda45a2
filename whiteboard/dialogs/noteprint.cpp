/*
 * Turns a selection of note thumbnails into print jobs. InitData fills the printer box and wires
 * the buttons, and SetNoteList then shows the thumbnails. Selection changes run SelectNotes, which
 * keeps the chosen titles, and PrintOperation looks those titles up in the borrowed notes to reach
 * their page images. A title is thus the only tie between a list item and its note, so item text
 * and NoteData::Title must stay equal. InitData has to run before SetNoteList, because it drops
 * the borrowed notes and sets the icon size.
 */
#include "whiteboard/dialogs/noteprint.h"

#include <algorithm>
#include <utility>

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include "ui_noteprint.h"
#include "whiteboard/dialogs/dialogslog.h"
#include "whiteboard/dialogs/dialogtexts.h"
#include "whiteboard/dialogs/thumbnaillist.h"

namespace {

const QString kNoPrinter = QStringLiteral("No printer is available");

}  // namespace

NotePrint::NotePrint(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::NotePrint>()) {
    ui->setupUi(this);
}

// Defined here, where ui_noteprint.h makes Ui::NotePrint complete; the header only declares it,
// and unique_ptr needs the full type to delete it.
NotePrint::~NotePrint() = default;

void NotePrint::InitData(bool rightToLeft) {
    // PressCtrl toggles, so starting from "on" leaves the button off.
    m_ctrl = true;
    PressCtrl();
    ui->Ctrlbtn->hide();

    m_printerName = QPrinterInfo::defaultPrinterName();
    qCDebug(lcScrivanDialogs).noquote() << '"' + m_printerName + '"' << "current print get";

    ui->printcombo->clear();
    ui->printcombo->addItems(QPrinterInfo::availablePrinterNames());
    // A default printer that is missing from the list, or no default at all, gives -1 here and
    // falls back to the first entry. On an empty list index 0 selects nothing, so the placeholder
    // text shows.
    const int current = ui->printcombo->findText(m_printerName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ui->printcombo->setCurrentIndex(current >= 0 ? current : 0);
    // An empty list would only look like a printer not chosen yet.
    ui->printcombo->setPlaceholderText(kNoPrinter);

    m_notes = nullptr;
    m_iconSize = QSize(130, 110);
    QListWidget* list = ui->listWidget;
    setUpThumbnailList(list, m_iconSize, QSize(160, 140));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);

    connect(ui->cancelbtn, &QPushButton::clicked, this, &QDialog::close);
    // Connected after the list is set up; from here on m_selectedTitles follows the selection
    // without further calls.
    connect(list, &QListWidget::itemSelectionChanged, this, &NotePrint::SelectNotes);
    connect(ui->Ctrlbtn, &QPushButton::clicked, this, &NotePrint::PressCtrl);
    connect(ui->Okbtn, &QPushButton::clicked, this, &NotePrint::PrintOperation);

    if (rightToLeft) {
        setLayoutDirection(Qt::RightToLeft);
        ui->selectedit->setAlignment(Qt::AlignRight);
    }
}

void NotePrint::SetNoteList(QVector<NoteData>& notes) {
    m_notes = &notes;
    SetNoteView();
}

void NotePrint::SetLanguage(QVector<QString>& common, QVector<QString>& printTexts) {
    m_common = &common;
    m_printTexts = &printTexts;
    setWindowTitle(listText(m_printTexts, LanguageLists::Print, 600));
    ui->printtxt->setText(listText(m_printTexts, LanguageLists::Print, 602));
    ui->selecttxt->setText(listText(m_printTexts, LanguageLists::Print, 605));
    ui->Okbtn->setText(listText(m_printTexts, LanguageLists::Print, 601));
    ui->cancelbtn->setText(listText(m_common, LanguageLists::Common, 2));
}

void NotePrint::SetNoteView() {
    // Clearing the list reports a selection change, which empties the titles and `selectedit`.
    ui->listWidget->clearSelection();
    ui->listWidget->clear();
    // Called directly as well, so that the titles and the field are emptied even when nothing was
    // selected and no signal came.
    SelectNotes();
    if (m_notes)
        addNoteThumbnails(ui->listWidget, *m_notes, QStringLiteral("Note%1"), m_iconSize);
}

void NotePrint::SelectNotes() {
    // Rebuilt from scratch on each change rather than patched. With the first and third notes
    // selected the field reads "Note1,Note3".
    m_selectedTitles.clear();
    QStringList shown;
    for (const QListWidgetItem* item : ui->listWidget->selectedItems()) {
        m_selectedTitles.append(item->text());
        shown.append(item->text());
    }
    ui->selectedit->setText(shown.join(QLatin1Char(',')));
}

void NotePrint::PressCtrl() {
    m_ctrl = !m_ctrl;
    if (m_ctrl) {
        ui->Ctrlbtn->setText(QStringLiteral("Ctrl ON"));
        ui->Ctrlbtn->setStyleSheet(QStringLiteral("QPushButton{background-color: Lavender;}"));
    } else {
        ui->Ctrlbtn->setText(QStringLiteral("Ctrl Off"));
        ui->Ctrlbtn->setStyleSheet(QStringLiteral("QPushButton{background-color: Gainsboro;}"));
    }
}

namespace {

// Stretches the page over the whole sheet the painter is on, not letter-boxed. A note without a page
// leaves the sheet blank: an empty window would make the scale infinite.
void paintSheet(QPainter& painter, const QImage& page) {
    if (page.isNull())
        return;
    const QRect viewport = painter.viewport();
    painter.setViewport(viewport.x(), viewport.y(), viewport.width(), viewport.height());
    // Makes the image's own pixels the logical coordinates. For a 1600 x 900 page, logical x 1600
    // falls on the sheet's right edge and y 900 on its bottom edge, so drawing at 0,0 fills the
    // sheet with each axis scaled by itself.
    painter.setWindow(page.rect());
    painter.drawImage(0, 0, page);
}

}  // namespace

void NotePrint::PrintOperation() {
    if (m_selectedTitles.isEmpty())
        return;
    m_printerName = ui->printcombo->currentText();

    QPrinter printer(QPrinter::HighResolution);
    // Puts the painter's origin at the paper's corner instead of the printable area's, which
    // paintSheet needs to cover the whole sheet.
    printer.setFullPage(true);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setPrinterName(m_printerName);

    // Holds pointers into the borrowed vector, so the vector must not grow, shrink or be replaced
    // until the loop below is done.
    QVector<const NoteData*> chosen;
    for (const QString& title : std::as_const(m_selectedTitles)) {
        if (!m_notes)
            break;
        const auto note = std::find_if(m_notes->cbegin(), m_notes->cend(),
                                       [&title](const NoteData& candidate) { return candidate.Title == title; });
        if (note != m_notes->cend())
            chosen.append(&*note);
    }

    // Each note is a job of one sheet: the painter is begun and ended once per note.
    QPainter painter;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        // Runs before the printer check on purpose: an output file name set by an override exempts
        // the job from that check.
        PreparePrinter(printer);
        // Without a printer Qt quietly turns the job into a PDF file that goes nowhere.
        if (printer.outputFileName().isEmpty() && !QPrinterInfo::availablePrinterNames().contains(m_printerName)) {
            qCWarning(lcScrivanDialogs) << "no printer to print on:" << m_printerName;
            QMessageBox::warning(this, windowTitle(),
                                 m_printerName.isEmpty()
                                     ? kNoPrinter + QLatin1Char('.')
                                     : QStringLiteral("The printer \"%1\" is not available.").arg(m_printerName));
            return;
        }
        if (!painter.begin(&printer)) {
            qCWarning(lcScrivanDialogs) << "print job could not start on" << m_printerName;
            // i counts the jobs already finished: a failure at i = 2 with five chosen notes
            // reports "The first 2 of 5 notes". At i = 0 nothing was printed and the sentence is
            // left out.
            const QString printed =
                i == 0 ? QString()
                       : QStringLiteral("\nThe first %1 of %2 notes were printed.").arg(i).arg(chosen.size());
            QMessageBox::warning(
                this, windowTitle(),
                QStringLiteral("The print job could not start on \"%1\".").arg(m_printerName) + printed);
            return;
        }
        paintSheet(painter, chosen[i]->PageImage);
        // Ends the job; without it the next begin() on this painter would fail.
        painter.end();
    }
    close();
}

void NotePrint::PreparePrinter(QPrinter&) {}

void NotePrint::closeEvent(QCloseEvent* event) {
    m_ctrl = false;
    ui->Ctrlbtn->setText(QStringLiteral("Ctrl Off"));
    ui->Ctrlbtn->setStyleSheet(QStringLiteral("QPushButton{background-color: Gainsboro;}"));
    ui->selectedit->clear();
    event->accept();
}
