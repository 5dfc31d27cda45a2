/*
 * Links three views by clicks: a tree item fills the list, a list item fills the preview, and a
 * double click or the background button emits a path. The slots share m_currentFolder and
 * m_currentName, which the selecting slots write and the emitting slots join. InitData makes the
 * connections, so the widgets do nothing before it has run.
 */
#include "whiteboard/dialogs/clipart.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "ui_clipart.h"
#include "whiteboard/dialogs/dialogtexts.h"
#include "whiteboard/dialogs/thumbnaillist.h"

namespace {

// Folders and files alike, without "." and "..", in the order the file system gives them.
QFileInfoList entriesOf(const QString& path) {
    return QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
}

}  // namespace

clipart::clipart(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::clipart>()) {
    ui->setupUi(this);
}

clipart::~clipart() = default;

void clipart::InitData(QString folder) {
    m_folder = folder;
    ui->label->setAlignment(Qt::AlignCenter);
    m_iconSize = QSize(150, 150);
    m_rootName = QStringLiteral("ClipArt");
    // Both calls read members set above: the tree needs the folder and root name, the list the
    // icon size.
    SetTreeWidgetData();
    SetListWidgetData();

    // A repeated connect would add a second link and make one double click emit twice, hence the
    // single InitData call.
    connect(ui->treeWidget, &QTreeWidget::itemClicked, this, qOverload<QTreeWidgetItem*, int>(&clipart::SelectItem));
    connect(ui->listWidget, &QListWidget::itemClicked, this, qOverload<QListWidgetItem*>(&clipart::SelectItem));
    connect(ui->listWidget, &QListWidget::itemDoubleClicked, this, qOverload<QListWidgetItem*>(&clipart::InsertImage));
    // Both buttons act on press, not on release.
    connect(ui->closebtn, &QPushButton::pressed, this, &QDialog::close);
    connect(ui->backgroundbtn, &QPushButton::pressed, this, qOverload<>(&clipart::InsertBackGroundImage));
}

void clipart::SetLanguage(QVector<QString>& common, QVector<QString>& clipartTexts) {
    m_common = &common;
    m_clipartTexts = &clipartTexts;
    setWindowTitle(listText(m_clipartTexts, LanguageLists::Clipart, 400));
    ui->backgroundbtn->setText(listText(m_clipartTexts, LanguageLists::Clipart, 405));
    ui->closebtn->setText(listText(m_common, LanguageLists::Common, 4));
}

void clipart::SetTreeWidgetData() {
    ui->treeWidget->clear();
    auto* top = new QTreeWidgetItem();
    top->setText(0, m_rootName);
    // Column 2 carries the full path, which SelectItem reads back as the folder to list.
    top->setText(2, m_folder);
    ui->treeWidget->addTopLevelItem(top);
    // One level only: sub-folders of sub-folders are not shown.
    for (const QFileInfo& entry : entriesOf(m_folder)) {
        auto* child = new QTreeWidgetItem(top);
        child->setText(0, entry.fileName());
        if (entry.isFile())
            child->setText(1, QString::number(entry.size()));
        child->setText(2, entry.filePath());
    }
}

void clipart::SetListWidgetData() {
    setUpThumbnailList(ui->listWidget, m_iconSize, QSize(170, 170));
}

void clipart::SelectItem(QTreeWidgetItem* item, int) {
    // The top item is recognised by its text; a click on it leaves the list and current folder as
    // they were.
    if (!item || item->text(0) == m_rootName)
        return;
    ui->listWidget->clear();
    m_currentFolder = item->text(2);
    for (const QFileInfo& entry : entriesOf(m_currentFolder)) {
        QImage picture;
        // Loading decides what counts as a picture, so no list of extensions is needed; folders
        // are skipped before a load is tried.
        if (!entry.isFile() || !picture.load(entry.filePath()))
            continue;
        auto* listItem = new QListWidgetItem(QIcon(stretchedThumbnail(picture, m_iconSize)), entry.fileName());
        listItem->setToolTip(entry.fileName());
        listItem->setBackground(Qt::white);
        listItem->setForeground(Qt::black);
        ui->listWidget->addItem(listItem);
    }
}

void clipart::SelectItem(QListWidgetItem* item) {
    if (!item)
        return;
    m_currentName = item->text();
    // QIcon does not scale pixmaps up, so the preview is no larger than the thumbnail, although
    // 170 x 170 is asked for.
    ui->label->setPixmap(item->icon().pixmap(QSize(170, 170)));
}

void clipart::InsertImage(QListWidgetItem* item) {
    if (!item)
        return;
    // Set here too, so the name is right whatever was selected before. The QString argument below
    // picks the signal, not this slot.
    m_currentName = item->text();
    emit InsertImage(m_currentFolder + QLatin1Char('/') + m_currentName);
}

void clipart::InsertBackGroundImage() {
    // Uses the last picture clicked: folder "pics/animals" and name "cat.png" give
    // "pics/animals/cat.png".
    emit InsertBackGroundImage(m_currentFolder + QLatin1Char('/') + m_currentName);
}
