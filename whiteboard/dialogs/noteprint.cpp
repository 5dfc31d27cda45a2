#include "whiteboard/dialogs/noteprint.h"

#include <utility>

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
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

NotePrint::NotePrint(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::NotePrint>()) {
    ui->setupUi(this);
}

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
    const int current = ui->printcombo->findText(m_printerName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ui->printcombo->setCurrentIndex(current >= 0 ? current : 0);

    m_notes = nullptr;
    m_iconSize = QSize(130, 110);
    QListWidget* list = ui->listWidget;
    setUpThumbnailList(list, m_iconSize, QSize(160, 140));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);

    connect(ui->cancelbtn, &QPushButton::clicked, this, &QDialog::close);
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
    SelectNotes();
    if (m_notes)
        addNoteThumbnails(ui->listWidget, *m_notes, QStringLiteral("Note%1"), m_iconSize);
}

void NotePrint::SelectNotes() {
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

void NotePrint::PrintOperation() {
    if (m_selectedTitles.isEmpty())
        return;
    m_printerName = ui->printcombo->currentText();

    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setPrinterName(m_printerName);
    PreparePrinter(printer);

    // One job with a sheet per note: a painter begun anew per note would start a new job each time, and a
    // file output (PDF) would keep only the last note.
    QPainter painter;
    bool pageOpen = false;
    for (const QString& title : std::as_const(m_selectedTitles)) {
        const NoteData* note = nullptr;
        if (m_notes) {
            for (const NoteData& candidate : std::as_const(*m_notes)) {
                if (candidate.Title == title) {
                    note = &candidate;
                    break;
                }
            }
        }
        if (!note)
            continue;
        if (!pageOpen) {
            if (!painter.begin(&printer)) {
                qCWarning(lcScrivanDialogs) << "print job could not start on" << m_printerName;
                break;
            }
            pageOpen = true;
        } else if (!printer.newPage()) {
            qCWarning(lcScrivanDialogs) << "print job could not add a sheet on" << m_printerName;
            break;
        }
        // The page is stretched over the whole sheet, not letter-boxed. A note without a page prints a
        // blank sheet: an empty window would make the scale infinite.
        if (note->PageImage.isNull())
            continue;
        const QRect viewport = painter.viewport();
        painter.setViewport(viewport.x(), viewport.y(), viewport.width(), viewport.height());
        painter.setWindow(note->PageImage.rect());
        painter.drawImage(0, 0, note->PageImage);
    }
    if (pageOpen)
        painter.end();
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
