/*
 * Answers each bridge call at once, with no device behind it and no state kept. Enumeration
 * succeeds with a count of 0, so an empty bus is a normal result and not an error. Opening fails,
 * and the calls that take a handle refuse it whatever its value.
 */
#include "driver/app/emptybus.h"

using ftdi::Status;

Status EmptyBus::listDevices(std::uint32_t* count) {
    if (count == nullptr)
        return Status::InvalidParameter;
    *count = 0;
    return Status::Ok;
}

Status EmptyBus::createDeviceInfoList(std::uint32_t* count) {
    return listDevices(count);
}

// The index is ignored, since no number names a device here. The handle is cleared so that the
// caller is not left with an old value.
Status EmptyBus::open(int, ftdi::Handle* handle) {
    if (handle != nullptr)
        *handle = nullptr;
    return Status::DeviceNotFound;
}

// No handle of this bus can exist, so every handle is invalid.
Status EmptyBus::close(ftdi::Handle) {
    return Status::InvalidHandle;
}
Status EmptyBus::resetDevice(ftdi::Handle) {
    return Status::InvalidHandle;
}
Status EmptyBus::setBaudRate(ftdi::Handle, std::uint32_t) {
    return Status::InvalidHandle;
}
Status EmptyBus::purge(ftdi::Handle, std::uint32_t) {
    return Status::InvalidHandle;
}
Status EmptyBus::setTimeouts(ftdi::Handle, std::uint32_t, std::uint32_t) {
    return Status::InvalidHandle;
}
Status EmptyBus::setUsbParameters(ftdi::Handle, std::uint32_t, std::uint32_t) {
    return Status::InvalidHandle;
}

// The byte count is set to 0 even on failure, so a caller that looks only at the count sees no
// data; the buffer is untouched.
Status EmptyBus::read(ftdi::Handle, void*, std::uint32_t, std::uint32_t* returned) {
    if (returned != nullptr)
        *returned = 0;
    return Status::InvalidHandle;
}

Status EmptyBus::write(ftdi::Handle, const void*, std::uint32_t, std::uint32_t* written) {
    if (written != nullptr)
        *written = 0;
    return Status::InvalidHandle;
}

Status EmptyBus::eepromRead(ftdi::Handle, ftdi::ProgramData*) {
    return Status::InvalidHandle;
}
// The size is not written, so the status must be tested before it is used.
Status EmptyBus::userAreaSize(ftdi::Handle, std::uint32_t*) {
    return Status::InvalidHandle;
}

Status EmptyBus::userAreaRead(ftdi::Handle, std::uint8_t*, std::uint32_t, std::uint32_t* returned) {
    if (returned != nullptr)
        *returned = 0;
    return Status::InvalidHandle;
}

Status EmptyBus::userAreaWrite(ftdi::Handle, const std::uint8_t*, std::uint32_t) {
    return Status::InvalidHandle;
}
