#pragma once

#include <QLoggingCategory>

// The whiteboard's settings file, folders and language files.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
