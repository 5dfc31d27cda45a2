/*
 * Prepares icon lists and fills them with page thumbnails. setUpThumbnailList sets the look and
 * the sizes of a list, and addNoteThumbnails then titles the notes and appends one item for each.
 */
#include "whiteboard/dialogs/thumbnaillist.h"

#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPixmap>

void setUpThumbnailList(QListWidget* list, QSize iconSize, QSize gridSize) {
    list->setViewMode(QListView::IconMode);
    list->setIconSize(iconSize);
    list->setGridSize(gridSize);
    // Static movement also turns dragging off in Qt, so the calls that enable drag and drop have
    // to come after this one.
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setFrameShape(QFrame::Box);
    list->setFrameShadow(QFrame::Plain);
    list->setDragEnabled(true);
    list->setAcceptDrops(true);
    list->setStyleSheet(QStringLiteral("QIcon{border:black;outline:black;}"));
}

QPixmap stretchedThumbnail(const QImage& picture, QSize size) {
    return QPixmap::fromImage(picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void addNoteThumbnails(QListWidget* list, QVector<NoteData>& notes, const QString& titleFormat, QSize iconSize) {
    for (int i = 0; i < notes.size(); ++i) {
        NoteData& note = notes[i];
        note.Title = titleFormat.arg(i + 1);
        // The list takes ownership of the item in addItem, so nothing here deletes it.
        auto* item = new QListWidgetItem(QIcon(stretchedThumbnail(note.PageImage, iconSize)), note.Title);
        item->setBackground(Qt::black);
        item->setForeground(Qt::yellow);
        list->addItem(item);
    }
}
