// The About window: its form as the constructor leaves it, the window it asks for (on top, fixed,
// no close button), the texts setLink applies, and the ways it ends: OK and Escape end a running
// exec(), other keys do nothing where real keys land.

#include "driver/app/aboutdlg.h"

#include <functional>

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Upper limit in milliseconds (30 s) for a window to be exposed and for a modal run to end. The
// waits return as soon as their condition holds, so only a failing run takes this long.
constexpr int kWaitMs = 30000;

TEST(AboutDlg, FormAsTheConstructorLeavesIt) {
    // Set before the dialog is built: labelSoftVer is expected to hold this version straight after
    // construction, with no call in between.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.2.1.3"));
    AboutDlg dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("AboutDlg"));
    EXPECT_EQ(dialog.size(), QSize(400, 210));
    EXPECT_TRUE(dialog.title.isEmpty());
    EXPECT_TRUE(dialog.firmware.isEmpty());

    // A null text means the label's text is not compared in the loop, while "" demands an empty
    // one.
    const struct {
        const char* name;
        QRect geometry;
        const char* text;
        bool enabled;
    } labels[] = {
        {"IconLabel", QRect(30, 20, 90, 50), "", true},
        {"labelAppName", QRect(140, 20, 230, 16), "Quillex", true},
        {"labelSoftVer", QRect(140, 50, 230, 16), "Driver Version : 2.2.1.3", false},
        {"labelCopyright", QRect(30, 115, 350, 16), nullptr, true},
        {"labelWeb", QRect(30, 140, 281, 16), nullptr, true},
        {"labelHardVer", QRect(140, 75, 230, 16), "Firmware Version : 1.23", false},
    };
    for (const auto& l : labels) {
        auto* label = dialog.findChild<QLabel*>(QLatin1String(l.name));
        // Ends the test before a null label is used. The lookups further down take the same names
        // without a check and rely on this loop having found them.
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->parentWidget(), &dialog) << l.name;
        EXPECT_EQ(label->geometry(), l.geometry) << l.name;
        EXPECT_EQ(label->isEnabled(), l.enabled) << l.name;
        if (l.text != nullptr) {
            EXPECT_EQ(label->text(), QLatin1String(l.text)) << l.name;
        }
    }
    auto* copyright = dialog.findChild<QLabel*>(QStringLiteral("labelCopyright"));
    EXPECT_FALSE(copyright->text().isEmpty());
    EXPECT_EQ(copyright->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask),
              Qt::AlignLeft | Qt::AlignVCenter);
    auto* web = dialog.findChild<QLabel*>(QStringLiteral("labelWeb"));
    EXPECT_TRUE(web->openExternalLinks());
    // isHidden() tells an explicit hide. isVisible() would be false for each label here, because
    // the dialog itself is never shown.
    EXPECT_TRUE(web->isHidden());
    auto* name = dialog.findChild<QLabel*>(QStringLiteral("labelAppName"));
    EXPECT_TRUE(name->styleSheet().contains(QStringLiteral("\"Arial Black\""))) << name->styleSheet().toStdString();
    // The old 0-99 weight scale's 87 (black) is 900 on Qt 6's scale, where 87 would be thinner than thin.
    name->ensurePolished();
    EXPECT_EQ(name->font().weight(), QFont::Black);
    EXPECT_EQ(name->font().pointSize(), 16);

    auto* icon = dialog.findChild<QLabel*>(QStringLiteral("IconLabel"));
    EXPECT_TRUE(icon->hasScaledContents());
    EXPECT_EQ(icon->frameShape(), QFrame::NoFrame);
    // A picture that failed to load has size 0x0. The 141x77 pixmap is larger than its 90x50
    // label, which is why the scaled contents matter.
    EXPECT_EQ(icon->pixmap().size(), QSize(141, 77)) << "the About picture did not load";

    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("pushOk"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->geometry(), QRect(160, 170, 80, 30));
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
}

TEST(AboutDlg, StaysOnTopWithATitleBarButNoCloseButtonAndFixedSize) {
    AboutDlg dialog;
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    // With CustomizeWindowHint the window gets just the decorations that are asked for, so the
    // title bar needs its own hint and the close button goes by being left out.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinMaxButtonsHint));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(dialog.minimumSize(), QSize(400, 210));
    EXPECT_EQ(dialog.maximumSize(), QSize(400, 210));
}

TEST(AboutDlg, SetLinkAppliesTitleAndFirmwareWhateverTheFlag) {
    for (bool flag : {false, true}) {
        // A new dialog for each flag value, so that texts applied in the first round cannot
        // satisfy the second.
        AboutDlg dialog;
        dialog.title = QStringLiteral("About VexaPointer");
        dialog.firmware = QStringLiteral("2.5   2.7");
        dialog.setLink(flag);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About VexaPointer")) << flag;
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("labelHardVer"))->text(),
                  QStringLiteral("Firmware Version : 2.5   2.7"))
            << flag;
    }
}

// Runs the dialog modally and does `inLoop` once it shows; false when it never ended.
bool execEndsAfter(AboutDlg& dialog, const std::function<void()>& inLoop) {
    bool ran = false;
    // Queued before exec() and run by the loop that exec() starts. If the window is never exposed,
    // inLoop is skipped and ran stays false.
    QTimer::singleShot(0, &dialog, [&] {
        if (QTest::qWaitForWindowExposed(&dialog, kWaitMs)) {
            ran = true;
            inLoop();
        }
    });
    // Ends the modal loop when inLoop did not, so a dialog that ignores its keys gives a failed
    // test and not a hang. The timer is local and cannot fire after the return.
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, &dialog, [&] {
        timedOut = true;
        dialog.done(0);
    });
    guard.start(kWaitMs);
    dialog.exec();
    // The result of exec() could not tell the cases apart: the guard's done(0) gives 0, which is
    // also QDialog::Rejected. Hence the separate flag.
    return ran && !timedOut;
}

// Where a real key press goes: the widget of the window that has the keyboard focus, or the window
// itself when nothing in it has.
QWidget* keyTarget(QWidget& window) {
    QWidget* focused = QApplication::focusWidget();
    return focused != nullptr && focused->window() == &window ? focused : &window;
}

TEST(AboutDlg, OkAndEscapeEndTheModalLoop) {
    {
        AboutDlg dialog;
        EXPECT_TRUE(execEndsAfter(dialog, [&] { dialog.findChild<QPushButton*>(QStringLiteral("pushOk"))->click(); }));
        EXPECT_FALSE(dialog.isVisible());
    }
    {
        AboutDlg dialog;
        EXPECT_TRUE(execEndsAfter(dialog, [&] { QTest::keyClick(keyTarget(dialog), Qt::Key_Escape); }));
        EXPECT_FALSE(dialog.isVisible());
    }
}

// Keys other than Escape do nothing, sent where real keys go. The OK button used to take the focus when
// the dialog opened, and Return or Space then pressed it.
TEST(AboutDlg, OtherKeysDoNothing) {
    AboutDlg dialog;
    bool stayed = true;
    EXPECT_TRUE(execEndsAfter(dialog, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, kWaitMs));
        for (Qt::Key key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_F4}) {
            QTest::keyClick(keyTarget(dialog), key);
            if (!dialog.isVisible()) {
                ADD_FAILURE() << "key " << key << " ended the dialog";
                stayed = false;
                return;
            }
        }
        QTest::keyClick(keyTarget(dialog), Qt::Key_Escape);
    }));
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(dialog.isVisible()) << "Escape did not end the dialog";
}

// The window may be shown again after a dismissal released its native window.
TEST(AboutDlg, ShowsAgainAfterADismissal) {
    // One dialog object serves both runs on purpose: the second passes only if the window is
    // exposed again and Escape works again.
    AboutDlg dialog;
    EXPECT_TRUE(execEndsAfter(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }));
    EXPECT_TRUE(execEndsAfter(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }));
}

}  // namespace
