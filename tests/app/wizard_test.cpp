// The setup wizard on its own and behind the tray controller on simulated cameras: its form, the
// page flow and what each page's controls send to the controller, the lens question outside the
// first run, Cancel ending a first run, the change-device box with two cameras, the wizard closed
// while its own question box is open, and the stored set-up that a first run over an unreadable
// EEPROM must leave alone.

#include <functional>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include "camsim/simbus.h"
#include "driver/app/languagetexts.h"
#include "driver/app/vexapointer.h"
#include "driver/app/wizarddlg.h"
#include "driver/engine/link/userarea.h"
#include "driver/engine/vexamaincontrol.h"
#include "tests/support/testservices.h"

namespace {

// Exercises WizardDlg at two levels. The Wizard fixture fills a bare dialog through its setters
// and watches its signals with spies, while WizardFlow puts a VexaPointer over a simulated bus and
// checks where the signals end up: the controller's fields, the camera's user area and config.ini.
// Clicks run their handlers synchronously, so a click that opens a question box does not return
// until the box is answered; a BoxAnswerer therefore has to exist before that click. Dialogs are
// released by deferred deletion, so tests that build several controllers flush those deletes
// between passes.
constexpr int kWaitMs = 30000;

// Finds a descendant by object name and type, so a name that exists with another widget type also
// counts as a miss. The miss is recorded with EXPECT because a fatal ASSERT cannot be used in a
// function that returns a value; the caller then gets null.
template <typename T>
T* child(QWidget* wizard, const char* name) {
    T* widget = wizard->findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << "no widget " << name;
    return widget;
}

// Works for push buttons, radio buttons and check boxes alike through their common base. The click
// has no effect on a disabled button, and the ASSERT leaves this helper, not the test that called
// it.
void click(QWidget* wizard, const char* name) {
    QAbstractButton* button = child<QAbstractButton>(wizard, name);
    ASSERT_NE(button, nullptr);
    button->click();
}

QString plainText(QWidget* wizard, const char* name) {
    return child<QTextEdit>(wizard, name)->toPlainText();
}

// Answers every question box that opens with the button labelled `answer`. Before answering it
// presses Escape (which must leave the box open) and runs `beforeAnswer`. Polls on a timer, so it
// works inside the box's own event loop.
class BoxAnswerer : public QObject {
public:
    // The timer is a member, so polling stops when the answerer goes out of scope and no later box
    // is answered by it. An answerer that meets no box leaves `seen` at 0, which tests use to
    // prove that nothing was asked.
    explicit BoxAnswerer(QString answer, std::function<void()> beforeAnswer = {})
        : m_answer(std::move(answer)), m_beforeAnswer(std::move(beforeAnswer)) {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::look);
        m_timer.start(5);
    }

    int seen = 0;
    QString title;
    QString text;
    QStringList buttons;
    QString defaultButton;
    bool escapeKeptItOpen = true;

private:
    // One poll. It does nothing until a visible message box is the active modal widget, then
    // records, tests and answers that box in the same call, so each box adds one to `seen`.
    void look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        ++seen;
        // The recorded texts are those of the latest box; an earlier box's values are overwritten.
        title = box->windowTitle();
        text = box->text();
        buttons.clear();
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        defaultButton = box->defaultButton() != nullptr ? box->defaultButton()->text() : QString();
        QTest::keyClick(box, Qt::Key_Escape);
        // Combined with the old value so that one box that gave way to Escape keeps the flag
        // false, whatever later boxes do.
        escapeKeptItOpen = escapeKeptItOpen && box->isVisible();
        // The callback runs while the code that opened the box is still waiting further down the
        // stack. The box is used again right after it, so a callback may close or delete the
        // wizard but must leave the box itself alive.
        if (m_beforeAnswer)
            m_beforeAnswer();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == m_answer) {
                // The click ends the box, so the search stops here instead of going on through the
                // buttons of a finished box.
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "the box has no button " << m_answer.toStdString();
        // Without a matching button the box's event loop would go on and the test would hang;
        // closing it lets the test carry on with the failure already recorded.
        box->done(0);
    }

    QString m_answer;
    std::function<void()> m_beforeAnswer;
    QTimer m_timer;
};

// deleteLater() takes effect once control is back in an event loop, and a test body has none of
// its own. Sending the pending delete events directly, with null standing for every receiver in
// this thread, makes the release happen now so that a QPointer can be checked.
void flushDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Read from the language folder beside the test executable. Expected strings are looked up in
// these texts instead of being spelled out, so a failed read is reported here before the
// comparisons lose their meaning.
LanguageTexts englishTexts() {
    LanguageTexts texts;
    EXPECT_TRUE(readLanguageFile(QCoreApplication::applicationDirPath() + QStringLiteral("/language/ENU.lng"), texts));
    return texts;
}

// A stored sixteen-point automatic calibration, as a calibrated camera holds it.
QByteArray calibratedArea() {
    std::vector<QPoint> points;
    // Lays the points out row by row in a four by four grid: i = 5 gives column 1, row 1, so (130,
    // 105), and i = 15 gives (190, 155).
    for (int i = 0; i < 16; ++i)
        points.emplace_back(100 + 30 * (i % 4), 80 + 25 * (i / 4));
    // The 16 in the head has to agree with the number of points built above.
    const UserAreaBytes area =
        encodeUserArea(UserAreaHead{2, true, false, 16, 3, false}, points, CameraRoi{40, 30, 560, 420});
    // The length is passed because the bytes may contain zeros, and this constructor copies them,
    // so the result does not depend on the local array.
    return QByteArray(reinterpret_cast<const char*>(area.data()), static_cast<int>(area.size()));
}

// ---------------------------------------------------------------------------------------------
// The wizard alone, filled as the controller fills it.

class Wizard : public ::testing::Test {
protected:
    // Returns a shown wizard on page 0. Lens 1 is TA, 2 is TU and 0 is the TB lens that has no
    // visible button; `languageIndex` counts from zero, with 6 being English.
    std::unique_ptr<WizardDlg> opened(int lens, bool ceiling, bool rear, bool firstRun, int languageIndex = 6,
                                      int cameras = 1) {
        auto wizard = std::make_unique<WizardDlg>();
        wizard->setTexts(&texts);
        wizard->setSavedSetup(lens, ceiling, rear);
        wizard->setFirstRun(firstRun);
        wizard->setLanguageIndex(languageIndex);
        wizard->setCameraCount(cameras);
        // Comes after all the setters because it fills the form from what they stored. Showing the
        // wizard afterwards gives the later isVisible() checks a meaning.
        wizard->loadConfig();
        wizard->show();
        return wizard;
    }

    // The wizard gets a pointer to this member, which outlives the wizards that the test bodies
    // hold as locals.
    LanguageTexts texts = englishTexts();
};

TEST_F(Wizard, FormIsFixedWithoutCloseButtonAndOffersTaAboveTu) {
    // Built directly and not through opened(), because the state under test is the one before
    // loadConfig() has filled anything in.
    WizardDlg wizard;
    EXPECT_EQ(wizard.objectName(), QStringLiteral("WizardDlg"));
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("WizardDlg"));
    EXPECT_EQ(wizard.size(), QSize(560, 450));
    EXPECT_EQ(wizard.minimumSize(), QSize(560, 450)) << "the dialog can be resized";
    EXPECT_EQ(wizard.maximumSize(), QSize(560, 450)) << "the dialog can be resized";
    // CustomizeWindowHint switches off the default title bar hints, so what the bar offers is just
    // what is asked for; the close and the minimise and maximise buttons have to be absent from
    // the flags.
    const Qt::WindowFlags flags = wizard.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint) && flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint)) << "the title bar has a close button";
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinMaxButtonsHint));
    EXPECT_EQ(wizard.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(wizard.parent(), nullptr);

    EXPECT_EQ(child<QRadioButton>(&wizard, "radioTALens")->geometry(), QRect(10, 30, 200, 18));
    EXPECT_EQ(child<QRadioButton>(&wizard, "radioTULens")->geometry(), QRect(10, 60, 200, 18));
    // isHidden() is used because this wizard is not shown: isVisible() would be false for every
    // child, while isHidden() tells apart those hidden on their own account.
    EXPECT_TRUE(child<QRadioButton>(&wizard, "radioTBLens")->isHidden());
    EXPECT_FALSE(child<QRadioButton>(&wizard, "radioTALens")->isHidden());
    EXPECT_FALSE(child<QRadioButton>(&wizard, "radioTULens")->isHidden());
    for (const char* hidden : {"radioRT70", "radioRT70u", "pushUpdate", "radioDefaultServer", "radioOtherServer",
                               "comboServerList", "labelSWVersion", "labelHWVersion"})
        EXPECT_TRUE(child<QWidget>(&wizard, hidden)->isHidden()) << hidden;
    EXPECT_FALSE(child<QCheckBox>(&wizard, "checkAutoStart")->isEnabled());
    EXPECT_EQ(child<QCheckBox>(&wizard, "checkChangeDevice")->text(), QStringLiteral("Change Device"));
    // Buttons that take no focus cannot be reached with Tab or pressed with the space bar.
    for (const char* button : {"pushCancel", "pushPre", "pushNext", "pushView", "pushAutoCalib", "pushManualCalib"})
        EXPECT_EQ(child<QPushButton>(&wizard, button)->focusPolicy(), Qt::NoFocus) << button;

    const QPixmap banner = child<QLabel>(&wizard, "label")->pixmap();
    EXPECT_FALSE(banner.isNull()) << "the banner picture did not load";
    EXPECT_EQ(banner.size(), QSize(558, 81));
    auto* stack = child<QStackedWidget>(&wizard, "stackedWidget");
    EXPECT_EQ(stack->count(), 3);
    // Index 2 is the last of the three pages; loadConfig() is what moves the wizard to page 0.
    EXPECT_EQ(stack->currentIndex(), 2) << "the form leaves its last page current until the wizard is filled";
}

TEST_F(Wizard, LoadConfigFillsTheFormFromTheTextsAndTheLanguageNames) {
    auto wizard = opened(1, true, false, false);
    EXPECT_EQ(wizard->windowTitle(), texts.c(1));
    EXPECT_EQ(child<QStackedWidget>(wizard.get(), "stackedWidget")->currentIndex(), 0);
    EXPECT_EQ(child<QPushButton>(wizard.get(), "pushNext")->text(), texts.c(12));
    EXPECT_FALSE(child<QPushButton>(wizard.get(), "pushPre")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(wizard.get(), "radioTALens")->isChecked());
    EXPECT_EQ(child<QRadioButton>(wizard.get(), "radioTALens")->text(), texts.c(21));
    EXPECT_TRUE(child<QCheckBox>(wizard.get(), "checkCelling")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(wizard.get(), "checkRear")->isChecked());
    EXPECT_EQ(plainText(wizard.get(), "textEditInfo"), texts.text2107);
    EXPECT_EQ(plainText(wizard.get(), "textEditInfo1"), texts.m(9));
    EXPECT_EQ(plainText(wizard.get(), "textEditInfo4"), texts.m(12));
    EXPECT_EQ(child<QLabel>(wizard.get(), "labelInfo3")->text(), texts.m(11));
    EXPECT_TRUE(child<QCheckBox>(wizard.get(), "checkChangeDevice")->isHidden()) << "offered with one camera";

    // Every text box line is 20 pixels high, justified.
    const QTextBlockFormat format = child<QTextEdit>(wizard.get(), "textEditInfo1")->document()->begin().blockFormat();
    // Reads the first block of the document. The height type matters as much as the number, since
    // 20 could otherwise mean a percentage or a minimum.
    EXPECT_EQ(format.lineHeight(), 20);
    EXPECT_EQ(format.lineHeightType(), int(QTextBlockFormat::FixedHeight));
    // The mask removes the vertical alignment bits, which would make the comparison fail although
    // the text is justified.
    EXPECT_EQ(format.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);

    auto* combo = child<QComboBox>(wizard.get(), "comboLanguage");
    ASSERT_EQ(combo->count(), 24);
    EXPECT_EQ(combo->currentIndex(), 6);
    EXPECT_EQ(combo->itemText(4), QStringLiteral("Čeština")) << "a non-ASCII name in UTF-8";
    EXPECT_EQ(child<QLabel>(wizard.get(), "labelUseL")->text(), QStringLiteral("English"));
    // The id is the list index plus one: index 6 gives 7, and after the selection below index 9
    // gives 10.
    EXPECT_EQ(wizard->chosenLanguageId(), 7) << "the language in use, without touching the list";
    // Choosing another entry changes the id to be stored, while the label goes on naming the
    // language in use, which does not change with the selection.
    combo->setCurrentIndex(9);
    EXPECT_EQ(wizard->chosenLanguageId(), 10);
    EXPECT_EQ(child<QLabel>(wizard.get(), "labelUseL")->text(), QStringLiteral("English"));
}

TEST_F(Wizard, StoredLensTbShowsNoLensAndDisablesTheMountingsUntilOneIsChosen) {
    // Both mountings are stored as true here, yet their boxes stay disabled while no lens is
    // chosen; clicking TU is enough to enable them.
    auto wizard = opened(0, true, true, false);
    EXPECT_FALSE(child<QRadioButton>(wizard.get(), "radioTALens")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(wizard.get(), "radioTULens")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(wizard.get(), "checkCelling")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(wizard.get(), "checkRear")->isEnabled());
    click(wizard.get(), "radioTULens");
    EXPECT_EQ(wizard->editedLens(), 2);
    EXPECT_TRUE(child<QCheckBox>(wizard.get(), "checkCelling")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(wizard.get(), "checkRear")->isEnabled());
}

TEST_F(Wizard, RightToLeftGroupsByLanguage) {
    // Indices 0 and 7 are the right-to-left cases; 6 and 14 stand for the languages that keep the
    // normal direction.
    const struct {
        int index;
        bool rightToLeft;
    } cases[] = {{0, true}, {7, true}, {6, false}, {14, false}};
    for (const auto& c : cases) {
        auto wizard = opened(1, false, false, false, c.index);
        for (const char* group :
             {"groupLens", "groupBasic", "groupLanguage", "groupUpdate", "groupAdjust", "groupCalib"})
            EXPECT_EQ(child<QGroupBox>(wizard.get(), group)->layoutDirection() == Qt::RightToLeft, c.rightToLeft)
                << group << " at language index " << c.index;
        // The list itself stays left to right in every case, even when the groups are mirrored.
        EXPECT_EQ(child<QComboBox>(wizard.get(), "comboLanguage")->layoutDirection(), Qt::LeftToRight);
    }
}

TEST_F(Wizard, PagesTitlesAndButtonsForwardAndBack) {
    // Opened as a first run because the analysis signal counted below belongs to that mode. The
    // page goes 0, 1, 2, 1, 2, 1, 0.
    auto wizard = opened(1, false, false, true);
    QSignalSpy analysis(wizard.get(), &WizardDlg::reStartAnalysis);
    auto* next = child<QPushButton>(wizard.get(), "pushNext");
    auto* pre = child<QPushButton>(wizard.get(), "pushPre");

    click(wizard.get(), "pushNext");
    EXPECT_EQ(wizard->pageIndex(), 1);
    EXPECT_EQ(wizard->windowTitle(), texts.c(2));
    EXPECT_TRUE(pre->isEnabled());
    click(wizard.get(), "pushNext");
    EXPECT_EQ(wizard->pageIndex(), 2);
    EXPECT_EQ(wizard->windowTitle(), texts.c(3));
    EXPECT_EQ(next->text(), texts.c(14));
    click(wizard.get(), "pushPre");
    EXPECT_EQ(wizard->pageIndex(), 1);
    EXPECT_EQ(next->text(), texts.c(12));
    click(wizard.get(), "pushNext");
    // The two signals come from the two Next clicks made on page 1. Next on page 0 and the step
    // back from page 2 add none. The second emission's first argument is the camera number.
    ASSERT_EQ(analysis.count(), 2) << "each first-run Next on page 1 starts camera 0's analysis";
    EXPECT_EQ(analysis[1][0].toInt(), 0);
    click(wizard.get(), "pushPre");
    click(wizard.get(), "pushPre");
    EXPECT_EQ(wizard->pageIndex(), 0);
    EXPECT_EQ(wizard->windowTitle(), texts.c(1));
    EXPECT_FALSE(pre->isEnabled());
}

TEST_F(Wizard, ReturnAndEnterPressNoButton) {
    auto wizard = opened(1, false, false, true);
    // A QDialog normally passes Return and Enter on to a default button. Here a pressed Next would
    // turn the page and a pressed Cancel would hide the wizard, so the unchanged state rules out
    // both.
    QSignalSpy firm(wizard.get(), &WizardDlg::workingDoneFirm);
    // The keys go to the dialog and to the language list, because a key that a child widget
    // ignores travels up to its parent dialog.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(wizard.get(), static_cast<Qt::Key>(key));
        QTest::keyClick(child<QComboBox>(wizard.get(), "comboLanguage"), static_cast<Qt::Key>(key));
    }
    EXPECT_EQ(wizard->pageIndex(), 0);
    EXPECT_EQ(firm.count(), 0);
    EXPECT_TRUE(wizard->isVisible());
}

TEST_F(Wizard, ActionButtonsSendTheirSignals) {
    // The wizard is still on page 0 when these buttons are clicked; click() needs an enabled
    // button, not a visible one, so no page has to be turned first.
    auto wizard = opened(1, false, false, false);
    QSignalSpy view(wizard.get(), &WizardDlg::reStartDisplay);
    QSignalSpy automatic(wizard.get(), &WizardDlg::reStartACalibration);
    QSignalSpy manual(wizard.get(), &WizardDlg::reStartMCalibration);
    click(wizard.get(), "pushView");
    click(wizard.get(), "pushAutoCalib");
    click(wizard.get(), "pushManualCalib");
    EXPECT_EQ(view.count(), 1);
    EXPECT_EQ(automatic.count(), 1);
    EXPECT_EQ(manual.count(), 1);
}

TEST_F(Wizard, CancelAndEscapeEndOnlyAFirstRun) {
    // Cancel and Escape must behave alike: both hide the wizard in all four cases, and callClose
    // is sent once in a first run and not at all otherwise.
    const struct {
        bool firstRun;
        bool escape;
        int closes;
    } cases[] = {{true, false, 1}, {true, true, 1}, {false, false, 0}, {false, true, 0}};
    for (const auto& c : cases) {
        auto wizard = opened(1, false, false, c.firstRun);
        QSignalSpy close(wizard.get(), &WizardDlg::callClose);
        QSignalSpy file(wizard.get(), &WizardDlg::workingDoneFile);
        if (c.escape)
            QTest::keyClick(wizard.get(), Qt::Key_Escape);
        else
            click(wizard.get(), "pushCancel");
        EXPECT_FALSE(wizard->isVisible()) << "first run " << c.firstRun << " escape " << c.escape;
        EXPECT_EQ(close.count(), c.closes) << "first run " << c.firstRun << " escape " << c.escape;
        EXPECT_EQ(file.count(), 0) << "Cancel stored something";
    }
}

// ---------------------------------------------------------------------------------------------
// Behind the controller, on the simulated camera.

class WizardFlow : public ::testing::Test {
protected:
    // Cleared before the test as well as after it, so a config.ini left by an interrupted run
    // cannot be mistaken for one written here; the Cancel test checks that the file is absent.
    void SetUp() override {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
    }
    // Runs after the test's local controller is gone but before the fixture's members are
    // destroyed, so dialogs still waiting for deletion go while the bus and services exist.
    void TearDown() override {
        flushDeferredDeletes();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
    }

    // A controller whose start sequence has run over the bridges added so far.
    std::unique_ptr<VexaPointer> started() {
        // Bridges have to be on the bus before this call. The texts are loaded first because
        // initialStart() may open the wizard itself, as it does for a camera with an erased user
        // area.
        auto controller = std::make_unique<VexaPointer>(services);
        controller->loadLanguage();
        controller->initialStart();
        return controller;
    }

    // A controller with its cameras open and a set-up in hand (not a first run), wizard opened.
    std::unique_ptr<VexaPointer> openedOverSetUp(int lens, bool ceiling, bool rear) {
        // Opens the cameras directly and leaves out initialStart(), which would treat the erased
        // user area of a default bridge as a first run. The set-up is placed in the controller's
        // fields before StartWizardMenu(), since the wizard is filled from them.
        auto controller = std::make_unique<VexaPointer>(services);
        controller->loadLanguage();
        controller->engine()->InitDeviceCheck();
        controller->LensSelect = lens;
        controller->CheckCeiling = ceiling;
        controller->CheckRear = rear;
        controller->FirstRun = false;
        controller->StartWizardMenu();
        return controller;
    }

    // Queues the action so that it runs once exec() has started; a quit requested earlier would
    // have no loop to end. Returns the loop's exit code, and does not return unless the action
    // leads to a quit.
    static int execWith(const std::function<void()>& inLoop) {
        QTimer::singleShot(0, inLoop);
        return QCoreApplication::exec();
    }

    // Declared before the services that are built on it, so it is destroyed after them.
    camsim::SimBus bus;
    vexatest::TestServices services{bus};
};

TEST_F(WizardFlow, StartWizardMenuMakesTheNineConnections) {
    bus.addBridge(camsim::BridgeConfig{});
    auto controller = openedOverSetUp(1, true, false);
    WizardDlg* w = controller->wizard();
    VexaPointer* c = controller.get();
    ASSERT_NE(w, nullptr);
    // disconnect() returns true when it removed a connection, which makes it a probe for one exact
    // signal and slot pair. Each probe also takes its connection away, so the wizard cannot drive
    // the controller afterwards.
    const struct {
        const char* row;
        bool connected;
    } rows[] = {
        {"workingDoneFirm", QObject::disconnect(w, &WizardDlg::workingDoneFirm, c, &VexaPointer::updateConfigFirm)},
        {"workingDoneFile",
         QObject::disconnect(w, &WizardDlg::workingDoneFile, c, qOverload<>(&VexaPointer::updateConfigFile))},
        {"reStartDisplay", QObject::disconnect(w, &WizardDlg::reStartDisplay, c, &VexaPointer::StartDisplay)},
        {"reStartACalibration",
         QObject::disconnect(w, &WizardDlg::reStartACalibration, c, &VexaPointer::StartACalibration)},
        {"reStartMCalibration",
         QObject::disconnect(w, &WizardDlg::reStartMCalibration, c, &VexaPointer::StartMCalibration)},
        {"reStartAnalysis", QObject::disconnect(w, &WizardDlg::reStartAnalysis, c, &VexaPointer::StartAnalysis)},
        {"changeDevice", QObject::disconnect(w, &WizardDlg::changeDevice, c, &VexaPointer::changeDevice)},
        {"workingStart", QObject::disconnect(c, &VexaPointer::workingStart, w, &WizardDlg::loadConfig)},
        {"callClose", QObject::disconnect(w, &WizardDlg::callClose, c, &VexaPointer::callClose)},
    };
    for (const auto& row : rows)
        EXPECT_TRUE(row.connected) << row.row;
    // With the rows above already removed, this wildcard succeeds just when the wizard has another
    // signal connected to the controller. It looks in that direction alone, not from the
    // controller to the wizard.
    EXPECT_FALSE(QObject::disconnect(w, nullptr, c, nullptr)) << "a further connection to the controller";
}

TEST_F(WizardFlow, FirstRunWithOneCameraFromPageZeroToFinish) {
    bus.addBridge(camsim::BridgeConfig{});  // erased user area: no set-up stored
    auto controller = started();
    vexamaincontrol& engine = *controller->engine();
    ASSERT_TRUE(engine.isReady());
    WizardDlg* wizard = controller->wizard();
    ASSERT_NE(wizard, nullptr) << "the first run opened no wizard";
    ASSERT_TRUE(wizard->isVisible());
    EXPECT_TRUE(wizard->firstRun());
    EXPECT_TRUE(child<QRadioButton>(wizard, "radioTALens")->isChecked()) << "lens TA is preset";
    EXPECT_TRUE(child<QCheckBox>(wizard, "checkCelling")->isChecked()) << "ceiling mounting is preset";

    // Present although no box is expected: should one open, it is answered and counted, and the
    // test fails on the count instead of hanging in the box's loop.
    BoxAnswerer noBoxExpected(controller->texts().c(14));
    click(wizard, "radioTULens");
    click(wizard, "pushNext");
    EXPECT_EQ(noBoxExpected.seen, 0) << "a first run asked before applying";
    EXPECT_EQ(wizard->pageIndex(), 1);
    EXPECT_EQ(controller->LensSelect, 2);
    EXPECT_TRUE(controller->CheckCeiling);
    EXPECT_FALSE(controller->CheckRear);
    // Next on page 0 has written the head to the camera: 02 for lens TU, 01 for ceiling, 00 for no
    // rear mounting, then zeros up to the tenth byte. The size is checked first because left(10)
    // of a shorter array would simply be shorter.
    const QByteArray area = bus.userArea(0);
    ASSERT_GE(area.size(), 10);
    EXPECT_EQ(area.left(10), QByteArray::fromHex("02010000000000000000")) << area.left(10).toHex().toStdString();

    click(wizard, "pushNext");
    EXPECT_EQ(wizard->pageIndex(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.activeReaders() > 0; }, kWaitMs))
        << "Next on page 1 of a first run started no analysis";

    click(wizard, "pushNext");
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_FALSE(controller->FirstRun);
    // LanguageIndex counts from zero and LanguageID from one; the same value has to appear in the
    // controller and, as text, in config.ini.
    const int languageId = controller->LanguageIndex + 1;
    EXPECT_EQ(controller->LanguageID, languageId);
    QSettings config(controller->configFilePath(), QSettings::IniFormat);
    EXPECT_EQ(config.value("Configuration/LanguageID").toString(), QString::number(languageId));
    EXPECT_EQ(config.value("Configuration/Start_Program").toString(), "0");
    EXPECT_EQ(config.value("Configuration/Radio_Server").toString(), "0");
    // Next on page 1 started readers, so the engine is stopped before the controller is destroyed.
    engine.StopDevice();
}

// Outside the first run a changed lens or mounting is applied only when the user confirms it; the
// box cannot be escaped. Changing a box and changing it back is no change.
TEST_F(WizardFlow, LensQuestionOutsideTheFirstRun) {
    // The content of a fresh simulated user area; an area still equal to it has not been written
    // to.
    const QByteArray erased = QByteArray(256, char(0xFF));
    // In "changed back" two clicks take rear from false to true and to false again, so Next turns
    // the page without a box or a write. In "kept" the single click leaves a real change, and
    // answering with C13 holds the wizard on page 0.
    const struct {
        const char* name;
        int rearClicks;
        int answerKey;  // C14 or C13
        int boxes;
        int page;
        bool rearApplied;
    } cases[] = {
        {"confirmed", 1, 14, 1, 1, true},
        {"kept", 1, 13, 1, 0, false},
        {"changed back", 2, 14, 0, 1, false},
    };
    for (const auto& c : cases) {
        // Each case has a bus of its own, so the user area written by "confirmed" cannot show up
        // in the cases that expect an erased one.
        camsim::SimBus caseBus;
        caseBus.addBridge(camsim::BridgeConfig{});
        vexatest::TestServices caseServices{caseBus};
        auto controller = std::make_unique<VexaPointer>(caseServices);
        controller->loadLanguage();
        controller->engine()->InitDeviceCheck();
        controller->LensSelect = 1;
        controller->CheckCeiling = true;
        controller->StartWizardMenu();
        WizardDlg* wizard = controller->wizard();
        ASSERT_NE(wizard, nullptr);
        QSignalSpy firm(wizard, &WizardDlg::workingDoneFirm);

        for (int i = 0; i < c.rearClicks; ++i)
            click(wizard, "checkRear");
        // Created after the edits and before Next, because that click does not return while the
        // question is open.
        BoxAnswerer answerer(controller->texts().c(c.answerKey));
        click(wizard, "pushNext");

        EXPECT_EQ(answerer.seen, c.boxes) << c.name;
        // The recorded title, text and buttons stay empty when no box was seen, so they are
        // compared just in the cases that expect one.
        if (c.boxes > 0) {
            EXPECT_EQ(answerer.title, controller->texts().c(1)) << c.name;
            EXPECT_EQ(answerer.text, controller->texts().m(5)) << c.name;
            EXPECT_EQ(answerer.buttons.size(), 2) << c.name;
            EXPECT_TRUE(answerer.buttons.contains(controller->texts().c(14))) << c.name;
            EXPECT_TRUE(answerer.buttons.contains(controller->texts().c(13))) << c.name;
            EXPECT_EQ(answerer.defaultButton, controller->texts().c(14)) << c.name;
            EXPECT_TRUE(answerer.escapeKeptItOpen) << c.name << ": Escape left the box";
        }
        EXPECT_EQ(wizard->pageIndex(), c.page) << c.name;
        // Turning the page and applying are separate: "changed back" reaches page 1 with no
        // workingDoneFirm, because there is nothing to store.
        EXPECT_EQ(firm.count(), c.rearApplied ? 1 : 0) << c.name;
        EXPECT_EQ(bool(controller->CheckRear), c.rearApplied) << c.name;
        EXPECT_EQ(controller->LensSelect, 1) << c.name;
        // The bytes are lens TA, ceiling and rear, each 01; the rear byte is the one the user's
        // click changed.
        if (c.rearApplied)
            EXPECT_EQ(caseBus.userArea(0).left(3), QByteArray::fromHex("010101")) << c.name;
        else
            EXPECT_EQ(caseBus.userArea(0), erased) << c.name << ": the EEPROM was written";

        // True for "kept" alone. Refusing leaves both the edit and the stored set-up as they were,
        // so they still differ and a second Next has to ask again; the same answerer then counts
        // 2.
        if (c.page == 0) {
            EXPECT_TRUE(child<QCheckBox>(wizard, "checkRear")->isChecked()) << "the user's edit was undone";
            click(wizard, "pushNext");
            EXPECT_EQ(answerer.seen, 2) << "Next again did not ask again";
        }
        // Released by hand so that deferred deletions run while this case's bus and services still
        // exist, and not in a later pass.
        controller.reset();
        flushDeferredDeletes();
    }
}

TEST_F(WizardFlow, FontFamilyByLanguageReachesTheTextBoxes) {
    bus.addBridge(camsim::BridgeConfig{});
    const struct {
        int index;
        const char* family;
    } cases[] = {{14, "Malgun Gothic"}, {6, "Tahoma"}, {0, "Tahoma"}};
    for (const auto& c : cases) {
        auto controller = std::make_unique<VexaPointer>(services);
        controller->loadLanguage();
        controller->engine()->InitDeviceCheck();
        // Set before StartWizardMenu(), which gives the new wizard the font and the list position
        // for this language.
        controller->LanguageIndex = c.index;
        controller->StartWizardMenu();
        WizardDlg* wizard = controller->wizard();
        ASSERT_NE(wizard, nullptr);
        EXPECT_EQ(wizard->font().family(), QLatin1String(c.family)) << "language index " << c.index;
        // Checked one by one, because a font set on a child widget is not replaced when its
        // parent's font changes.
        for (const char* box : {"textEditInfo", "textEditInfo1", "textEditInfo2", "textEditInfo3", "textEditInfo4"})
            EXPECT_EQ(child<QTextEdit>(wizard, box)->font().family(), QLatin1String(c.family)) << box;
        EXPECT_EQ(child<QComboBox>(wizard, "comboLanguage")->currentIndex(), c.index);
        controller.reset();
        flushDeferredDeletes();
    }
}

TEST_F(WizardFlow, CancelInTheFirstRunEndsTheLoopWithZeroAfterTheReadersStop) {
    bus.addBridge(camsim::BridgeConfig{});
    auto controller = started();
    vexamaincontrol& engine = *controller->engine();
    WizardDlg* wizard = controller->wizard();
    ASSERT_NE(wizard, nullptr);
    click(wizard, "pushNext");
    click(wizard, "pushNext");  // page 1 of a first run: camera 0's analysis starts
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.activeReaders() > 0; }, kWaitMs));

    // Cancel is clicked from inside a running loop because ending a first run quits the
    // application loop. The reader count is read straight after exec() returns, with no waiting,
    // so the readers must have stopped before the quit.
    const int code = execWith([&] { click(wizard, "pushCancel"); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(engine.activeReaders(), 0) << "the loop ended while a reader the wizard started still ran";
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_FALSE(QFile::exists(controller->configFilePath())) << "Cancel stored the settings";
}

TEST_F(WizardFlow, TrayItemRaisesTheShownWizardAndBuildsAFreshOneAfterFinish) {
    bus.addBridge(camsim::BridgeConfig{});
    auto controller = openedOverSetUp(1, true, false);
    QPointer<WizardDlg> first = controller->wizard();
    // An edit not yet applied marks this wizard: if the next call refilled the form or made a new
    // one, the lens would read 1 again and not 2.
    click(first, "radioTULens");
    controller->StartWizardMenu();
    EXPECT_EQ(controller->wizard(), first.data()) << "a second wizard opened beside the shown one";
    EXPECT_EQ(first->editedLens(), 2);
    EXPECT_EQ(first->pageIndex(), 0);

    // Puts the lens back to the stored one. With TU still chosen, Next would open the lens
    // question, and no BoxAnswerer is there to close it.
    click(first, "radioTALens");
    click(first, "pushNext");
    click(first, "pushNext");
    click(first, "pushNext");
    ASSERT_FALSE(first->isVisible());
    // Differs from the TA left in the hidden wizard, so a checked TU proves that the new one was
    // filled from the controller.
    controller->LensSelect = 2;
    controller->StartWizardMenu();
    WizardDlg* second = controller->wizard();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(second->pageIndex(), 0);
    EXPECT_TRUE(child<QRadioButton>(second, "radioTULens")->isChecked()) << "not filled from the current values";
    // The replaced wizard may still be waiting for its deletion, so the events are sent before the
    // pointer is checked.
    flushDeferredDeletes();
    EXPECT_TRUE(first.isNull()) << "the hidden wizard was not released";
}

TEST_F(WizardFlow, ChangeDeviceBoxWithTwoCamerasSwapsOnEveryClick) {
    // The second camera gets a serial number of its own, since the swap is recognised by which
    // serial stands at position 0.
    camsim::BridgeConfig second;
    second.serialNumber = "VX000002";
    bus.addBridge(camsim::BridgeConfig{});
    bus.addBridge(second);
    // Covers a box that starts clear and one that starts ticked; both passes use the same two
    // bridges with a new controller.
    for (bool preset : {false, true}) {
        auto controller = std::make_unique<VexaPointer>(services);
        controller->loadLanguage();
        controller->engine()->InitDeviceCheck();
        ASSERT_EQ(controller->engine()->cameraCount(), 2);
        controller->LensSelect = 1;
        controller->ChangeDevice = preset;
        controller->StartWizardMenu();
        WizardDlg* wizard = controller->wizard();
        click(wizard, "pushNext");
        ASSERT_EQ(wizard->pageIndex(), 1);
        auto* box = child<QCheckBox>(wizard, "checkChangeDevice");
        EXPECT_FALSE(box->isHidden());
        EXPECT_EQ(box->isChecked(), preset);

        // Asks the engine again at each call, so it gives the camera now at position 0 and not one
        // remembered from before the click.
        auto serial0 = [&] { return QString::fromLatin1(controller->engine()->cameraRecord(0).serialNumber.data()); };
        const QString before = serial0();
        // A swap goes with every change of the box and not with its ticked state. With the preset
        // true, the first click clears ChangeDevice and still exchanges the cameras, and the
        // second sets it and restores the order.
        box->click();
        EXPECT_EQ(bool(controller->ChangeDevice), !preset);
        EXPECT_NE(serial0(), before) << "the first click did not swap the cameras";
        box->click();
        EXPECT_EQ(bool(controller->ChangeDevice), preset);
        EXPECT_EQ(serial0(), before) << "the second click did not swap them back";
        controller.reset();
        flushDeferredDeletes();
    }
}

// The hot-plug handling (or anything else) may close the wizard while its lens question is open;
// the click handler that asked must then do nothing more, whichever button ends the box.
TEST_F(WizardFlow, WizardClosedDuringItsOwnBoxDoesNothingMore) {
    bus.addBridge(camsim::BridgeConfig{});
    const QByteArray before = bus.userArea(0);
    // The first pass closes the wizard through the controller, the second deletes the object
    // directly, so the controller has to notice the loss without being told.
    for (bool outright : {false, true}) {
        auto controller = openedOverSetUp(1, true, false);
        QPointer<WizardDlg> wizard = controller->wizard();
        QObject watcher;
        int applied = 0;
        QObject::connect(wizard, &WizardDlg::workingDoneFirm, &watcher, [&applied] { ++applied; });
        // Makes the form differ from the stored set-up, so that Next asks its question.
        click(wizard, "checkRear");

        // Answers with C14, the button that would normally apply the change, after the wizard has
        // been closed or deleted. The handler resumes once the box ends and has to find out that
        // its wizard is gone before it touches a member or sends a signal.
        BoxAnswerer answerer(controller->texts().c(14), [&] {
            if (outright)
                delete wizard.data();
            else
                controller->closeWizard();
        });
        click(wizard, "pushNext");
        EXPECT_EQ(answerer.seen, 1);
        EXPECT_EQ(applied, 0) << "outright " << outright;
        EXPECT_FALSE(controller->CheckRear) << "outright " << outright;
        EXPECT_EQ(controller->wizard(), nullptr) << "outright " << outright;
        EXPECT_EQ(bus.userArea(0), before) << "outright " << outright;
        flushDeferredDeletes();
        // Checked after the flush because closing through the controller may leave the object to a
        // deferred deletion; in the other pass the pointer is already null.
        EXPECT_TRUE(wizard.isNull()) << "outright " << outright;
        controller->StartWizardMenu();
        EXPECT_NE(controller->wizard(), nullptr) << "no wizard opens after the closed one";
        controller.reset();
        flushDeferredDeletes();
    }
}

// A first run that began because camera 0's set-up could not be read must not write its head over a
// calibration stored there: neither while the area still cannot be read, nor once it can.
TEST_F(WizardFlow, FirstRunOverAnUnreadableEepromKeepsTheStoredCalibration) {
    for (bool readableLater : {false, true}) {
        camsim::SimBus caseBus;
        camsim::BridgeConfig config;
        // The camera holds a valid calibration and merely refuses to have it read, so a failed
        // read has to be told apart from an erased area.
        config.userArea = calibratedArea();
        const int id = caseBus.addBridge(config);
        camsim::BridgeFaults faults;
        faults.failUserAreaRead = true;
        caseBus.setFaults(id, faults);
        const QByteArray stored = caseBus.userArea(id);
        vexatest::TestServices caseServices{caseBus};

        auto controller = std::make_unique<VexaPointer>(caseServices);
        controller->loadLanguage();
        controller->initialStart();
        WizardDlg* wizard = controller->wizard();
        ASSERT_NE(wizard, nullptr) << "the unreadable set-up did not count as missing";
        ASSERT_TRUE(wizard->firstRun());
        // Clears the fault after the first run has begun. The wizard was opened on a failed read,
        // yet Next then meets an area that can be read and holds a calibration.
        if (readableLater)
            caseBus.setFaults(id, camsim::BridgeFaults{});
        // On an erased camera this same click writes the head to the user area; here the area must
        // stay byte for byte as it was.
        click(wizard, "pushNext");
        EXPECT_EQ(wizard->pageIndex(), 1);
        // Lens 1 is the TA preset of a first run, kept in the controller although nothing was
        // stored on the camera.
        EXPECT_EQ(controller->LensSelect, 1) << "the choice still holds for this run";
        EXPECT_EQ(caseBus.userArea(id), stored)
            << "readable later " << readableLater << ": the calibration was overwritten";
        controller.reset();
        flushDeferredDeletes();
    }
}

// Not a check: under Xvfb (QT_QPA_PLATFORM=xcb) with VEXA_WIZARD_SCREENS naming a folder, saves a
// picture of each page there for a person to look at.
TEST_F(WizardFlow, PagePicturesForReview) {
    const QString folder = qEnvironmentVariable("VEXA_WIZARD_SCREENS");
    if (folder.isEmpty())
        GTEST_SKIP() << "VEXA_WIZARD_SCREENS is not set";
    QDir().mkpath(folder);
    // A second camera is added so that the pictures include the Change Device box, which is hidden
    // with one camera.
    camsim::BridgeConfig second;
    second.serialNumber = "VX000002";
    bus.addBridge(camsim::BridgeConfig{});
    bus.addBridge(second);
    auto controller = openedOverSetUp(1, true, false);
    WizardDlg* wizard = controller->wizard();
    wizard->move(20, 20);
    for (int page = 0; page < 3; ++page) {
        // Gives the window time to appear and be repainted after the page change, since the
        // picture is taken from the screen and not rendered from the widget.
        QTest::qWait(300);
        const QPixmap shot = wizard->screen()->grabWindow(wizard->winId());
        EXPECT_TRUE(shot.save(folder + QStringLiteral("/wizard-page%1.png").arg(page))) << page;
        // Comes after the picture, so pages 0, 1 and 2 are each saved before they are left. The
        // third click finishes the wizard, and the settings it stores go when TearDown() removes
        // the folder. Nothing was edited, so no question box interrupts the loop.
        click(wizard, "pushNext");
    }
}

}  // namespace
