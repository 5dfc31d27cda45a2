#pragma once

// Records what a notification callback receives, for the tests of both centers. The recorder is the
// observer pointer handed to addObserver(); its callback may run on any thread.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include <QTest>
#include <QThread>

#include "platform/notify/notifycenter.h"

namespace notifytest {

inline std::u16string toU16(notify::StringRef s) {
    std::u16string text(notify::stringLength(s), u'\0');
    notify::stringCharacters(s, text.data());
    return text;
}

struct Received {
    notify::Center* center = nullptr;
    void* observer = nullptr;
    std::u16string name;
    std::u16string object;
    notify::UserInfo info;
    QThread* thread = nullptr;
};

class Recorder {
public:
    static void callback(notify::Center* center, void* observer, notify::StringRef name, notify::StringRef object,
                         const notify::UserInfo& info) {
        auto* self = static_cast<Recorder*>(observer);
        Received r{center, observer, toU16(name), toU16(object), info, QThread::currentThread()};
        std::lock_guard lock(self->m_mutex);
        self->m_received.push_back(std::move(r));
    }

    std::size_t count() const {
        std::lock_guard lock(m_mutex);
        return m_received.size();
    }
    std::vector<Received> received() const {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // Runs this thread's event loop until `n` notifications have arrived (or a generous time-out passed,
    // which only turns a hang into a failure).
    bool waitFor(std::size_t n) const {
        return QTest::qWaitFor([&] { return count() >= n; }, 20000);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Received> m_received;
};

inline const std::u16string kName = u"TalvoVexaPointer";
inline const std::u16string kObject = u"com.talvo.vexapointer";

}  // namespace notifytest
