/*
 * Runs the set-up form on two copies of the lens and mounting values: the saved ones handed in and
 * the edited ones that clicks change. loadConfig fills the widgets from the handed-over values and
 * makes the edits equal to the saved ones, so the setters have to run before it. Next on page 0
 * turns the edits into saved values, and Finish on page 2 clears the first-run flag; each then
 * emits a signal whose receiver reads the result back through the getters or choices(). Those
 * values are therefore set before the signal goes out. A receiver or a question box may end the
 * wizard, so clickNext checks that it still exists before going on.
 */
#include "driver/app/wizarddlg.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTextBlockFormat>

#include "driver/app/driverresources.h"
#include "driver/app/languagetexts.h"
#include "ui_wizarddlg.h"

namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 450;
constexpr int kLineHeight = 20;
// Rows of the language table written right to left.
constexpr int kArabicIndex = 0;
constexpr int kFarsiIndex = 7;

}  // namespace

WizardDlg::WizardDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui_WizardDlg>()) {
    initDriverResources();
    ui->setupUi(this);

    // A title bar without close, minimise or maximise buttons, and a frame that cannot be resized.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kWidth, kHeight);
    // Since the user cannot change this box, m_autoStart leaves through choices() exactly as
    // setAutoStart brought it in.
    ui->checkAutoStart->setEnabled(false);

    // The names are read once here; loadConfig fills the list from this copy at each run.
    loadLanguageIndex();
    ui->label->setPixmap(QPixmap(QStringLiteral(":/VexaPointer/vis")));

    connect(ui->pushCancel, &QPushButton::clicked, this, &WizardDlg::clickCancel);
    connect(ui->pushPre, &QPushButton::clicked, this, &WizardDlg::clickPre);
    connect(ui->pushNext, &QPushButton::clicked, this, &WizardDlg::clickNext);
    connect(ui->pushUpdate, &QPushButton::clicked, this, &WizardDlg::clickUpdate);
    connect(ui->pushView, &QPushButton::clicked, this, &WizardDlg::clickView);
    connect(ui->pushAutoCalib, &QPushButton::clicked, this, &WizardDlg::clickAutoCalib);
    connect(ui->pushManualCalib, &QPushButton::clicked, this, &WizardDlg::clickManualCalib);
    // The radio buttons and check boxes use clicked, which setChecked does not emit. loadConfig
    // can therefore set them without changing the edited values or sending changeDevice.
    connect(ui->radioTBLens, &QRadioButton::clicked, this, &WizardDlg::clickTBLens);
    connect(ui->radioTALens, &QRadioButton::clicked, this, &WizardDlg::clickTALens);
    connect(ui->radioTULens, &QRadioButton::clicked, this, &WizardDlg::clickTULens);
    connect(ui->radioRT70, &QRadioButton::clicked, this, &WizardDlg::clickRT70);
    connect(ui->radioRT70u, &QRadioButton::clicked, this, &WizardDlg::clickRT70U);
    connect(ui->radioDefaultServer, &QRadioButton::clicked, this, &WizardDlg::clickDefaultServer);
    connect(ui->radioOtherServer, &QRadioButton::clicked, this, &WizardDlg::clickOtherServer);
    connect(ui->checkAutoStart, &QCheckBox::clicked, this, &WizardDlg::clickAutoStart);
    connect(ui->checkCelling, &QCheckBox::clicked, this, &WizardDlg::clickCelling);
    connect(ui->checkRear, &QCheckBox::clicked, this, &WizardDlg::clickRear);
    connect(ui->checkChangeDevice, &QCheckBox::clicked, this, &WizardDlg::clickConvert);

    // Lens TB is not offered: TA takes the top row and TU the second.
    ui->radioTBLens->hide();
    ui->radioTALens->show();
    ui->radioTULens->show();
    // Taken before TA moves: read afterwards it would be TB's row, and TU would land on top of TA.
    const QRect taRow = ui->radioTALens->geometry();
    ui->radioTALens->setGeometry(ui->radioTBLens->geometry());
    ui->radioTULens->setGeometry(taRow);

    // The lens models, the update server and the version labels are not offered either.
    for (QWidget* unused : {static_cast<QWidget*>(ui->radioRT70), static_cast<QWidget*>(ui->radioRT70u),
                            static_cast<QWidget*>(ui->pushUpdate), static_cast<QWidget*>(ui->radioDefaultServer),
                            static_cast<QWidget*>(ui->radioOtherServer), static_cast<QWidget*>(ui->comboServerList),
                            static_cast<QWidget*>(ui->labelSWVersion), static_cast<QWidget*>(ui->labelHWVersion)})
        unused->hide();
    ui->textEditInfo->show();
    ui->checkRear->show();

    // Unlike clicked, currentIndexChanged also reports selections made by code. The connection has
    // to exist before loadConfig fills the list, or m_chosenLanguageId would miss the language in
    // use.
    connect(ui->comboLanguage, &QComboBox::currentIndexChanged, this, &WizardDlg::changeLanguage);
    connect(ui->comboServerList, &QComboBox::currentIndexChanged, this, &WizardDlg::changeServerList);
}

WizardDlg::~WizardDlg() = default;

// Stores the saved side only; the edited values and the widgets follow at the next loadConfig.
void WizardDlg::setSavedSetup(int lens, bool ceiling, bool rear) {
    m_savedLens = lens;
    m_savedCeiling = ceiling;
    m_savedRear = rear;
}

// The check keeps the index valid for the unchecked array access in loadConfig. With 24 rows, 23
// is kept, while 24 and -1 both become 0.
void WizardDlg::setLanguageIndex(int index) {
    m_languageIndex = index >= 0 && index < languages::kCount ? index : 0;
}

// The values are listed in the field order of WizardChoices. Swapping the two bool fields there
// would still compile and would exchange auto-start and first-run.
WizardChoices WizardDlg::choices() const {
    return WizardChoices{m_autoStart, m_serverChoice, m_firstRun, m_chosenLanguageId};
}

// The path starts at the executable's folder, not the working directory, so it does not matter
// where the program was started from.
void WizardDlg::loadLanguageIndex() {
    m_languageNames =
        languages::readNames(QCoreApplication::applicationDirPath() + QStringLiteral("/language/LangIndex.lng"));
}

// Without a text table the result is an empty string, so loadConfig leaves captions blank instead
// of following a null pointer. m and t do the same.
QString WizardDlg::c(int key) const {
    return m_texts != nullptr ? m_texts->c(key) : QString();
}

QString WizardDlg::m(int key) const {
    return m_texts != nullptr ? m_texts->m(key) : QString();
}

QString WizardDlg::t(int key) const {
    return m_texts != nullptr ? m_texts->t(key) : QString();
}

// The cursor is a copy, but it edits the box's own document, so the text appears there while the
// box's visible cursor is not set by it. Text is inserted at the start and nothing is removed, so
// the box must be empty beforehand.
void WizardDlg::setTextBoxLineheight(QTextCursor cursor, const QString& text) {
    cursor.movePosition(QTextCursor::Start);
    QTextBlockFormat format = cursor.blockFormat();
    format.setLineHeight(kLineHeight, QTextBlockFormat::FixedHeight);
    format.setAlignment(Qt::AlignJustify);
    cursor.setBlockFormat(format);
    // Paragraphs that the insertion starts take the format of the block it starts in.
    cursor.insertText(text);
}

// Can run more than once on the same wizard: it empties what it fills, returns to page 0 and drops
// edits that were not applied.
void WizardDlg::loadConfig() {
    QTextEdit* const boxes[] = {ui->textEditInfo, ui->textEditInfo1, ui->textEditInfo2, ui->textEditInfo3,
                                ui->textEditInfo4};
    // Without this a second run would put the new text in front of the old one.
    for (QTextEdit* box : boxes)
        box->clear();
    // Clearing a filled list reports index -1, which sets the chosen language ID to 0 until the
    // refill below.
    ui->comboLanguage->clear();

    setWindowTitle(c(1));
    ui->pushPre->setText(c(11));
    ui->pushPre->setEnabled(false);
    ui->pushNext->setText(c(12));
    ui->pushCancel->setText(c(13));

    ui->groupLens->setTitle(c(25));
    ui->radioTALens->setText(c(21));
    ui->radioTULens->setText(c(18));
    ui->radioTBLens->setText(c(17));
    // Checks the saved lens and allows the mounting boxes for TA and TU but not for TB, matching
    // the three lens click handlers. Any other value checks no button and leaves the boxes as they
    // are.
    switch (m_savedLens) {
        case 0:
            ui->radioTBLens->setChecked(true);
            ui->checkCelling->setEnabled(false);
            ui->checkRear->setEnabled(false);
            break;
        case 1:
            ui->radioTALens->setChecked(true);
            ui->checkCelling->setEnabled(true);
            ui->checkRear->setEnabled(true);
            break;
        case 2:
            ui->radioTULens->setChecked(true);
            ui->checkCelling->setEnabled(true);
            ui->checkRear->setEnabled(true);
            break;
        default:
            break;
    }

    ui->groupBasic->setTitle(c(4));
    ui->checkAutoStart->setText(c(5));
    ui->checkCelling->setText(c(19));
    ui->checkRear->setText(c(20));
    ui->checkAutoStart->setChecked(m_autoStart);
    ui->checkCelling->setChecked(m_savedCeiling);
    ui->checkRear->setChecked(m_savedRear);

    // Filling the list selects its first entry and then the language in use; changeLanguage follows
    // each selection, so the chosen language ID is that of the language in use until the user picks.
    ui->groupLanguage->setTitle(c(22));
    ui->labelUse->setText(c(23));
    ui->labelSel->setText(c(24));
    ui->comboLanguage->clear();
    for (const QString& name : m_languageNames)
        ui->comboLanguage->addItem(name);
    // For example, row 14 calls changeLanguage(14) and gives ID 15. For row 0 nothing changes
    // here, because adding the first entry has already given ID 1.
    ui->comboLanguage->setCurrentIndex(m_languageIndex);
    ui->labelUseL->setText(m_languageNames[static_cast<std::size_t>(m_languageIndex)]);

    setTextBoxLineheight(ui->textEditInfo->textCursor(), m_texts != nullptr ? m_texts->text2107 : QString());
    ui->groupUpdate->setTitle(c(8));

    ui->groupAdjust->setTitle(c(26));
    setTextBoxLineheight(ui->textEditInfo1->textCursor(), m(9));
    setTextBoxLineheight(ui->textEditInfo2->textCursor(), m(10));
    ui->pushView->setText(t(2));
    // Swapping needs two cameras; with any other count the box is not offered.
    if (m_cameraCount == 2) {
        ui->checkChangeDevice->show();
        // clickConvert flips the flag without reading the box, so the two have to start out equal.
        ui->checkChangeDevice->setChecked(m_changeDevice);
    } else {
        ui->checkChangeDevice->hide();
    }

    ui->groupCalib->setTitle(c(27));
    ui->labelInfo3->setText(m(11));
    setTextBoxLineheight(ui->textEditInfo3->textCursor(), m(13));
    setTextBoxLineheight(ui->textEditInfo4->textCursor(), m(12));
    ui->pushAutoCalib->setText(c(16));
    ui->pushManualCalib->setText(c(15));

    showPage(0);
    // From here on a difference between edited and saved values means the user changed something,
    // which is what applyPageZero tests.
    m_editedLens = m_savedLens;
    m_editedCeiling = m_savedCeiling;
    m_editedRear = m_savedRear;

    // Uses the dialog's font as it is now, so the controller sets the font before it triggers
    // loadConfig.
    for (QTextEdit* box : boxes)
        box->setFont(font());

    const bool rightToLeft = m_languageIndex == kArabicIndex || m_languageIndex == kFarsiIndex;
    for (QWidget* group : {static_cast<QWidget*>(ui->groupLens), static_cast<QWidget*>(ui->groupBasic),
                           static_cast<QWidget*>(ui->groupLanguage), static_cast<QWidget*>(ui->groupUpdate),
                           static_cast<QWidget*>(ui->groupAdjust), static_cast<QWidget*>(ui->groupCalib)})
        group->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // The list keeps its left-to-right layout even when the groups are mirrored for Arabic or
    // Farsi.
    ui->comboLanguage->setLayoutDirection(Qt::LeftToRight);
}

// Keeps m_pageIndex and the visible page in step; window title and button states are left to the
// callers.
void WizardDlg::showPage(int index) {
    m_pageIndex = index;
    ui->stackedWidget->setCurrentIndex(index);
}

WizardDlg::PageZeroOutcome WizardDlg::applyPageZero() {
    // A first run skips both the comparison and the question, so workingDoneFirm goes out even if
    // the user changed nothing.
    if (!m_firstRun) {
        // Compares values, not clicks: going from lens 1 to 2 and back to 1 counts as unchanged.
        if (m_editedLens == m_savedLens && m_editedCeiling == m_savedCeiling && m_editedRear == m_savedRear)
            return PageZeroOutcome::Unchanged;

        // Left only through one of its two buttons: no escape button, and its close is refused.
        QMessageBox box(QMessageBox::Information, windowTitle(), m(5), QMessageBox::NoButton);
        QPushButton* apply = box.addButton(c(14), QMessageBox::AcceptRole);
        // Also AcceptRole on purpose of the rule above: with RejectRole this button would become
        // the escape button, and Escape would answer the question.
        box.addButton(c(13), QMessageBox::AcceptRole);
        box.setDefaultButton(apply);
        // Becomes null if the wizard is deleted during exec. isHidden covers the other case, where
        // closeWizard has hidden it but the deletion is still pending.
        QPointer<WizardDlg> self(this);
        box.exec();
        // The hot-plug handling may have closed this wizard while the box was open.
        if (self.isNull() || isHidden())
            return PageZeroOutcome::Gone;
        // The edits stay in the form and the page does not change, so the next press of Next asks
        // again unless they are set back.
        if (box.clickedButton() != apply)
            return PageZeroOutcome::Kept;
    }

    // Stored before the signal, because updateConfigFirm reads the saved getters while the emit is
    // running. A later Next with no new edits then finds nothing to apply.
    m_savedLens = m_editedLens;
    m_savedCeiling = m_editedCeiling;
    m_savedRear = m_editedRear;
    emit workingDoneFirm();
    return PageZeroOutcome::Applied;
}

void WizardDlg::clickNext() {
    QPointer<WizardDlg> self(this);
    switch (m_pageIndex) {
        case 0: {
            const PageZeroOutcome outcome = applyPageZero();
            // Applied and Unchanged both move on. The pointer is tested as well, since a receiver
            // of workingDoneFirm could have ended the wizard after the outcome was decided.
            if (outcome == PageZeroOutcome::Gone || outcome == PageZeroOutcome::Kept || self.isNull())
                return;
            ui->pushPre->setEnabled(true);
            showPage(1);
            setWindowTitle(c(2));
            break;
        }
        case 1:
            if (m_firstRun)
                emit reStartAnalysis(0);
            if (self.isNull())
                return;
            showPage(2);
            setWindowTitle(c(3));
            ui->pushNext->setText(c(14));
            break;
        case 2:
            // Cleared before the signal, because updateConfigFile calls choices() during the emit
            // and would otherwise receive a first run still set.
            m_firstRun = false;
            emit workingDoneFile();
            if (self.isNull())
                return;
            // Only hides the window; StartWizardMenu replaces a hidden wizard at the next opening.
            hide();
            break;
        default:
            break;
    }
}

// Going back undoes nothing: values applied on page 0 stay saved, and in a first run passing page
// 1 again emits reStartAnalysis again.
void WizardDlg::clickPre() {
    if (m_pageIndex <= 0)
        return;
    if (m_pageIndex == 2)
        ui->pushNext->setText(c(12));
    showPage(m_pageIndex - 1);
    if (m_pageIndex == 0) {
        setWindowTitle(c(1));
        ui->pushPre->setEnabled(false);
    } else {
        setWindowTitle(c(2));
    }
}

// Drops unapplied edits and the language choice, which only Finish hands over. Values already
// applied by Next on page 0 stay in force.
void WizardDlg::clickCancel() {
    hide();
    if (m_firstRun)
        emit callClose();
}

void WizardDlg::keyPressEvent(QKeyEvent* event) {
    // Escape cancels; no other key reaches the dialog's own handling, so Return and Enter press
    // no button.
    if (event->key() == Qt::Key_Escape)
        clickCancel();
}

// Only disables the mounting boxes; the edited ceiling and rear values keep their state.
void WizardDlg::clickTBLens() {
    m_editedLens = 0;
    ui->checkCelling->setEnabled(false);
    ui->checkRear->setEnabled(false);
}

void WizardDlg::clickTALens() {
    m_editedLens = 1;
    ui->checkCelling->setEnabled(true);
    ui->checkRear->setEnabled(true);
}

void WizardDlg::clickTULens() {
    m_editedLens = 2;
    ui->checkCelling->setEnabled(true);
    ui->checkRear->setEnabled(true);
}

void WizardDlg::clickCelling() {
    m_editedCeiling = ui->checkCelling->isChecked();
}

void WizardDlg::clickRear() {
    m_editedRear = ui->checkRear->isChecked();
}

// List entries count from 0 and IDs from 1; an empty selection, index -1, gives 0.
void WizardDlg::changeLanguage(int index) {
    m_chosenLanguageId = index + 1;
}

// Takes effect at once rather than at Finish, so Cancel does not take the swap back.
void WizardDlg::clickConvert() {
    m_changeDevice = !m_changeDevice;
    emit changeDevice(m_changeDevice);
}

void WizardDlg::clickView() {
    emit reStartDisplay();
}

void WizardDlg::clickAutoCalib() {
    emit reStartACalibration();
}

void WizardDlg::clickManualCalib() {
    emit reStartMCalibration();
}

// Controls that are hidden or disabled: they never run.
void WizardDlg::clickUpdate() {}
void WizardDlg::clickRT70() {}
void WizardDlg::clickRT70U() {}
void WizardDlg::clickDefaultServer() {}
void WizardDlg::clickOtherServer() {}
void WizardDlg::clickAutoStart() {}
// Does nothing with the index, so m_serverChoice keeps what setServerChoice gave it.
void WizardDlg::changeServerList(int) {}
