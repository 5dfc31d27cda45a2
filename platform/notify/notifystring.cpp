/*
 * Implements the notification strings as heap objects: what createString() allocates lives until
 * release() deletes it, and a null handle reads as empty.
 */
#include <algorithm>
#include <string>

#include "platform/notify/notifycenter.h"

namespace notify {

struct String {
    std::u16string text;
};

StringRef createString(const char16_t* characters, std::size_t length) {
    auto* s = new String;
    if (characters != nullptr)
        s->text.assign(characters, length);
    return s;
}

std::size_t stringLength(StringRef s) {
    return s != nullptr ? s->text.size() : 0;
}

// The caller sizes out from stringLength(); no terminator is written.
void stringCharacters(StringRef s, char16_t* out) {
    if (s == nullptr)
        return;
    std::copy(s->text.begin(), s->text.end(), out);
}

void release(StringRef s) {
    delete s;
}

}  // namespace notify
