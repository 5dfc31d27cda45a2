/*
 * Defines the category once; the header only declares it.
 */
#include "whiteboard/project/projectlog.h"

Q_LOGGING_CATEGORY(lcProjectIo, "scrivan.io")
