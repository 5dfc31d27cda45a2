#pragma once

// An emulated USB bus of FT232H bridges for the tests: this library is a libusb-1.0 of our own
// (soname libusb-1.0.so.0), so the real libftdi1, and the driver's libftdi1 bus on top of it, talk
// to emulated chips instead of hardware. Each bridge carries a bridge of camsim's simulated bus
// (its camera firmware, identity and user area) behind an emulated chip:
// - device and configuration descriptors (bcdDevice 0x0900, one interface, bulk endpoints 0x81 in
//   and 0x02 out of 512 bytes), string descriptors from the EEPROM image;
// - the chip's vendor requests: reset and purges, modem and flow control, baud divisor, data format,
//   modem status, latency timer, EEPROM word read, write and erase on a 128-word image with its
//   checksum (camsim/bridgeeeprom.h; record words written are kept in the simulated bridge's user
//   area too, and so in its state file);
// - bulk in: 512-byte packets that each start with the status bytes 0x01 0x60 and carry at most
//   510 bytes; a packet leaves when full, when the camera has sent all it has for now (the end of
//   a picture, as the camera's firmware has its last bytes sent at once), or when the latency timer
//   runs out (an idle chip sends 2-byte packets); a transfer ends at its first short packet, and
//   what a timed-out transfer had not yet packed stays in the chip for the next one; bulk out: raw
//   bytes to the camera;
// - the kernel's serial driver bound to every FTDI device until a claim with auto-detach detaches
//   it, and bound again when that interface is released;
// - faults: a device this user may not open (LIBUSB_ERROR_ACCESS), one whose interface another
//   program holds (LIBUSB_ERROR_BUSY), a libusb that does not start;
// - plug and pull: a pulled device fails every later call with LIBUSB_ERROR_NO_DEVICE, a waiting
//   transfer included; plugged back it is a new device at a new address.
// The asynchronous transfer calls are not emulated (LIBUSB_ERROR_NOT_SUPPORTED).
//
// A separate library, libudev.so.1 of our own (usbemu-udev), reports plug and pull to udev
// monitors, so a driver process run against this bus sees its bridges come and go.
//
// In a test process the emulator is steered through Emulator::instance(). In a program run with
// this library on LD_LIBRARY_PATH, libusb_init loads the camsim scene that VEXA_USBEMU_SCENE names
// (each of its bridges becomes a device), and, when VEXA_USBEMU_CONTROL names a FIFO, a thread
// takes commands from it, one a line: "pull N" and "plug N" (N the bridge's number in the scene).
// VEXA_USBEMU_DENIED lists bridges (numbers, comma-separated) this user may not open;
// VEXA_USBEMU_INIT_FAILS=1 makes libusb_init fail.
//
// Threading: every call may come from any thread; one mutex guards the bus, and bulk-in transfers
// wait on camsim's link outside it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QString>

#include "camsim/simbus.h"
#include "platform/ftdi/eepromimage.h"

namespace usbemu {

// What the emulated bus adds to a simulated bridge.
struct DeviceConfig {
    bool noPermission = false;  // libusb_open gives LIBUSB_ERROR_ACCESS
    bool busy = false;          // claiming the interface gives LIBUSB_ERROR_BUSY
    std::uint16_t release = 0;  // bcdDevice; 0: 0x0900 for 0x6014, 0x0600 for other products
};

// What happened to one device (all its plug-ins counted together).
struct DeviceStats {
    int openAttempts = 0;  // libusb_open calls, successful or not
    int claims = 0;
    int kernelDetaches = 0;
    int kernelAttaches = 0;  // re-attached on release
    bool kernelDriverBound = true;
    int resets = 0;          // request 0, value 0
    int receivePurges = 0;   // request 0, value 2 (tciflush)
    int transmitPurges = 0;  // request 0, value 1 (tcoflush)
    std::uint16_t baudValue = 0;
    std::uint16_t baudIndex = 0;
    std::uint32_t baudRate = 0;  // decoded from the divisor
    std::uint8_t latencyMs = 16;
    int eepromReads = 0;   // words
    int eepromWrites = 0;  // words
    int unknownRequests = 0;
};

// A plug or pull, as the udev emulation reports it.
struct Change {
    bool added = false;
    int bridge = -1;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t release = 0;
    int busNumber = 1;
    int address = 0;
    std::string serial;
    std::string product;
};

class Emulator {
public:
    static Emulator& instance();

    // An empty bus on a new simulated bus (with `stateFile` for its user areas). No handle of the
    // previous bus may still be open.
    void reset(const QString& stateFile = {});
    // Takes over a simulated bus (a loaded scene): each of its bridges becomes a device.
    void adopt(std::unique_ptr<camsim::SimBus> bus);

    camsim::SimBus& simBus();

    // Adds a bridge to the simulated bus and its device to this one; returns the bridge's id.
    int addBridge(const camsim::BridgeConfig& config, const DeviceConfig& device = {});
    bool pull(int bridge);
    bool plug(int bridge);

    DeviceStats stats(int bridge) const;
    ftdi::eeprom::Image eepromImage(int bridge) const;
    void setEepromImage(int bridge, const ftdi::eeprom::Image& image);
    // Devices (libusb_device) and handles still referenced; 0 once every list and handle is freed.
    int liveReferences() const;

    void setInitFails(bool fails);
    bool initFails() const;

    int addChangeListener(std::function<void(const Change&)> listener);
    void removeChangeListener(int token);

    // Runs the environment's set-up once: scene, control FIFO, libusb_init failure.
    void setUpFromEnvironment();

    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    Emulator();
    std::unique_ptr<Impl> m_impl;
};

}  // namespace usbemu
