// The settings dialog: filled from a settings record, edited through its widgets, and the edited copy it
// hands back; its colour and language lists, captions, picture choice and the cases the record's values
// do not fit the lists.

#include "whiteboard/dialogs/configdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "tests/whiteboard/dialogs/dialogtestutil.h"
#include "whiteboard/dialogs/selectdirectory.h"

namespace {

using dialogtest::caption;

// Exercises a settings dialog as a round trip: a record goes in through SetConfigData, the widgets
// are edited, and Ok emits CallSaveConfigData with the resulting copy, which the tests compare
// with what went in. SetUp writes a caption file and an index of language names into a temporary
// folder. init() hands these to the dialog and comes before open(), because the language list must
// be filled before a record can select an entry in it. The fixture's dialog lives for a whole
// test, so opening it twice also shows what the first opening leaves behind. Tests that need other
// start values build their own dialog and may never show it.
const QStringList kColours = {"white", "maroon",  "purple", "navy",   "blue",   "cyan",   "lime", "green", "olive",
                              "teal",  "magenta", "red",    "orange", "yellow", "silver", "gray", "black"};

// A record with a distinct value in every field, none of them a widget's default.
ConfigInfomation storedSettings(const QString& folder) {
    ConfigInfomation c;
    c.proj = folder + QStringLiteral("/projects/");
    c.color = QStringLiteral("teal");
    c.bgfile = folder + QStringLiteral("/paper.png");
    // A zero-based position in the language list, not a key of the index file: 7 selects the entry
    // read from key 8.
    c.language = 7;
    // Differs from logotrans, so sliders or labels connected to the wrong field show up.
    c.bgtrans = 91;
    c.logofile = folder + QStringLiteral("/logo.png");
    c.logotrans = 42;
    // logopos, toolpos, version, updatetype and upserver have no editing widget in these tests;
    // they are set so that losing one on the way through the dialog is noticed.
    c.logopos = 1;
    c.dual = true;
    c.erase = true;
    // The only false among the four flags shown as check boxes, so both states are covered in one
    // record.
    c.cursor = false;
    c.toolpos = 3;
    c.toolsave = true;
    c.version = QStringLiteral("1.5.0.1");
    c.updatetype = 2;
    c.upserver = QStringLiteral("updates.example");
    return c;
}

class ConfigDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_languageFolder = m_dir.filePath(QStringLiteral("Language"));
        m_languageFile = dialogtest::writeLanguageFile(m_languageFolder);
        ASSERT_FALSE(m_languageFile.isEmpty());
        // writeLangIndex() does not create its folder, so the folder has to exist by this point.
        writeLangIndex(m_languageFolder, 21, {});
        m_texts = dialogtest::loadEnglish(m_languageFolder);
    }

    // LangIndex.lng with the names "Language n" for the keys 1 to `count`, except the keys in `missing`.
    static void writeLangIndex(const QString& folder, int count, const QList<int>& missing) {
        // A count of 3 with key 2 missing gives the header, 1="Language 1" and 3="Language 3"; a
        // count of 0 gives the header alone.
        QByteArray content = "[Language]\n";
        for (int key = 1; key <= count; ++key) {
            if (!missing.contains(key)) {
                content += QByteArray::number(key) + "=\"Language " + QByteArray::number(key) + "\"\n";
            }
        }
        QFile file(folder + QStringLiteral("/LangIndex.lng"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Opens the dialog as the window does: texts, a copy of the settings, shown without waiting.
    void open(const ConfigInfomation& settings) {
        m_dialog.SetLanguage(m_texts.list(LanguageLists::Common), m_texts.list(LanguageLists::Config),
                             m_texts.list(LanguageLists::Menu));
        // Selects entries in lists that init() has filled, and overwrites whatever an earlier
        // opening left in the widgets.
        m_dialog.SetConfigData(settings);
        m_dialog.show();
    }

    // Two screens keep the dual choice enabled. Language 1 is again a zero-based position, the
    // second entry of the list.
    void init(int screens = 2, int language = 1) {
        m_dialog.InitData(screens, m_languageFolder, m_languageFile, language);
    }

    // Finds a widget at any depth, so those inside tab pages are reached too. ASSERT cannot be
    // used in a function that returns a value, so a missing widget is reported by name and null is
    // still returned.
    template <typename T>
    T* child(const char* name) {
        T* widget = m_dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Ok pressed; the record handed back, or an empty one (and a failure) when none or several were.
    ConfigInfomation pressOk(QSignalSpy& saved) {
        QTest::mouseClick(child<QPushButton>("okbtn"), Qt::LeftButton);
        EXPECT_EQ(saved.count(), 1);
        // takeFirst() removes the record from the spy, so the same spy can serve a later press
        // that again expects a count of one.
        return saved.isEmpty() ? ConfigInfomation() : saved.takeFirst().at(0).value<ConfigInfomation>();
    }

    // Declared first and so destroyed last: the language files outlive the dialog that was pointed
    // at them.
    QTemporaryDir m_dir;
    QString m_languageFolder;
    QString m_languageFile;
    LanguageLists m_texts;
    ConfigDlg m_dialog;
};

TEST_F(ConfigDlgTest, ShowsTheRecordItIsGiven) {
    init();
    const ConfigInfomation stored = storedSettings(m_dir.path());
    open(stored);

    auto* folder = child<QLineEdit>("folder_edit");
    EXPECT_EQ(folder->text(), stored.proj);
    EXPECT_EQ(folder->toolTip(), stored.proj);
    // QLineEdit puts the cursor at the end when text is set. Zero means the dialog moved it back,
    // so that a long path is shown from its beginning.
    EXPECT_EQ(folder->cursorPosition(), 0);
    EXPECT_EQ(child<QComboBox>("note_colorcombo")->currentText(), QStringLiteral("teal"));
    EXPECT_EQ(child<QLineEdit>("note_bgedit")->text(), stored.bgfile);
    EXPECT_EQ(child<QLineEdit>("note_logoedit")->text(), stored.logofile);
    EXPECT_EQ(child<QSlider>("note_bgslider")->value(), 91);
    EXPECT_EQ(child<QLabel>("note_bgtrans_val")->text(), QStringLiteral("91"));
    EXPECT_EQ(child<QSlider>("note_logoslider")->value(), 42);
    EXPECT_EQ(child<QLabel>("note_logotrans_val")->text(), QStringLiteral("42"));
    // In order, these boxes show the record's dual, erase, cursor and toolsave.
    const std::pair<const char*, bool> checks[] = {
        {"dual_check", true}, {"opt_clearcheck", true}, {"opt_cursorcheck", false}, {"opt_toolpos_save", true}};
    for (const auto& [name, checked] : checks) {
        EXPECT_EQ(child<QCheckBox>(name)->isChecked(), checked) << name;
    }
    EXPECT_EQ(child<QComboBox>("opt_langcombo")->currentIndex(), 7);
    EXPECT_EQ(child<QLabel>("info_verson")->text(), QStringLiteral("Version : 1.5.0.1"));
}

TEST_F(ConfigDlgTest, OkHandsBackTheEditsFieldByField) {
    init();
    const ConfigInfomation stored = storedSettings(m_dir.path());
    open(stored);
    QSignalSpy saved(&m_dialog, &ConfigDlg::CallSaveConfigData);

    // The project folder through the picker.
    const QString picked = QDir(m_dir.filePath(QStringLiteral("lessons"))).absolutePath();
    ASSERT_TRUE(QDir().mkpath(picked));
    QTest::mouseClick(child<QPushButton>("folder_pathbtn"), Qt::LeftButton);
    // The picker is a descendant of the dialog, so searching by type finds it without an object
    // name.
    auto* picker = m_dialog.findChild<SelectDirectory*>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isVisible());
    auto* tree = picker->findChild<QTreeView*>();
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    ASSERT_NE(model, nullptr);
    const QModelIndex folderIndex = model->index(picked);
    // Opens the parents of the row as well; a row under a collapsed parent has an empty rectangle
    // and could not be clicked.
    tree->scrollTo(folderIndex);
    // QFileSystemModel reads folders in a background thread, so rows may still be arriving. The
    // wait ends once the row has a place on screen, or fails after five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree->visualRect(folderIndex).isEmpty(); }, 5000));
    // The click is what selects the folder: Ok without it hands back an empty path, as a later
    // test shows.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(folderIndex).center());
    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("Okbtn")), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("folder_edit")->text(), picked);
    EXPECT_EQ(child<QLineEdit>("folder_edit")->toolTip(), picked);

    child<QComboBox>("note_colorcombo")->setCurrentIndex(kColours.indexOf(QStringLiteral("orange")));
    // Clears the background picture only; the logo is left alone so that the check on logofile
    // below can prove the two are independent.
    QTest::mouseClick(child<QPushButton>("note_bgdel"), Qt::LeftButton);
    child<QSlider>("note_bgslider")->setValue(200);
    // The label has to follow the slider at once, before Ok is pressed.
    EXPECT_EQ(child<QLabel>("note_bgtrans_val")->text(), QStringLiteral("200"));
    child<QSlider>("note_logoslider")->setValue(7);
    EXPECT_EQ(child<QLabel>("note_logotrans_val")->text(), QStringLiteral("7"));
    // Flips each flag once: the stored true, true, false, true must come back as false, false,
    // true, false.
    for (const char* name : {"dual_check", "opt_clearcheck", "opt_cursorcheck", "opt_toolpos_save"}) {
        dialogtest::clickIndicator(child<QCheckBox>(name));
    }
    child<QComboBox>("opt_langcombo")->setCurrentIndex(14);

    const ConfigInfomation edited = pressOk(saved);
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(edited.proj, picked);
    EXPECT_EQ(edited.color, QStringLiteral("orange"));
    EXPECT_EQ(edited.bgfile, QString());
    EXPECT_EQ(edited.bgtrans, 200);
    EXPECT_EQ(edited.logofile, stored.logofile);
    EXPECT_EQ(edited.logotrans, 7);
    EXPECT_EQ(edited.language, 14);
    EXPECT_FALSE(edited.dual);
    EXPECT_FALSE(edited.erase);
    EXPECT_TRUE(edited.cursor);
    EXPECT_FALSE(edited.toolsave);
    // What the dialog does not edit comes back as it was given.
    EXPECT_EQ(edited.logopos, stored.logopos);
    EXPECT_EQ(edited.toolpos, stored.toolpos);
    EXPECT_EQ(edited.version, stored.version);
    EXPECT_EQ(edited.updatetype, stored.updatetype);
    EXPECT_EQ(edited.upserver, stored.upserver);
}

TEST_F(ConfigDlgTest, OkWithoutEditsHandsBackTheRecordUnchanged) {
    init();
    const ConfigInfomation stored = storedSettings(m_dir.path());
    open(stored);
    QSignalSpy saved(&m_dialog, &ConfigDlg::CallSaveConfigData);
    // Compares whole records. Each edited field has passed through a widget and back, such as
    // "teal" to a list entry and 7 to a list position, so that conversion must lose nothing.
    EXPECT_EQ(pressOk(saved), stored);
}

// A slider given the value it already holds reports no change, so the value beside it must agree with
// the slider from the start.
TEST_F(ConfigDlgTest, TransparencyValuesMatchTheSlidersAtTheFirstOpening) {
    init();
    ConfigInfomation settings = storedSettings(m_dir.path());
    settings.bgtrans = 0;
    settings.logotrans = 0;
    open(settings);
    EXPECT_EQ(child<QLabel>("note_bgtrans_val")->text(), QStringLiteral("0"));
    EXPECT_EQ(child<QLabel>("note_logotrans_val")->text(), QStringLiteral("0"));
}

TEST_F(ConfigDlgTest, ThePickersOkBeforeAnyClickHandsBackAnEmptyProjectFolder) {
    init();
    open(storedSettings(m_dir.path()));
    QSignalSpy saved(&m_dialog, &ConfigDlg::CallSaveConfigData);
    QTest::mouseClick(child<QPushButton>("folder_pathbtn"), Qt::LeftButton);
    auto* picker = m_dialog.findChild<SelectDirectory*>();
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("Okbtn")), Qt::LeftButton);
    // With no row clicked the picker returns an empty string, and this replaces the stored path
    // instead of leaving it in place.
    EXPECT_EQ(child<QLineEdit>("folder_edit")->text(), QString());
    EXPECT_EQ(pressOk(saved).proj, QString());
}

TEST_F(ConfigDlgTest, CancelHandsBackNothingAndTheNextOpeningDropsTheEdits) {
    init();
    const ConfigInfomation stored = storedSettings(m_dir.path());
    open(stored);
    QSignalSpy saved(&m_dialog, &ConfigDlg::CallSaveConfigData);
    // One text field and one check box are changed, so the reopening has something of each kind to
    // restore.
    QTest::mouseClick(child<QPushButton>("note_bgdel"), Qt::LeftButton);
    dialogtest::clickIndicator(child<QCheckBox>("opt_clearcheck"));
    QTest::mouseClick(child<QPushButton>("cancelbtn"), Qt::LeftButton);
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(saved.count(), 0);

    // Passing the record in again refills the widgets; that is what drops the cancelled edits.
    open(stored);
    EXPECT_EQ(child<QLineEdit>("note_bgedit")->text(), stored.bgfile);
    EXPECT_EQ(pressOk(saved), stored);
}

// One row of the table below: color and language go into the record, and the expected pair is what
// Ok must return. The name becomes part of the test's name, so it has to be unique and made of
// letters and digits.
struct ListCase {
    const char* name;
    QString color;
    int language;
    QString expectedColor;
    int expectedLanguage;
};

// Adds the table parameter to the ordinary fixture, so parameterised tests get the same folder,
// dialog and helpers.
class ConfigDlgLists : public ConfigDlgTest, public ::testing::WithParamInterface<ListCase> {};

// A colour or language the lists do not hold leaves the colour list where it was and the language list
// without a current entry; Ok then stores what the lists show.
TEST_P(ConfigDlgLists, ValuesOutsideTheListsComeBackAsTheListsShowThem) {
    const ListCase c = GetParam();
    init();
    ConfigInfomation settings = storedSettings(m_dir.path());
    settings.color = c.color;
    settings.language = c.language;
    open(settings);
    // The record is emitted just once, on Ok, so a spy built after opening still catches it.
    QSignalSpy saved(&m_dialog, &ConfigDlg::CallSaveConfigData);
    const ConfigInfomation edited = pressOk(saved);
    EXPECT_EQ(edited.color, c.expectedColor);
    EXPECT_EQ(edited.language, c.expectedLanguage);
}

// The list has 21 entries, positions 0 to 20, so 20 is the last that fits, while 21 and 23 select
// nothing and come back as -1. An unmatched colour leaves a new dialog on its first entry, white;
// "Red" fails to match because the entry is "red".
INSTANTIATE_TEST_SUITE_P(Cases, ConfigDlgLists,
                         ::testing::Values(ListCase{"Listed", "black", 0, "black", 0},
                                           ListCase{"LastLanguage", "navy", 20, "navy", 20},
                                           ListCase{"UnknownColour", "chartreuse", 3, "white", 3},
                                           ListCase{"ColourNamesAreCaseSensitive", "Red", 3, "white", 3},
                                           ListCase{"Language21", "red", 21, "red", -1},
                                           ListCase{"Language23", "red", 23, "red", -1}),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST_F(ConfigDlgTest, AnUnknownColourKeepsTheEntryOfTheLastOpening) {
    init();
    ConfigInfomation settings = storedSettings(m_dir.path());
    open(settings);
    child<QPushButton>("cancelbtn")->click();
    settings.color = QStringLiteral("chartreuse");
    open(settings);
    QSignalSpy saved(&m_dialog, &ConfigDlg::CallSaveConfigData);
    // In a new dialog the same unknown colour gives white. Here the first opening had selected
    // teal, and the failed match does not move the list.
    EXPECT_EQ(pressOk(saved).color, QStringLiteral("teal"));
}

TEST_F(ConfigDlgTest, WithOneScreenTheDualChoiceIsDisabledButKeepsItsValue) {
    for (const int screens : {1, 2}) {
        // Each screen count gets a new dialog, so nothing carries over from the previous round.
        ConfigDlg dialog;
        dialog.InitData(screens, m_languageFolder, m_languageFile, 1);
        ConfigInfomation settings = storedSettings(m_dir.path());
        dialog.SetConfigData(settings);
        auto* dual = dialog.findChild<QCheckBox*>(QStringLiteral("dual_check"));
        EXPECT_EQ(dual->isEnabled(), screens != 1);
        // Disabling a check box does not alter its state, which is why the stored true survives on
        // a machine with one screen.
        EXPECT_TRUE(dual->isChecked());
        QSignalSpy saved(&dialog, &ConfigDlg::CallSaveConfigData);
        // Called directly, so the dialog need not be shown to have its Ok button clicked.
        dialog.SaveConfigData();
        ASSERT_EQ(saved.count(), 1);
        EXPECT_TRUE(saved.at(0).at(0).value<ConfigInfomation>().dual) << screens << " screens";
    }
}

TEST_F(ConfigDlgTest, TheColourListHoldsTheSeventeenNamesWithSwatches) {
    init();
    auto* colours = child<QComboBox>("note_colorcombo");
    // Makes indexing kColours in the loop below valid; the order of the constant is the order of
    // the list.
    ASSERT_EQ(colours->count(), kColours.size());
    // The swatch height comes from the style, so it is looked up here and not fixed like the width
    // of 32.
    const int height = m_dialog.style()->pixelMetric(QStyle::PM_SmallIconSize);
    for (int i = 0; i < colours->count(); ++i) {
        EXPECT_EQ(colours->itemText(i), kColours[i]);
        const QPixmap swatch = colours->itemData(i, Qt::DecorationRole).value<QPixmap>();
        ASSERT_EQ(swatch.size(), QSize(32, height)) << kColours[i].toStdString();
        // Samples the middle, 16 being half the width, to stay clear of the edges. The expected
        // colour is parsed from the name itself, so each entry of kColours has to be a name QColor
        // knows.
        EXPECT_EQ(swatch.toImage().pixelColor(16, height / 2), QColor(kColours[i])) << kColours[i].toStdString();
    }
}

TEST_F(ConfigDlgTest, TheLanguageListComesFromLangIndexInKeyOrder) {
    struct Case {
        const char* name;
        int count;           // keys written
        QList<int> missing;  // keys left out
        bool file;
    };
    // With keys 5 and 21 left out, entries 4 and 20 are blank but keep their places. Of 24 keys,
    // 22 to 24 are dropped. Without a file there are still 21 entries, all blank.
    const Case cases[] = {{"Complete", 21, {}, true},
                          {"Gaps", 21, {5, 21}, true},
                          {"ExtraKeysIgnored", 24, {}, true},
                          {"NoFile", 0, {}, false}};
    for (const Case& c : cases) {
        // A folder for each case keeps an index written for one from being read by the next.
        const QString folder = m_dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.file) {
            writeLangIndex(folder, c.count, c.missing);
        }
        ConfigDlg dialog;
        dialog.InitData(2, folder, m_languageFile, 4);
        auto* languages = dialog.findChild<QComboBox*>(QStringLiteral("opt_langcombo"));
        ASSERT_EQ(languages->count(), 21) << c.name;
        for (int i = 0; i < 21; ++i) {
            // Keys count from 1 and list positions from 0, so entry 0 comes from key 1 and entry
            // 20 from key 21.
            const int key = i + 1;
            const QString expected =
                c.file && !c.missing.contains(key) ? QStringLiteral("Language %1").arg(key) : QString();
            EXPECT_EQ(languages->itemText(i), expected) << c.name << " entry " << i;
        }
        // Entry 4 is one of the blank ones in the "Gaps" case, so an entry without text can still
        // be the current one.
        EXPECT_EQ(languages->currentIndex(), 4) << c.name;
    }
}

TEST_F(ConfigDlgTest, TheShippedLanguageNamesAreOffered) {
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/Language/");
    // A missing index would also give 21 entries, all blank, so checking for the file first makes
    // the cause of a failure plain.
    ASSERT_TRUE(QFile::exists(shipped + QStringLiteral("LangIndex.lng")));
    ConfigDlg dialog;
    dialog.InitData(2, shipped, m_languageFile, 1);
    auto* languages = dialog.findChild<QComboBox*>(QStringLiteral("opt_langcombo"));
    ASSERT_EQ(languages->count(), 21);
    // Position 1 must be English, so the shipped index has to keep that name under key 2.
    EXPECT_EQ(languages->currentText(), QStringLiteral("English"));
    for (int i = 0; i < 21; ++i) {
        EXPECT_FALSE(languages->itemText(i).isEmpty()) << "entry " << i;
    }
}

TEST_F(ConfigDlgTest, CaptionsTabsAndPages) {
    // Checked before init(): the dialog is built with the info page in front, and the first page
    // has to take over by the time it is opened.
    EXPECT_EQ(child<QTabWidget>("tabwidget")->currentWidget(), child<QWidget>("info")) << "as built";
    init();
    open(storedSettings(m_dir.path()));
    const QString config = QStringLiteral("Config");
    EXPECT_EQ(m_dialog.windowTitle(), caption(config, 300));
    EXPECT_EQ(child<QPushButton>("okbtn")->text(), caption(QStringLiteral("Common"), 1));
    EXPECT_EQ(child<QPushButton>("cancelbtn")->text(), caption(QStringLiteral("Common"), 2));

    auto* tabs = child<QTabWidget>("tabwidget");
    ASSERT_EQ(tabs->count(), 5) << "the update page is not offered";
    // The update page can still be found as a widget, but it is no longer one of the tabs, hence
    // -1.
    EXPECT_EQ(tabs->indexOf(child<QWidget>("update")), -1);
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The rows are in tab order, since the loop uses the row number as the tab position. Each key
    // supplies both the tab's text and its tooltip.
    const std::pair<const char*, int> pages[] = {
        {"folder", 301}, {"note", 312}, {"dual", 315}, {"opt", 332}, {"info", 323}};
    for (int i = 0; i < 5; ++i) {
        const auto& [name, key] = pages[i];
        EXPECT_EQ(tabs->widget(i)->objectName(), QLatin1String(name));
        EXPECT_EQ(tabs->tabText(i), caption(config, key)) << name;
        EXPECT_EQ(tabs->tabToolTip(i), caption(config, key)) << name;
    }

    // opt_group3 takes its title from the Menu list and not from Config, one reason SetLanguage()
    // needs more than the dialog's own captions.
    const std::pair<const char*, QString> groups[] = {
        {"folder_group", caption(config, 302)}, {"note_group", caption(config, 313)},
        {"dual_group", caption(config, 316)},   {"opt_group1", caption(config, 333)},
        {"opt_group2", caption(config, 335)},   {"opt_group3", caption(QStringLiteral("Menu"), 817)},
    };
    for (const auto& [name, text] : groups) {
        EXPECT_EQ(child<QGroupBox>(name)->title(), text) << name;
    }
    // dual_txt and opt_txt share key 318, so changing that caption changes both pages.
    const std::pair<const char*, int> labels[] = {
        {"folder_txt", 303},       {"note_colortxt", 314},   {"note_bgtxt", 350},         {"dual_txt", 318},
        {"opt_clearlabel", 334},   {"opt_cursorlabel", 386}, {"opt_toolposlabel", 341},   {"opt_txt", 318},
        {"note_bgtrans_txt", 351}, {"note_logotxt", 352},    {"note_logotrans_txt", 353},
    };
    for (const auto& [name, key] : labels) {
        EXPECT_EQ(child<QLabel>(name)->text(), caption(config, key)) << name;
    }
    EXPECT_EQ(child<QCheckBox>("dual_check")->text(), caption(config, 317));
    EXPECT_FALSE(child<QLabel>("dual_txt")->isEnabled());
    EXPECT_FALSE(child<QLabel>("opt_txt")->isEnabled());
    // isHidden() is true only for a widget hidden explicitly. isVisible() would not do, because it
    // is also false for everything on a page that is not in front.
    EXPECT_TRUE(child<QWidget>("info_vertxt")->isHidden());
    EXPECT_TRUE(child<QWidget>("info_updatebtn")->isHidden());

    auto* site = child<QLabel>("info_website");
    // One caption is used twice: with a slash added as the link's target, and unchanged as its
    // text.
    EXPECT_EQ(site->text(), QStringLiteral("<a href=\"Config 381/\">Config 381</a>"));
    EXPECT_EQ(site->textFormat(), Qt::RichText);
    EXPECT_TRUE(site->openExternalLinks());

    // These are resources built into the program; a path that is not registered there gives a null
    // pixmap.
    for (const char* picture : {":/Config/key", ":/Config/keypress", ":/Config/trace", ":/Config/about"}) {
        EXPECT_FALSE(QPixmap(QLatin1String(picture)).isNull()) << picture;
    }
}

TEST_F(ConfigDlgTest, AMissingCaptionIsEmpty) {
    const QString folder = m_dir.filePath(QStringLiteral("Sparse"));
    // Writes a language file without these two keys, one from each of two lists, to see what the
    // dialog does when a caption is absent.
    dialogtest::writeLanguageFile(folder, {QStringLiteral("Config/381"), QStringLiteral("Menu/817")});
    LanguageLists texts = dialogtest::loadEnglish(folder);
    init();
    m_dialog.SetLanguage(texts.list(LanguageLists::Common), texts.list(LanguageLists::Config),
                         texts.list(LanguageLists::Menu));
    EXPECT_EQ(child<QGroupBox>("opt_group3")->title(), QString());
    // With an empty caption the fixed parts of the link remain, including the slash added to the
    // target.
    EXPECT_EQ(child<QLabel>("info_website")->text(), QStringLiteral("<a href=\"/\"></a>"));
    // Shows that the gaps stay local: a caption that is present still reaches its widget.
    EXPECT_EQ(child<QGroupBox>("folder_group")->title(), caption(QStringLiteral("Config"), 302));
}

TEST_F(ConfigDlgTest, PicturesAreChosenFromTheLastPictureLocation) {
    init();
    open(storedSettings(m_dir.path()));
    const QString pictures = QDir(m_dir.filePath(QStringLiteral("pictures"))).absolutePath();
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QString paper = pictures + QStringLiteral("/paper.png");
    const QString logo = pictures + QStringLiteral("/logo.bmp");
    for (const QString& path : {paper, logo}) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::gray);
        // The format follows from the suffix, so one picture is saved as PNG and the other as BMP,
        // both covered by the dialog's filter.
        ASSERT_TRUE(image.save(path));
    }

    {
        // Built before the click that opens the file dialog. The block ends its life before the
        // next one is made, so that two never answer the same dialog.
        dialogtest::FileDialogAnswerer answer(paper);
        QTest::mouseClick(child<QPushButton>("note_bgbtn"), Qt::LeftButton);
        ASSERT_EQ(answer.seen, 1);
        EXPECT_EQ(answer.title, QStringLiteral("Open"));
        EXPECT_EQ(answer.filters, QStringList({QStringLiteral("Images (*.gif *.png *.bmp *.jpg)")}));
    }
    EXPECT_EQ(child<QLineEdit>("note_bgedit")->text(), paper);
    EXPECT_EQ(child<QLineEdit>("note_bgedit")->toolTip(), paper);
    EXPECT_EQ(child<QLineEdit>("note_bgedit")->cursorPosition(), 0);
    {
        dialogtest::FileDialogAnswerer answer(logo);
        QTest::mouseClick(child<QPushButton>("note_logobtn"), Qt::LeftButton);
        ASSERT_EQ(answer.seen, 1);
        // Paper was chosen for the background and this button is for the logo, so the two choices
        // share one remembered folder.
        EXPECT_EQ(answer.directory, pictures) << "starts where the last picture was chosen";
    }
    EXPECT_EQ(child<QLineEdit>("note_logoedit")->text(), logo);
    {
        // An empty path stands for cancelling the file dialog.
        dialogtest::FileDialogAnswerer cancel{QString()};
        QTest::mouseClick(child<QPushButton>("note_bgbtn"), Qt::LeftButton);
        ASSERT_EQ(cancel.seen, 1);
    }
    EXPECT_EQ(child<QLineEdit>("note_bgedit")->text(), paper) << "a cancelled choice changes nothing";

    QTest::mouseClick(child<QPushButton>("note_logodel"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("note_logoedit")->text(), QString());
    EXPECT_EQ(child<QLineEdit>("note_logoedit")->toolTip(), logo) << "the tooltip stays";

    QSignalSpy saved(&m_dialog, &ConfigDlg::CallSaveConfigData);
    const ConfigInfomation edited = pressOk(saved);
    // The record takes the paths from the edit fields, so the chosen background is stored and the
    // deleted logo comes back empty, even though its tooltip still holds the old path.
    EXPECT_EQ(edited.bgfile, paper);
    EXPECT_EQ(edited.logofile, QString());
}

TEST_F(ConfigDlgTest, TheKeyboardButtonAsksForTheKeyboard) {
    init();
    open(storedSettings(m_dir.path()));
    QSignalSpy keyboard(&m_dialog, &ConfigDlg::CallVirtualKeyboard);
    QSignalSpy saved(&m_dialog, &ConfigDlg::CallSaveConfigData);
    QTest::mouseClick(child<QPushButton>("keybtn"), Qt::LeftButton);
    EXPECT_EQ(keyboard.count(), 1);
    EXPECT_EQ(saved.count(), 0);
    // Unlike Ok, this button only emits its signal: nothing is saved and the dialog stays open.
    EXPECT_TRUE(m_dialog.isVisible());
}

}  // namespace
