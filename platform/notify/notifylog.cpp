/*
 * Defines the logging category lcNotify, whose messages appear under vexa.notify.
 */
#include "platform/notify/notifylog.h"

Q_LOGGING_CATEGORY(lcNotify, "vexa.notify")
