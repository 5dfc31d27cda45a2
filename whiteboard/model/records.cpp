/*
 * Converts stored numbers, names and object keys into checked values. Unknown tools fall back to
 * ekFree and unknown mouse actions to mobNone, while a bad key gives no value at all.
 * ResolveObjectKey builds on ParseObjectKey, which leaves the digits to readDecimal;
 * KeyInvariantHolds checks the numbering that makes a key's position usable as a list index.
 */
#include "whiteboard/model/records.h"

#include <iterator>

namespace {

// Names in value order; index = ToolKind value.
constexpr const char* kToolKindNames[] = {
    "ekNone",       "ekNoteChange", "ekImage",     "ekFree",       "ekBrush",       "ekLine",       "ekCircle",
    "ekFillCircle", "ekRect",       "ekFillRect",  "ekEllipse",    "ekFillEllipse", "ekBArrow",     "ekEArrow",
    "ekSelect",     "ekEraseAll",   "ekSelEraser", "ekAreaEraser", "ekZoomFix",     "ekZoomRect",   "ekZoomIn",
    "ekZoomOut",    "ekMove",       "ekResize",    "ekRotate",     "ekDelAll",      "ekDel",        "ekZoom",
    "ekScroll",     "ekMoveAll",    "ekPaste",     "ekStartRec",   "ekEndRec",      "ekFreeEraser",
};
constexpr int kToolKindCount = int(std::size(kToolKindNames));
// Stops the build when the table's length no longer matches ekFreeEraser; a dropped name would
// shift every later kind by one.
static_assert(kToolKindCount == ekFreeEraser + 1);

// Plain decimal digits as MakeObjectKey writes them: no sign, no spaces, no leading zero; fits an int.
std::optional<int> readDecimal(QStringView text) {
    // Nine digits reach at most 999999999, so the sum below cannot overflow an int.
    if (text.isEmpty() || text.size() > 9 || (text.size() > 1 && text.front() == u'0'))
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

}  // namespace

ToolKind GetToolKindFromInt(int value) {
    if (value >= 0 && value < kToolKindCount)
        return static_cast<ToolKind>(value);
    return ekFree;
}

MouseAction GetMouseActionFromInt(int value) {
    switch (value) {
        case mobDown:
        case mobMove:
        case mobUp:
            return static_cast<MouseAction>(value);
        default:
            return mobNone;
    }
}

ToolKind GetToolKindFromString(const QString& name) {
    // "ekNone" is deliberately not among the names looked up.
    for (int k = ekNoteChange; k < kToolKindCount; ++k) {
        if (name == QLatin1StringView(kToolKindNames[k]))
            return static_cast<ToolKind>(k);
    }
    return ekFree;
}

QString MakeObjectKey(int pointer, int position) {
    return QStringLiteral("%1-%2").arg(pointer).arg(position);
}

std::optional<ObjectKey> ParseObjectKey(const QString& key) {
    const qsizetype dash = key.indexOf(u'-');
    if (dash < 0)
        return std::nullopt;
    // A second dash makes more than two parts; readDecimal refuses it inside the position part.
    const std::optional<int> pointer = readDecimal(QStringView(key).left(dash));
    const std::optional<int> position = readDecimal(QStringView(key).mid(dash + 1));
    // The pointer must be below four: "3-12" gives pointer 3 and position 12, "4-0" gives nothing.
    if (!pointer || !position || *pointer >= kPointerCount)
        return std::nullopt;
    return ObjectKey{*pointer, *position};
}

std::optional<ObjectKey> ResolveObjectKey(const QString& key, const std::array<qsizetype, kPointerCount>& listLengths) {
    std::optional<ObjectKey> parsed = ParseObjectKey(key);
    // Parsing comes first because it keeps the pointer within listLengths. With a length of 5,
    // position 4 resolves and 5 does not.
    if (!parsed || parsed->position >= listLengths[parsed->pointer])
        return std::nullopt;
    return parsed;
}

bool KeyInvariantHolds(int pointer, const QVector<EventMaster>& masters, const QVector<EventDetail>& details) {
    if (masters.size() != details.size())
        return false;
    // Equal lengths were checked above, so one index is valid in both lists; two empty lists pass.
    for (qsizetype k = 0; k < masters.size(); ++k) {
        if (masters[k].EventID != k || details[k].EventID != k || masters[k].TouchIndex != pointer)
            return false;
    }
    return true;
}
