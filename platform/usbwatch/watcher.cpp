/*
 * Gives the abstract watcher base its constructor and destructor out of line.
 */
#include "platform/usbwatch/watcher.h"

namespace usbwatch {

Watcher::Watcher(QObject* parent) : QObject(parent) {}

Watcher::~Watcher() = default;

}  // namespace usbwatch
