// The alignment window and its engineer dialog as widgets: layout over a camera's screen area, the
// frame, the keys, the placing of the engineer dialog, the relays to the engine's signals, and the
// refusal of register texts that are not numbers or out of range.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "driver/engine/windows/alignmentdlg.h"
#include "driver/engine/windows/engineermode.h"

namespace {

// A camera's screen area as the monitor table holds it: right and bottom exclusive.
QRect area(int x1, int y1, int x2, int y2) {
    // QRect's two-point constructor takes the second point as inclusive, so area(0, 0, 1920, 1080)
    // has right() 1920 but width() 1921 and height() 1081. The layout cases below derive their
    // positions from right minus left, not from width().
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

// One emission recorded by QSignalSpy is a list of QVariants in parameter order; turning it into
// ints lets a test compare the whole signal with a single vector.
std::vector<int> argsOf(const QList<QVariant>& signal) {
    std::vector<int> values;
    for (const QVariant& v : signal)
        values.push_back(v.toInt());
    return values;
}

// ---- layout ------------------------------------------------------------------------------------------

struct LayoutCase {
    std::string name;
    QRect area;
    QRect label;
    QRect button;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of LayoutCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class AlignmentLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(AlignmentLayout, PlacesWindowPictureAndButtonByTheArea) {
    const LayoutCase& c = GetParam();
    AlignmentDlg window;
    // The area has to be set before setRect, which turns it into the geometry of the window and
    // its children. Nothing is shown here, because a hidden widget's geometry can be read just as
    // well.
    window.setArea(c.area);
    window.setRect();

    EXPECT_EQ(window.geometry(), c.area) << "the window covers the area as QRect gives it";
    EXPECT_EQ(window.pictureLabel()->geometry(), c.label);
    EXPECT_EQ(window.okButton()->geometry(), c.button);
    EXPECT_EQ(window.okButton()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(window.pictureLabel()->text().isEmpty());
    EXPECT_EQ(window.pictureLabel()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(window.pictureLabel()->frameShape(), QFrame::Panel);
    EXPECT_EQ(window.pictureLabel()->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 255);"));
}

// The label is centred and the button's top lies 120 pixels above the area's bottom. For the odd
// half, 1366 - 683 = 683 gives (683 - 640) / 2 = 21 and (683 - 100) / 2 = 291, and the height 769
// gives (769 - 480) / 2 = 144 and 769 - 120 = 649. Using width(), 684, would put the label at 22.
// The test names are built from the index because GoogleTest accepts no spaces in them.
INSTANTIATE_TEST_SUITE_P(
    Areas, AlignmentLayout,
    ::testing::Values(
        LayoutCase{"full HD", area(0, 0, 1920, 1080), QRect(640, 300, 640, 480), QRect(910, 960, 100, 30)},
        // The right half of one screen shared by two cameras: the layout is in window pixels.
        LayoutCase{"right half", area(960, 0, 1920, 1080), QRect(160, 300, 640, 480), QRect(430, 960, 100, 30)},
        // Odd sizes truncate.
        LayoutCase{"odd half", area(683, 0, 1366, 769), QRect(21, 144, 640, 480), QRect(291, 649, 100, 30)},
        // The second screen to the right of a 1920-wide first one.
        LayoutCase{"second screen", area(1920, 0, 3200, 1024), QRect(320, 272, 640, 480), QRect(590, 904, 100, 30)}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return "case" + std::to_string(info.index); });

TEST(AlignmentWindow, StartsOnThePrimaryScreenAsCameraZeroWithTheFormsFlags) {
    AlignmentDlg window;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Here the corner is width - 1 and height - 1, so the default rectangle has exactly the
    // screen's size, while rectangles made by area() come out one pixel wider and higher.
    EXPECT_EQ(window.area(), QRect(QPoint(0, 0), QPoint(screen.width() - 1, screen.height() - 1)));
    EXPECT_EQ(window.cameraNumber(), 0);
    EXPECT_EQ(window.engineerMode(), nullptr);
    EXPECT_EQ(window.objectName(), QStringLiteral("AlignmentDlg"));
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // The window type is compared under its mask because several types share bits:
    // testFlag(Qt::Dialog) would also be true for Qt::Tool.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
}

// The black band lies 25 to 75 pixels inside each edge of the area, around the picture.
TEST(AlignmentWindow, PaintsTheThickFrameInsideTheArea) {
    AlignmentDlg window;
    window.setArea(area(0, 0, 1280, 800));
    window.setRect();
    // grab() renders the widget and its children without a show(). The image is 1281 by 801
    // pixels, which is why column w - 0 = 1280 and row h - 0 = 800 can still be read below.
    const QImage shot = window.grab().toImage();
    const int w = 1280;
    const int h = 800;
    // qRgb sets alpha to 255, so this matches opaque black exactly; a blended edge pixel counts as
    // not black.
    auto black = [&](int x, int y) { return shot.pixel(x, y) == qRgb(0, 0, 0); };
    // Rows and columns clear of the picture label and the button.
    const int row = 200;
    // For this area the label covers x 320 to 959 and y 160 to 639, and the button starts at x
    // 590. Column 200 misses both. Row 200 does cross the label's height, but it is read just at x
    // up to 100 and from 1180 on.
    const int column = 200;
    // The samples stop a pixel or two short of the band's edges at 25 and 75, here on the inside
    // and in the next loop on the outside, so rounding at the painted edge does not decide the
    // result.
    for (int d : {26, 40, 50, 60, 73}) {
        EXPECT_TRUE(black(d, row)) << "left band at " << d;
        EXPECT_TRUE(black(w - d, row)) << "right band at " << d;
        EXPECT_TRUE(black(column, d)) << "top band at " << d;
        EXPECT_TRUE(black(column, h - d)) << "bottom band at " << d;
    }
    for (int d : {0, 10, 23, 77, 100}) {
        EXPECT_FALSE(black(d, row)) << "left, outside the band at " << d;
        EXPECT_FALSE(black(w - d, row)) << "right, outside the band at " << d;
        EXPECT_FALSE(black(column, d)) << "top, outside the band at " << d;
        EXPECT_FALSE(black(column, h - d)) << "bottom, outside the band at " << d;
    }
}

TEST(AlignmentWindow, ShowsThePictureUnscaled) {
    AlignmentDlg window;
    window.setArea(area(0, 0, 1280, 800));
    window.setRect();
    QImage picture(640, 480, QImage::Format_RGB888);
    // Red follows x, green y and blue their sum, each modulo 256: pixel (300, 10) becomes (44, 10,
    // 54). Neighbouring pixels therefore differ, and a shift by one pixel, a smoothed scaling or
    // swapped channels would show in the comparison.
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x)
            picture.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x + y) & 0xFF));
    }
    window.drawImage(picture);
    const QPixmap shown = window.pictureLabel()->pixmap();
    ASSERT_EQ(shown.size(), QSize(640, 480));
    // QImage equality also compares the pixel format, and a pixmap may hold its pixels in another
    // one, hence the conversion back to RGB888.
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_RGB888), picture);
}

// ---- keys ----------------------------------------------------------------------------------------------

TEST(AlignmentWindow, EscapeHidesTheWindowAndEndsItsCamerasView) {
    AlignmentDlg window;
    // The number 1 differs from the default 0, so the signal's argument shows that the number set
    // here is the one reported.
    window.setCameraNumber(1);
    window.setArea(area(960, 0, 1920, 1080));
    window.setRect();
    window.show();
    QSignalSpy done(&window, &AlignmentDlg::workingDone);

    // keyClick delivers press and release before it returns, so the outcome can be read at once
    // without running an event loop.
    QTest::keyClick(&window, Qt::Key_Escape);

    // The count is asserted, not just expected, because at(0) below would read outside the list if
    // nothing had been emitted.
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(0).toInt(), 1);
    EXPECT_FALSE(window.isVisible());
}

TEST(AlignmentWindow, OkButtonDoesWhatEscapeDoes) {
    AlignmentDlg window;
    window.setCameraNumber(0);
    window.show();
    QSignalSpy done(&window, &AlignmentDlg::workingDone);
    QTest::mouseClick(window.okButton(), Qt::LeftButton);
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(window.isVisible());
}

TEST(AlignmentWindow, KeysOtherThanEscapeAndF10DoNothing) {
    AlignmentDlg window;
    window.show();
    QSignalSpy done(&window, &AlignmentDlg::workingDone);
    // Return and Enter are in the list because a QDialog hands them to its default button; here
    // they must not act as a click on OK.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_A, Qt::Key_F1, Qt::Key_F9, Qt::Key_F11}) {
        QTest::keyClick(&window, key);
        EXPECT_TRUE(window.isVisible()) << "key " << key;
    }
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(window.engineerMode(), nullptr);
}

// ---- F10: the engineer dialog ---------------------------------------------------------------------------

struct PlaceCase {
    QRect area;
    QPoint topLeft;
};

class EngineerPlacement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(EngineerPlacement, F10OpensTheDialogInTheAreasMiddle) {
    const PlaceCase& c = GetParam();
    AlignmentDlg window;
    window.setArea(c.area);
    window.setRect();
    window.show();

    QTest::keyClick(&window, Qt::Key_F10);

    EngineerMode* dialog = window.engineerMode();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->geometry(), QRect(c.topLeft, QSize(400, 327)));
}

// The dialog is 400 by 327 pixels. In the second case x is 960 + (960 - 400) / 2 = 1240. The tops
// match halves truncated separately: 540 - 163 = 377 and 512 - 163 = 349. Halving the difference
// 1080 - 327 = 753 in one step would give 376.
INSTANTIATE_TEST_SUITE_P(Areas, EngineerPlacement,
                         ::testing::Values(PlaceCase{area(0, 0, 1920, 1080), QPoint(760, 377)},
                                           // The left is offset by the area's left, the top is not.
                                           PlaceCase{area(960, 0, 1920, 1080), QPoint(1240, 377)},
                                           PlaceCase{area(1920, 0, 3200, 1024), QPoint(2360, 349)}));

TEST(AlignmentWindow, EveryF10ReplacesAndRefreshesTheSameDialog) {
    AlignmentDlg window;
    window.setArea(area(0, 0, 1920, 1080));
    window.setRect();
    // The initialiser follows the order contrast, contrast2, gain, threshold, manualthreshold,
    // thresstatus. The change signals carry thresstatus ahead of the other values instead, so the
    // two orders must not be mixed up.
    window.setSensorValues(SensorValues{41, 61, 31, 89, 90, 1});
    window.show();
    window.clickEM();
    // A QPointer becomes null when its object is destroyed, so it can tell a dialog that was kept
    // from one that was deleted and built anew.
    QPointer<EngineerMode> first = window.engineerMode();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->sensorValues(), (SensorValues{41, 61, 31, 89, 90, 1}));

    // OK hides the dialog but leaves it alive. The move that follows puts it in a wrong place, so
    // the position check after F10 shows that it is placed again and not merely shown.
    first->clickOk();
    EXPECT_FALSE(first->isVisible());
    first->move(10, 10);
    // These values arrive while the dialog is hidden; opening it again has to hand them over.
    window.setSensorValues(SensorValues{50, 70, 20, 99, 100, 0});
    QTest::keyClick(&window, Qt::Key_F10);

    EXPECT_EQ(window.engineerMode(), first.data()) << "the same dialog comes back";
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->geometry().topLeft(), QPoint(760, 377));
    EXPECT_EQ(first->sensorValues(), (SensorValues{50, 70, 20, 99, 100, 0}));
    // The value 20 is the gain. Reading it from the slider shows that the refresh reached the
    // widgets as well as the stored values.
    EXPECT_EQ(first->findChild<QSlider*>("horizontalSlider_2")->value(), 20);
}

TEST(AlignmentWindow, RelaysTheDialogsChangesWithItsCameraNumber) {
    AlignmentDlg window;
    window.setCameraNumber(1);
    // engineerMode() is null until the dialog has been opened once, so this call has to precede
    // the use of the pointer below.
    window.clickEM();
    EngineerMode* dialog = window.engineerMode();
    QSignalSpy sensor(&window, &AlignmentDlg::setSensorParameters);
    QSignalSpy registerWrite(&window, &AlignmentDlg::setParameterSend);

    // Emitting the dialog's own signals exercises the relay without its widgets. The arguments are
    // thresstatus 1, contrast 42, contrast2 62, gain 32, threshold 80 and manualthreshold 81; the
    // window puts its camera number in front and stores the set.
    emit dialog->parameterChange(1, 42, 62, 32, 80, 81);
    emit dialog->parameterSend(QStringLiteral("9c"), QStringLiteral("7"));

    ASSERT_EQ(sensor.count(), 1);
    EXPECT_EQ(argsOf(sensor.at(0)), (std::vector<int>{1, 1, 42, 62, 32, 80, 81})) << "camera first, thresstatus next";
    EXPECT_EQ(window.sensorValues(), (SensorValues{42, 62, 32, 80, 81, 1})) << "the window keeps the values";
    ASSERT_EQ(registerWrite.count(), 1);
    // The register signal carries just the two texts, address first; unlike the sensor signal it
    // has no camera number in front.
    EXPECT_EQ(registerWrite.at(0).at(0).toString(), QStringLiteral("9c"));
    EXPECT_EQ(registerWrite.at(0).at(1).toString(), QStringLiteral("7"));
}

TEST(AlignmentWindow, TakesItsEngineerDialogWithIt) {
    // Held by a unique_ptr so that the window can be destroyed in the middle of the test; the
    // QPointer then reports whether the dialog went with it.
    auto window = std::make_unique<AlignmentDlg>();
    window->clickEM();
    QPointer<EngineerMode> dialog = window->engineerMode();
    ASSERT_FALSE(dialog.isNull());
    window.reset();
    EXPECT_TRUE(dialog.isNull());
}

// ---- the engineer dialog ------------------------------------------------------------------------------

class EngineerDialog : public ::testing::Test {
protected:
    // Widgets are looked up by object name, so renaming one in the form means changing the name
    // here as well; findChild returns null for a name it does not find.
    QSlider* slider(const char* name) { return dialog.findChild<QSlider*>(name); }
    QLCDNumber* lcd(const char* name) { return dialog.findChild<QLCDNumber*>(name); }
    QRadioButton* radio(const char* name) { return dialog.findChild<QRadioButton*>(name); }
    QPushButton* button(const char* name) { return dialog.findChild<QPushButton*>(name); }
    QLineEdit* edit(const char* name) { return dialog.findChild<QLineEdit*>(name); }
    // Null until a warning box exists as a child of the dialog.
    QMessageBox* refusal() { return dialog.findChild<QMessageBox*>(); }

    // What a user's drag does: handle down, moved, released.
    static void drag(QSlider* s, int value) {
        // The handle must be down first: QAbstractSlider emits sliderReleased just when the down
        // state changes from true to false. The setValue in between emits valueChanged, as a real
        // drag does.
        s->setSliderDown(true);
        s->setValue(value);
        s->setSliderDown(false);
    }

    // GoogleTest builds a new fixture for each test, so each one starts with a dialog in the
    // form's own state.
    EngineerMode dialog;
};

// The five sliders in the order of the sensor values, with their LCD numbers.
struct SliderRow {
    const char* slider;
    const char* lcd;
    // A pointer to member lets one loop read or change the matching value of any SensorValues
    // object, as in values.*row.field.
    int SensorValues::*field;
};
// The widget suffixes do not follow the order of the values: contrast2, the second value, belongs
// to the widgets with suffix 5.
const SliderRow kSliders[] = {
    {"horizontalSlider", "lcdNumber", &SensorValues::contrast},
    {"horizontalSlider_5", "lcdNumber_5", &SensorValues::contrast2},
    {"horizontalSlider_2", "lcdNumber_2", &SensorValues::gain},
    {"horizontalSlider_3", "lcdNumber_3", &SensorValues::threshold},
    {"horizontalSlider_4", "lcdNumber_4", &SensorValues::manualthreshold},
};

TEST_F(EngineerDialog, FormHasTheGivenSizeTitleAndSliderRange) {
    EXPECT_EQ(dialog.size(), QSize(400, 327));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Engineer Mode"));
    for (const SliderRow& row : kSliders) {
        EXPECT_EQ(slider(row.slider)->minimum(), 0) << row.slider;
        EXPECT_EQ(slider(row.slider)->maximum(), 255) << row.slider;
        EXPECT_EQ(slider(row.slider)->orientation(), Qt::Horizontal) << row.slider;
    }
    // This is the form's state before any values are put in; initSensorParameters changes it when
    // thresstatus is 0.
    EXPECT_TRUE(radio("radioButtonMT")->isChecked());
    // The register row starts at y 340, beyond the dialog's height of 327, so it lies below the
    // visible part at the given size.
    EXPECT_EQ(edit("lineEditAddr")->geometry(), QRect(100, 340, 110, 20));
    EXPECT_EQ(button("pushButtonSend")->geometry(), QRect(220, 340, 50, 50));
}

TEST_F(EngineerDialog, InitPutsEveryValueOnItsSliderAndLcd) {
    // 40 is every slider's value in the form: its LCD number must show it all the same.
    const SensorValues values{40, 61, 32, 0, 255, 0};
    // QSlider emits valueChanged just for an actual change, so contrast 40 causes no signal, and
    // initSensorParameters has to write the LCD itself. The values 0 and 255 are the ends of the
    // slider range.
    dialog.setSensorValues(values);
    dialog.initSensorParameters();
    for (const SliderRow& row : kSliders) {
        EXPECT_EQ(slider(row.slider)->value(), values.*row.field) << row.slider;
        EXPECT_EQ(lcd(row.lcd)->intValue(), values.*row.field) << row.lcd;
    }
}

TEST_F(EngineerDialog, InitShowsTheThresholdChoice) {
    struct Case {
        int thresstatus;
        bool taChecked;
        bool mtChecked;
        bool thresholdEnabled;
        bool manualEnabled;
    };
    // Another value keeps whatever the form showed before: here the state of the previous case.
    const Case cases[] = {{0, true, false, true, false},
                          {1, false, true, false, true},
                          {7, false, true, false, true},
                          {0, true, false, true, false},
                          {-1, true, false, true, false}};
    // The cases share one dialog, so their order matters: 7 comes after 1 and keeps the manual
    // choice, -1 comes after 0 and keeps the other one. Moving a case changes what its neighbours
    // must expect.
    for (const Case& c : cases) {
        dialog.setSensorValues(SensorValues{40, 60, 30, 88, 88, c.thresstatus});
        dialog.initSensorParameters();
        EXPECT_EQ(radio("radioButtonTA")->isChecked(), c.taChecked) << c.thresstatus;
        EXPECT_EQ(radio("radioButtonMT")->isChecked(), c.mtChecked) << c.thresstatus;
        EXPECT_EQ(slider("horizontalSlider_3")->isEnabled(), c.thresholdEnabled) << c.thresstatus;
        EXPECT_EQ(slider("horizontalSlider_4")->isEnabled(), c.manualEnabled) << c.thresstatus;
    }
}

TEST_F(EngineerDialog, AReleasedSliderSendsTheWholeSetWithItsNewValue) {
    const SensorValues start{40, 60, 30, 88, 89, 1};
    for (const SliderRow& row : kSliders) {
        // Each round restores the full set before the spy is created, so neither the previous
        // slider's 123 nor a signal from the initialisation enters the count.
        dialog.setSensorValues(start);
        dialog.initSensorParameters();
        QSignalSpy change(&dialog, &EngineerMode::parameterChange);

        // With thresstatus 1 the threshold slider is disabled. The drag still works on it because
        // it calls the slider's setters instead of sending mouse events.
        drag(slider(row.slider), 123);

        ASSERT_EQ(change.count(), 1) << row.slider;
        SensorValues expected = start;
        expected.*row.field = 123;
        EXPECT_EQ(argsOf(change.at(0)), (std::vector<int>{expected.thresstatus, expected.contrast, expected.contrast2,
                                                          expected.gain, expected.threshold, expected.manualthreshold}))
            << row.slider;
        // The dialog must keep the new value as well, since the next release sends the whole set
        // from what it has stored.
        EXPECT_EQ(dialog.sensorValues(), expected) << row.slider;
        EXPECT_EQ(lcd(row.lcd)->intValue(), 123) << row.lcd;
    }
}

TEST_F(EngineerDialog, ChangesWithoutAReleaseShowOnTheLcdOnly) {
    QSignalSpy change(&dialog, &EngineerMode::parameterChange);
    QSlider* gain = slider("horizontalSlider_2");
    gain->setSliderDown(true);
    gain->setValue(77);  // a drag under way
    EXPECT_EQ(lcd("lcdNumber_2")->intValue(), 77);
    EXPECT_EQ(change.count(), 0) << "a drag that has not ended sends nothing";
    gain->setSliderDown(false);
    ASSERT_EQ(change.count(), 1);

    gain->setFocus();
    // Key and page steps change the value with the handle up, so valueChanged moves the LCD but no
    // sliderReleased follows. The stored gain therefore stays at 77 while the display runs ahead
    // of it.
    QTest::keyClick(gain, Qt::Key_Right);                     // keyboard
    gain->triggerAction(QAbstractSlider::SliderPageStepAdd);  // a click on the groove
    EXPECT_EQ(lcd("lcdNumber_2")->intValue(), gain->value());
    EXPECT_GT(gain->value(), 77);
    EXPECT_EQ(change.count(), 1) << "value changes that end without a release send nothing";
    EXPECT_EQ(dialog.sensorValues().gain, 77);
}

TEST_F(EngineerDialog, ThresholdChoiceSendsTheWholeSet) {
    dialog.setSensorValues(SensorValues{41, 61, 31, 87, 86, 0});
    dialog.initSensorParameters();
    dialog.show();
    QSignalSpy change(&dialog, &EngineerMode::parameterChange);

    // A radio button reacts to clicks on its indicator and text, not on its whole rectangle, so
    // the default click in the centre could miss.
    QTest::mouseClick(radio("radioButtonMT"), Qt::LeftButton, {}, QPoint(6, 8));  // on the indicator
    ASSERT_EQ(change.count(), 1);
    EXPECT_EQ(argsOf(change.at(0)), (std::vector<int>{1, 41, 61, 31, 87, 86}));
    EXPECT_FALSE(slider("horizontalSlider_3")->isEnabled());
    EXPECT_TRUE(slider("horizontalSlider_4")->isEnabled());

    QTest::mouseClick(radio("radioButtonTA"), Qt::LeftButton, {}, QPoint(6, 8));
    // One choice switches two radio buttons, one off and one on, yet the count may grow by just
    // one.
    ASSERT_EQ(change.count(), 2);
    EXPECT_EQ(argsOf(change.at(1)), (std::vector<int>{0, 41, 61, 31, 87, 86}));
    EXPECT_TRUE(slider("horizontalSlider_3")->isEnabled());
    EXPECT_FALSE(slider("horizontalSlider_4")->isEnabled());
}

TEST_F(EngineerDialog, ResetSendsTheFirstRunValuesOnce) {
    // All six values differ from the first-run ones, so each has to be changed by the reset to
    // pass.
    dialog.setSensorValues(SensorValues{10, 20, 200, 5, 6, 1});
    dialog.initSensorParameters();
    QSignalSpy change(&dialog, &EngineerMode::parameterChange);

    QTest::mouseClick(button("pushButtonReset"), Qt::LeftButton);

    // The reset moves five sliders and the radio choice, but has to send a single complete set and
    // not one signal per widget.
    ASSERT_EQ(change.count(), 1);
    EXPECT_EQ(argsOf(change.at(0)), (std::vector<int>{0, 40, 60, 30, 88, 88}));
    const SensorValues first = SensorValues::firstRun();
    for (const SliderRow& row : kSliders) {
        EXPECT_EQ(slider(row.slider)->value(), first.*row.field) << row.slider;
        EXPECT_EQ(lcd(row.lcd)->intValue(), first.*row.field) << row.lcd;
    }
    EXPECT_TRUE(radio("radioButtonTA")->isChecked());
    EXPECT_TRUE(slider("horizontalSlider_3")->isEnabled());
    EXPECT_FALSE(slider("horizontalSlider_4")->isEnabled());
}

TEST_F(EngineerDialog, OkHidesTheDialog) {
    dialog.show();
    QTest::mouseClick(button("pushButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

struct SendCase {
    QString addr;
    QString value;
    bool sent;  // false: refused with a warning
};

void PrintTo(const SendCase& c, std::ostream* os) {
    *os << '"' << c.addr.toStdString() << "\" / \"" << c.value.toStdString() << '"';
}

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class RegisterSend : public EngineerDialog, public ::testing::WithParamInterface<SendCase> {};

TEST_P(RegisterSend, SendsNumbersAsTypedAndRefusesTheRest) {
    const SendCase& c = GetParam();
    dialog.show();
    QSignalSpy send(&dialog, &EngineerMode::parameterSend);
    edit("lineEditAddr")->setText(c.addr);
    edit("lineEditValue")->setText(c.value);

    QTest::mouseClick(button("pushButtonSend"), Qt::LeftButton);

    // The accessors return the typed text unchanged, for refused input too.
    EXPECT_EQ(dialog.addressText(), c.addr);
    EXPECT_EQ(dialog.valueText(), c.value);
    // The click has returned while the warning may still be open, so the box has to be shown
    // without blocking; a nested exec() would hold the test inside mouseClick.
    QMessageBox* box = refusal();
    if (c.sent) {
        ASSERT_EQ(send.count(), 1);
        EXPECT_EQ(send.at(0).at(0).toString(), c.addr) << "passed on as typed";
        EXPECT_EQ(send.at(0).at(1).toString(), c.value) << "passed on as typed";
        EXPECT_TRUE(box == nullptr || !box->isVisible());
    } else {
        EXPECT_EQ(send.count(), 0) << "a refused write sends nothing";
        ASSERT_NE(box, nullptr) << "a refused write is shown";
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_FALSE(box->text().isEmpty());
        box->close();
    }
}

// Addresses are read as hexadecimal and values as decimal. Thus ff and 255 are the highest
// accepted texts, address 100 is refused because it means 256, and value 36 is thirty-six.
INSTANTIATE_TEST_SUITE_P(
    Texts, RegisterSend,
    ::testing::Values(SendCase{"a6", "36", true}, SendCase{"A6", "255", true}, SendCase{"0", "0", true},
                      SendCase{"ff", "1", true},
                      // Empty texts go on; the engine ignores them.
                      SendCase{"", "5", true}, SendCase{"a6", "", true},
                      // Beyond the frame's one address byte and one value byte, or no number at all.
                      SendCase{"1a6", "36", false}, SendCase{"100", "1", false}, SendCase{"a6", "256", false},
                      SendCase{"a6", "300", false}, SendCase{"zz", "1", false}, SendCase{"a6", "x", false},
                      SendCase{"a6", "-1", false}, SendCase{"a6", "3.5", false}, SendCase{"-1", "5", false}),
    [](const ::testing::TestParamInfo<SendCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(EngineerDialog, ARefusalNamesTheTextAndAValidSendAfterItGoesOut) {
    dialog.show();
    // The spy covers both clicks, so the single emission counted at the end also shows that the
    // refused 999 was not sent, neither at once nor later.
    QSignalSpy send(&dialog, &EngineerMode::parameterSend);
    edit("lineEditAddr")->setText("9c");
    edit("lineEditValue")->setText("999");
    QTest::mouseClick(button("pushButtonSend"), Qt::LeftButton);
    ASSERT_NE(refusal(), nullptr);
    EXPECT_TRUE(refusal()->text().contains("999")) << refusal()->text().toStdString();
    refusal()->close();

    edit("lineEditValue")->setText("99");
    QTest::mouseClick(button("pushButtonSend"), Qt::LeftButton);
    ASSERT_EQ(send.count(), 1);
    EXPECT_EQ(send.at(0).at(1).toString(), QStringLiteral("99"));
}

}  // namespace
