#pragma once

// Log category of the simulated camera and its bus.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCamsim)
