// The bridge-bus layer's own helpers: status names and the bounded reading of EEPROM text fields.

#include "platform/ftdi/ftdibus.h"

#include <array>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace ftdi {
namespace {

TEST(Status, EveryStatusHasItsOwnName) {
    std::set<std::string> names;
    // Walks the enum by number, which relies on its values running without a gap from Ok to
    // OtherError.
    for (auto value = std::uint32_t(Status::Ok); value <= std::uint32_t(Status::OtherError); ++value) {
        const std::string name = statusName(Status(value));
        EXPECT_NE(name, "unknown") << "status " << value;
        // insert() reports false in `second` when the name is already in the set.
        EXPECT_TRUE(names.insert(name).second) << "status " << value << " shares the name " << name;
    }
    EXPECT_STREQ(statusName(Status(999)), "unknown");
    std::ostringstream text;
    text << Status::EepromReadFailed;
    EXPECT_EQ(text.str(), "EEPROM read failed");
}

// Fills a field as the EEPROM holds it: the rest stays zero, and text of 16 characters leaves no
// terminator.
std::array<char, 16> field(const std::string& bytes) {
    std::array<char, 16> out{};
    for (std::size_t i = 0; i < bytes.size() && i < out.size(); ++i)
        out[i] = bytes[i];
    return out;
}

TEST(FieldText, StopsAtTheFirstZeroOrTheFieldsEnd) {
    const struct {
        const char* name;
        std::string stored;
        std::string text;
    } cases[] = {
        {"empty", "", ""},
        {"short", "VX1", "VX1"},
        {"fifteen", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
        {"sixteen, no terminator", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
        {"zero inside", std::string("AB\0CD", 5), "AB"},
    };
    // The "zero inside" case gives its length of 5 explicitly; without it the string would end at
    // the zero and never test it.
    for (const auto& c : cases) {
        EXPECT_EQ(fieldText(field(c.stored)), c.text) << c.name;
    }
    // The field is read only up to its own size, whatever lies behind it.
    struct {
        // Char arrays need no padding, so `after` follows directly, and reading past the field
        // would give "WXYZ!!!".
        std::array<char, 4> field{'W', 'X', 'Y', 'Z'};
        char after[4] = {'!', '!', '!', '\0'};
    } packed;
    EXPECT_EQ(fieldText(packed.field), "WXYZ");
}

}  // namespace
}  // namespace ftdi
