#pragma once

// The bridge bus for real camera bridges, on libftdi1 and libusb-1.0.
//
// Only FT232H camera bridges (vendor 0x0403, product 0x6014) are ever listed or opened: other FTDI
// adapters (a serial cable, a microcontroller board) are not touched, and their kernel serial
// driver stays bound. A camera bridge's kernel driver is detached when it opens and attached again
// when it closes. Device index i is the i-th camera bridge in libusb's device list.
//
// Statuses: a bridge that is gone gives DeviceNotFound (IoError from read and write) on every call
// from then on, at once and without touching USB; closed and unknown handles give InvalidHandle;
// handles are never reused. A bridge that cannot be opened gives DeviceNotOpened and is logged with
// the reason (no permission, busy, ...); the ones after it can still be opened.
//
// Reads: "up to N bytes within the read time-out": the bytes that arrived, possibly none (Ok with
// 0), never more than N; bytes that arrived beyond N are kept for the next read. A read also ends
// where a USB transfer of the chip ended short (the chip had sent all it held), so that what the
// camera sends at once, such as a picture's last bytes with the marker behind them, is not cut
// between two reads. A read time-out of 0 takes what has already arrived. Writes block up to the
// write time-out (0: no limit).
//
// The EEPROM user area is the camera's 100-byte set-up record at the one place
// ftdi::eeprom::kRecordOffset names. A write reads the whole image, refuses when its checksum is
// wrong, changes only the record's bytes and the checksum, writes the changed words and then the
// checksum word, reads the image back and compares.
//
// Threading: every call may come from any thread. Per handle, reads hold the handle's input lock
// and everything else (writes, set-up, EEPROM) its control lock, so a reader thread's reads go on
// while the GUI thread writes commands or works on the EEPROM. A purge or reset of the receive side
// takes both. close() must not race other calls on the same handle.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ftdi/eepromimage.h"
#include "platform/ftdi/ftdibus.h"

struct ftdi_context;

namespace ftdi {

class LibFtdiBus : public Bus {
public:
    static constexpr std::uint16_t kVendorId = 0x0403;
    static constexpr std::uint16_t kProductId = 0x6014;
    // The chip sends what it holds after this long; the chip's own 16 ms would delay every pen
    // event by up to that much, while an idle bridge's 2-byte packets every 2 ms cost nothing.
    static constexpr unsigned char kLatencyMs = 2;
    // Control requests (set-up, EEPROM) are given this long, whatever the read time-out is.
    static constexpr int kControlTimeoutMs = 1000;
    // libftdi's cap for one bulk-in transfer on Linux.
    static constexpr std::uint32_t kMaxInTransfer = 16384;

    // What kept camera bridges from the driver at the last enumeration (listing and the opens
    // after it), for telling the user.
    struct Trouble {
        bool usbUnavailable = false;  // libusb does not start: no bridge can be listed
        int deniedBridges = 0;        // listed, but this user may not open them
        int busyBridges = 0;          // listed, but another program holds them
    };

    LibFtdiBus();
    ~LibFtdiBus() override;
    LibFtdiBus(const LibFtdiBus&) = delete;
    LibFtdiBus& operator=(const LibFtdiBus&) = delete;

    Trouble trouble() const;
    // The text for the user when libusb does not start or a camera bridge may not be opened; empty
    // otherwise. Fixed English: it names the udev rule and the README section that help.
    std::string accessNotice() const;

    // The whole EEPROM image of an open bridge, as the chip reads it (for the EEPROM tool).
    Status eepromImage(Handle handle, eeprom::Image* image);

    Status listDevices(std::uint32_t* count) override;
    Status createDeviceInfoList(std::uint32_t* count) override;
    Status open(int index, Handle* handle) override;
    Status close(Handle handle) override;
    Status resetDevice(Handle handle) override;
    Status setBaudRate(Handle handle, std::uint32_t baud) override;
    Status purge(Handle handle, std::uint32_t mask) override;
    Status setTimeouts(Handle handle, std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) override;
    Status setUsbParameters(Handle handle, std::uint32_t inTransferSize, std::uint32_t outTransferSize) override;
    Status read(Handle handle, void* buffer, std::uint32_t bytesToRead, std::uint32_t* returned) override;
    Status write(Handle handle, const void* buffer, std::uint32_t bytesToWrite, std::uint32_t* written) override;
    Status eepromRead(Handle handle, ProgramData* data) override;
    Status userAreaSize(Handle handle, std::uint32_t* size) override;
    Status userAreaRead(Handle handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* returned) override;
    Status userAreaWrite(Handle handle, const std::uint8_t* buffer, std::uint32_t size) override;

private:
    struct Bridge;

    enum class Side { Control, Input, Both };

    std::shared_ptr<Bridge> find(Handle handle) const;
    // Runs `work` on the bridge of an open handle with the locks of `side` held. A closed or
    // unknown handle gives InvalidHandle, a bridge that is gone `whenGone`, without touching USB.
    template <typename Work>
    Status withBridge(Handle handle, Side side, Status whenGone, Work work);
    Status readImage(Bridge& bridge, eeprom::Image* image);
    // After a failed libftdi call: the bridge is asked directly whether it is still there.
    Status failure(Bridge& bridge, Status otherwise);

    mutable std::mutex m_mutex;
    ftdi_context* m_lister = nullptr;  // lists the bridges; made when first needed
    std::map<std::uintptr_t, std::shared_ptr<Bridge>> m_bridges;
    std::uintptr_t m_nextToken = 1;
    Trouble m_trouble;
};

}  // namespace ftdi
