/*
 * Defines the logging category used for warnings about settings and the keyboard.
 */
#include "whiteboard/settings/settingslog.h"

Q_LOGGING_CATEGORY(lcSettings, "scrivan.settings")
