#pragma once

// A bridge bus with no bridge on it, for a controller that needs no camera (the application's tests):
// the driver then starts with its camera items disabled. Stateless; every call may come from any
// thread.

#include "platform/ftdi/ftdibus.h"

class EmptyBus : public ftdi::Bus {
public:
    ftdi::Status listDevices(std::uint32_t* count) override;
    ftdi::Status createDeviceInfoList(std::uint32_t* count) override;
    ftdi::Status open(int index, ftdi::Handle* handle) override;
    ftdi::Status close(ftdi::Handle handle) override;
    ftdi::Status resetDevice(ftdi::Handle handle) override;
    ftdi::Status setBaudRate(ftdi::Handle handle, std::uint32_t baud) override;
    ftdi::Status purge(ftdi::Handle handle, std::uint32_t mask) override;
    ftdi::Status setTimeouts(ftdi::Handle handle, std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) override;
    ftdi::Status setUsbParameters(ftdi::Handle handle, std::uint32_t inTransferSize,
                                  std::uint32_t outTransferSize) override;
    ftdi::Status read(ftdi::Handle handle, void* buffer, std::uint32_t bytesToRead, std::uint32_t* returned) override;
    ftdi::Status write(ftdi::Handle handle, const void* buffer, std::uint32_t bytesToWrite,
                       std::uint32_t* written) override;
    ftdi::Status eepromRead(ftdi::Handle handle, ftdi::ProgramData* data) override;
    ftdi::Status userAreaSize(ftdi::Handle handle, std::uint32_t* size) override;
    ftdi::Status userAreaRead(ftdi::Handle handle, std::uint8_t* buffer, std::uint32_t size,
                              std::uint32_t* returned) override;
    ftdi::Status userAreaWrite(ftdi::Handle handle, const std::uint8_t* buffer, std::uint32_t size) override;
};
