// The print dialog choosing notes from thumbnails and printing them, through the real Qt print system,
// into a PDF file per job whose sheets are then read back: their count, their size and how the page fills
// them; and what it says when there is no printer or a job cannot start.

#include "whiteboard/dialogs/noteprint.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <gtest/gtest.h>

#include "tests/whiteboard/dialogs/dialogtestutil.h"

using dialogtest::paintedNote;

namespace {

// Sends each job into a PDF file of its own, named by the job's number, instead of the chosen printer;
// everything else as set up by the dialog. With `unwritable` the files go to a folder that does not
// exist, so that the job cannot start.
class PdfNotePrint : public NotePrint {
public:
    QString pdfPath;
    int jobs = 0;
    bool unwritable = false;

    QString jobPath(int job) const { return pdfPath + QStringLiteral(".job%1.pdf").arg(job); }

protected:
    void PreparePrinter(QPrinter& printer) override {
        ++jobs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(unwritable ? pdfPath + QStringLiteral(".missing/job.pdf") : jobPath(jobs));
    }
};

// What a PDF file written by Qt holds, read back without a PDF library: its pages' media boxes, and the
// rectangle each drawn picture covers on its page, both in points. The covered rectangle comes from
// following the content streams' "q", "Q" and "cm" operators down to each "Do".
struct PdfSheets {
    QList<QSizeF> pages;
    QList<QRectF> pictures;

    static PdfSheets read(const QString& path) {
        PdfSheets sheets;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return sheets;
        const QByteArray data = file.readAll();
        static const QRegularExpression page(QStringLiteral(
            R"(/Type\s*/Page\b(?!s)[^>]*?/MediaBox\s*\[\s*([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s*\])"));
        for (auto it = page.globalMatch(QString::fromLatin1(data)); it.hasNext();) {
            const auto m = it.next();
            sheets.pages.append(QSizeF(m.captured(3).toDouble() - m.captured(1).toDouble(),
                                       m.captured(4).toDouble() - m.captured(2).toDouble()));
        }
        qsizetype at = 0;
        while ((at = data.indexOf(">>\nstream\n", at)) >= 0) {
            const qsizetype dict = data.lastIndexOf("<<", at);
            const qsizetype begin = at + 10;
            const qsizetype end = data.indexOf("endstream", begin);
            if (end < 0)
                break;
            if (data.mid(dict, at - dict).contains("/FlateDecode")) {
                // qUncompress wants the zlib stream behind a 4-byte size hint; it grows past a low guess.
                const QByteArray inflated = qUncompress(QByteArray::fromHex("00010000") + data.mid(begin, end - begin));
                sheets.follow(QString::fromLatin1(inflated));
            }
            at = end;
        }
        return sheets;
    }

    void follow(const QString& content) {
        QTransform current;
        QList<QTransform> saved;
        QList<double> operands;
        static const QRegularExpression blank(QStringLiteral("\\s+"));
        for (const QString& token : content.split(blank, Qt::SkipEmptyParts)) {
            bool number = false;
            const double value = token.toDouble(&number);
            if (number) {
                operands.append(value);
                continue;
            }
            if (token == QLatin1String("q")) {
                saved.append(current);
            } else if (token == QLatin1String("Q") && !saved.isEmpty()) {
                current = saved.takeLast();
            } else if (token == QLatin1String("cm") && operands.size() >= 6) {
                const auto o = operands.mid(operands.size() - 6);
                current = QTransform(o[0], o[1], o[2], o[3], o[4], o[5]) * current;
            } else if (token == QLatin1String("Do")) {
                pictures.append(current.mapRect(QRectF(0, 0, 1, 1)));
            }
            if (!token.startsWith(QLatin1Char('/')))
                operands.clear();
        }
    }
};

class NotePrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        dialog.pdfPath = temp.filePath(QStringLiteral("notes.pdf"));
        dialog.InitData(false);
        list = dialog.findChild<QListWidget*>(QStringLiteral("listWidget"));
        selectedit = dialog.findChild<QLineEdit*>(QStringLiteral("selectedit"));
        okbtn = dialog.findChild<QPushButton*>(QStringLiteral("Okbtn"));
        cancelbtn = dialog.findChild<QPushButton*>(QStringLiteral("cancelbtn"));
        ctrlbtn = dialog.findChild<QPushButton*>(QStringLiteral("Ctrlbtn"));
        ASSERT_TRUE(list && selectedit && okbtn && cancelbtn && ctrlbtn);
        // 4:3 pages, so that a letter-boxed print would show.
        for (int i = 0; i < 4; ++i)
            notes.append(paintedNote(QStringLiteral("2026121908000%1000").arg(i), QColor::fromHsv(i * 80, 255, 255),
                                     QSize(1024, 768)));
    }

    // Opens the dialog the way the window does: texts, then notes, then shown without waiting.
    void open() {
        dialog.SetLanguage(texts.list(LanguageLists::Common), texts.list(LanguageLists::Print));
        dialog.SetNoteList(notes);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    // Clicks the items in this order, with Ctrl held after the first, as a user picks several notes.
    void pick(std::initializer_list<int> rows) {
        bool first = true;
        for (int row : rows) {
            QListWidgetItem* item = list->item(row);
            list->scrollToItem(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, first ? Qt::KeyboardModifiers() : Qt::ControlModifier,
                              list->visualItemRect(item).center());
            first = false;
        }
    }

    QTemporaryDir temp;
    LanguageLists texts = dialogtest::englishTexts();
    QVector<NoteData> notes;
    PdfNotePrint dialog;
    QListWidget* list = nullptr;
    QLineEdit* selectedit = nullptr;
    QPushButton* okbtn = nullptr;
    QPushButton* cancelbtn = nullptr;
    QPushButton* ctrlbtn = nullptr;
};

TEST_F(NotePrintTest, ListsNotesAsThumbnailsWithTitlesWithoutBlank) {
    open();
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list->item(i)->text(), QStringLiteral("Note%1").arg(i + 1));
        EXPECT_EQ(notes[i].Title, QStringLiteral("Note%1").arg(i + 1));
        EXPECT_EQ(list->item(i)->icon().availableSizes(), QList<QSize>{QSize(130, 110)});
        EXPECT_EQ(list->item(i)->background().color(), QColor(Qt::black));
        EXPECT_EQ(list->item(i)->foreground().color(), QColor(Qt::yellow));
    }
    EXPECT_EQ(dialog.windowTitle(), texts.text(LanguageLists::Print, 600));
    EXPECT_EQ(okbtn->text(), texts.text(LanguageLists::Print, 601));
    EXPECT_EQ(cancelbtn->text(), texts.text(LanguageLists::Common, 2));
    EXPECT_TRUE(ctrlbtn->isHidden());
    EXPECT_EQ(ctrlbtn->text(), QStringLiteral("Ctrl Off"));
}

// Each chosen note goes to the printer as a job of one sheet, stretched over the whole landscape A4 sheet.
TEST_F(NotePrintTest, PrintsEachChosenNoteAsAJobOfOneLandscapeA4Sheet) {
    open();
    pick({0, 2, 3});
    const QVector<QString> chosen = dialog.selectedTitles();
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_EQ(QSet<QString>(chosen.begin(), chosen.end()), (QSet<QString>{"Note1", "Note3", "Note4"}));
    EXPECT_EQ(selectedit->text(), QStringList(chosen.begin(), chosen.end()).join(QLatin1Char(',')))
        << "joined by a comma, no blank";

    QTest::mouseClick(okbtn, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible()) << "printing closes the dialog";
    EXPECT_EQ(dialog.printerName(), dialog.findChild<QComboBox*>(QStringLiteral("printcombo"))->currentText());
    ASSERT_EQ(dialog.jobs, 3) << "one job per chosen note";
    for (int job = 1; job <= 3; ++job) {
        SCOPED_TRACE(job);
        const PdfSheets sheets = PdfSheets::read(dialog.jobPath(job));
        ASSERT_EQ(sheets.pages.size(), 1) << "a job of one sheet";
        EXPECT_NEAR(sheets.pages[0].width(), 841.9, 1.0) << "A4 landscape is 297 mm wide";
        EXPECT_NEAR(sheets.pages[0].height(), 595.3, 1.0);
        // Stretched over the whole sheet: a 4:3 page letter-boxed would be 793.7 points wide.
        ASSERT_EQ(sheets.pictures.size(), 1);
        EXPECT_NEAR(sheets.pictures[0].left(), 0.0, 1.0);
        EXPECT_NEAR(sheets.pictures[0].top(), 0.0, 1.0);
        EXPECT_NEAR(sheets.pictures[0].width(), 841.9, 1.0);
        EXPECT_NEAR(sheets.pictures[0].height(), 595.3, 1.0);
    }
    EXPECT_FALSE(QFile::exists(dialog.jobPath(4)));
    EXPECT_TRUE(selectedit->text().isEmpty()) << "closing empties the selection text";
}

// A job that cannot start used to close the dialog as if it had printed.
TEST_F(NotePrintTest, AJobThatCannotStartSaysSoAndTheDialogStaysOpen) {
    dialog.unwritable = true;
    open();
    pick({1});
    dialogtest::BoxAnswerer box(QMessageBox::Ok);
    QTest::mouseClick(okbtn, Qt::LeftButton);
    ASSERT_EQ(box.seen, 1) << "nothing said the job did not start";
    EXPECT_EQ(box.title, texts.text(LanguageLists::Print, 600));
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("The print job could not start"))) << box.text.toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.selectedTitles(), QVector<QString>{QStringLiteral("Note2")}) << "the choice is kept";
}

// The real dialog on this machine's print system, which has no printer: it says so when it opens and
// when Ok is pressed, and stays open.
TEST(NotePrintWithoutPrinters, SaysThatNoPrinterIsAvailable) {
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has printers";
    LanguageLists texts = dialogtest::englishTexts();
    QVector<NoteData> notes{paintedNote(QStringLiteral("20261219080000000"), Qt::red, QSize(64, 48))};
    NotePrint dialog;
    dialog.InitData(false);
    dialog.SetLanguage(texts.list(LanguageLists::Common), texts.list(LanguageLists::Print));
    dialog.SetNoteList(notes);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("printcombo"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QString());
    EXPECT_EQ(combo->placeholderText(), QStringLiteral("No printer is available"));

    dialog.findChild<QListWidget*>(QStringLiteral("listWidget"))->item(0)->setSelected(true);
    ASSERT_EQ(dialog.selectedTitles().size(), 1);
    dialogtest::BoxAnswerer box(QMessageBox::Ok);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("Okbtn")), Qt::LeftButton);
    ASSERT_EQ(box.seen, 1) << "the dialog closed as if it had printed";
    EXPECT_EQ(box.text, QStringLiteral("No printer is available."));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(NotePrintTest, OkWithoutChoiceNeitherPrintsNorCloses) {
    open();
    QTest::mouseClick(okbtn, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.jobs, 0);
    EXPECT_FALSE(QFile::exists(dialog.jobPath(1)));
}

TEST_F(NotePrintTest, ChosenNoteThatNoLongerMatchesIsSkipped) {
    open();
    pick({1, 2});
    notes[1].Title = QStringLiteral("renamed meanwhile");
    okbtn->click();
    EXPECT_EQ(dialog.jobs, 1);
    EXPECT_EQ(PdfSheets::read(dialog.jobPath(1)).pages.size(), 1);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(NotePrintTest, ReopeningShowsNoChoice) {
    open();
    pick({0, 1});
    ASSERT_FALSE(selectedit->text().isEmpty());
    QTest::mouseClick(cancelbtn, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(selectedit->text().isEmpty());
    EXPECT_EQ(dialog.jobs, 0) << "cancel prints nothing";

    open();
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_TRUE(dialog.selectedTitles().isEmpty());
    EXPECT_TRUE(selectedit->text().isEmpty());
}

TEST(NotePrintSetup, OffersTheSystemPrintersAndLaysOutRightToLeftOnRequest) {
    for (bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft);
        NotePrint dialog;
        dialog.InitData(rightToLeft);
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("printcombo"));
        auto* selectedit = dialog.findChild<QLineEdit*>(QStringLiteral("selectedit"));
        ASSERT_TRUE(combo && selectedit);
        QStringList offered;
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        EXPECT_EQ(offered, QPrinterInfo::availablePrinterNames());
        EXPECT_EQ(dialog.printerName(), QPrinterInfo::defaultPrinterName());
        const int expected = combo->findText(dialog.printerName());
        EXPECT_EQ(combo->currentIndex(), combo->count() == 0 ? -1 : std::max(expected, 0));
        EXPECT_EQ(dialog.layoutDirection(), rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(bool(selectedit->alignment() & Qt::AlignRight), rightToLeft);
    }
}

}  // namespace
