#pragma once

// The whiteboard's side of the link to the pointer driver: observes the notification "TalvoVexaPointer"
// with the object "com.talvo.vexapointer", turns the driver's pen messages into presses, moves and
// releases of pointers 1 to 3, and posts the whiteboard's status ("Daroro", "Window", "Close") under the
// same name and object. The window owns one link for its whole life.
//
// The observer token handed to the center is the link itself, and the callback reaches the link (and
// through it the window) by that token alone: nothing process-wide is kept, so a link that is gone can
// never be reached by a late message.
//
// Ownership: the center and the sink are borrowed and must outlive the link.
// Threading: GUI thread only. The callback runs on the thread that called SetNotification(), from its
// event loop, one message at a time in arrival order.

#include <QString>

#include "platform/notify/notifycenter.h"

class PointerSink;

class DriverLink {
public:
    DriverLink(notify::Center& center, PointerSink& sink);
    // Ends a registration that closeNotification() did not end, without posting anything.
    ~DriverLink();
    DriverLink(const DriverLink&) = delete;
    DriverLink& operator=(const DriverLink&) = delete;

    // Registers for the driver's messages and posts "Daroro". The last step of the window's start-up;
    // calling it again while registered only posts "Daroro" again.
    void SetNotification();

    // Posts one status message: a dictionary of the single entry "Status" -> value. The driver need not
    // run; a post nobody observes has no effect.
    void SendArdelStatus(const QString& value);

    // The shut-down step: posts "Close", then ends the registration, after which no message reaches the
    // sink. Does nothing when not registered.
    void closeNotification();

    bool isRegistered() const { return m_registered; }

    // The observer callback. `observer` is the DriverLink that registered; only the user-info dictionary
    // is read. Ignores silently every dictionary that is not one pen message of codes 10, 20 or 30.
    static void notificationCallback(notify::Center* center, void* observer, notify::StringRef name,
                                     notify::StringRef object, const notify::UserInfo& userInfo);

private:
    void handleMessage(const QString& key, const QString& value);

    notify::Center& m_center;
    PointerSink& m_sink;
    const QString m_object;
    bool m_registered = false;
};
