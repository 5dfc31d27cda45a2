/*
 * Copies UTF-16 text between QString and the link's strings, and holds one shared atomic pointer.
 */
#include "common/notifystring.h"

std::atomic<void*> g_dlg{nullptr};

notify::StringRef toCFStringRef(const QString& s) {
    return notify::createString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}

QString toQString(notify::StringRef s) {
    const std::size_t length = notify::stringLength(s);
    if (length == 0)
        return QString();
    // Left unfilled because the next call writes the characters; the length must match.
    QString text(static_cast<qsizetype>(length), Qt::Uninitialized);
    notify::stringCharacters(s, reinterpret_cast<char16_t*>(text.data()));
    return text;
}

void SetGlobalDialog(void* p) {
    g_dlg.store(p);
}
