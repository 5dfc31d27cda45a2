#pragma once

// Qt's own texts in the language a program chose: the standard buttons of message boxes (Yes, No,
// Cancel, OK) and the texts of Qt's file and print dialogs come from Qt's "qtbase" translation, which
// an application has to install itself; without it they read English whatever the language file says.
//
// GUI thread only: after the application object exists and before the dialogs that show these texts are
// built.

#include <memory>

#include <QString>
#include <QTranslator>

// Installs Qt's translation for `localeName` (a Qt locale name: "de", "pt_BR", "zh_TW") from Qt's
// translations folder on the application and returns it; it stays in effect until the returned
// translator is destroyed. Null, and nothing installed, for an empty name or when Qt ships no translation
// for that language: the standard buttons then read English.
//
// The application's layout direction stays as it was: Qt's Arabic and Persian translations would turn
// every window right to left, where the programs turn only the windows their language calls for.
std::unique_ptr<QTranslator> installQtTranslation(const QString& localeName);
