#pragma once

// The clip-art browser: a one-level tree of the clip-art folder, a list of the pictures of the folder
// clicked in it, a preview, and two ways to use a picture: a double click inserts it as an image object,
// the Background button makes it the current note's background.
//
// The tree is built once by InitData from the folder as it is then. The current folder and current name
// persist between showings; the path reported is always current folder + "/" + current name, whatever
// they hold. Borrows the window's text lists (never frees them). GUI thread only.

#include <memory>

#include <QDialog>
#include <QSize>
#include <QString>
#include <QVector>

class QListWidgetItem;
class QTreeWidgetItem;

namespace Ui {
class clipart;
}

class clipart : public QDialog {
    Q_OBJECT

public:
    explicit clipart(QWidget* parent = nullptr);
    ~clipart() override;

    // Once, after construction, with the clip-art folder (the executable's folder + "/Clipart/"): builds
    // the folder tree, sets up the list and connects the widgets.
    void InitData(QString folder);
    // Borrows the window's `Common` and `Clipart` lists and sets the captions from them.
    void SetLanguage(QVector<QString>& common, QVector<QString>& clipartTexts);

    // What the list shows and what the next signal will name.
    const QString& currentFolder() const { return m_currentFolder; }
    const QString& currentName() const { return m_currentName; }

signals:
    // `path`: current folder + "/" + current name.
    void InsertImage(QString path);
    void InsertBackGroundImage(QString path);

public slots:
    // A folder of the tree: its pictures fill the list (the top item lists nothing).
    void SelectItem(QTreeWidgetItem* item, int column);
    // A picture of the list: shown in the preview.
    void SelectItem(QListWidgetItem* item);
    void InsertImage(QListWidgetItem* item);
    void InsertBackGroundImage();

private:
    void SetTreeWidgetData();
    void SetListWidgetData();

    std::unique_ptr<Ui::clipart> ui;
    QVector<QString>* m_common = nullptr;
    QVector<QString>* m_clipartTexts = nullptr;
    QSize m_iconSize;  // 150 x 150 once InitData ran
    QString m_currentFolder;
    QString m_currentName;
    QString m_rootName;  // "ClipArt", the tree's top item
    QString m_folder;    // the clip-art folder given to InitData
};
