/*
 * Defines the logging category under which the dialogs report print and export trouble.
 */
#include "whiteboard/dialogs/dialogslog.h"

Q_LOGGING_CATEGORY(lcScrivanDialogs, "scrivan.dialogs")
