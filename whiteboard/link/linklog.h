#pragma once

#include <QLoggingCategory>

// Log category of the whiteboard's side of the driver link.
Q_DECLARE_LOGGING_CATEGORY(lcScrivanLink)
