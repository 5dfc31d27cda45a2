/*
 * Defines the logging category that the process launcher writes its messages to.
 */
#include "platform/launch/launchlog.h"

Q_LOGGING_CATEGORY(lcLaunch, "vexa.launch")
