#pragma once

// The string conversions and the global-object hook of the notification link, built into both programs.

#include <atomic>

#include <QString>

#include "platform/notify/notifycenter.h"

// A new link string holding the UTF-16 code units of `s` as they are (NUL units and surrogates included);
// never null, empty for a null or empty `s`. The caller owns it and frees it with notify::release().
notify::StringRef toCFStringRef(const QString& s);

// A copy of the code units of `s`; a null QString (not merely an empty one) when `s` is null or empty.
// `s` stays the caller's.
QString toQString(notify::StringRef s);

// The object that a program's notification callback reaches (the driver's pointer output, the whiteboard's
// window); not owned. Set on the GUI thread, read by the callbacks.
extern std::atomic<void*> g_dlg;

void SetGlobalDialog(void* p);
