#pragma once

// The icon grids of the note list, print and clip-art dialogs, and the thumbnails shown in them. Sizes are
// in pixels. GUI thread only.

#include <QSize>
#include <QString>
#include <QVector>

#include "whiteboard/model/records.h"

class QImage;
class QListWidget;
class QPixmap;

// Makes `list` a grid of fixed `gridSize` cells holding `iconSize` icons: items stay where they are put,
// the grid rewraps on resize, and only the vertical scroll bar shows (when needed).
void setUpThumbnailList(QListWidget* list, QSize iconSize, QSize gridSize);

// `picture` stretched over `size`, whatever its proportions: a thumbnail fills its cell.
QPixmap stretchedThumbnail(const QImage& picture, QSize size);

// Titles every note of `notes` `titleFormat` with its position from 1 ("Note %1"), writing the title into
// the note, and adds it to `list` as a yellow-on-black thumbnail of its page.
void addNoteThumbnails(QListWidget* list, QVector<NoteData>& notes, const QString& titleFormat, QSize iconSize);
