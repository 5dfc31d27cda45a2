/*
 * Gives each bus status a short fixed text, and the stream operator prints that same text, so logs
 * and test messages agree.
 */
#include "platform/ftdi/ftdibus.h"

#include <ostream>

namespace ftdi {

const char* statusName(Status status) {
    // There is no default case, so a compiler that checks enum switches can warn when a new Status
    // has no text here.
    switch (status) {
        case Status::Ok:
            return "ok";
        case Status::InvalidHandle:
            return "invalid handle";
        case Status::DeviceNotFound:
            return "device not found";
        case Status::DeviceNotOpened:
            return "device not opened";
        case Status::IoError:
            return "i/o error";
        case Status::InsufficientResources:
            return "insufficient resources";
        case Status::InvalidParameter:
            return "invalid parameter";
        case Status::InvalidBaudRate:
            return "invalid baud rate";
        case Status::EepromReadFailed:
            return "EEPROM read failed";
        case Status::EepromWriteFailed:
            return "EEPROM write failed";
        case Status::EepromNotPresent:
            return "EEPROM not present";
        case Status::NotSupported:
            return "not supported";
        case Status::OtherError:
            return "other error";
    }
    // Reached only by a value outside the enumerators, such as 99 cast to Status; callers
    // therefore never get a null pointer.
    return "unknown";
}

std::ostream& operator<<(std::ostream& out, Status status) {
    return out << statusName(status);
}

}  // namespace ftdi
