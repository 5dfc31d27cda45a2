#pragma once

// The whiteboard's texts in the chosen language: the nine text lists read from one language file, the
// path of that file and the right-to-left flag.
//
// A language file is an INI file (UTF-8) named by a three-letter code and ".lng" in the language folder,
// with the groups Common, Messages, Config, Clipart, Note List, Print, Save Note, Hint and Menu whose keys
// are decimal numbers. Each list holds its group's texts in a fixed key order, so a text is found by its
// position; a key the file lacks is an empty text at its position and the positions never shift.
//
// Owned by the window, filled once at start-up; GUI thread only. The dialogs borrow the lists.

#include <array>
#include <memory>

#include <QString>
#include <QTranslator>
#include <QVector>

class LanguageLists {
public:
    enum TextList { Common, Messages, Config, Clipart, NoteList, Print, SaveNote, Hint, Menu };
    static constexpr int kListCount = 9;

    // The code of a language index (0 "KOR" to 23 "ARA"); "ENU" for any other index.
    static QString GetLanguageType(int index);

    // The code of the default QLocale's language, and its index through `index`. Chinese is told apart by
    // the locale's territory: China and Singapore read Simplified, Taiwan and Hong Kong Traditional, any
    // other territory, like every language without a file of its own, English (index 1).
    static QString GetLocalLanguageType(int& index);

    // Chooses the language, reads its file and fills the lists anew. A negative `language` follows the
    // system locale and is replaced by the locale's index (so that the settings store it). The file is
    // `languageFolder` (ending in "/") + code + ".lng", or ENU.lng there when that file is missing.
    // Indexes above 22 (Arabic, and any beyond the table) are right to left. False, and logged, when
    // neither file exists: every text is then empty. Qt's own translation of the language read (standard
    // buttons, Qt's dialogs) replaces the one installed before, none for English, for the English fallback
    // or where Qt ships none; it stays installed on the application while these lists live.
    bool LoadLanguage(int& language, const QString& languageFolder);

    // The group of a list as the file names it ("Note List" for NoteList).
    static QString groupName(TextList list);
    // The keys of a list in list order.
    static QVector<int> keys(TextList list);
    // The position of `key` in `list`; -1 when the list has no such key.
    static int position(TextList list, int key);

    QVector<QString>& list(TextList which) { return m_lists[static_cast<std::size_t>(which)]; }
    const QVector<QString>& list(TextList which) const { return m_lists[static_cast<std::size_t>(which)]; }
    // The text of `key` in `list` ("Messages" text 122); empty for a key the list has not.
    QString text(TextList which, int key) const;

    // The language file read (or looked for); the dialogs that read further captions get this path.
    const QString& languageFile() const { return m_languageFile; }
    bool rightToLeft() const { return m_rightToLeft; }

    // Empties every list (shut-down).
    void clear();

private:
    std::array<QVector<QString>, kListCount> m_lists;
    QString m_languageFile;
    bool m_rightToLeft = false;
    // Owned, so that the lists move but never copy: two owners would remove it from the application twice.
    std::unique_ptr<QTranslator> m_qtTranslation;
};
