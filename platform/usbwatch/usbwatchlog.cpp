/*
 * Defines the logging category "vexa.usbwatch", reached in code as lcUsbWatch.
 */
#include "platform/usbwatch/usbwatchlog.h"

Q_LOGGING_CATEGORY(lcUsbWatch, "vexa.usbwatch")
