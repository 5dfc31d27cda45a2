/*
 * Defines the category whose name, scrivan.app, logging filter rules match.
 */
#include "whiteboard/app/applog.h"

Q_LOGGING_CATEGORY(lcScrivanApp, "scrivan.app")
