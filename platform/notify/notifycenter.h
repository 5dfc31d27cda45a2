#pragma once

// The notification link between the driver and the whiteboard program: named notifications carrying a
// small dictionary of strings, delivered to every observer of the name and object in every process of the
// user's session (the poster's own process included). DBusCenter carries them on the D-Bus session bus;
// LocalCenter keeps them inside one process for tests.
//
// Threading: post() may be called from any thread; posts are serialised inside the center, so the posts of
// one thread arrive in the order they were made. A callback runs on the thread that added its observer,
// from that thread's Qt event loop, never inside post(); that thread needs a running event loop for its
// callbacks to run. addObserver() and removeObserver() may be called from any thread, callbacks included.
// Once removeObserver() has returned, no callback of the removed observation starts; when it is called
// from another thread than the observer's while a callback of it runs, it waits for that callback to end.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace notify {

// Immutable UTF-16 text, owned by hand like the strings of the link's original API: createString() gives
// the caller a string that it frees with release(). The code units are kept as given (surrogate pairs,
// lone surrogates and NUL units included).
struct String;
using StringRef = const String*;

// Never returns null. A null `characters` pointer makes an empty string, whatever `length` says.
StringRef createString(const char16_t* characters, std::size_t length);
std::size_t stringLength(StringRef s);              // in UTF-16 code units; 0 for a null reference
void stringCharacters(StringRef s, char16_t* out);  // copies stringLength(s) code units
void release(StringRef s);                          // a null reference is ignored

// The dictionary of one notification, in the order the entries were added. A receiver sees exactly the
// entries posted: a dictionary of several entries arrives as several entries, an empty one as none.
using UserInfo = std::vector<std::pair<std::u16string, std::u16string>>;

class Center;
// `name` and `object` belong to the center and are valid only during the call. `observer` is the pointer
// given to addObserver(), passed through untouched.
using Callback = void (*)(Center* center, void* observer, StringRef name, StringRef object, const UserInfo& info);

class Center {
public:
    virtual ~Center() = default;

    // Observes the notifications posted with this name and object. The observer pointer is not owned; it
    // identifies the observation for removeObserver() and is handed to the callback.
    virtual void addObserver(void* observer, Callback callback, const std::u16string& name,
                             const std::u16string& object) = 0;
    // Ends every observation of this observer under this name, whatever its object.
    virtual void removeObserver(void* observer, const std::u16string& name) = 0;
    // deliverImmediately: the post is not held back while observers are suspended. Observers are never
    // suspended here, so every post is delivered at once.
    virtual void post(const std::u16string& name, const std::u16string& object, const UserInfo& info,
                      bool deliverImmediately) = 0;
};

}  // namespace notify
