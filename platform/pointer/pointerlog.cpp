/*
 * Defines the logging category lcPointer, under which XTestPoster reports its failures.
 */
#include "platform/pointer/pointerlog.h"

Q_LOGGING_CATEGORY(lcPointer, "vexa.pointer")
