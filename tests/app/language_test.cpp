// The driver's language texts: the reader on real files in a temporary folder, and the English file
// the build puts beside the executables.

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "driver/app/emptybus.h"
#include "driver/app/languagetexts.h"
#include "driver/app/vexapointer.h"

namespace {

QString writeLanguageFile(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("XXX.lng"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}

TEST(LanguageFile, ReadsEachGroupByKeyNumber) {
    QTemporaryDir dir;
    const QString path = writeLanguageFile(dir,
                                           "[TRAY ICON MENU]\nT1=Wizard\nT10=\"Quit, now\"\nT11=eleven\n"
                                           "[CONFIGURATION]\nC1=first\nC27=last\n"
                                           "[CALIBRATION WINDOW]\nCW1=Touch\nCW3=third\n"
                                           "[MESSAGEBOX]\nM2=\"Already running; see the tray.\"\nM20=twenty\n"
                                           "[AutoUpdate]\n2107=info\n");
    LanguageTexts texts;
    ASSERT_TRUE(readLanguageFile(path, texts));
    const struct {
        QString actual;
        const char* expected;
    } cases[] = {
        {texts.t(1), "Wizard"},
        {texts.t(10), "Quit, now"},
        {texts.t(11), "eleven"},
        {texts.c(1), "first"},
        {texts.c(27), "last"},
        {texts.cw(1), "Touch"},
        {texts.cw(3), "third"},
        {texts.m(2), "Already running; see the tray."},
        {texts.m(20), "twenty"},
        {texts.text2107, "info"},
        // Keys the file lacks are empty texts.
        {texts.t(2), ""},
        {texts.cw(2), ""},
        {texts.m(1), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
}

TEST(LanguageFile, MissingGroupLeavesOnlyItsTextsEmpty) {
    QTemporaryDir dir;
    const QString path = writeLanguageFile(dir, "[TRAY ICON MENU]\nT1=Wizard\n[CALIBRATION WINDOW]\nCW1=Touch\n");
    LanguageTexts texts;
    texts.M[14] = QStringLiteral("left over");
    ASSERT_TRUE(readLanguageFile(path, texts));
    for (int key = 1; key <= 20; ++key)
        EXPECT_TRUE(texts.m(key).isEmpty()) << "M" << key;
    EXPECT_EQ(texts.t(1), QStringLiteral("Wizard"));
    EXPECT_EQ(texts.cw(1), QStringLiteral("Touch"));
}

TEST(LanguageFile, MissingFileGivesEmptyTextsAndFails) {
    QTemporaryDir dir;
    LanguageTexts texts;
    texts.T[0] = QStringLiteral("left over");
    EXPECT_FALSE(readLanguageFile(dir.filePath(QStringLiteral("none.lng")), texts));
    EXPECT_TRUE(texts.t(1).isEmpty());
}

TEST(LanguageFile, UnicodeTextsArriveWhole) {
    QTemporaryDir dir;
    const QString path = writeLanguageFile(dir, "[MESSAGEBOX]\nM2=\"Läuft schon – 既に実行中\"\n");
    LanguageTexts texts;
    ASSERT_TRUE(readLanguageFile(path, texts));
    EXPECT_EQ(texts.m(2), QString::fromUtf8("Läuft schon – 既に実行中"));
}

TEST(LanguageFile, KeyNumbersOutsideAGroupAreEmpty) {
    LanguageTexts texts;
    texts.T.fill(QStringLiteral("x"));
    texts.M.fill(QStringLiteral("x"));
    for (int key : {0, -1, 12})
        EXPECT_TRUE(texts.t(key).isEmpty()) << key;
    EXPECT_TRUE(texts.m(21).isEmpty());
}

// The shipped English file: every text the tray, the second-instance box and the calibration window
// show must be there (an unquoted comma, for one, would silently empty a text).
TEST(ShippedEnglishFile, HoldsEveryTextTheDriverShows) {
    EmptyBus bus;
    VexaPointer controller(bus);
    controller.loadLanguage();
    const LanguageTexts& texts = controller.texts();
    for (int key = 1; key <= 10; ++key)
        EXPECT_FALSE(texts.t(key).isEmpty()) << "T" << key;
    for (int key : {2, 14, 15, 16, 17, 18, 19, 20})
        EXPECT_FALSE(texts.m(key).isEmpty()) << "M" << key;
    EXPECT_FALSE(texts.c(14).isEmpty()) << "C14";
    EXPECT_FALSE(controller.calibrationText(0).isEmpty());
    EXPECT_FALSE(controller.calibrationText(1).isEmpty());
    EXPECT_EQ(controller.calibrationText(0), texts.cw(1));
    EXPECT_EQ(controller.calibrationText(1), texts.cw(2));
    EXPECT_EQ(controller.languageIndex(), 6) << "English is row 6 of the language table";
}

}  // namespace
