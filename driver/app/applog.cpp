/*
 * Defines the driver application's log category under the name vexa.app.
 */
#include "driver/app/applog.h"

Q_LOGGING_CATEGORY(lcApp, "vexa.app")
