#pragma once

// The small folder picker of the note export and settings dialogs: a tree of the file system's folders
// (names only) and Ok and Cancel. Ok (or Return) hands over the last folder clicked or reached with the
// arrow keys, as an absolute path without a trailing "/" (empty when none was chosen yet); Cancel (or
// Escape) closes without a signal. Its captions come
// straight from the language file given to InitData, once.
//
// Created once by its owning dialog, as that dialog's Qt child, and kept hidden between uses; the chosen
// path and the tree state persist between showings. GUI thread only.

#include <memory>

#include <QDialog>
#include <QModelIndex>
#include <QString>

class QFileSystemModel;

namespace Ui {
class SelectDirectory;
}

class SelectDirectory : public QDialog {
    Q_OBJECT

public:
    explicit SelectDirectory(QWidget* parent = nullptr);
    ~SelectDirectory() override;

    // Empties the chosen path, builds the folder tree from the top of the file system, reads the captions
    // from `language_file` (an INI file, UTF-8) and wires the buttons.
    void InitData(const QString& language_file);
    // The captions from the language file: [Common] 1 and 2 for the buttons, [Config] 301 for the title;
    // a missing key gives an empty caption.
    void SetLanguage();

public slots:
    // The chosen path becomes the absolute path of the folder clicked or made current.
    void GetFilePath(const QModelIndex& index);
    // Ok: emits SetFilePath(QString) with the chosen path, then closes.
    void SetFilePath();

signals:
    void SetFilePath(QString path);

private:
    QFileSystemModel* m_model = nullptr;  // Qt child; made by InitData
    std::unique_ptr<Ui::SelectDirectory> ui;
    QString m_path;
    QString m_languageFile;
};
