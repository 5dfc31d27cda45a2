#pragma once

#include <QLoggingCategory>

// Log category of the whiteboard's application object and start-up.
Q_DECLARE_LOGGING_CATEGORY(lcScrivanApp)
