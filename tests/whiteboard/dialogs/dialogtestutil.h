#pragma once

// What the whiteboard dialogs' tests share: language texts (the shipped English file, or a folder of the
// test's own in which each caption is a text that names its group and key, so a caption taken from the
// wrong key shows), notes with painted pages, and answerers for the modal boxes the dialogs open.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVector>

#include "tests/support/filedialogchoice.h"
#include "whiteboard/model/records.h"
#include "whiteboard/settings/languagelists.h"

namespace dialogtest {

// The caption the test language file gives a key: "Config 301".
inline QString caption(const QString& group, int key) {
    return QStringLiteral("%1 %2").arg(group).arg(key);
}

// Writes `folder`/ENU.lng with every key of every list set to its caption, except the keys in
// `leaveOut` ("Config/381"), which the file lacks. Returns the file's path.
inline QString writeLanguageFile(const QString& folder, const QStringList& leaveOut = {}) {
    QDir().mkpath(folder);
    QByteArray content;
    for (int which = 0; which < LanguageLists::kListCount; ++which) {
        const auto list = static_cast<LanguageLists::TextList>(which);
        const QString group = LanguageLists::groupName(list);
        content += "[" + group.toUtf8() + "]\n";
        for (const int key : LanguageLists::keys(list)) {
            if (!leaveOut.contains(group + QLatin1Char('/') + QString::number(key))) {
                content += QString::number(key).toUtf8() + "=\"" + caption(group, key).toUtf8() + "\"\n";
            }
        }
        content += "\n";
    }
    const QString path = folder + QStringLiteral("/ENU.lng");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        return {};
    }
    return path;
}

// The lists read from the English file in `folder`, as the window reads them.
inline LanguageLists loadEnglish(const QString& folder) {
    LanguageLists lists;
    int language = 1;
    lists.LoadLanguage(language, folder + QLatin1Char('/'));
    return lists;
}

// The English texts as installed beside the executable (the test runs from the same bin folder).
inline LanguageLists englishTexts() {
    return loadEnglish(QCoreApplication::applicationDirPath() + QStringLiteral("/Language"));
}

// Clicks a check box or radio button on its indicator: only the indicator and the caption take the
// click, and on a wide button the caption may end well short of the middle.
inline void clickIndicator(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// A note whose page is `size` filled with `colour`.
inline NoteData paintedNote(const QString& create, QColor colour, QSize size = QSize(800, 600)) {
    NoteData note;
    note.Name = QStringLiteral("WhiteBoard");
    note.Create = create;
    note.Type = 1;
    note.PageImage = QImage(size, QImage::Format_RGB32);
    note.PageImage.fill(colour);
    return note;
}

// Answers every question box that becomes the active modal widget with `answer`, from a timer that runs
// inside the box's own event loop (so nothing waits), and remembers what each box asked.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box->isHidden()) {
                return;
            }
            ++seen;
            title = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            defaultButton = box->defaultButton();
            if (QAbstractButton* button = box->button(answer)) {
                button->click();
            } else {
                box->reject();
            }
        });
        m_timer.start(0);
    }

    int seen = 0;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QAbstractButton* defaultButton = nullptr;

private:
    QTimer m_timer;
};

// Answers the open-file dialogs the same way: chooses `file` (or cancels when it is empty) and remembers
// each dialog's title, start folder and name filters.
class FileDialogAnswerer {
public:
    explicit FileDialogAnswerer(QString file) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, file] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialog->isHidden()) {
                return;
            }
            ++seen;
            title = dialog->windowTitle();
            directory = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            if (file.isEmpty()) {
                dialog->reject();
            } else {
                chooseInFileDialog(dialog, file);
            }
        });
        m_timer.start(0);
    }

    int seen = 0;
    QString title;
    QString directory;
    QStringList filters;

private:
    QTimer m_timer;
};

}  // namespace dialogtest
