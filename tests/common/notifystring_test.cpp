// The link's string conversions and the global-object hook.

#include "common/notifystring.h"

#include <string>
#include <thread>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

namespace {

struct RoundTrip {
    const char* what;
    QString text;
};

QString fromUnits(std::initializer_list<char16_t> units) {
    return QString(reinterpret_cast<const QChar*>(std::data(units)), static_cast<qsizetype>(units.size()));
}

class StringRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Every UTF-16 code unit goes across and back as it is: lengths count code units (a character outside the
// basic plane is two), and NUL or unpaired surrogates are neither a terminator nor dropped.
TEST_P(StringRoundTrip, KeepsEveryCodeUnit) {
    const QString& text = GetParam().text;
    notify::StringRef s = toCFStringRef(text);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(notify::stringLength(s), static_cast<std::size_t>(text.size()));
    std::u16string units(notify::stringLength(s), u'\0');
    notify::stringCharacters(s, units.data());
    EXPECT_EQ(units, text.toStdU16String());

    const QString back = toQString(s);
    EXPECT_EQ(back, text);
    EXPECT_EQ(back.size(), text.size());
    EXPECT_FALSE(back.isNull());
    notify::release(s);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StringRoundTrip,
    ::testing::Values(RoundTrip{"status", QStringLiteral("Daroro")},
                      RoundTrip{"pen message", QStringLiteral("20-512-384")},
                      RoundTrip{"one character", QStringLiteral("1")},
                      RoundTrip{"arabic", QStringLiteral("\u0627\u0644\u0633\u0628\u0648\u0631\u0629 \u0661\u0660")},
                      RoundTrip{"outside the basic plane", QStringLiteral("\U0001D11E\U0001F600\U00020000")},
                      RoundTrip{"mixed scripts", QStringLiteral("Pen \u0642\u0644\u0645 \U0001F58A 101")},
                      RoundTrip{"embedded NUL", fromUnits({u'a', u'\0', u'b'})},
                      RoundTrip{"lone surrogates", fromUnits({0xDC00, u'x', 0xD800})}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// A missing or empty string reads as a null QString, which callers test with isNull().
TEST(ToQString, NullOrEmptyGivesNullQString) {
    EXPECT_TRUE(toQString(nullptr).isNull());

    for (const QString& empty : {QString(), QString(QLatin1String(""))}) {
        notify::StringRef s = toCFStringRef(empty);
        ASSERT_NE(s, nullptr) << "an empty text still makes a string the caller releases";
        EXPECT_EQ(notify::stringLength(s), 0u);
        EXPECT_TRUE(toQString(s).isNull());
        notify::release(s);
    }
}

TEST(ToQString, LeavesTheStringToTheCaller) {
    notify::StringRef s = toCFStringRef(QStringLiteral("Window"));
    EXPECT_EQ(toQString(s), QStringLiteral("Window"));
    EXPECT_EQ(toQString(s), QStringLiteral("Window")) << "the first conversion consumed the string";
    notify::release(s);
}

// The callback thread reads the hook while the GUI thread sets it; under the thread sanitizer a plain
// pointer here is a reported race.
TEST(SetGlobalDialog, StoresThePointerTheCallbacksRead) {
    int first = 0, second = 0;
    SetGlobalDialog(&first);
    EXPECT_EQ(g_dlg.load(), &first);

    std::thread reader([&] {
        for (int i = 0; i < 1000; ++i) {
            void* p = g_dlg.load();
            ASSERT_TRUE(p == &first || p == &second);
        }
    });
    for (int i = 0; i < 1000; ++i)
        SetGlobalDialog(i % 2 ? static_cast<void*>(&first) : &second);
    reader.join();

    SetGlobalDialog(&second);
    EXPECT_EQ(g_dlg.load(), &second);
    SetGlobalDialog(nullptr);
    EXPECT_EQ(g_dlg.load(), nullptr);
}

}  // namespace
