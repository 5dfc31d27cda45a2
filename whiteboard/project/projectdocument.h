#pragma once

// The parts of a whiteboard document that a project file holds, as plain containers of the model's
// records. The window keeps these as its own members; it hands a copy to ProjectFile to save and gets
// one filled on open. Plain value of implicitly shared Qt containers: a copy costs next to nothing and may
// be handed to another thread, each thread then working on its own copy.

#include <array>

#include <QHash>
#include <QString>
#include <QVector>

#include "whiteboard/model/records.h"

struct ProjectDocument {
    QVector<NoteData> notes;  // page order
    // Per pointer (0 the mouse, 1 to 3 the pens): position k of both lists is the object with EventID k.
    std::array<QVector<EventMaster>, kPointerCount> masters;
    std::array<QVector<EventDetail>, kPointerCount> details;
    std::array<int, kPointerCount> nextEventId{};  // EventID of each pointer's next record
    FreePenMap freePens;                           // samples of every free-hand object, by object key
    QVector<QString> images;                       // absolute picture paths; an image object's StrData indexes it
    int imageCount = 0;                            // entries of `images`, the index the next picture gets

    // Filled by the readers, not saved: each picture restored into the temp folder by this open, and the
    // work-folder file it came from, so that two different pictures of one file name stay two files.
    QHash<QString, QString> restoredCopies;
};
