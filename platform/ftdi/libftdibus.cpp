/*
 * Drives real bridges through libftdi1, and through libusb directly where bulk reads and single
 * EEPROM words are concerned. open gives each bridge its own context and files it in a map under a
 * number that serves as the handle. Later calls look the number up, take the bridge's control
 * lock, input lock or both, and run their work in withBridge. A read can therefore wait for data
 * while a write or an EEPROM call goes on. A bridge found unplugged is marked gone, and from then
 * on calls are answered without USB traffic until close.
 */
#include "platform/ftdi/libftdibus.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <ftdi.h>
#include <libusb.h>
#include <vector>

#include <QString>

#include "platform/ftdi/ftdilog.h"

namespace ftdi {

namespace {

using Clock = std::chrono::steady_clock;

// Vendor requests of the chip that libftdi1 has no call for.
constexpr std::uint8_t kVendorOut = 0x40;
// The direction bit is set: this request type brings data from the device to the host, the one
// above sends it.
constexpr std::uint8_t kVendorIn = 0xC0;
constexpr std::uint8_t kPollModemStatus = 0x05;
constexpr std::uint8_t kWriteEepromWord = 0x91;

// The names are static strings of libusb and must not be freed.
const char* usbError(int code) {
    return libusb_error_name(code);
}

QString where(libusb_device* device) {
    return QStringLiteral("bus %1 address %2")
        .arg(libusb_get_bus_number(device))
        .arg(libusb_get_device_address(device));
}

// The camera bridges libusb lists now, in its order. The list is freed with ftdi_list_free.
int findCameraBridges(ftdi_context* context, ftdi_device_list** list) {
    // Never (0, 0): that would take in every FTDI adapter of the machine.
    return ftdi_usb_find_all(context, list, LibFtdiBus::kVendorId, LibFtdiBus::kProductId);
}

}  // namespace

// One open bridge. The token in the bus's map is its handle.
struct LibFtdiBus::Bridge {
    // Set to null under both locks. Whoever gets a lock afterwards has to test it before using the
    // bridge.
    ftdi_context* context = nullptr;  // null once closed
    QString name;                     // "bus 1 address 4", for the log

    // Writes, set-up and EEPROM: the libftdi context and the control requests.
    std::mutex control;
    // Reads: the bulk-in transfers and the bytes kept from them.
    std::mutex input;
    std::vector<std::uint8_t> transfer;
    std::vector<std::uint8_t> kept;  // payload bytes that arrived and were not handed out yet
    // Index of the first byte not handed out yet. It never passes the first entry of transferEnds
    // or the size of kept.
    std::size_t keptFrom = 0;
    // Where in `kept` a transfer ended short: there the chip sent all it had, and no read goes on
    // past such a point, so bytes the chip sent together stay together (a picture's last bytes with
    // the marker behind it).
    std::deque<std::size_t> transferEnds;

    // Atomic because the two sides share them without a common lock: either side can mark the
    // bridge gone, and the sizes and time-outs are set under `control` but read under `input`.
    std::atomic<bool> gone{false};
    std::atomic<std::uint32_t> readTimeoutMs{0};
    std::atomic<std::uint32_t> inTransferSize{kMaxInTransfer};

    libusb_device_handle* usb() const { return context->usb_dev; }

    // With `input` held.
    void dropKept() {
        kept.clear();
        keptFrom = 0;
        transferEnds.clear();
    }
    // Up to `room` kept bytes, stopping at the next transfer end; *atEnd tells whether it was reached.
    std::uint32_t takeKept(std::uint8_t* out, std::uint32_t room, bool* atEnd) {
        // With 10 bytes kept and a transfer end at 6, a caller with room for 8 gets 6 and *atEnd
        // true. The next call gets the other 4.
        const std::size_t limit = transferEnds.empty() ? kept.size() : transferEnds.front();
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(room, limit - keptFrom));
        if (n > 0) {
            std::memcpy(out, kept.data() + keptFrom, n);
            keptFrom += n;
        }
        *atEnd = !transferEnds.empty() && keptFrom == transferEnds.front();
        // An end is removed once it is reached, so it stops one read and not the next one as well.
        if (*atEnd)
            transferEnds.pop_front();
        if (keptFrom == kept.size())
            dropKept();
        return n;
    }
    // Every packet of a bulk-in transfer starts with the chip's two status bytes. `endedShort`: the
    // transfer ended before it was full.
    void keepPayload(const std::uint8_t* data, int length, bool endedShort) {
        // Handed-out bytes are removed only when they make up at least half of the buffer. Each
        // such move then shifts no more bytes than were already given out, which keeps many small
        // reads cheap. The ends are indexes into the same buffer and must shift by the same
        // amount.
        if (keptFrom > 0 && keptFrom * 2 >= kept.size()) {
            kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(keptFrom));
            for (std::size_t& end : transferEnds)
                end -= keptFrom;
            keptFrom = 0;
        }
        // The packet size decides where status bytes are cut out, so a wrong one would mix them
        // into the payload. 512 stands in when the context gives no usable size.
        const int packet = context->max_packet_size > 2 ? static_cast<int>(context->max_packet_size) : 512;
        // A transfer of 1030 bytes in packets of 512 is split into 512, 512 and 6, which leaves
        // 510 + 510 + 4 = 1024 payload bytes. A piece of two bytes holds status alone and adds
        // nothing.
        for (int at = 0; at < length; at += packet) {
            const int n = std::min(packet, length - at);
            if (n > 2)
                kept.insert(kept.end(), data + at + 2, data + at + n);
        }
        // An end is noted only if bytes are waiting in front of it, and only once for the same
        // place. Without this, a short transfer that brings status bytes alone would add an empty
        // stretch, and a read would stop there with nothing.
        if (endedShort && kept.size() > keptFrom && (transferEnds.empty() || transferEnds.back() != kept.size()))
            transferEnds.push_back(kept.size());
    }
};

LibFtdiBus::LibFtdiBus() = default;

// Takes the map out under m_mutex and closes the bridges after releasing it, so m_mutex is not
// held while waiting for a bridge's locks. Those locks let a running transfer finish before its
// context is freed.
LibFtdiBus::~LibFtdiBus() {
    std::map<std::uintptr_t, std::shared_ptr<Bridge>> open;
    {
        std::lock_guard lock(m_mutex);
        open.swap(m_bridges);
    }
    for (auto& entry : open) {
        Bridge& bridge = *entry.second;
        std::scoped_lock both(bridge.control, bridge.input);
        if (bridge.context != nullptr) {
            ftdi_usb_close(bridge.context);
            ftdi_free(bridge.context);
            bridge.context = nullptr;
        }
    }
    if (m_lister != nullptr)
        ftdi_free(m_lister);
}

// Returns a copy, so the caller reads a consistent set of values without holding the lock.
LibFtdiBus::Trouble LibFtdiBus::trouble() const {
    std::lock_guard lock(m_mutex);
    return m_trouble;
}

// Turns the trouble gathered since the last listing into a text for the user. Unusable USB comes
// before denied bridges, as nothing can be opened without it. A busy bridge gives no text here and
// is only logged by open.
std::string LibFtdiBus::accessNotice() const {
    const Trouble t = trouble();
    if (t.usbUnavailable) {
        return "USB cannot be used: libusb does not start, so no camera can be opened. Check that USB devices "
               "are reachable (/dev/bus/usb), install the udev rule 60-vexapointer.rules and see \"Real cameras\" "
               "in the README.";
    }
    if (t.deniedBridges > 0) {
        return "A camera is plugged in, but this user may not open it. Install the udev rule "
               "60-vexapointer.rules (see \"Real cameras\" in the README), reload udev and plug the camera in "
               "again.";
    }
    return {};
}

// The handle serves as a map key and is not followed as a pointer. The shared_ptr that is returned
// keeps the bridge's locks alive even if close takes the entry out of the map meanwhile.
std::shared_ptr<LibFtdiBus::Bridge> LibFtdiBus::find(Handle handle) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_bridges.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == m_bridges.end() ? nullptr : it->second;
}

// The common way into a bridge: look it up, lock the wanted side, check that it is still open and
// present, then run the work. The locks are held until the work returns and are not recursive, so
// work must not call a public method with the same handle. That is why failure and readImage take
// the Bridge itself.
template <typename Work>
Status LibFtdiBus::withBridge(Handle handle, Side side, Status whenGone, Work work) {
    const std::shared_ptr<Bridge> bridge = find(handle);
    if (!bridge)
        return Status::InvalidHandle;
    // Created unlocked, as the side decides which are taken. std::lock takes both without a
    // deadlock against another call that wants both.
    std::unique_lock control(bridge->control, std::defer_lock);
    std::unique_lock input(bridge->input, std::defer_lock);
    if (side == Side::Both)
        std::lock(control, input);
    else if (side == Side::Control)
        control.lock();
    else
        input.lock();
    // close may have run between the lookup and the lock. The bridge object still exists then, but
    // its context is already freed.
    if (bridge->context == nullptr)
        return Status::InvalidHandle;
    // The caller chooses this status: read and write report IoError for a lost bridge, the other
    // calls DeviceNotFound.
    if (bridge->gone.load())
        return whenGone;
    return work(*bridge);
}

// Finds out whether a failed call was caused by an unplugged bridge, by sending it one small
// request. Only "no device" marks the bridge gone. With any other result the caller's own status
// stands. The caller must be inside withBridge, since the context is used here.
Status LibFtdiBus::failure(Bridge& bridge, Status otherwise) {
    if (bridge.gone.load())
        return Status::DeviceNotFound;
    std::uint8_t status[2];
    const int rc = libusb_control_transfer(bridge.usb(), kVendorIn, kPollModemStatus, 0, 1, status, sizeof status,
                                           kControlTimeoutMs);
    if (rc == LIBUSB_ERROR_NO_DEVICE) {
        bridge.gone = true;
        qCInfo(lcFtdi).noquote() << "bridge at" << bridge.name << "is gone";
        return Status::DeviceNotFound;
    }
    return otherwise;
}

// Counts the bridges afresh on each call. The context for listing is created at the first call and
// then kept, and m_mutex guards it together with m_trouble for the whole enumeration.
Status LibFtdiBus::listDevices(std::uint32_t* count) {
    if (count == nullptr)
        return Status::InvalidParameter;
    *count = 0;
    std::lock_guard lock(m_mutex);
    // A new enumeration: what kept bridges away is found out again by its opens.
    m_trouble = Trouble{};
    if (m_lister == nullptr) {
        m_lister = ftdi_new();
        if (m_lister == nullptr) {
            m_trouble.usbUnavailable = true;
            qCWarning(lcFtdi) << "libusb does not start: no bridge can be listed";
            return Status::OtherError;
        }
    }
    ftdi_device_list* list = nullptr;
    const int found = findCameraBridges(m_lister, &list);
    // Only the number is needed here; open makes its own list with its own context.
    ftdi_list_free(&list);
    if (found < 0) {
        qCWarning(lcFtdi).noquote() << "bridges cannot be listed:" << ftdi_get_error_string(m_lister);
        return Status::OtherError;
    }
    *count = static_cast<std::uint32_t>(found);
    return Status::Ok;
}

// Being the same call, it also starts the record of troubles anew.
Status LibFtdiBus::createDeviceInfoList(std::uint32_t* count) {
    return listDevices(count);
}

// The index is a position in a list made now, so it refers to the bridges plugged in at this
// moment and not to an earlier count. Until the bridge is in the map, the context belongs to this
// function, and every early return has to free it.
Status LibFtdiBus::open(int index, Handle* handle) {
    if (handle == nullptr)
        return Status::InvalidParameter;
    *handle = nullptr;
    if (index < 0)
        return Status::DeviceNotFound;

    // This and the USB work below run without m_mutex, so opening a slow bridge does not hold up
    // calls on other ones.
    ftdi_context* context = ftdi_new();
    if (context == nullptr) {
        std::lock_guard lock(m_mutex);
        m_trouble.usbUnavailable = true;
        qCWarning(lcFtdi) << "libusb does not start: bridge" << index << "cannot be opened";
        return Status::DeviceNotOpened;
    }
    // The kernel's serial driver gets its port back when the bridge is closed.
    context->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;

    // The context that opens a device must be the one that listed it.
    ftdi_device_list* list = nullptr;
    const int found = findCameraBridges(context, &list);
    libusb_device* device = nullptr;
    int position = 0;
    // The device stays null when the index lies past the end or the list could not be made. The
    // list holds the reference to the device, so it must not be freed before the open, and the
    // probe after a failed one, are done.
    for (ftdi_device_list* entry = list; entry != nullptr; entry = entry->next, ++position) {
        if (position == index)
            device = entry->dev;
    }
    if (device == nullptr) {
        ftdi_list_free(&list);
        ftdi_free(context);
        if (found < 0)
            qCWarning(lcFtdi) << "bridges cannot be listed to open bridge" << index;
        return Status::DeviceNotFound;
    }

    // Kept as text, because log lines still need it after the bridge has been unplugged.
    const QString name = where(device);
    const int rc = ftdi_usb_open_dev(context, device);
    if (rc != 0) {
        QString reason = QString::fromUtf8(ftdi_get_error_string(context));
        // The result code sorts the failures: -8 counts as denied at once, -4 needs the second
        // question below, -5 counts as busy. Other codes are logged with libftdi1's own text and
        // are not counted.
        bool denied = rc == -8;
        if (rc == -4) {
            // libftdi1 does not say why libusb_open failed; asking libusb again does.
            libusb_device_handle* probe = nullptr;
            const int why = libusb_open(device, &probe);
            if (why == 0) {
                // The second attempt went through, so there is no libusb reason to report.
                // libftdi1's text stays, and the handle is closed as it was opened only to ask.
                libusb_close(probe);
            } else {
                reason = QString::fromUtf8(usbError(why));
                denied = why == LIBUSB_ERROR_ACCESS;
            }
        }
        {
            // Held for the counters alone; the log lines after it need no lock.
            std::lock_guard lock(m_mutex);
            if (denied)
                ++m_trouble.deniedBridges;
            else if (rc == -5)
                ++m_trouble.busyBridges;
        }
        if (denied) {
            qCWarning(lcFtdi).noquote() << "camera bridge" << index << "at" << name
                                        << "does not open: no permission (" + reason +
                                               "); the udev rule 60-vexapointer.rules gives it to the console user";
        } else if (rc == -5) {
            qCWarning(lcFtdi).noquote() << "camera bridge" << index << "at" << name
                                        << "does not open: busy, another program holds it (" + reason + ")";
        } else {
            qCWarning(lcFtdi).noquote() << "camera bridge" << index << "at" << name << "does not open:" << reason;
        }
        ftdi_list_free(&list);
        ftdi_free(context);
        return Status::DeviceNotOpened;
    }
    ftdi_list_free(&list);

    // A failure here is only logged. The bridge works with its old timer, but the chip may then
    // hold back a partly filled packet for a different time.
    if (ftdi_set_latency_timer(context, kLatencyMs) != 0) {
        qCWarning(lcFtdi).noquote() << "bridge at" << name
                                    << "keeps its latency timer:" << ftdi_get_error_string(context);
    }
    // Starting values for both directions. setTimeouts later replaces the write one and leaves the
    // read one alone.
    context->usb_read_timeout = kControlTimeoutMs;
    context->usb_write_timeout = kControlTimeoutMs;

    auto bridge = std::make_shared<Bridge>();
    bridge->context = context;
    bridge->name = name;
    std::lock_guard lock(m_mutex);
    // Numbers go up and are not given out again, so an old handle cannot reach a bridge that was
    // opened later.
    const std::uintptr_t token = m_nextToken++;
    m_bridges.emplace(token, std::move(bridge));
    *handle = reinterpret_cast<Handle>(token);
    qCDebug(lcFtdi).noquote() << "camera bridge" << index << "at" << name << "open";
    return Status::Ok;
}

// The entry leaves the map first, so new calls with this handle are refused at once. Taking both
// locks then waits for calls that are still running. A second close of the same handle finds no
// entry and returns InvalidHandle.
Status LibFtdiBus::close(Handle handle) {
    std::shared_ptr<Bridge> bridge;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_bridges.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == m_bridges.end())
            return Status::InvalidHandle;
        bridge = std::move(it->second);
        m_bridges.erase(it);
    }
    // Declared after `bridge`, so it is destroyed before it: the locks are released while the
    // object that holds them still exists.
    std::scoped_lock both(bridge->control, bridge->input);
    if (bridge->context != nullptr) {
        // Releasing the interface attaches the kernel's serial driver again; a bridge that is gone
        // has nothing to give back.
        if (ftdi_usb_close(bridge->context) != 0 && !bridge->gone.load())
            qCInfo(lcFtdi).noquote() << "bridge at" << bridge->name
                                     << "closed:" << ftdi_get_error_string(bridge->context);
        ftdi_free(bridge->context);
        // Tells a call that already found the bridge, but was waiting for a lock, that the bridge
        // is closed.
        bridge->context = nullptr;
    }
    return Status::Ok;
}

Status LibFtdiBus::resetDevice(Handle handle) {
    // Needs both sides: the reset is a control request, and the kept bytes belong to the reader.
    // They are dropped even if the request fails.
    return withBridge(handle, Side::Both, Status::DeviceNotFound, [this](Bridge& bridge) {
        bridge.dropKept();
        return ftdi_usb_reset(bridge.context) == 0 ? Status::Ok : failure(bridge, Status::IoError);
    });
}

Status LibFtdiBus::setBaudRate(Handle handle, std::uint32_t baud) {
    return withBridge(handle, Side::Control, Status::DeviceNotFound, [this, baud](Bridge& bridge) {
        // Tested inside the work, so a closed handle is reported as InvalidHandle before the rate
        // is looked at. The upper limit also keeps the cast to int in range.
        if (baud == 0 || baud > 12000000)
            return Status::InvalidBaudRate;
        const int rc = ftdi_set_baudrate(bridge.context, static_cast<int>(baud));
        // This code stands for a rate the chip cannot produce closely enough. It says nothing
        // about the connection, so the bridge is not asked whether it is still there.
        if (rc == -1)
            return Status::InvalidBaudRate;
        return rc == 0 ? Status::Ok : failure(bridge, Status::IoError);
    });
}

Status LibFtdiBus::purge(Handle handle, std::uint32_t mask) {
    // The lookup comes first so that an unknown handle is reported as such, even with a bad mask.
    // Bits other than 1 and 2 are refused, so 4 is an invalid parameter.
    if (find(handle) && (mask & ~std::uint32_t(PurgeRx | PurgeTx)))
        return Status::InvalidParameter;
    return withBridge(handle, Side::Both, Status::DeviceNotFound, [this, mask](Bridge& bridge) {
        // Stays 0 for an empty mask: nothing is flushed and the call succeeds.
        int rc = 0;
        if (mask == (PurgeRx | PurgeTx)) {
            rc = ftdi_tcioflush(bridge.context);
        } else if (mask == PurgeRx) {
            rc = ftdi_tciflush(bridge.context);
        } else if (mask == PurgeTx) {
            rc = ftdi_tcoflush(bridge.context);
        }
        // The bytes this bus keeps are part of what the chip received.
        if (mask & PurgeRx)
            bridge.dropKept();
        return rc == 0 ? Status::Ok : failure(bridge, Status::IoError);
    });
}

Status LibFtdiBus::setTimeouts(Handle handle, std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) {
    // A read that is already running keeps the deadline it started with; the new read time-out
    // counts from the next read on.
    return withBridge(handle, Side::Control, Status::DeviceNotFound, [=](Bridge& bridge) {
        bridge.readTimeoutMs = readTimeoutMs;
        // libftdi1 uses its read time-out for the EEPROM's control requests too, so that one stays
        // at kControlTimeoutMs; reads keep their own.
        bridge.context->usb_write_timeout = static_cast<int>(std::min<std::uint32_t>(writeTimeoutMs, INT32_MAX));
        return Status::Ok;
    });
}

Status LibFtdiBus::setUsbParameters(Handle handle, std::uint32_t inTransferSize, std::uint32_t outTransferSize) {
    // A size is a multiple of 64 from 64 to 65536; 0 keeps the current one.
    const auto valid = [](std::uint32_t size) { return size == 0 || (size % 64 == 0 && size <= 65536); };
    // As in purge, a bad size is reported only for a handle that is known, otherwise InvalidHandle
    // wins.
    if (find(handle) && (!valid(inTransferSize) || !valid(outTransferSize)))
        return Status::InvalidParameter;
    return withBridge(handle, Side::Control, Status::DeviceNotFound, [=](Bridge& bridge) {
        if (inTransferSize != 0) {
            // Whole packets, within libftdi1's cap for one transfer.
            const std::uint32_t packets = std::max<std::uint32_t>(1, std::min(inTransferSize, kMaxInTransfer) / 512);
            // The size is rounded down to whole packets, but never below one: 64 becomes 512, and
            // 1088 becomes 1024 if the cap allows it. A running read picks the new size up at its
            // next transfer.
            bridge.inTransferSize = packets * 512;
        }
        if (outTransferSize != 0 && ftdi_write_data_set_chunksize(bridge.context, outTransferSize) != 0)
            return Status::InvalidParameter;
        return Status::Ok;
    });
}

// Hands out kept bytes first and asks the bridge only if more are wanted. It ends when the request
// is filled, when a transfer end is reached with bytes in hand, or when the time is up. Running
// out of time is no error: the result is Ok with a smaller count, possibly 0.
Status LibFtdiBus::read(Handle handle, void* buffer, std::uint32_t bytesToRead, std::uint32_t* returned) {
    if (returned == nullptr || (buffer == nullptr && bytesToRead > 0))
        return Status::InvalidParameter;
    *returned = 0;

    return withBridge(handle, Side::Input, Status::IoError, [&](Bridge& bridge) {
        // The bulk endpoint is read here and not through ftdi_read_data: on a time-out that call returns
        // an error and throws away the bytes its transfer had brought, and the camera link's 1 ms read
        // time-out ends most reads that way. libusb reports those bytes in `transferred`; they are kept,
        // and so is whatever arrived beyond what this read asked for.
        auto* out = static_cast<std::uint8_t*>(buffer);
        bool atEnd = false;
        std::uint32_t got = bridge.takeKept(out, bytesToRead, &atEnd);
        const auto deadline = Clock::now() + std::chrono::milliseconds(bridge.readTimeoutMs.load());
        // Makes sure that one transfer is tried even with a read time-out of 0, so such a read
        // still collects what has already arrived.
        bool asked = false;
        // With 30 bytes kept up to a transfer end, a read of 100 returns these 30 at once and
        // starts no transfer.
        while (got < bytesToRead && !(atEnd && got > 0)) {
            // Rounded up, so a remainder of 0.3 ms still counts as 1 ms and the loop does not give
            // up before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (asked && left <= 0)
                break;
            // libusb takes 0 as "no limit": the shortest wait it knows is 1 ms.
            const unsigned int wait = static_cast<unsigned int>(std::max<long long>(left, 1));
            // Set again in each round because setUsbParameters may change the size from another
            // thread between two transfers.
            bridge.transfer.resize(bridge.inTransferSize.load());
            int transferred = 0;
            // libftdi1 names its endpoints from the chip's point of view, so out_ep is the one the
            // host reads from. The input lock is held while this waits, so reset, purge and close
            // can be delayed until the transfer returns.
            const int rc = libusb_bulk_transfer(bridge.usb(), static_cast<unsigned char>(bridge.context->out_ep),
                                                bridge.transfer.data(), static_cast<int>(bridge.transfer.size()),
                                                &transferred, wait);
            asked = true;
            // Bytes are kept whatever the result code says. Only a transfer that finished by
            // itself with less than its full size marks an end, as after a time-out it was the
            // host that stopped, and more bytes of the same group may follow.
            if (transferred > 0)
                bridge.keepPayload(bridge.transfer.data(), transferred,
                                   rc == 0 && transferred < static_cast<int>(bridge.transfer.size()));
            // Adds what fits behind the bytes already handed over. The rest stays in `kept` for
            // the next read.
            got += bridge.takeKept(out + got, bytesToRead - got, &atEnd);
            if (rc == 0 || rc == LIBUSB_ERROR_TIMEOUT)
                continue;
            *returned = got;
            // Even on an error the bytes already copied are reported in *returned, so the caller
            // must look at the count as well as at the status.
            if (rc == LIBUSB_ERROR_NO_DEVICE) {
                bridge.gone = true;
                qCInfo(lcFtdi).noquote() << "bridge at" << bridge.name << "is gone";
            } else {
                qCWarning(lcFtdi).noquote() << "read from bridge at" << bridge.name << "failed:" << usbError(rc);
            }
            return Status::IoError;
        }
        *returned = got;
        return Status::Ok;
    });
}

// *written stays 0 on every failure, even if some of the bytes had already gone out.
Status LibFtdiBus::write(Handle handle, const void* buffer, std::uint32_t bytesToWrite, std::uint32_t* written) {
    if (written == nullptr || (buffer == nullptr && bytesToWrite > 0))
        return Status::InvalidParameter;
    *written = 0;

    return withBridge(handle, Side::Control, Status::IoError, [&](Bridge& bridge) {
        if (bytesToWrite == 0)
            return Status::Ok;
        // libftdi1 takes the length as an int, and a larger number would turn negative in the
        // cast.
        if (bytesToWrite > static_cast<std::uint32_t>(INT32_MAX))
            return Status::InvalidParameter;
        const int rc =
            ftdi_write_data(bridge.context, static_cast<const unsigned char*>(buffer), static_cast<int>(bytesToWrite));
        if (rc < 0) {
            // Called only for its side effect of marking an unplugged bridge. The returned status
            // is left aside, as a failed write is always reported as IoError. It talks to libusb
            // directly, so libftdi1's error text for the line below is still that of the write.
            failure(bridge, Status::IoError);
            qCWarning(lcFtdi).noquote() << "write to bridge at" << bridge.name
                                        << "failed:" << ftdi_get_error_string(bridge.context);
            return Status::IoError;
        }
        *written = static_cast<std::uint32_t>(rc);
        return Status::Ok;
    });
}

// Loads the EEPROM into libftdi1's own buffer and copies it out from there. Call it with the
// control lock held, because the context's buffer is shared by all EEPROM calls of the bridge. The
// checksum is left to the callers.
Status LibFtdiBus::readImage(Bridge& bridge, eeprom::Image* image) {
    if (ftdi_read_eeprom(bridge.context) != 0)
        return failure(bridge, Status::EepromReadFailed);
    if (ftdi_get_eeprom_buf(bridge.context, image->data(), static_cast<int>(image->size())) != 0)
        return Status::EepromReadFailed;
    return Status::Ok;
}

// Gives the raw bytes even when the checksum is wrong, so a damaged image can still be looked at.
Status LibFtdiBus::eepromImage(Handle handle, eeprom::Image* image) {
    if (image == nullptr)
        return Status::InvalidParameter;

    return withBridge(handle, Side::Control, Status::DeviceNotFound,
                      [&](Bridge& bridge) { return readImage(bridge, image); });
}

Status LibFtdiBus::eepromRead(Handle handle, ProgramData* data) {
    if (data == nullptr)
        return Status::InvalidParameter;

    return withBridge(handle, Side::Control, Status::DeviceNotFound, [&](Bridge& bridge) {
        eeprom::Image image{};
        // This read must come before the decode below, which works on the buffer that it fills in
        // the context.
        if (const Status status = readImage(bridge, &image); status != Status::Ok)
            return status;
        // The decode checks the checksum: a chip whose image is damaged runs on its factory defaults.
        if (ftdi_eeprom_decode(bridge.context, 0) != 0) {
            qCWarning(lcFtdi).noquote() << "EEPROM of bridge at" << bridge.name
                                        << "does not decode:" << ftdi_get_error_string(bridge.context);
            return Status::EepromReadFailed;
        }
        // libftdi1 hands values out as int, hence the detour and the casts. *data is not written
        // before both ids are there, so a failed call leaves the caller's structure as it was.
        int vendor = 0;
        int product = 0;
        if (ftdi_get_eeprom_value(bridge.context, VENDOR_ID, &vendor) != 0 ||
            ftdi_get_eeprom_value(bridge.context, PRODUCT_ID, &product) != 0)
            return Status::EepromReadFailed;
        *data = ProgramData{};
        data->vendorId = static_cast<std::uint16_t>(vendor);
        data->productId = static_cast<std::uint16_t>(product);
        // The texts come from the image itself, cut to their fields; the manufacturer id is not stored
        // in the EEPROM and stays empty.
        const auto copy = [](auto& field, const std::string& text) {
            // A text as long as its field leaves no terminating zero: 16 characters fill
            // serialNumber completely. Readers go through fieldText, which stops at the field's
            // end. Shorter texts are followed by the zeros set above.
            std::memcpy(field.data(), text.data(), std::min(field.size(), text.size()));
        };
        copy(data->manufacturer, eeprom::text(image, eeprom::Text::Manufacturer));
        copy(data->description, eeprom::text(image, eeprom::Text::Description));
        copy(data->serialNumber, eeprom::text(image, eeprom::Text::Serial));
        return Status::Ok;
    });
}

// The answer is either the fixed record size or an error, but the whole image is read to get it:
// the record counts as present only if the checksum is right and no string reaches into its place.
Status LibFtdiBus::userAreaSize(Handle handle, std::uint32_t* size) {
    if (size == nullptr)
        return Status::InvalidParameter;
    *size = 0;

    return withBridge(handle, Side::Control, Status::DeviceNotFound, [&](Bridge& bridge) {
        eeprom::Image image{};
        if (const Status status = readImage(bridge, &image); status != Status::Ok)
            return status;
        if (!eeprom::checksumValid(image))
            return Status::EepromReadFailed;
        if (eeprom::recordConflict(image))
            return Status::NotSupported;
        *size = eeprom::kRecordSize;
        return Status::Ok;
    });
}

Status LibFtdiBus::userAreaRead(Handle handle, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* returned) {
    if (returned == nullptr || (buffer == nullptr && size > 0))
        return Status::InvalidParameter;
    *returned = 0;

    // The three outcomes differ for the caller: EepromReadFailed for an image that cannot be read
    // or is damaged, NotSupported for one whose strings occupy the record's place, and Ok with the
    // bytes.
    return withBridge(handle, Side::Control, Status::DeviceNotFound, [&](Bridge& bridge) {
        eeprom::Image image{};
        if (const Status status = readImage(bridge, &image); status != Status::Ok)
            return status;
        // A damaged image is not what the chip runs on, so nothing in it counts as a set-up.
        if (!eeprom::checksumValid(image)) {
            qCWarning(lcFtdi).noquote() << "EEPROM of bridge at" << bridge.name
                                        << "has a wrong checksum: no record read";
            return Status::EepromReadFailed;
        }
        if (const auto conflict = eeprom::recordConflict(image)) {
            qCWarning(lcFtdi).noquote() << "EEPROM of bridge at" << bridge.name
                                        << "holds no record:" << QString::fromStdString(*conflict);
            return Status::NotSupported;
        }
        // A request for 40 bytes gets the record's first 40, and one for 200 gets 100. The caller
        // learns the real number from *returned.
        const auto n = std::min<std::uint32_t>(size, eeprom::kRecordSize);
        if (n > 0)
            std::memcpy(buffer, image.data() + eeprom::kRecordOffset, n);
        *returned = n;
        return Status::Ok;
    });
}

// Works in three steps: read the present image, send the words that differ, read everything back
// and compare. All three run under one control lock, so no other call on this handle can change
// the EEPROM in between.
Status LibFtdiBus::userAreaWrite(Handle handle, const std::uint8_t* buffer, std::uint32_t size) {
    if (buffer == nullptr && size > 0)
        return Status::InvalidParameter;
    // Refused rather than cut down, since a shortened record would be stored as if it were
    // complete.
    if (size > eeprom::kRecordSize)
        return Status::InvalidParameter;
    return withBridge(handle, Side::Control, Status::DeviceNotFound, [&](Bridge& bridge) {
        eeprom::Image image{};
        // A failed read is reported as a failed write, because that is what the caller asked for.
        // Other statuses, such as a missing device, pass through unchanged.
        if (const Status status = readImage(bridge, &image); status != Status::Ok)
            return status == Status::EepromReadFailed ? Status::EepromWriteFailed : status;
        std::string why;
        // Built on the image just read, so bytes outside the record keep their present values.
        // Writing the same record again gives an empty word list and sends nothing.
        const std::optional<eeprom::RecordPatch> patch = eeprom::patchRecord(image, buffer, size, &why);
        if (!patch) {
            qCWarning(lcFtdi).noquote() << "set-up record not written to bridge at" << bridge.name << "-"
                                        << QString::fromStdString(why) << "- nothing was written";
            // Size and null buffer were checked above, so two refusals remain. A valid checksum
            // means that a string is in the way; otherwise the image itself is damaged.
            return eeprom::checksumValid(image) ? Status::NotSupported : Status::EepromWriteFailed;
        }
        // The record's words first, the checksum last: a write cut short leaves a wrong checksum only
        // while the words are on their way.
        for (const std::size_t w : patch->words) {
            // The request carries the new word as its value and the word's number as its index, so
            // it has no data part. The record's first word is number 0x20 / 2 = 16.
            const int rc =
                libusb_control_transfer(bridge.usb(), kVendorOut, kWriteEepromWord, eeprom::word(patch->image, w),
                                        static_cast<std::uint16_t>(w), nullptr, 0, kControlTimeoutMs);
            if (rc < 0) {
                if (rc == LIBUSB_ERROR_NO_DEVICE) {
                    // Marked here directly, as the error code already tells that the device is
                    // missing and failure would only ask again.
                    bridge.gone = true;
                    return Status::DeviceNotFound;
                }
                qCWarning(lcFtdi).noquote()
                    << "EEPROM word" << w << "of bridge at" << bridge.name << "not written:" << usbError(rc);
                return Status::EepromWriteFailed;
            }
        }
        // A request that was accepted does not prove that the word was stored, so success is
        // decided by a fresh read.
        eeprom::Image back{};
        if (const Status status = readImage(bridge, &back); status != Status::Ok)
            return status == Status::EepromReadFailed ? Status::EepromWriteFailed : status;
        // Compares all 256 bytes, so a change outside the record is noticed as well.
        if (back != patch->image) {
            qCWarning(lcFtdi).noquote() << "EEPROM of bridge at" << bridge.name << "does not read back as written";
            return Status::EepromWriteFailed;
        }
        return Status::Ok;
    });
}

}  // namespace ftdi
