#pragma once

// The bridge bus: what the driver needs of a USB serial bridge and its EEPROM, in the terms the
// camera link uses. One implementation simulates the infrared camera behind each bridge (camsim);
// a libftdi1 backend for real bridges can sit behind the same interface.
//
// Threading: every call may come from any thread. On one handle, one reader thread may call read()
// while the GUI thread calls write() and the EEPROM calls; close() must not race a read on the same
// handle (the engine joins its readers before it closes).

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace ftdi {

enum class Status : std::uint32_t {
    Ok = 0,
    InvalidHandle,
    DeviceNotFound,
    DeviceNotOpened,
    IoError,
    InsufficientResources,
    InvalidParameter,
    InvalidBaudRate,
    EepromReadFailed,
    EepromWriteFailed,
    EepromNotPresent,
    NotSupported,
    OtherError,
};

const char* statusName(Status status);

// Prints the status name (test failure messages, diagnostics).
std::ostream& operator<<(std::ostream& out, Status status);

// Opaque handle of an open bridge. Null means "no bridge"; a closed handle is rejected with
// Status::InvalidHandle, never dereferenced.
struct Device;
using Handle = Device*;

enum PurgeMask : std::uint32_t { PurgeRx = 1, PurgeTx = 2 };

// Identity fields of the bridge EEPROM, in the fixed sizes the bridge stores them in. The texts are
// outside input: the bus copies at most the field's size and does not promise a terminating zero.
struct ProgramData {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::array<char, 32> manufacturer{};
    std::array<char, 16> manufacturerId{};
    std::array<char, 64> description{};
    std::array<char, 16> serialNumber{};
};

// The text of a fixed-size EEPROM field: up to its first zero byte, or the whole field when it holds
// none. Never reads past the field.
template <std::size_t N>
std::string fieldText(const std::array<char, N>& field) {
    std::size_t length = 0;
    while (length < N && field[length] != '\0')
        ++length;
    return std::string(field.data(), length);
}

class Bus {
public:
    virtual ~Bus() = default;

    // Number of bridges now on the bus (both calls count the same bridges; the camera link uses the
    // first at start-up and the second after hot-plug).
    virtual Status listDevices(std::uint32_t* count) = 0;
    virtual Status createDeviceInfoList(std::uint32_t* count) = 0;

    virtual Status open(int index, Handle* handle) = 0;
    virtual Status close(Handle handle) = 0;

    virtual Status resetDevice(Handle handle) = 0;
    virtual Status setBaudRate(Handle handle, std::uint32_t baud) = 0;
    virtual Status purge(Handle handle, std::uint32_t mask) = 0;
    virtual Status setTimeouts(Handle handle, std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) = 0;
    virtual Status setUsbParameters(Handle handle, std::uint32_t inTransferSize, std::uint32_t outTransferSize) = 0;

    // Returns with what arrived within the read time-out, possibly nothing (*returned == 0, Ok).
    virtual Status read(Handle handle, void* buffer, std::uint32_t bytesToRead, std::uint32_t* returned) = 0;
    virtual Status write(Handle handle, const void* buffer, std::uint32_t bytesToWrite, std::uint32_t* written) = 0;

    virtual Status eepromRead(Handle handle, ProgramData* data) = 0;
    virtual Status userAreaSize(Handle handle, std::uint32_t* size) = 0;
    virtual Status userAreaRead(Handle handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* returned) = 0;
    virtual Status userAreaWrite(Handle handle, const std::uint8_t* buffer, std::uint32_t size) = 0;
};

}  // namespace ftdi
