// The note export dialog: the pictures it writes (names, formats, sizes, contents), the overwrite question,
// what it refuses to do, its captions and layout, and the keyboard button.

#include "whiteboard/dialogs/notesave.h"

#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/whiteboard/dialogs/dialogtestutil.h"
#include "whiteboard/dialogs/selectdirectory.h"

namespace {

using dialogtest::caption;

// Drives the note export dialog through its real widgets, looked up by object name, and judges
// each export by reading the output folder back from disk. The shared fixture builds a temporary
// folder with a language file, an output folder and three painted notes, then holds one dialog for
// the test. A typical test calls open(), then choose(), then pressOk(), and compares the file
// listing and the pictures with the notes. Parameterised suites run that path over formats and
// scopes, over answers to the overwrite question and over refused input. The remaining tests look
// at failed exports, kept choices, captions, mirroring and the keyboard button.
enum class Format { Jpg, Png, Bmp };
// Current writes one file under the plain name; All writes a file per note, with _1, _2 and so on
// between name and extension.
enum class Scope { Current, All };

// Jpg leaves the switch and takes the final return, which also gives the function a result on
// every path. With no default label, a compiler that checks enum switches can point out a new
// format that has no case here.
const char* radioName(Format format) {
    switch (format) {
        case Format::Png:
            return "pngradiobtn";
        case Format::Bmp:
            return "bmpradiobtn";
        case Format::Jpg:
            break;
    }
    return "jpgradiobtn";
}

class NoteSaveTest : public ::testing::Test {
protected:
    // The language file has to be written before loadEnglish() reads the same folder. A failed
    // ASSERT in SetUp makes the framework skip the test body, so tests can rely on the folders and
    // texts being there.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_languageFile = dialogtest::writeLanguageFile(m_dir.filePath(QStringLiteral("Language")));
        ASSERT_FALSE(m_languageFile.isEmpty());
        m_texts = dialogtest::loadEnglish(m_dir.filePath(QStringLiteral("Language")));
        m_out = m_dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(m_out));

        // Three pages of different sizes and colours, so a picture written from the wrong note shows.
        m_notes = {dialogtest::paintedNote(QStringLiteral("20240303101700001"), QColor(200, 30, 30), QSize(320, 200)),
                   dialogtest::paintedNote(QStringLiteral("20240303101700002"), QColor(30, 160, 40), QSize(200, 150)),
                   dialogtest::paintedNote(QStringLiteral("20240303101700003"), QColor(20, 40, 210), QSize(100, 300))};
    }

    // Opens the dialog as the window does: texts, then the note list, then shown without waiting.
    void open(int currentNote = 1) {
        // SetPath has to follow InitData: after InitData the folder field holds the desktop
        // location, and an export from there would leave the temporary folder.
        m_dialog.InitData(m_languageFile, false);
        m_dialog.SetLanguage(list(LanguageLists::Common), list(LanguageLists::SaveNote), list(LanguageLists::Messages));
        // Valid indexes are 0 to 2. A negative one passes the stamp "none", which none of the
        // three notes carries, so the dialog gets a full list but no current note.
        m_dialog.SetNoteList(currentNote >= 0 ? m_notes[currentNote].Create : QStringLiteral("none"), m_notes);
        m_dialog.SetPath(m_out);
        m_dialog.show();
    }

    QVector<QString>& list(LanguageLists::TextList which) { return m_texts.list(which); }

    template <typename T>
    T* child(const char* name) {
        // EXPECT is used because ASSERT needs a function returning void. A wrong name is therefore
        // recorded as a failure and null is handed back, and callers use the result without
        // testing it, so names must match the dialog's object names exactly.
        T* widget = m_dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    void choose(Format format, Scope scope) {
        dialogtest::clickIndicator(child<QRadioButton>(radioName(format)));
        dialogtest::clickIndicator(child<QRadioButton>(scope == Scope::All ? "allradiobtn" : "onlyradiobtn"));
        // Both buttons are checked after both clicks, which shows that format and scope are
        // separate groups: had they shared one, choosing the scope would have cleared the format.
        ASSERT_TRUE(child<QRadioButton>(radioName(format))->isChecked());
        ASSERT_TRUE(child<QRadioButton>(scope == Scope::All ? "allradiobtn" : "onlyradiobtn")->isChecked());
    }

    // The click is handled before this returns, so the files and the dialog's visibility can be
    // checked straight afterwards. A message box comes up inside this call, which is why a
    // BoxAnswerer has to exist beforehand.
    void pressOk() { QTest::mouseClick(child<QPushButton>("okbtn"), Qt::LeftButton); }

    QStringList filesIn(const QString& folder) const {
        // Hidden files are listed too, so a stray dot file would also fail an exact comparison.
        // Sorting by name gives a fixed order; the entries are bare names without the folder.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The file is a picture of `format` with the size and colour of `note`.
    void expectPicture(const QString& path, Format format, const NoteData& note) const {
        QImageReader reader(path);
        // The reader calls the format "jpeg" although the files end in ".jpg". It looks at the
        // contents, so PNG data under a .jpg name would be reported as png and fail here.
        const QByteArray expectedFormat = format == Format::Png ? "png" : format == Format::Bmp ? "bmp" : "jpeg";
        EXPECT_EQ(reader.format(), expectedFormat) << path.toStdString();
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << path.toStdString() << ": " << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), note.PageImage.size()) << path.toStdString();
        // The note's corner pixel is compared with the middle of the picture, which relies on the
        // painted page having the same colour at both places. For the 320 x 200 note the middle is
        // pixel (160, 100).
        const QColor expected = note.PageImage.pixelColor(0, 0);
        const QColor actual = image.pixelColor(image.width() / 2, image.height() / 2);
        // With a tolerance of 8 a red of 200 passes from 192 to 208. The first two notes differ by
        // 170 in red, so mixing them up still fails.
        const int tolerance = format == Format::Jpg ? 8 : 0;  // JPG is lossy, the others exact
        EXPECT_LE(std::abs(actual.red() - expected.red()), tolerance) << path.toStdString();
        EXPECT_LE(std::abs(actual.green() - expected.green()), tolerance) << path.toStdString();
        EXPECT_LE(std::abs(actual.blue() - expected.blue()), tolerance) << path.toStdString();
    }

    // Members are destroyed in reverse order: the dialog goes first, while the notes and texts it
    // was given still exist, and the temporary folder is removed last.
    QTemporaryDir m_dir;
    QString m_languageFile;
    LanguageLists m_texts;
    QString m_out;
    QVector<NoteData> m_notes;
    NoteSave m_dialog;
};

struct ExportCase {
    Format format;
    Scope scope;
    // Holds the leading dot, because the test appends it directly to the name.
    QString extension;
};

// Joins the fixture's helpers with GetParam(), so a TEST_P body can use both.
class NoteSaveExport : public NoteSaveTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(NoteSaveExport, WritesThePagesAsPicturesNamedAsChosen) {
    const ExportCase c = GetParam();
    // The second note is current, so a dialog that simply wrote the first one would be caught by
    // size (320 x 200 instead of 200 x 150) and colour.
    open(1);
    choose(c.format, c.scope);
    pressOk();

    EXPECT_FALSE(m_dialog.isVisible()) << "the dialog closes after the export";
    if (c.scope == Scope::All) {
        // The whole listing is compared, so a plain "noname" file beside the numbered ones would
        // fail as well.
        EXPECT_EQ(filesIn(m_out),
                  QStringList({QStringLiteral("noname_1") + c.extension, QStringLiteral("noname_2") + c.extension,
                               QStringLiteral("noname_3") + c.extension}));
        for (int i = 0; i < 3; ++i) {
            // File numbers start at 1 and note indexes at 0: for i = 2 the file is noname_3, which
            // must be the 100 x 300 blue page.
            expectPicture(m_out + QStringLiteral("/noname_%1").arg(i + 1) + c.extension, c.format, m_notes[i]);
        }
    } else {
        EXPECT_EQ(filesIn(m_out), QStringList({QStringLiteral("noname") + c.extension}));
        expectPicture(m_out + QStringLiteral("/noname") + c.extension, c.format, m_notes[1]);
    }
}

// Three formats times two scopes. No name generator is given, so the framework numbers the cases
// from 0 to 5.
INSTANTIATE_TEST_SUITE_P(
    FormatsAndScopes, NoteSaveExport,
    ::testing::Values(ExportCase{Format::Jpg, Scope::Current, ".jpg"}, ExportCase{Format::Png, Scope::Current, ".png"},
                      ExportCase{Format::Bmp, Scope::Current, ".bmp"}, ExportCase{Format::Jpg, Scope::All, ".jpg"},
                      ExportCase{Format::Png, Scope::All, ".png"}, ExportCase{Format::Bmp, Scope::All, ".bmp"}));

TEST_F(NoteSaveTest, AFolderEndingInASeparatorIsUsedAsItStands) {
    open(0);
    // Replaces the folder that open() has set by the same one with a trailing slash; the file must
    // still land directly in it.
    m_dialog.SetPath(m_out + QLatin1Char('/'));
    choose(Format::Png, Scope::Current);
    pressOk();
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(filesIn(m_out), QStringList({QStringLiteral("noname.png")}));
    expectPicture(m_out + QStringLiteral("/noname.png"), Format::Png, m_notes[0]);
}

// One starting state of the output folder, the answer given to the box, and the state expected
// afterwards.
struct OverwriteCase {
    // Becomes part of the test's name, so it may hold letters and digits but no blanks.
    const char* name;
    Scope scope;
    QMessageBox::StandardButton answer;
    QStringList existing;  // files there before, each holding the bytes "old"
    int questions;         // boxes asked
    bool closes;
    QStringList replaced;   // files that must hold a fresh picture afterwards
    QStringList untouched;  // files that must still hold "old"
};

class NoteSaveOverwrite : public NoteSaveTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(NoteSaveOverwrite, AsksOnlyForThePlainNameAndHonoursTheAnswer) {
    const OverwriteCase c = GetParam();
    for (const QString& name : c.existing) {
        // The file closes at the end of each round, so its bytes are on disk before the dialog
        // looks. "old" is no picture, which lets expectPicture() tell a replaced file from one
        // left alone.
        QFile file(m_out + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    open(1);
    choose(Format::Jpg, c.scope);
    // Has to be set up before pressOk(), which does not return until the box has been answered.
    dialogtest::BoxAnswerer answerer(c.answer);
    pressOk();

    // Compared for zero as well, which is how the case with numbered files alone proves that no
    // question was asked.
    EXPECT_EQ(answerer.seen, c.questions);
    if (c.questions > 0) {
        EXPECT_EQ(answerer.title, QStringLiteral("Confirm"));
        EXPECT_EQ(answerer.text, caption(QStringLiteral("Messages"), 105));
        EXPECT_EQ(answerer.buttons, QMessageBox::Yes | QMessageBox::No);
        // No button is marked as the default, so the box itself does not suggest Yes or No.
        EXPECT_EQ(answerer.defaultButton, nullptr);
    }
    EXPECT_EQ(m_dialog.isVisible(), !c.closes);
    for (const QString& name : c.replaced) {
        // "noname_" is 7 characters long, so position 7 of "noname_3.jpg" is "3", giving note
        // index 2. The plain "noname.jpg" belongs to index 1, the note made current by open(1).
        // One digit is read, enough for up to nine notes.
        const int note = name.startsWith(QStringLiteral("noname_")) ? name.mid(7, 1).toInt() - 1 : 1;
        expectPicture(m_out + QLatin1Char('/') + name, Format::Jpg, m_notes[note]);
    }
    for (const QString& name : c.untouched) {
        QFile file(m_out + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(file.readAll(), QByteArray("old")) << name.toStdString();
    }
}

// AllNo lists noname_1.jpg as untouched: the question has to come before the first picture is
// written, or a No would arrive too late for it.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteSaveOverwrite,
    ::testing::Values(
        OverwriteCase{"CurrentNo", Scope::Current, QMessageBox::No, {"noname.jpg"}, 1, false, {}, {"noname.jpg"}},
        OverwriteCase{"CurrentYes", Scope::Current, QMessageBox::Yes, {"noname.jpg"}, 1, true, {"noname.jpg"}, {}},
        // All notes are written as numbered files; the plain name is asked about and left as it was.
        OverwriteCase{"AllNo",
                      Scope::All,
                      QMessageBox::No,
                      {"noname.jpg", "noname_1.jpg"},
                      1,
                      false,
                      {},
                      {"noname.jpg", "noname_1.jpg"}},
        OverwriteCase{"AllYes",
                      Scope::All,
                      QMessageBox::Yes,
                      {"noname.jpg", "noname_1.jpg"},
                      1,
                      true,
                      {"noname_1.jpg", "noname_2.jpg", "noname_3.jpg"},
                      {"noname.jpg"}},
        // Numbered files of an earlier export are replaced without a question.
        OverwriteCase{"AllNumberedOnly",
                      Scope::All,
                      QMessageBox::No,
                      {"noname_1.jpg", "noname_2.jpg"},
                      0,
                      true,
                      {"noname_1.jpg", "noname_2.jpg", "noname_3.jpg"},
                      {}}),
    [](const ::testing::TestParamInfo<OverwriteCase>& info) { return std::string(info.param.name); });

// Each case leaves one of the two fields empty and fills the other, so the refusal can be traced
// to that field.
struct RefusedCase {
    const char* name;
    QString folder;  // relative to the output folder's parent; "out" is the output folder
    QString fileName;
    bool staysOpen;  // else the dialog closes all the same
};

class NoteSaveRefused : public NoteSaveTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(NoteSaveRefused, WritesNothing) {
    const RefusedCase c = GetParam();
    open(1);
    // An empty name is passed on as an empty string, because filePath() would turn it into the
    // temporary folder itself, which is a usable target.
    m_dialog.SetPath(c.folder.isEmpty() ? QString() : m_dir.filePath(c.folder));
    child<QLineEdit>("nameedit")->setText(c.fileName);
    choose(Format::Png, Scope::All);
    pressOk();
    EXPECT_EQ(m_dialog.isVisible(), c.staysOpen);
    EXPECT_TRUE(filesIn(m_out).isEmpty()) << filesIn(m_out).join(QLatin1Char(' ')).toStdString();
    // Folders are not listed, so Language and out do not count; a file here would mean that the
    // path was put together from an empty part.
    EXPECT_EQ(filesIn(m_dir.path()), QStringList()) << "nothing lands beside the output folder";
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteSaveRefused,
                         ::testing::Values(RefusedCase{"EmptyFolder", QString(), QStringLiteral("noname"), true},
                                           RefusedCase{"EmptyName", QStringLiteral("out"), QString(), true}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.name);
                         });

// An export into a folder that does not exist (the desktop folder of a desktop without one) or that may
// not be written used to close the dialog as if it had worked, with nothing written.
TEST_F(NoteSaveTest, AFailedExportSaysSoInABoxAndTheDialogStaysOpen) {
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("locked"))));
    // Without the write right the folder can still be entered and listed, but no file can be
    // created in it.
    ASSERT_TRUE(QFile::setPermissions(m_dir.filePath(QStringLiteral("locked")), QFile::ReadOwner | QFile::ExeOwner));
    // Asks the system whether the folder is writable all the same, as it is for the superuser; the
    // locked case could not fail then and is skipped.
    const bool rootIgnoresRights = QFileInfo(m_dir.filePath(QStringLiteral("locked"))).isWritable();
    const struct {
        const char* what;
        const char* folder;
        Scope scope;
        // The first name the export tries, which the box must mention: plain for the current note,
        // numbered from 1 for all notes.
        const char* firstFile;
    } cases[] = {
        {"a folder that does not exist, current note", "out/missing", Scope::Current, "noname.png"},
        {"a folder that does not exist, all notes", "out/missing", Scope::All, "noname_1.png"},
        {"a folder that may not be written", "locked", Scope::All, "noname_1.png"},
    };
    // Opened once for all the cases: each failure must leave the dialog usable for the next
    // attempt.
    open(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (QLatin1String(c.folder) == QLatin1String("locked") && rootIgnoresRights)
            continue;  // the superuser may write anywhere
        const QString folder = m_dir.filePath(QLatin1String(c.folder));
        m_dialog.SetPath(folder);
        choose(Format::Png, c.scope);

        dialogtest::BoxAnswerer box(QMessageBox::Ok);
        pressOk();
        ASSERT_EQ(box.seen, 1) << "the failed export said nothing";
        EXPECT_EQ(box.title, m_dialog.windowTitle());
        // The box must give the full path, such as out/missing/noname.png below the temporary
        // folder, so that the user sees where writing failed.
        EXPECT_TRUE(box.text.contains(folder + QStringLiteral("/") + QLatin1String(c.firstFile)))
            << box.text.toStdString();
        EXPECT_TRUE(m_dialog.isVisible()) << "the dialog closed as if the export had worked";
        EXPECT_EQ(child<QLineEdit>("diredit")->text(), folder) << "the choices are kept for another try";
        EXPECT_TRUE(filesIn(m_out).isEmpty());
    }
    // Gives the write right back before m_dir is cleared away, since removing entries from a
    // folder needs that right on it.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("locked")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(NoteSaveTest, ACurrentStampWithoutANoteWritesNothingAndCloses) {
    // The list holds three notes but none has the current stamp. Unlike an empty folder or name,
    // this closes the dialog.
    open(-1);
    choose(Format::Png, Scope::Current);
    pressOk();
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_TRUE(filesIn(m_out).isEmpty());
}

TEST_F(NoteSaveTest, ChoicesPersistBetweenShowings) {
    open(1);
    choose(Format::Bmp, Scope::All);
    child<QLineEdit>("nameedit")->setText(QStringLiteral("week1"));
    child<QPushButton>("cancelbtn")->click();
    ASSERT_FALSE(m_dialog.isVisible());

    // InitData and SetPath are left out on purpose: they set the very fields whose survival is
    // tested. The texts and notes are handed over again, as for any showing.
    m_dialog.SetLanguage(list(LanguageLists::Common), list(LanguageLists::SaveNote), list(LanguageLists::Messages));
    m_dialog.SetNoteList(m_notes[0].Create, m_notes);
    m_dialog.show();
    pressOk();
    // Name, format, scope and folder all come from the first showing. The current note is now
    // another one, which makes no difference when all notes are written.
    EXPECT_EQ(filesIn(m_out), QStringList({QStringLiteral("week1_1.bmp"), QStringLiteral("week1_2.bmp"),
                                           QStringLiteral("week1_3.bmp")}));
}

TEST_F(NoteSaveTest, StartsAtTheDesktopWithTheCaptionsOfTheLanguageLists) {
    // open() is not used here, because its SetPath would replace the desktop folder that is
    // checked next.
    m_dialog.InitData(m_languageFile, false);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    EXPECT_EQ(child<QLineEdit>("diredit")->text(), desktop);
    EXPECT_EQ(child<QLineEdit>("diredit")->toolTip(), desktop);
    EXPECT_EQ(child<QLineEdit>("nameedit")->text(), QStringLiteral("noname"));
    EXPECT_TRUE(child<QRadioButton>("jpgradiobtn")->isChecked());
    EXPECT_TRUE(child<QRadioButton>("onlyradiobtn")->isChecked());

    m_dialog.SetLanguage(list(LanguageLists::Common), list(LanguageLists::SaveNote), list(LanguageLists::Messages));
    const QString saveNote = QStringLiteral("Save Note");
    EXPECT_EQ(m_dialog.windowTitle(), caption(saveNote, 700));
    const std::pair<const char*, int> labels[] = {{"foldertxt", 701}, {"filetxt", 702}};
    for (const auto& [name, key] : labels) {
        EXPECT_EQ(child<QLabel>(name)->text(), caption(saveNote, key)) << name;
    }
    const std::pair<const char*, int> groups[] = {{"groupBox_2", 703}, {"groupBox_3", 707}};
    for (const auto& [name, key] : groups) {
        EXPECT_EQ(child<QGroupBox>(name)->title(), caption(saveNote, key)) << name;
    }
    // Texts instead of keys, because these buttons draw on two sections and the folder button has
    // a fixed "..".
    const std::pair<const char*, QString> buttons[] = {
        {"bmpradiobtn", caption(saveNote, 704)},
        {"pngradiobtn", caption(saveNote, 705)},
        {"jpgradiobtn", caption(saveNote, 706)},
        {"onlyradiobtn", caption(saveNote, 708)},
        {"allradiobtn", caption(saveNote, 709)},
        {"okbtn", caption(QStringLiteral("Common"), 1)},
        {"cancelbtn", caption(QStringLiteral("Common"), 2)},
        {"dirbtn", QStringLiteral("..")},
    };
    for (const auto& [name, text] : buttons) {
        // QAbstractButton is the common base of radio and push buttons, so one loop covers both.
        EXPECT_EQ(child<QAbstractButton>(name)->text(), text) << name;
    }
    // A picture that cannot be loaded from the resources gives a null pixmap of size 0 x 0, so the
    // size check also shows that it exists.
    EXPECT_TRUE(QPixmap(QStringLiteral(":/Config/key")).toImage().size() == QSize(40, 23));
    EXPECT_FALSE(QPixmap(QStringLiteral(":/Config/keypress")).isNull());
}

TEST_F(NoteSaveTest, RightToLeftLanguagesMirrorTheDialog) {
    for (const bool rightToLeft : {false, true}) {
        // Each direction gets a fresh dialog, so nothing set for the first can carry over to the
        // second.
        NoteSave dialog;
        dialog.InitData(m_languageFile, rightToLeft);
        const Qt::LayoutDirection direction = rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
        EXPECT_EQ(dialog.layoutDirection(), direction);
        EXPECT_EQ(dialog.findChild<QRadioButton*>(QStringLiteral("onlyradiobtn"))->layoutDirection(), direction);
        for (const char* name : {"nameedit", "diredit"}) {
            // The mask drops the vertical part of the alignment; a line edit is also centred
            // vertically by default, and a plain comparison would fail on that.
            const Qt::Alignment horizontal =
                dialog.findChild<QLineEdit*>(QLatin1String(name))->alignment() & Qt::AlignHorizontal_Mask;
            EXPECT_EQ(horizontal, rightToLeft ? Qt::AlignRight : Qt::AlignLeft) << name << " rtl " << rightToLeft;
        }
    }
}

TEST_F(NoteSaveTest, TheKeyboardButtonAsksForTheKeyboardAndLeavesTheFocusInTheName) {
    open(1);
    QSignalSpy keyboard(&m_dialog, &NoteSave::CallVirtualKeyboard);
    // Puts the focus elsewhere first; otherwise the name field might hold it already and the check
    // below would prove nothing.
    child<QLineEdit>("diredit")->setFocus();
    QTest::mouseClick(child<QPushButton>("keybtn"), Qt::LeftButton);
    EXPECT_EQ(keyboard.count(), 1);
    // The dialog's own focusWidget() is asked, which gives an answer even when the window is not
    // the active one.
    EXPECT_EQ(m_dialog.focusWidget(), child<QLineEdit>("nameedit"));
    EXPECT_TRUE(m_dialog.isVisible());
}

}  // namespace
