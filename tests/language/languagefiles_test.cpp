// Every language file of the driver and of the whiteboard, held against the program's English file: the
// same groups and keys, the same placeholders and line breaks, no empty text where English has one, clean
// UTF-8 with every value quoted, the names the user sees on keys and controls kept, the buttons of the
// whiteboard's questions named as Qt's translation shows them, every character drawn by an installed font,
// and each file read through the program's own loader. The files are found in the source folders, so a
// file added there is checked without touching this test; the build lists say which files ship.

#include "driver/app/languagefiles.h"

#include <map>
#include <ostream>
#include <tuple>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGlyphRun>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>
#include <QTextLayout>
#include <QTranslator>

#include <gtest/gtest.h>

#include "driver/app/emptybus.h"
#include "driver/app/languagetexts.h"
#include "driver/app/vexapointer.h"
#include "tests/app/testfiles.h"
#include "tests/support/testservices.h"
#include "whiteboard/settings/languagelists.h"

namespace {

enum class Program { Driver, Whiteboard };

// Where each program's language files are written, and which of them the build ships beside it.
struct ProgramFiles {
    Program program;
    const char* name;
    const char* folder;
    const char* shipped;  // the build list, separated by ","
};

const ProgramFiles kPrograms[] = {
    {Program::Driver, "driver", VEXA_LANGUAGE_SOURCE_DIR, VEXA_SHIPPED_LANGUAGES},
    {Program::Whiteboard, "whiteboard", SCRIVAN_LANGUAGE_SOURCE_DIR, SCRIVAN_SHIPPED_LANGUAGES},
};

// The list of language names is no language file.
const QString kNamesFile = QStringLiteral("LangIndex.lng");
const QString kEnglish = QStringLiteral("ENU");
// The whiteboard's table has 24 rows; any other index reads English.
constexpr int kWhiteboardLanguages = 24;

const ProgramFiles& files(Program program) {
    return kPrograms[program == Program::Driver ? 0 : 1];
}

// The codes whose files the program looks for, in table order.
QStringList tableCodes(Program program) {
    QStringList codes;
    if (program == Program::Driver) {
        for (int i = 0; i < languages::kCount; ++i)
            codes << languages::code(i);
    } else {
        for (int i = 0; i < kWhiteboardLanguages; ++i)
            codes << LanguageLists::GetLanguageType(i);
    }
    return codes;
}

QSet<QString> shippedFiles(Program program) {
    const QStringList list = QString::fromUtf8(files(program).shipped).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

QSet<QString> writtenFiles(Program program) {
    const QStringList list =
        QDir(QString::fromUtf8(files(program).folder)).entryList({QStringLiteral("*.lng")}, QDir::Files);
    return QSet<QString>(list.begin(), list.end());
}

// A language file as its bytes say, read without Qt's INI reader: group -> key -> text, and what is wrong
// with the file as a whole.
struct RawFile {
    std::map<QString, std::map<QString, QString>> texts;
    QStringList problems;

    const QString* text(const QString& group, const QString& key) const {
        const auto g = texts.find(group);
        if (g == texts.end())
            return nullptr;
        const auto k = g->second.find(key);
        return k == g->second.end() ? nullptr : &k->second;
    }
};

// The escapes the INI reader turns into characters; a backslash before anything else, or a bare quote
// inside a text, would be read otherwise than written.
bool unescape(const QString& quoted, QString& text) {
    text.clear();
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        const QChar c = quoted.at(i);
        if (c == QLatin1Char('"'))
            return false;
        if (c != QLatin1Char('\\')) {
            text += c;
            continue;
        }
        if (++i == quoted.size())
            return false;
        switch (quoted.at(i).unicode()) {
            case 'n':
                text += QLatin1Char('\n');
                break;
            case 'r':
                text += QLatin1Char('\r');
                break;
            case '\\':
                text += QLatin1Char('\\');
                break;
            case '"':
                text += QLatin1Char('"');
                break;
            default:
                return false;
        }
    }
    return true;
}

bool isBidiEmbeddingOpen(char16_t c) {
    return c == 0x202A || c == 0x202B || c == 0x202D || c == 0x202E;  // LRE RLE LRO RLO, closed by PDF
}

bool isBidiIsolateOpen(char16_t c) {
    return c == 0x2066 || c == 0x2067 || c == 0x2068;  // LRI RLI FSI, closed by PDI
}

// Direction marks that are opened must be closed within the text, or they run on into what the program
// puts after it (the pen width tooltip appends its number).
bool bidiBalanced(const QString& text) {
    int embeddings = 0;
    int isolates = 0;
    for (const QChar c : text) {
        if (isBidiEmbeddingOpen(c.unicode()))
            ++embeddings;
        else if (c.unicode() == 0x202C && --embeddings < 0)
            return false;
        else if (isBidiIsolateOpen(c.unicode()))
            ++isolates;
        else if (c.unicode() == 0x2069 && --isolates < 0)
            return false;
    }
    return embeddings == 0 && isolates == 0;
}

RawFile readRaw(const QString& path) {
    RawFile raw;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        raw.problems << QStringLiteral("cannot be opened");
        return raw;
    }
    const QByteArray bytes = file.readAll();
    // The INI reader takes a byte order mark for part of the first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        raw.problems << QStringLiteral("starts with a byte order mark");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString content = decoder.decode(bytes);
    if (decoder.hasError())
        raw.problems << QStringLiteral("is not valid UTF-8");

    QString group;
    const QStringList lines = content.split(QLatin1Char('\n'));
    static const QRegularExpression keyLine(QStringLiteral(R"re(^([^=;\[\s][^=]*)="(.*)"$)re"));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString& line = lines.at(n);
        const QString where = QStringLiteral("line %1").arg(n + 1);
        for (const QChar c : line) {
            if (c.category() == QChar::Other_Control || c.unicode() == 0xFEFF || c.unicode() == 0xFFFD)
                raw.problems << QStringLiteral("%1 holds the character U+%2")
                                    .arg(where)
                                    .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                    .toUpper();
        }
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const QRegularExpressionMatch match = keyLine.match(line);
        QString text;
        if (!match.hasMatch() || !unescape(match.captured(2), text)) {
            raw.problems << where + QStringLiteral(" is no key=\"text\" line: ") + line;
            continue;
        }
        const QString key = match.captured(1);
        if (group.isEmpty())
            raw.problems << where + QStringLiteral(" has a key outside any group");
        if (raw.texts[group].count(key) != 0)
            raw.problems << where + QStringLiteral(" repeats [%1] %2").arg(group, key);
        if (!bidiBalanced(text))
            raw.problems << where + QStringLiteral(" leaves a direction mark open");
        raw.texts[group][key] = text;
    }
    return raw;
}

// What a text must carry over from the English one: the markers the program or Qt reads in it.
QStringList markers(const QString& text) {
    // Qt's argument markers (%1, %L1, %n), rich-text tags and the mnemonic sign of menu and button texts.
    static const QRegularExpression marker(QStringLiteral(R"(%L?\d+|%n|</?[A-Za-z][^<>]*>|&)"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.sort();
    return found;
}

// Names the user sees as they stand in every language: the programs' names, the key on the keyboard,
// the wizard's swap box (the form's own caption, never translated) and the web address. A translation
// holds each as often as the English text, or more. A program's name may take a grammatical ending where
// the language attaches one to names (Finnish "VexaPointerista", Korean "VexaPointer가"), but stays
// spelt as it is: translated, transliterated or dropped, it is lost.
struct KeptName {
    Program program;
    const char* group;  // nullptr: every group
    QStringList forms;  // the name, and the other labels the same thing carries on keyboards
    bool takesEnding;
};

const KeptName kKeptNames[] = {
    {Program::Driver, nullptr, {QStringLiteral("VexaPointer")}, true},
    {Program::Whiteboard, nullptr, {QStringLiteral("Scrivan")}, true},
    {Program::Whiteboard, nullptr, {QStringLiteral("https://scrivan.example")}, false},
    {Program::Driver, nullptr, {QStringLiteral("Esc"), QStringLiteral("Échap")}, false},
    {Program::Driver, "MESSAGEBOX", {QStringLiteral("Change Device")}, false},
};

// How often `text` holds one of `forms` as a word of its own; with `ending`, also followed by an ending in
// small or caseless letters ("VexaPointerin", "VexaPointer가"), though not run into another name or a
// number ("VexaPointerPro", "VexaPointer2").
int wordCount(const QString& text, const QStringList& forms, bool ending = false) {
    int count = 0;
    for (const QString& form : forms) {
        const QString after =
            ending ? QStringLiteral(R"((?![\p{Lu}\p{Lt}\p{N}]))") : QStringLiteral(R"((?![\p{L}\p{N}]))");
        const QRegularExpression word(QStringLiteral(R"((?<![\p{L}\p{N}]))") + QRegularExpression::escape(form) + after,
                                      QRegularExpression::UseUnicodePropertiesOption);
        for (auto it = word.globalMatch(text); it.hasNext(); it.next())
            ++count;
    }
    return count;
}

// The whiteboard's questions whose text names the buttons of the box: Qt's standard buttons, in Qt's own
// translation of the language, or English where Qt has none. The Qt locale of each whiteboard code is
// written out here, apart from the program's table.
const int kButtonQuestions[] = {135, 152};
// Yes, No and Cancel as the English texts name them.
const QStringList kEnglishButtons{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")};

const std::map<QString, QString> kQtLocales = {
    {QStringLiteral("ARA"), QStringLiteral("ar")},    {QStringLiteral("BGR"), QStringLiteral("bg")},
    {QStringLiteral("CHS"), QStringLiteral("zh_CN")}, {QStringLiteral("CHT"), QStringLiteral("zh_TW")},
    {QStringLiteral("CSY"), QStringLiteral("cs")},    {QStringLiteral("DAN"), QStringLiteral("da")},
    {QStringLiteral("DEU"), QStringLiteral("de")},    {QStringLiteral("ESN"), QStringLiteral("es")},
    {QStringLiteral("FAR"), QStringLiteral("fa")},    {QStringLiteral("FIN"), QStringLiteral("fi")},
    {QStringLiteral("FRA"), QStringLiteral("fr")},    {QStringLiteral("IND"), QStringLiteral("id")},
    {QStringLiteral("ITA"), QStringLiteral("it")},    {QStringLiteral("JPN"), QStringLiteral("ja")},
    {QStringLiteral("KOR"), QStringLiteral("ko")},    {QStringLiteral("LTH"), QStringLiteral("lt")},
    {QStringLiteral("NLD"), QStringLiteral("nl")},    {QStringLiteral("NON"), QStringLiteral("nb")},
    {QStringLiteral("PLK"), QStringLiteral("pl")},    {QStringLiteral("PTB"), QStringLiteral("pt_BR")},
    {QStringLiteral("ROM"), QStringLiteral("ro")},    {QStringLiteral("RUS"), QStringLiteral("ru")},
    {QStringLiteral("SVE"), QStringLiteral("sv")},
};

// A button's text as the user reads it: without the mnemonic, which is "&" before a letter, or in Chinese,
// Japanese and Korean a letter of its own after the word ("はい(&Y)").
QString withoutMnemonic(QString text) {
    static const QRegularExpression trailing(QStringLiteral(R"(\s*\(&[^)]\)$)"));
    return text.remove(trailing).remove(QLatin1Char('&'));
}

// The words of the Yes, No and Cancel buttons for a whiteboard code, read from Qt's translation file.
QStringList buttonWords(const QString& code) {
    const auto locale = kQtLocales.find(code);
    QTranslator qt;
    if (locale == kQtLocales.end() ||
        !qt.load(QStringLiteral("qtbase_") + locale->second, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return kEnglishButtons;
    const char* const sources[] = {"&Yes", "&No", "Cancel"};
    QStringList words;
    for (int i = 0; i < 3; ++i) {
        const QString translated = qt.translate("QPlatformTheme", sources[i]);
        words << (translated.isEmpty() ? kEnglishButtons.at(i) : withoutMnemonic(translated));
    }
    return words;
}

// Driver texts that tell the user to click a control name it with that control's own text, so that they
// agree in every language (the arrows of the page buttons aside).
struct NamedControl {
    const char* group;
    const char* key;
    const char* controlGroup;
    const char* controlKey;
};

const NamedControl kNamedControls[] = {
    {"MESSAGEBOX", "M5", "CONFIGURATION", "C14"},   // the question's first button
    {"MESSAGEBOX", "M5", "CONFIGURATION", "C13"},   // and its second
    {"MESSAGEBOX", "M9", "TRAY ICON MENU", "T2"},   // the camera view button of the same page
    {"MESSAGEBOX", "M10", "CONFIGURATION", "C12"},  // the next page button
    {"AutoUpdate", "2107", "CONFIGURATION", "C12"},
    {"MESSAGEBOX", "M12", "CONFIGURATION", "C15"},  // the manual calibration button
    {"MESSAGEBOX", "M13", "CONFIGURATION", "C16"},  // and the automatic one
};

QString withoutArrows(QString text) {
    text.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    return text.trimmed();
}

// Whether the machine's fonts draw every character of `text` in `font` or its fallbacks; a character no
// font holds shows as a box.
bool drawable(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        if (run.glyphIndexes().contains(0))
            return false;
    }
    return true;
}

struct LanguageFile {
    Program program;
    QString code;
    QString path;
};

// Names a case by its file, not by its bytes.
void PrintTo(const LanguageFile& file, std::ostream* out) {
    *out << file.path.toStdString();
}

std::vector<LanguageFile> languageFiles() {
    std::vector<LanguageFile> found;
    for (const ProgramFiles& program : kPrograms) {
        QStringList names = writtenFiles(program.program).values();
        names.sort();
        for (const QString& name : names) {
            if (name != kNamesFile)
                found.push_back({program.program, QFileInfo(name).completeBaseName(),
                                 QDir(QString::fromUtf8(program.folder)).filePath(name)});
        }
    }
    return found;
}

// The driver's loader: config.ini names the file's row, the controller chooses and reads the file.
void checkDriverLoader(const LanguageFile& file, const RawFile& raw) {
    const int row = static_cast<int>(tableCodes(Program::Driver).indexOf(file.code));
    const QString config =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/config.ini");
    ASSERT_TRUE(writeTestFile(config, QStringLiteral("[Configuration]\nLanguageID=%1\n").arg(row + 1).toUtf8()));
    EmptyBus bus;
    vexatest::TestServices services{bus};
    VexaPointer controller(services);
    controller.loadLanguageFrom(QFileInfo(file.path).absolutePath());
    QFile::remove(config);
    ASSERT_EQ(controller.languagePath(), file.path);
    EXPECT_EQ(controller.LanguageIndex, row);

    const LanguageTexts& texts = controller.texts();
    const struct {
        const char* group;
        const char* prefix;
        QString (LanguageTexts::*text)(int) const;
        int size;
    } groups[] = {
        {"TRAY ICON MENU", "T", &LanguageTexts::t, static_cast<int>(std::tuple_size_v<decltype(LanguageTexts::T)>)},
        {"CONFIGURATION", "C", &LanguageTexts::c, static_cast<int>(std::tuple_size_v<decltype(LanguageTexts::C)>)},
        {"CALIBRATION WINDOW", "CW", &LanguageTexts::cw,
         static_cast<int>(std::tuple_size_v<decltype(LanguageTexts::CW)>)},
        {"MESSAGEBOX", "M", &LanguageTexts::m, static_cast<int>(std::tuple_size_v<decltype(LanguageTexts::M)>)},
    };
    for (const auto& [group, keys] : raw.texts) {
        for (const auto& [key, text] : keys) {
            QString read;
            bool known = group == QLatin1String("AutoUpdate") && key == QLatin1String("2107");
            if (known)
                read = texts.text2107;
            for (const auto& g : groups) {
                const QString prefix = QLatin1String(g.prefix);
                if (group != QLatin1String(g.group) || !key.startsWith(prefix))
                    continue;
                bool number = false;
                const int n = key.mid(prefix.size()).toInt(&number);
                if (number && n >= 1 && n <= g.size) {
                    read = (texts.*g.text)(n);
                    known = true;
                }
            }
            EXPECT_TRUE(known) << "[" << group.toStdString() << "] " << key.toStdString() << " is never read";
            if (known) {
                EXPECT_EQ(read, text) << "[" << group.toStdString() << "] " << key.toStdString();
            }
        }
    }
}

// The whiteboard's loader: the setting names the file's index, the lists are filled from the file.
void checkWhiteboardLoader(const LanguageFile& file, const RawFile& raw) {
    int setting = static_cast<int>(tableCodes(Program::Whiteboard).indexOf(file.code));
    LanguageLists texts;
    ASSERT_TRUE(texts.LoadLanguage(setting, QFileInfo(file.path).absolutePath() + QLatin1Char('/')));
    ASSERT_EQ(texts.languageFile(), file.path);
    for (const auto& [group, keys] : raw.texts) {
        int list = -1;
        for (int i = 0; i < LanguageLists::kListCount; ++i) {
            if (LanguageLists::groupName(static_cast<LanguageLists::TextList>(i)) == group)
                list = i;
        }
        for (const auto& [key, text] : keys) {
            bool number = false;
            const int k = key.toInt(&number);
            const bool known =
                list >= 0 && number && LanguageLists::position(static_cast<LanguageLists::TextList>(list), k) >= 0;
            EXPECT_TRUE(known) << "[" << group.toStdString() << "] " << key.toStdString() << " is never read";
            if (known) {
                EXPECT_EQ(texts.text(static_cast<LanguageLists::TextList>(list), k), text)
                    << "[" << group.toStdString() << "] " << key.toStdString();
            }
        }
    }
}

class ShippedLanguageFile : public ::testing::TestWithParam<LanguageFile> {};

TEST_P(ShippedLanguageFile, MatchesTheEnglishFileAndLoads) {
    const LanguageFile& file = GetParam();
    const ProgramFiles& program = files(file.program);
    SCOPED_TRACE(file.path.toStdString());

    const RawFile english =
        readRaw(QDir(QString::fromUtf8(program.folder)).filePath(kEnglish + QStringLiteral(".lng")));
    ASSERT_TRUE(english.problems.isEmpty()) << "English file: " << english.problems.join('\n').toStdString();
    const RawFile raw = readRaw(file.path);
    EXPECT_TRUE(raw.problems.isEmpty()) << raw.problems.join('\n').toStdString();
    ASSERT_TRUE(tableCodes(file.program).contains(file.code))
        << file.code.toStdString() << " is no code of the " << program.name << "'s language table";

    for (const auto& [group, keys] : english.texts) {
        for (const auto& [key, englishText] : keys) {
            const std::string name = "[" + group.toStdString() + "] " + key.toStdString();
            const QString* text = raw.text(group, key);
            if (text == nullptr) {
                ADD_FAILURE() << name << " is missing";
                continue;
            }
            if (!englishText.isEmpty()) {
                EXPECT_FALSE(text->trimmed().isEmpty()) << name << " is empty";
            }
            EXPECT_EQ(markers(*text), markers(englishText)) << name << ": " << text->toStdString();
            EXPECT_EQ(text->count(QLatin1Char('\n')), englishText.count(QLatin1Char('\n'))) << name << " line breaks";
            // Leading and trailing spaces pad group box titles away from their frame.
            EXPECT_EQ(text->startsWith(QLatin1Char(' ')), englishText.startsWith(QLatin1Char(' '))) << name;
            EXPECT_EQ(text->endsWith(QLatin1Char(' ')), englishText.endsWith(QLatin1Char(' '))) << name;
            for (const KeptName& kept : kKeptNames) {
                if (kept.program == file.program && (kept.group == nullptr || group == QLatin1String(kept.group))) {
                    EXPECT_GE(wordCount(*text, kept.forms, kept.takesEnding), wordCount(englishText, kept.forms))
                        << name << " loses " << kept.forms.first().toStdString() << ": " << text->toStdString();
                }
            }
        }
    }
    // The wizard draws its texts in Tahoma, or what the system puts in its place; the whiteboard in the
    // standard font.
    const QFont font = file.program == Program::Driver ? QFont(QStringLiteral("Tahoma")) : QFont();
    for (const auto& [group, keys] : raw.texts) {
        for (const auto& [key, text] : keys) {
            EXPECT_TRUE(drawable(text, font)) << "[" << group.toStdString() << "] " << key.toStdString()
                                              << " has characters no installed font draws: " << text.toStdString();
            if (english.text(group, key) == nullptr)
                ADD_FAILURE() << "[" << group.toStdString() << "] " << key.toStdString()
                              << " is not in the English file";
        }
    }
    if (file.program == Program::Whiteboard) {
        const QStringList words = buttonWords(file.code);
        for (const int key : kButtonQuestions) {
            const QString* text = raw.text(QStringLiteral("Messages"), QString::number(key));
            const QString* englishText = english.text(QStringLiteral("Messages"), QString::number(key));
            if (text == nullptr || englishText == nullptr)
                continue;  // reported above
            for (qsizetype i = 0; i < words.size(); ++i) {
                EXPECT_GE(wordCount(*text, {words.at(i)}), wordCount(*englishText, {kEnglishButtons.at(i)}))
                    << "[Messages] " << key << " does not name the button \"" << words.at(i).toStdString()
                    << "\" as the box shows it: " << text->toStdString();
            }
        }
    }
    if (file.program == Program::Driver) {
        for (const NamedControl& named : kNamedControls) {
            const QString* text = raw.text(QLatin1String(named.group), QLatin1String(named.key));
            const QString* control = raw.text(QLatin1String(named.controlGroup), QLatin1String(named.controlKey));
            if (text != nullptr && control != nullptr) {
                EXPECT_TRUE(text->contains(withoutArrows(*control), Qt::CaseInsensitive))
                    << named.key << " does not name " << named.controlKey << " \"" << control->toStdString()
                    << "\": " << text->toStdString();
            }
        }
        checkDriverLoader(file, raw);
    } else {
        checkWhiteboardLoader(file, raw);
    }
}

INSTANTIATE_TEST_SUITE_P(Written, ShippedLanguageFile, ::testing::ValuesIn(languageFiles()),
                         [](const ::testing::TestParamInfo<LanguageFile>& info) {
                             return std::string(files(info.param.program).name) + "_" + info.param.code.toStdString();
                         });

// A file written but left out of the build list never reaches the user; a listed file must exist.
TEST(ShippedLanguages, TheBuildShipsEveryFileWritten) {
    for (const ProgramFiles& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const QSet<QString> written = writtenFiles(program.program);
        const QSet<QString> shipped = shippedFiles(program.program);
        for (const QString& name : written)
            EXPECT_TRUE(shipped.contains(name)) << name.toStdString() << " is written but not in the build list";
        for (const QString& name : shipped)
            EXPECT_TRUE(written.contains(name)) << name.toStdString() << " is in the build list but not written";
        EXPECT_TRUE(shipped.contains(kEnglish + QStringLiteral(".lng")));
        EXPECT_TRUE(shipped.contains(kNamesFile));
    }
}

// Every language of each program's table ships its own file, named by that program's code (the two tables
// name some languages differently, BUL and BGR for Bulgarian). A language without one falls back to English.
TEST(LanguageCompleteness, EveryCodeOfEachTableShipsAFile) {
    for (const ProgramFiles& program : kPrograms) {
        const QSet<QString> shipped = shippedFiles(program.program);
        QStringList missing;
        for (const QString& code : tableCodes(program.program)) {
            if (!shipped.contains(code + QStringLiteral(".lng")))
                missing << code;
        }
        EXPECT_TRUE(missing.isEmpty()) << "the " << program.name << " ships no file for "
                                       << missing.join(QStringLiteral(", ")).toStdString();
    }
}

}  // namespace
