#pragma once

// The driver's language texts: the tray (T), configuration (C), calibration window (CW) and message
// (M) groups and the single text 2107. Each group is one array in key order, T1 at T[0]; the setup
// wizard looks texts up by key number. Read once on the GUI thread at start-up, read-only after.

#include <array>

#include <QString>

struct LanguageTexts {
    std::array<QString, 11> T;
    std::array<QString, 27> C;
    std::array<QString, 3> CW;
    std::array<QString, 20> M;
    QString text2107;

    // The text of key number `key` of a group (m(2) is M2); empty for a number outside the group.
    QString t(int key) const { return at(T, key); }
    QString c(int key) const { return at(C, key); }
    QString cw(int key) const { return at(CW, key); }
    QString m(int key) const { return at(M, key); }

private:
    template <std::size_t N>
    static QString at(const std::array<QString, N>& group, int key) {
        return key >= 1 && key <= static_cast<int>(N) ? group[static_cast<std::size_t>(key - 1)] : QString();
    }
};

// Reads a language file (INI; groups "TRAY ICON MENU", "CONFIGURATION", "CALIBRATION WINDOW",
// "MESSAGEBOX" and "AutoUpdate") into `texts`. Every text is replaced: a missing key gives an empty
// text, an unquoted text with commas comes back whole (its parts joined by ", "). Returns false, and logs, when the
// file is missing or cannot be read; the texts are then empty.
bool readLanguageFile(const QString& path, LanguageTexts& texts);
