#pragma once

// The texts of Qt's standard buttons as a message box shows them now, with the translations installed on
// the application at this moment.

#include <ostream>

#include <QMessageBox>
#include <QPushButton>
#include <QString>

struct StandardButtonTexts {
    QString yes;
    QString no;
    QString cancel;
    QString ok;

    bool operator==(const StandardButtonTexts&) const = default;
};

inline void PrintTo(const StandardButtonTexts& texts, std::ostream* out) {
    *out << "{" << texts.yes.toStdString() << " | " << texts.no.toStdString() << " | " << texts.cancel.toStdString()
         << " | " << texts.ok.toStdString() << "}";
}

// Each literal as it stands, UTF-8: the expected words of a table row.
inline StandardButtonTexts buttonTexts(const char* yes, const char* no, const char* cancel, const char* ok) {
    return {QString::fromUtf8(yes), QString::fromUtf8(no), QString::fromUtf8(cancel), QString::fromUtf8(ok)};
}

inline StandardButtonTexts messageBoxButtonTexts() {
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
    return {box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::No)->text(),
            box.button(QMessageBox::Cancel)->text(), box.button(QMessageBox::Ok)->text()};
}
