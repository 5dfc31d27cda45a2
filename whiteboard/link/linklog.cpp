/*
 * Defines the category under which DriverLink logs each posted status.
 */
#include "whiteboard/link/linklog.h"

Q_LOGGING_CATEGORY(lcScrivanLink, "scrivan.link")
