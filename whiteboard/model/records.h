#pragma once

// The whiteboard document's records: what each drawn object is (`EventMaster`), its geometry and look
// (`EventDetail`), the samples of a free-hand stroke (`FreePenPoints`) and one note (`NoteData`); the two
// enums with their conversions from numbers and names; and the object key that names an object.
//
// Points and rectangles are window pixels (whole numbers). Records are plain values, held by value in Qt
// containers and copied freely; nothing here owns anything else. No locking: the whiteboard touches its
// document from the GUI thread only. Field order and widths are those the project file carries.

#include <array>
#include <optional>

#include <QColor>
#include <QImage>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>
#include <QtGlobal>

// Pointers that draw: 0 the mouse, 1 to 3 the driver's pens.
inline constexpr int kPointerCount = 4;

// `StrData` of every object that is not an image.
inline constexpr quint16 kNoImage = 65535;

// The current tool of the window and the kind of a recorded object. The numbers are stored in project
// files and must not change.
enum ToolKind : qint32 {
    ekNone = 0,
    ekNoteChange = 1,
    ekImage = 2,
    ekFree = 3,
    ekBrush = 4,
    ekLine = 5,
    ekCircle = 6,
    ekFillCircle = 7,
    ekRect = 8,
    ekFillRect = 9,
    ekEllipse = 10,
    ekFillEllipse = 11,
    ekBArrow = 12,
    ekEArrow = 13,
    ekSelect = 14,
    ekEraseAll = 15,
    ekSelEraser = 16,
    ekAreaEraser = 17,
    ekZoomFix = 18,
    ekZoomRect = 19,
    ekZoomIn = 20,
    ekZoomOut = 21,
    ekMove = 22,
    ekResize = 23,
    ekRotate = 24,
    ekDelAll = 25,
    ekDel = 26,
    ekZoom = 27,
    ekScroll = 28,
    ekMoveAll = 29,
    ekPaste = 30,
    ekStartRec = 31,
    ekEndRec = 32,
    ekFreeEraser = 33,
};

// What a free-hand sample was: the press, a move or the release.
enum MouseAction : qint32 {
    mobNone = 0,
    mobDown = 1,
    mobMove = 2,
    mobUp = 3,
};

// 0 to 33 give the kind of that number; every other number gives ekFree.
ToolKind GetToolKindFromInt(int value);

// 1, 2 and 3 give mobDown, mobMove and mobUp; every other number, 0 included, gives mobNone.
MouseAction GetMouseActionFromInt(int value);

// The kind whose name equals `name` exactly (case-sensitive), looked up from "ekNoteChange" to
// "ekFreeEraser"; any other text, "ekNone" and the empty text included, gives ekFree.
ToolKind GetToolKindFromString(const QString& name);

// What an object is and on which note; one per object, in its pointer's master list.
struct EventMaster {
    quint16 EventID = 0;           // position in its pointer's lists (see the key invariant below)
    double MediaPos = 0.0;         // always 0.0; carried in project files
    ToolKind TEventKind = ekNone;  // the tool that drew it, or ekImage for an image object
    quint16 StrData = kNoImage;    // ekImage: index into the document's image list; else kNoImage
    double Scale = 1.0;            // drawing scale at recording; always 1.0
    quint16 VScroll = 0;           // always 0
    quint16 HScroll = 0;           // always 0
    quint16 TouchIndex = 0;        // pointer index (0 to 3) whose lists hold the object
    QString NoteName;              // `Create` stamp of the note the object lies on
    QString SpareText;             // always empty; not saved
};

// Geometry and look of an object; the k-th detail of a pointer belongs to its k-th master.
struct EventDetail {
    quint16 EventID = 0;            // the same number as in the master record
    QPoint osP;                     // start point: press point of the drag (circle centre, image top-left)
    QPoint oeP;                     // end point: release point; moving a shape or image moves both
    QPoint msP;                     // copy of osP taken at recording; never changed afterwards
    QPoint meP;                     // copy of oeP taken at recording; never changed afterwards
    QRect OriginRT;                 // always null (0, 0, 0 x 0)
    QRect BoundRT;                  // always null
    QColor PenColor;                // alpha included (127 highlighter, else 255); invalid until set
    quint16 PenWidth = 0;           // line width in pixels
    float Angle = 0.0f;             // always 0
    bool Deleted = false;           // erased; erased objects stay in the lists and in project files
    bool Selected = false;          // run time only; never saved
    quint16 Transparent = 0;        // alpha of PenColor, 0 to 255
    quint16 NoteWidth = 0;          // window width in pixels at recording
    quint16 NoteHeight = 0;         // window height in pixels at recording
    std::array<qint32, 8> Spare{};  // always 0; not saved
};

// One sample of a free-hand stroke.
struct FreePenPoints {
    quint16 EventID = 0;                  // the EventID the stroke receives when it is recorded
    double MediaPos = 0.0;                // always 0.0
    quint16 Press = 0;                    // always 0
    QPoint oP;                            // sample position; moving the stroke moves it
    QPoint mP;                            // always (0, 0)
    ::MouseAction MouseAction = mobNone;  // mobDown at the press, mobMove per move, mobUp at the release
};

// One note (page).
struct NoteData {
    QString Name;      // paper name of a paper note, the picture's name of an image note
    QString Create;    // time stamp taken when the note is made: the note's identity, its objects' NoteName
    QString Path;      // background picture file
    QString Title;     // display title; not saved
    QImage PageImage;  // rendered page, background and objects; not saved
    qint32 Type = 0;   // 1 paper background, 2 image background; set by whoever fills the record
};

// Samples of every recorded free-hand object, under its object key; QMap keeps the keys in ascending
// order of their texts (so "0-10" comes before "0-2"), the order project files list them in.
using FreePenMap = QMap<QString, QVector<FreePenPoints>>;

// The object key: "%1-%2" of the pointer index and the object's position in that pointer's lists, plain
// decimal. Invariant: an object's EventID equals that position, because records are only ever appended
// (erasing only sets Deleted), every record takes its EventID from its pointer's next-EventID counter and
// advances it by one, and the counters start at 0 with every document and advance by one per record
// read from a project file. So the key built from the counter at recording and the key built from the
// position later are the same text.
struct ObjectKey {
    int pointer = 0;   // 0 to 3
    int position = 0;  // index into that pointer's lists, >= 0
};

QString MakeObjectKey(int pointer, int position);
inline QString MakeObjectKey(ObjectKey key) {
    return MakeObjectKey(key.pointer, key.position);
}

// The key's parts when it has exactly two "-"-separated parts of plain decimal digits with the pointer
// at most 3; std::nullopt otherwise (such keys are skipped by whoever meets them). Signs, spaces, leading
// zeros and other characters are refused rather than read leniently, so a damaged key never aliases a
// real object: every accepted key is exactly MakeObjectKey of its parts.
std::optional<ObjectKey> ParseObjectKey(const QString& key);

// As ParseObjectKey, and the position must also be less than `listLengths[pointer]`, the length of that
// pointer's master list: the key then names an existing object.
std::optional<ObjectKey> ResolveObjectKey(const QString& key, const std::array<qsizetype, kPointerCount>& listLengths);

// True when one pointer's lists hold the key invariant: equal lengths, and at every position k both
// records carry EventID k and the master's TouchIndex is `pointer`.
bool KeyInvariantHolds(int pointer, const QVector<EventMaster>& masters, const QVector<EventDetail>& details);
