#pragma once

// A simulated bridge bus: a list of USB serial bridges, each with its EEPROM (identity and user
// area) and, for the camera's bridge (vendor 0x0403, product 0x6014), the infrared camera's
// firmware behind it (camsim/simcamera.h). Other bridges take whatever is written and send nothing.
//
// Devices and handles:
// - The device list holds the bridges plugged in now, in the order they were added; open(index)
//   indexes that list. A bridge is open on at most one handle; opening it again fails
//   (DeviceNotOpened) until that handle is closed.
// - Handles are tokens that are never reused and never dereferenced: a closed or unknown handle
//   gives InvalidHandle on every call.
// - A pulled bridge's handle stays dead even after the bridge is plugged in again (that is a new
//   device): read and write give IoError, the other calls DeviceNotFound, close() releases it.
//   A read waiting on a bridge that is pulled returns IoError at once; one waiting while its handle
//   is closed returns InvalidHandle.
// - resetDevice() empties both of the bridge's buffers, as a purge of both does; the camera behind
//   it keeps its state (a streaming camera goes on streaming).
// - A fresh handle does not wait in read() until setTimeouts() gives it a read time-out; write()
//   never blocks, so the write time-out is kept but has no effect.
//
// EEPROM user area: `userAreaSize` bytes (default 256), erased (0xFF) on a new bridge, as a serial
// EEPROM leaves the factory; userAreaRead reads min(size asked, area size) bytes from the start,
// userAreaWrite writes `size` bytes from the start (more than the area holds is InvalidParameter)
// and leaves the rest. With a state file, every bridge's area is kept there (keyed by vendor,
// product and serial number) and a new bus with the same state file starts from it; a write that
// cannot be saved fails with EepromWriteFailed and changes nothing.
//
// Threading: every call may come from any thread (one reader thread and the GUI thread per handle
// is the intended use). The bus must outlive every thread that calls it. Plug listeners run on the
// thread that called plug() or pull(), after the bus has released its lock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QString>

#include "camsim/screencontent.h"
#include "camsim/simcamera.h"
#include "camsim/targettapper.h"
#include "platform/ftdi/eepromimage.h"
#include "platform/ftdi/ftdibus.h"

namespace camsim {

constexpr std::uint16_t kCameraVendorId = 0x0403;
constexpr std::uint16_t kCameraProductId = 0x6014;

struct BridgeConfig {
    std::uint16_t vendorId = kCameraVendorId;
    std::uint16_t productId = kCameraProductId;
    // EEPROM identity texts, as stored: longer texts are cut to the field (32, 16, 64, 16 bytes);
    // a 16-byte serial number has no terminating zero.
    QByteArray manufacturer = "FTDI";
    QByteArray manufacturerId = "FT";
    QByteArray description = "Infrared Camera";
    QByteArray serialNumber = "VX000001";
    // False for a 0x0403/0x6014 bridge that carries something other than the camera.
    bool cameraFirmware = true;
    bool plugged = true;
    std::uint32_t userAreaSize = 256;
    // Initial user-area content from its first byte; the rest is 0xFF. A stored area in the state
    // file takes its place.
    QByteArray userArea;
    CameraConfig camera;

    bool hasCamera() const { return cameraFirmware && vendorId == kCameraVendorId && productId == kCameraProductId; }
};

// Faults on demand, per bridge.
struct BridgeFaults {
    bool failOpen = false;          // open() gives DeviceNotOpened
    bool failEepromRead = false;    // eepromRead() gives EepromReadFailed and leaves the data
    bool failUserAreaRead = false;  // userAreaRead() gives EepromReadFailed
    // The EEPROM image's checksum is wrong: the identity and the user area do not read
    // (EepromReadFailed) and a user-area write is refused (EepromWriteFailed) with nothing written,
    // as on a real bridge whose chip runs on its factory defaults.
    bool damagedChecksum = false;
    std::uint32_t shortWriteLimit = 0;         // > 0: each write takes at most this many bytes
    std::uint32_t garbageBytesPerPicture = 0;  // junk before every picture (camera only)
    std::uint32_t outsideRunsPerPicture = 0;   // tracking runs outside the picture (TrackingFaults)
    std::uint32_t floodRunsPerPicture = 0;     // a flood of short tracking runs (TrackingFaults)
};

// How a bridge's open handle is set up, for tests of the code that configures it.
struct LinkSettings {
    bool open = false;
    std::uint32_t baudRate = 9600;
    std::uint32_t readTimeoutMs = 0;
    std::uint32_t writeTimeoutMs = 0;
    std::uint32_t inTransferSize = 4096;
    std::uint32_t outTransferSize = 4096;
    int resets = 0;
    int purges = 0;
    std::uint32_t purgedMask = 0;  // union of all purge masks
};

struct PlugEvent {
    int bridgeId = -1;
    bool plugged = false;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

class SimBus : public ftdi::Bus {
public:
    using PlugListener = std::function<void(const PlugEvent&)>;

    // `stateFile`: where the user areas are kept; empty for none.
    explicit SimBus(QString stateFile = {});
    ~SimBus() override;
    SimBus(const SimBus&) = delete;
    SimBus& operator=(const SimBus&) = delete;

    // Adds a bridge (plugged in when config.plugged) and returns its id: 0, 1, 2 ... in order.
    int addBridge(const BridgeConfig& config);
    int bridgeCount() const;
    BridgeConfig bridgeConfig(int id) const;

    // The camera behind bridge `id`; null for bridges without the camera firmware or a bad id.
    // Owned by the bus.
    SimCamera* camera(int id) const;

    // Hot-plug. false for a bad id; plugging a plugged bridge (or pulling a pulled one) does nothing.
    bool pull(int id);
    bool plug(int id);
    bool isPlugged(int id) const;
    int addPlugListener(PlugListener listener);
    void removePlugListener(int token);

    void setFaults(int id, const BridgeFaults& faults);
    BridgeFaults faults(int id) const;

    // The scene's pen and laser contacts, seen by every camera (each through its own ground truth)
    // on one clock that starts now; cameras added later get them too.
    void setContacts(const ContactScript& script);
    ContactScript contacts() const;

    // What the desktop shows, seen by every camera through its ground truth (camsim/screencontent.h).
    // Empty until someone sets it (camsim/windowfeed.h, or a test). Lives as long as the bus.
    ScreenContent& screenContent() { return m_screen; }
    const ScreenContent& screenContent() const { return m_screen; }
    // The simulated user who taps the calibration targets it sees there; off unless configured.
    TargetTapper& targetTapper() { return m_tapper; }
    const TargetTapper& targetTapper() const { return m_tapper; }

    // EEPROM user area, as stored (persisted like a host's write).
    QByteArray userArea(int id) const;
    // The whole EEPROM image the bridge's chip would read (camsim/bridgeeeprom.h); all zero for a bad id.
    ftdi::eeprom::Image eepromImage(int id) const;
    bool setUserArea(int id, const QByteArray& bytes);

    LinkSettings linkSettings(int id) const;
    QString stateFile() const { return m_stateFile; }

    // ftdi::Bus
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

private:
    struct Bridge;
    struct OpenHandle {
        int bridge = -1;
        bool dead = false;  // its bridge was pulled
        LinkSettings settings;
    };

    // Resolves a handle with m_mutex held: Ok, InvalidHandle, or DeviceNotFound for a dead one.
    ftdi::Status lookup(ftdi::Handle handle, OpenHandle** entry);
    std::uint32_t pluggedCount() const;
    bool storeUserArea(Bridge& bridge, const QByteArray& area);
    void notifyPlug(const PlugEvent& event);

    // Before the bridges: their cameras use both until they go.
    ScreenContent m_screen;
    TargetTapper m_tapper{m_screen};
    mutable std::mutex m_mutex;
    QString m_stateFile;
    std::vector<std::unique_ptr<Bridge>> m_bridges;
    std::map<std::uintptr_t, OpenHandle> m_handles;
    std::uintptr_t m_nextToken = 1;
    std::map<int, PlugListener> m_listeners;
    int m_nextListener = 1;
    ContactScript m_contacts;
    Clock::time_point m_contactsOrigin = Clock::now();
};

// The key under which a bridge's user area is kept in a state file.
QString stateKey(std::uint16_t vendorId, std::uint16_t productId, const QByteArray& serialNumber);

}  // namespace camsim
