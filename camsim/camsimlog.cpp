/*
 * Defines the camsim log category once for the program's log calls.
 */
#include "camsim/camsimlog.h"

Q_LOGGING_CATEGORY(lcCamsim, "camsim")
