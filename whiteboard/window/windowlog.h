#pragma once

#include <QLoggingCategory>

// Log category of the whiteboard window's start-up, shut-down and settings.
Q_DECLARE_LOGGING_CATEGORY(lcScrivanWindow)
