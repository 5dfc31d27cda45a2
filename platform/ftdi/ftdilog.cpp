/*
 * Defines the logging category that the bridge code writes under.
 */
#include "platform/ftdi/ftdilog.h"

Q_LOGGING_CATEGORY(lcFtdi, "vexa.ftdi")
