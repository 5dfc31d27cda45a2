#pragma once

#include <QLoggingCategory>

// Log category of the driver application (start-up, single instance, tray, settings files).
Q_DECLARE_LOGGING_CATEGORY(lcApp)
