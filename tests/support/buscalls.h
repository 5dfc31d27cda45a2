#pragma once

// Every call of the bridge bus on one handle, for tests that check what each call returns on a
// handle in some state (closed, pulled, live). Any bus: the simulated one or the libftdi1 one.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ftdi/ftdibus.h"

namespace bustest {

struct HandleCall {
    const char* name;
    std::function<ftdi::Status(ftdi::Bus&, ftdi::Handle)> call;
    bool transfersBytes = false;  // read and write: IoError, not DeviceNotFound, once the bridge is gone
};

inline std::vector<HandleCall> everyHandleCall() {
    using ftdi::Bus;
    using ftdi::Handle;
    return {
        {"resetDevice", [](Bus& bus, Handle h) { return bus.resetDevice(h); }},
        {"setBaudRate", [](Bus& bus, Handle h) { return bus.setBaudRate(h, 460800); }},
        {"purge", [](Bus& bus, Handle h) { return bus.purge(h, ftdi::PurgeRx); }},
        {"setTimeouts", [](Bus& bus, Handle h) { return bus.setTimeouts(h, 1, 1000); }},
        {"setUsbParameters", [](Bus& bus, Handle h) { return bus.setUsbParameters(h, 65536, 0); }},
        {"read",
         [](Bus& bus, Handle h) {
             char buffer[16];
             std::uint32_t n = 0;
             return bus.read(h, buffer, sizeof buffer, &n);
         },
         true},
        {"write",
         [](Bus& bus, Handle h) {
             const char frame[6] = {0x24, 0x01, 0, 0, 1, 0x26};
             std::uint32_t n = 0;
             return bus.write(h, frame, sizeof frame, &n);
         },
         true},
        {"eepromRead",
         [](Bus& bus, Handle h) {
             ftdi::ProgramData data;
             return bus.eepromRead(h, &data);
         }},
        {"userAreaSize",
         [](Bus& bus, Handle h) {
             std::uint32_t size = 0;
             return bus.userAreaSize(h, &size);
         }},
        {"userAreaRead",
         [](Bus& bus, Handle h) {
             std::uint8_t buffer[100];
             std::uint32_t n = 0;
             return bus.userAreaRead(h, buffer, sizeof buffer, &n);
         }},
        {"userAreaWrite",
         [](Bus& bus, Handle h) {
             const std::uint8_t buffer[10] = {};
             return bus.userAreaWrite(h, buffer, sizeof buffer);
         }},
    };
}

}  // namespace bustest
