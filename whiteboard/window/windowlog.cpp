/*
 * Defines the log category once for every includer of the header; logging rules select it as
 * "scrivan.window".
 */
#include "whiteboard/window/windowlog.h"

Q_LOGGING_CATEGORY(lcScrivanWindow, "scrivan.window")
