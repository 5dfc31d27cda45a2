// Document records: the enum conversions, fresh records and the object key with its invariant.

#include "whiteboard/model/records.h"

#include <climits>
#include <type_traits>

#include <QString>

#include <gtest/gtest.h>

// Project files carry these fields at these widths.
static_assert(sizeof(ToolKind) == 4 && std::is_signed_v<std::underlying_type_t<ToolKind>>);
// These checks run at compile time, so a changed field or enum type stops the build before any
// test runs.
static_assert(sizeof(MouseAction) == 4 && std::is_signed_v<std::underlying_type_t<MouseAction>>);
// Comparing the type itself fixes signedness as well as width, which a check of the size alone
// would not.
static_assert(std::is_same_v<decltype(EventMaster::EventID), quint16>);
static_assert(std::is_same_v<decltype(EventMaster::StrData), quint16>);
static_assert(std::is_same_v<decltype(EventMaster::TouchIndex), quint16>);
static_assert(std::is_same_v<decltype(EventDetail::PenWidth), quint16>);
static_assert(std::is_same_v<decltype(EventDetail::Transparent), quint16>);
static_assert(std::is_same_v<decltype(EventDetail::Angle), float>);
// The field has the same name as its enum: the first MouseAction is the member, the second the
// type.
static_assert(std::is_same_v<decltype(FreePenPoints::MouseAction), MouseAction>);
static_assert(std::is_same_v<decltype(NoteData::Type), qint32>);

namespace {

// Every kind with the name the toolbar and the project code use for it.
struct NamedKind {
    // A plain int, so the table states the numbers independently of the enum it is checked
    // against.
    int value;
    const char* name;
};

// The numbers run from 0 to 33 without a gap. A new kind needs a row here, and the first number
// past the table, 34, has to move in the test of numbers outside it.
constexpr NamedKind kKinds[] = {
    {0, "ekNone"},      {1, "ekNoteChange"},   {2, "ekImage"},       {3, "ekFree"},        {4, "ekBrush"},
    {5, "ekLine"},      {6, "ekCircle"},       {7, "ekFillCircle"},  {8, "ekRect"},        {9, "ekFillRect"},
    {10, "ekEllipse"},  {11, "ekFillEllipse"}, {12, "ekBArrow"},     {13, "ekEArrow"},     {14, "ekSelect"},
    {15, "ekEraseAll"}, {16, "ekSelEraser"},   {17, "ekAreaEraser"}, {18, "ekZoomFix"},    {19, "ekZoomRect"},
    {20, "ekZoomIn"},   {21, "ekZoomOut"},     {22, "ekMove"},       {23, "ekResize"},     {24, "ekRotate"},
    {25, "ekDelAll"},   {26, "ekDel"},         {27, "ekZoom"},       {28, "ekScroll"},     {29, "ekMoveAll"},
    {30, "ekPaste"},    {31, "ekStartRec"},    {32, "ekEndRec"},     {33, "ekFreeEraser"},
};

TEST(ToolKindConversion, EveryNumberAndNameOfTheTable) {
    for (const NamedKind& k : kKinds) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(GetToolKindFromInt(k.value), k.value);
        // ekNone is not looked up by name: it falls to the default like any unknown name.
        EXPECT_EQ(GetToolKindFromString(QString::fromLatin1(k.name)), k.value == ekNone ? ekFree : k.value);
    }
    // The loop compares numbers with numbers; these two lines tie a number and a name to the
    // enumerators themselves.
    EXPECT_EQ(GetToolKindFromInt(13), ekEArrow);
    EXPECT_EQ(GetToolKindFromString(QStringLiteral("ekSelect")), ekSelect);
}

TEST(ToolKindConversion, NumbersOutsideTheTableGiveFree) {
    // 34 is the first number past the table and -1 the last before it. The fallback is ekFree, not
    // ekNone, although 0 itself does give ekNone.
    for (int value : {-1, 34, 35, 100, 65535, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(GetToolKindFromInt(value), ekFree);
    }
}

TEST(ToolKindConversion, OtherNamesGiveFree) {
    // Matching is exact: other case, surrounding blanks, a cut or extended name and a trailing
    // newline all miss. "14" is the number of ekSelect but not a name.
    const char* const names[] = {"ekselect",  "EKSELECT", "ekNone",    "ekTrans", "",        " ekSelect",
                                 "ekSelect ", "ekSel",    "ekSelectX", "14",      "ekFree\n"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetToolKindFromString(QString::fromLatin1(name)), ekFree);
    }
    EXPECT_EQ(GetToolKindFromString(QString()), ekFree);
}

// Unlike the tool kinds, a number outside the range falls back to the "none" value here: 4 gives
// mobNone, not the nearest action.
TEST(MouseActionConversion, OnlyOneToThreeAreActions) {
    const struct {
        int value;
        MouseAction expected;
    } cases[] = {{0, mobNone}, {1, mobDown},  {2, mobMove},       {3, mobUp},
                 {4, mobNone}, {-1, mobNone}, {INT_MIN, mobNone}, {INT_MAX, mobNone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(GetMouseActionFromInt(c.value), c.expected);
    }
}

// What a record is before anyone fills it: the values the recording code and the project reader
// rely on when they set only some fields.
TEST(Records, FreshRecordsHoldTheFixedValues) {
    // Declared without braces on purpose of the check: nothing is zeroed from outside, so the
    // values read below are those the type sets itself.
    const EventMaster m;
    EXPECT_EQ(m.StrData, 65535);
    EXPECT_EQ(m.Scale, 1.0);
    EXPECT_EQ(m.MediaPos, 0.0);
    EXPECT_TRUE(m.SpareText.isEmpty());

    const EventDetail d;
    EXPECT_TRUE(d.OriginRT.isNull());
    // isNull looks only at width and height, so a null rectangle could sit anywhere; this
    // comparison also fixes its corner at 0, 0.
    EXPECT_EQ(d.OriginRT, QRect(0, 0, 0, 0));
    EXPECT_EQ(d.BoundRT, QRect(0, 0, 0, 0));
    // An invalid QColor means no colour has been set, which differs from a valid black.
    EXPECT_FALSE(d.PenColor.isValid());
    EXPECT_FALSE(d.Deleted);
    EXPECT_FALSE(d.Selected);
    EXPECT_EQ(d.Angle, 0.0f);
    for (qint32 spare : d.Spare)
        EXPECT_EQ(spare, 0);

    const FreePenPoints s;
    EXPECT_EQ(s.MouseAction, mobNone);
    EXPECT_EQ(s.mP, QPoint(0, 0));

    const NoteData n;
    EXPECT_TRUE(n.PageImage.isNull());
    EXPECT_TRUE(n.Create.isEmpty());
}

TEST(ObjectKey, IsPointerAndPositionInPlainDecimal) {
    EXPECT_EQ(MakeObjectKey(1, 5), QStringLiteral("1-5"));
    EXPECT_EQ(MakeObjectKey(0, 0), QStringLiteral("0-0"));
    EXPECT_EQ(MakeObjectKey(3, 1024), QStringLiteral("3-1024"));
    EXPECT_EQ(MakeObjectKey(ObjectKey{2, 3}), QStringLiteral("2-3"));

    // The sample map lists its strokes in the order of the key texts, as the project file does.
    FreePenMap map;
    map.insert(MakeObjectKey(0, 2), {});
    map.insert(MakeObjectKey(0, 10), {});
    map.insert(MakeObjectKey(1, 0), {});
    // Keys are compared as text, character by character: "0-10" comes before "0-2" because '1'
    // sorts before '2'. Walking the map therefore does not give the strokes in position order.
    EXPECT_EQ(map.firstKey(), QStringLiteral("0-10"));
    EXPECT_EQ(map.lastKey(), QStringLiteral("1-0"));
}

TEST(ObjectKey, ResolvesOnlyKeysThatNameAnExistingObject) {
    // Pointer 0 has nine objects, pointer 1 three, pointer 2 none, pointer 3 one.
    const std::array<qsizetype, kPointerCount> lengths{9, 3, 0, 1};
    // Where resolves is false, pointer and position are fillers that the loop does not read.
    const struct {
        const char* key;
        bool resolves;
        int pointer;
        int position;
    } cases[] = {
        {"0-0", true, 0, 0},       {"0-8", true, 0, 8},
        {"1-2", true, 1, 2},       {"3-0", true, 3, 0},
        {"0-9", false, 0, 0},  // one past the end
        {"2-0", false, 0, 0},  // empty list
        {"5-0", false, 0, 0},  // no pointer 5
        {"4-0", false, 0, 0},      {"1", false, 0, 0},
        {"1-2-3", false, 0, 0},    {"", false, 0, 0},
        {"-", false, 0, 0},        {"1-", false, 0, 0},
        {"-1", false, 0, 0},       {"-1-2", false, 0, 0},
        {"+1-2", false, 0, 0},     {"1-+2", false, 0, 0},
        {" 1-2", false, 0, 0},     {"1-2 ", false, 0, 0},
        {"1-x", false, 0, 0},                              // must not read as 1-0
        {"x-0", false, 0, 0},      {"01-2", false, 0, 0},  // must not alias 1-2
        {"1-02", false, 0, 0},     {"0-99999999999", false, 0, 0},
        {"1\u20132", false, 0, 0},  // a dash that is not "-"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Read as UTF-8 because one key contains a dash outside Latin-1.
        const std::optional<ObjectKey> key = ResolveObjectKey(QString::fromUtf8(c.key), lengths);
        ASSERT_EQ(key.has_value(), c.resolves);
        if (key) {
            EXPECT_EQ(key->pointer, c.pointer);
            EXPECT_EQ(key->position, c.position);
            // Building the key again must give the same text, so each object has exactly one
            // spelling. "01-2" would come back as "1-2", which is why it has to be refused.
            EXPECT_EQ(MakeObjectKey(*key), QString::fromUtf8(c.key));
        }
    }
    // The shape alone: a well-formed key beyond the lists still parses.
    ASSERT_TRUE(ParseObjectKey(QStringLiteral("2-7")).has_value());
    // The pointer's range belongs to the shape, the position's does not: "2-7" parses although
    // pointer 2 has no objects, while pointer 4 is refused without looking at any list.
    EXPECT_FALSE(ParseObjectKey(QStringLiteral("4-7")).has_value());
}

// `count` records of `pointer` whose EventIDs are their positions, as the recording numbers them.
void numberedRecords(int pointer, int count, QVector<EventMaster>& masters, QVector<EventDetail>& details) {
    for (int k = 0; k < count; ++k) {
        EventMaster m;
        m.EventID = quint16(k);
        m.TouchIndex = quint16(pointer);
        EventDetail d;
        d.EventID = quint16(k);
        masters.append(m);
        details.append(d);
    }
}

// Erased records stay in the lists (marked, not removed), so they keep the invariant for the keys after
// them; the recording and the erasing themselves are checked where they are done, in the view's tests.
TEST(ObjectKey, ErasedRecordsKeepTheInvariant) {
    QVector<EventMaster> masters;
    QVector<EventDetail> details;
    numberedRecords(2, 4, masters, details);
    for (int k = 0; k < 3; ++k)
        details[k].Deleted = true;
    EXPECT_TRUE(KeyInvariantHolds(2, masters, details));
    details[1].Selected = true;
    EXPECT_TRUE(KeyInvariantHolds(2, masters, details));
}

TEST(ObjectKey, InvariantCheckFindsEveryBreak) {
    QVector<EventMaster> masters;
    QVector<EventDetail> details;
    numberedRecords(1, 3, masters, details);
    ASSERT_TRUE(KeyInvariantHolds(1, masters, details));
    EXPECT_TRUE(KeyInvariantHolds(0, {}, {}));

    {
        auto m = masters;
        m[1].EventID = 2;
        EXPECT_FALSE(KeyInvariantHolds(1, m, details)) << "master EventID off its position";
    }
    {
        auto d = details;
        d[2].EventID = 0;
        EXPECT_FALSE(KeyInvariantHolds(1, masters, d)) << "detail EventID off its position";
    }
    {
        auto d = details;
        d.removeLast();
        EXPECT_FALSE(KeyInvariantHolds(1, masters, d)) << "lists of different lengths";
    }
    {
        auto m = masters;
        auto d = details;
        m.removeFirst();
        d.removeFirst();
        EXPECT_FALSE(KeyInvariantHolds(1, m, d)) << "a removed record shifts every later key";
    }
    EXPECT_FALSE(KeyInvariantHolds(0, masters, details)) << "records in the wrong pointer's lists";
}

}  // namespace
