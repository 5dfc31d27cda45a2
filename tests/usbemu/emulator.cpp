// The emulated USB bus and its libusb-1.0 functions (see usbemu.h).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libusb.h>
#include <set>
#include <thread>
#include <unistd.h>

#include "camsim/scene.h"
#include "tests/usbemu/usbemu.h"

using Clock = std::chrono::steady_clock;

// Callers only pass this around as an opaque pointer: the bus state is shared by all contexts, and
// the calls here that take a context ignore it, apart from libusb_init, which makes it, and
// libusb_exit, which deletes it.
struct libusb_context {
    int unused = 0;
};

// One plug-in of a bridge: a new one each time the bridge is plugged in, as on a real bus.
struct libusb_device {
    // Index into Impl::chips. It outlives the plug-in, so a device kept after a pull still leads
    // to its chip, and Impl::dead compares it with the chip's current device to see that it is
    // stale.
    int bridge = -1;
    std::uint8_t address = 0;
    // A count that reaches zero frees nothing: Impl::devices owns the object until reset or adopt.
    // The count is there for liveReferences.
    std::atomic<int> references{1};  // the bus's own while plugged
};

// An open device. Opening takes one reference on the device and enters the handle in
// Impl::handles. The simulated bridge is opened only at the claim, so control requests work on an
// unclaimed handle while bulk transfers return LIBUSB_ERROR_IO.
struct libusb_device_handle {
    libusb_device* device = nullptr;
    bool claimed = false;
    bool autoDetach = false;
    // Set when the claim itself detached the kernel driver, so that the release binds it again. A
    // driver detached by an explicit libusb_detach_kernel_driver leaves this false and stays
    // detached.
    bool reattachOnRelease = false;
    ftdi::Handle sim = nullptr;  // the simulated bridge's handle while the interface is claimed
};

namespace usbemu {

namespace {

constexpr int kPacket = 512;
// Each bulk-in packet starts with the two bytes of kStatus, so a full 512-byte packet carries 510
// bytes of data.
constexpr int kPayload = kPacket - 2;
constexpr std::uint8_t kStatus[2] = {0x01, 0x60};
constexpr std::uint8_t kInEndpoint = 0x81;
constexpr std::uint8_t kOutEndpoint = 0x02;

// Turns the two words of the baud request back into a rate. Value 0x4138 with index 0 gives whole
// part 0x0138 = 312 and code 1, which is 4 eighths, so the divisor is 312.5 and the rate 3000000 /
// 312.5 = 9600.
std::uint32_t decodeBaud(std::uint16_t value, std::uint16_t index) {
    // Eighths of the divisor, by the chip's three sub-integer bits.
    static const int eighths[8] = {0, 4, 2, 1, 3, 5, 6, 7};
    // Value bits 14 and 15 become code bits 0 and 1, and index bit 8 moves down to code bit 2.
    const int code = (value >> 14) | ((index & 0x0100) >> 6);
    const double divisor = (value & 0x3FFF) + eighths[code & 7] / 8.0;
    // Index bit 9 selects the H chip's 120 MHz clock (12 MHz after its divider), else 3 MHz.
    const double base = (index & 0x0200) ? 12000000.0 : 3000000.0;
    // Catches a whole part of 0, which would otherwise divide by zero or give a rate above the
    // base clock.
    if (divisor < 1.0)
        return static_cast<std::uint32_t>(base);
    // Adding a half rounds to the nearest whole rate: a divisor of 26 at 3 MHz gives 115384.6,
    // reported as 115385.
    return static_cast<std::uint32_t>(base / divisor + 0.5);
}

}  // namespace

// One bridge's emulated chip.
struct Chip {
    // Two locks cover a chip. Impl::mutex guards the configuration, statistics, image and plug
    // state, and pendingMutex guards the bytes waiting for the host. A purge or a pull can
    // therefore empty those bytes while a transfer holds the in lock and waits for the camera.
    DeviceConfig config;
    DeviceStats stats;
    ftdi::eeprom::Image image{};
    bool plugged = true;
    libusb_device* current = nullptr;  // the plug-in now on the bus

    // Bulk in: one transfer at a time; what the chip holds for the host outside that lock.
    std::mutex in;
    std::mutex pendingMutex;
    // Bytes read from the simulated bridge but not yet packed for the host. Those before
    // pendingFrom are already taken, so the unread count is pending.size() - pendingFrom.
    std::vector<std::uint8_t> pending;
    std::size_t pendingFrom = 0;
    // When the last packet went out. This time plus the latency is when the next packet is due,
    // even if it has no data.
    Clock::time_point lastPacket = Clock::now();
    std::atomic<bool> flush{false};  // what is pending goes in the next packet, short or not
    // The read wait last given to the simulated bridge, so that setTimeouts runs only when the
    // wait changes. UINT32_MAX stands for none given yet, and a new claim puts it back because the
    // new simulated handle knows no earlier setting.
    std::uint32_t simReadTimeout = UINT32_MAX;
    std::vector<std::uint8_t> scratch;

    std::size_t pendingSize() {
        std::lock_guard lock(pendingMutex);
        return pending.size() - pendingFrom;
    }
    // Appends after the unread bytes. The taken front part is erased only once it makes up at
    // least half of the buffer, so each erase moves no more bytes than it drops: with 1000 bytes
    // and 600 taken, 400 move and 600 go.
    void addPending(const std::uint8_t* data, std::size_t n) {
        std::lock_guard lock(pendingMutex);
        if (pendingFrom > 0 && pendingFrom * 2 >= pending.size()) {
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingFrom));
            pendingFrom = 0;
        }
        pending.insert(pending.end(), data, data + n);
    }
    // Copies out at most n unread bytes and returns how many there were. A result below n tells
    // bulkIn that the packet is short. The buffer is emptied as soon as the last byte is taken,
    // which keeps later appends from moving anything.
    std::size_t takePending(std::uint8_t* out, std::size_t n) {
        std::lock_guard lock(pendingMutex);
        n = std::min(n, pending.size() - pendingFrom);
        if (n == 0)
            return 0;
        std::memcpy(out, pending.data() + pendingFrom, n);
        pendingFrom += n;
        if (pendingFrom == pending.size()) {
            pending.clear();
            pendingFrom = 0;
        }
        return n;
    }
    // Drops the flush mark together with the bytes. If it stayed set, the next bulk-in would send
    // an empty packet at once instead of waiting for new data.
    void clearPending() {
        std::lock_guard lock(pendingMutex);
        pending.clear();
        pendingFrom = 0;
        flush = false;
    }
};

// The state behind Emulator, shared by its methods and the libusb functions. The mutex is not
// recursive: chip, plugIn, pullOut, dead, simIndex, change and release expect it held, while
// control, bulkIn, bulkOut and notify take it themselves. A thread that holds a chip's in lock may
// take this mutex, so nothing may wait for an in lock while holding it.
struct Emulator::Impl {
    mutable std::mutex mutex;
    std::unique_ptr<camsim::SimBus> sim = std::make_unique<camsim::SimBus>();
    // Indexed by bridge id, so it must grow in step with the bridges of sim. The pointers keep
    // each Chip in place when the vector grows, which lets bulkIn go on using one after it lets go
    // of the mutex; reset and adopt destroy them.
    std::vector<std::unique_ptr<Chip>> chips;
    std::vector<std::unique_ptr<libusb_device>> devices;  // every plug-in ever made, freed at reset
    std::set<libusb_device_handle*> handles;
    std::uint8_t nextAddress = 2;
    std::atomic<bool> initFails{false};
    std::map<int, std::function<void(const Change&)>> listeners;
    int nextListener = 1;
    std::once_flag environment;

    // Null for an id out of range, negative ones included. Callers use that to report an unknown
    // bridge.
    Chip* chip(int bridge) const {
        return bridge >= 0 && bridge < static_cast<int>(chips.size()) ? chips[bridge].get() : nullptr;
    }

    // With mutex held.
    void plugIn(int bridge) {
        // Each plug-in gets a new device object and address. Handles from before a pull keep
        // pointing at the old object and so stay dead after the bridge is plugged in again.
        auto device = std::make_unique<libusb_device>();
        device->bridge = bridge;
        device->address = nextAddress++;
        Chip& c = *chips[bridge];
        // The raw pointer is taken before the move below hands ownership to devices.
        c.current = device.get();
        c.plugged = true;
        // A fresh device gets the kernel's serial driver bound by the system.
        c.stats.kernelDriverBound = true;
        c.stats.latencyMs = 16;
        devices.push_back(std::move(device));
    }
    void pullOut(int bridge) {
        Chip& c = *chips[bridge];
        // Gives back the bus's own reference, the one a device is born with. References held by
        // the caller remain, and liveReferences goes on counting them.
        if (c.current != nullptr)
            c.current->references.fetch_sub(1);
        c.current = nullptr;
        c.plugged = false;
    }
    // True once the handle's plug-in has left the bus. The last test matters after a pull and a
    // plug: the chip is plugged again, but current is a new device, so the old handle still gets
    // LIBUSB_ERROR_NO_DEVICE.
    bool dead(const libusb_device_handle* handle) const {
        const Chip* c = chip(handle->device->bridge);
        return c == nullptr || !c->plugged || c->current != handle->device;
    }
    // The position of a plugged bridge in the simulated bus's open index.
    int simIndex(int bridge) const {
        // Only plugged bridges count in that index. With bridges 0, 1 and 2 and bridge 1 pulled,
        // bridge 2 opens at index 1.
        int index = 0;
        for (int i = 0; i < bridge; ++i)
            index += sim->isPlugged(i) ? 1 : 0;
        return index;
    }
    // Builds what the listeners are told. The address comes from the current plug-in, so this must
    // run before pullOut and after plugIn; with no plug-in the address is 0.
    Change change(int bridge, bool added) const {
        const Chip& c = *chips[bridge];
        const ftdi::eeprom::Identity id = ftdi::eeprom::identity(c.image);
        const camsim::BridgeConfig config = sim->bridgeConfig(bridge);
        Change out;
        out.added = added;
        out.bridge = bridge;
        out.vendorId = config.vendorId;
        out.productId = config.productId;
        out.release = release(bridge);
        out.address = c.current != nullptr ? c.current->address : 0;
        out.serial = id.serial;
        out.product = id.description;
        return out;
    }
    std::uint16_t release(int bridge) const {
        const Chip& c = *chips[bridge];
        // A release set in the device configuration wins, and zero there means to choose by
        // product id: 0x0900 for product 0x6014, 0x0600 for others.
        if (c.config.release != 0)
            return c.config.release;
        return sim->bridgeConfig(bridge).productId == 0x6014 ? 0x0900 : 0x0600;
    }
    void notify(const Change& change) {
        // The listeners are copied under the mutex and called without it, so a listener may call
        // back into the emulator without deadlock. The copy also means that one removed during the
        // round can still receive this change.
        std::vector<std::function<void(const Change&)>> copies;
        {
            std::lock_guard lock(mutex);
            for (const auto& entry : listeners)
                copies.push_back(entry.second);
        }
        for (const auto& listener : copies)
            listener(change);
    }
    // The record's bytes of the image go to the simulated bridge's user area (and its state file).
    void mirrorRecord(int bridge) {
        // Called with the mutex held, after the image has changed, because it copies the whole
        // record from the image as it stands.
        const Chip& c = *chips[bridge];
        QByteArray record(static_cast<qsizetype>(ftdi::eeprom::kRecordSize), '\0');
        std::memcpy(record.data(), c.image.data() + ftdi::eeprom::kRecordOffset, ftdi::eeprom::kRecordSize);
        sim->setUserArea(bridge, record);
    }

    int control(libusb_device_handle* handle, std::uint8_t type, std::uint8_t request, std::uint16_t value,
                std::uint16_t index, unsigned char* data, std::uint16_t length);
    int bulkIn(libusb_device_handle* handle, unsigned char* data, int length, int* transferred, unsigned timeout);
    int bulkOut(libusb_device_handle* handle, const unsigned char* data, int length, int* transferred);
};

Emulator::Emulator() : m_impl(std::make_unique<Impl>()) {}

Emulator& Emulator::instance() {
    // Never destroyed: libusb calls may come from threads that outlive static destruction.
    static Emulator* emulator = new Emulator();
    return *emulator;
}

// Starts over with an empty simulated bus. Listeners and the address counter are kept, while every
// device, chip and handle known so far is forgotten, so pointers obtained earlier must not be used
// afterwards.
void Emulator::reset(const QString& stateFile) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->chips.clear();
    m_impl->devices.clear();
    m_impl->handles.clear();
    m_impl->sim = std::make_unique<camsim::SimBus>(stateFile);
    m_impl->initFails = false;
}

// Takes ownership of a ready bus and builds one Chip for each of its bridges in id order, so that
// a bridge id is also its index in chips. The chips get a default DeviceConfig.
void Emulator::adopt(std::unique_ptr<camsim::SimBus> bus) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->chips.clear();
    m_impl->devices.clear();
    m_impl->handles.clear();
    m_impl->sim = std::move(bus);
    for (int id = 0; id < m_impl->sim->bridgeCount(); ++id) {
        auto chip = std::make_unique<Chip>();
        chip->image = m_impl->sim->eepromImage(id);
        // The chip must be in the vector before plugIn runs, since plugIn looks it up by bridge
        // id.
        m_impl->chips.push_back(std::move(chip));
        if (m_impl->sim->isPlugged(id))
            m_impl->plugIn(id);
        else
            m_impl->chips.back()->plugged = false;
    }
}

// The lock covers only the fetching of the pointer. The reference is valid until the next reset or
// adopt replaces the bus.
camsim::SimBus& Emulator::simBus() {
    std::lock_guard lock(m_impl->mutex);
    return *m_impl->sim;
}

// Adds the bridge to the simulated bus first, because the EEPROM image is read back from there. No
// listener is told, even when the bridge starts out plugged.
int Emulator::addBridge(const camsim::BridgeConfig& config, const DeviceConfig& device) {
    std::lock_guard lock(m_impl->mutex);
    const int id = m_impl->sim->addBridge(config);
    auto chip = std::make_unique<Chip>();
    chip->config = device;
    chip->image = m_impl->sim->eepromImage(id);
    m_impl->chips.push_back(std::move(chip));
    if (config.plugged)
        m_impl->plugIn(id);
    else
        m_impl->chips.back()->plugged = false;
    return id;
}

// Returns false only for an unknown bridge. Pulling one that is already out succeeds and tells no
// listener.
bool Emulator::pull(int bridge) {
    Change change;
    {
        std::lock_guard lock(m_impl->mutex);
        Chip* c = m_impl->chip(bridge);
        if (c == nullptr)
            return false;
        if (!c->plugged)
            return true;
        // Taken before pullOut, which clears the plug-in whose address the change reports.
        change = m_impl->change(bridge, false);
        // The chip is marked as gone before the simulated bus is pulled below. A transfer woken by
        // that pull then finds its handle dead and returns LIBUSB_ERROR_NO_DEVICE instead of
        // LIBUSB_ERROR_IO.
        m_impl->pullOut(bridge);
        c->clearPending();
    }
    // Wakes a transfer that waits on the camera.
    m_impl->sim->pull(bridge);
    m_impl->notify(change);
    return true;
}

// The mirror of pull: false only for an unknown bridge, and no notification if it is already
// plugged. The change is built after plugIn so that it carries the new address.
bool Emulator::plug(int bridge) {
    Change change;
    {
        std::lock_guard lock(m_impl->mutex);
        Chip* c = m_impl->chip(bridge);
        if (c == nullptr)
            return false;
        if (c->plugged)
            return true;
        m_impl->sim->plug(bridge);
        m_impl->plugIn(bridge);
        change = m_impl->change(bridge, true);
    }
    m_impl->notify(change);
    return true;
}

DeviceStats Emulator::stats(int bridge) const {
    std::lock_guard lock(m_impl->mutex);
    const Chip* c = m_impl->chip(bridge);
    return c != nullptr ? c->stats : DeviceStats{};
}

ftdi::eeprom::Image Emulator::eepromImage(int bridge) const {
    std::lock_guard lock(m_impl->mutex);
    const Chip* c = m_impl->chip(bridge);
    return c != nullptr ? c->image : ftdi::eeprom::Image{};
}

void Emulator::setEepromImage(int bridge, const ftdi::eeprom::Image& image) {
    std::lock_guard lock(m_impl->mutex);
    if (Chip* c = m_impl->chip(bridge))
        c->image = image;
}

// Counts what the caller has not given back, and is zero when all is returned. An open handle
// counts twice, once in handles and once as the reference it holds on its device: a plugged device
// with one handle has 2 references, less the bus's own, plus 1 handle, which makes 2.
int Emulator::liveReferences() const {
    std::lock_guard lock(m_impl->mutex);
    int references = static_cast<int>(m_impl->handles.size());
    for (const auto& device : m_impl->devices) {
        const Chip* c = m_impl->chip(device->bridge);
        // The bus's own reference on a plugged device is not the caller's.
        const int own = c != nullptr && c->current == device.get() ? 1 : 0;
        references += device->references.load() - own;
    }
    return references;
}

void Emulator::setInitFails(bool fails) {
    m_impl->initFails = fails;
}

bool Emulator::initFails() const {
    return m_impl->initFails.load();
}

// Returns the token that removeChangeListener needs. Tokens start at 1 and are not reused, so
// removing one twice does nothing the second time.
int Emulator::addChangeListener(std::function<void(const Change&)> listener) {
    std::lock_guard lock(m_impl->mutex);
    const int token = m_impl->nextListener++;
    m_impl->listeners.emplace(token, std::move(listener));
    return token;
}

void Emulator::removeChangeListener(int token) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->listeners.erase(token);
}

// Applies the settings once per process, at the first libusb_init. The scene is loaded before the
// denied list, because adopt replaces the chips and would lose permissions set earlier. The mutex
// is not held across the whole, since adopt and simBus take it themselves.
void Emulator::setUpFromEnvironment() {
    std::call_once(m_impl->environment, [this] {
        if (const char* fails = std::getenv("VEXA_USBEMU_INIT_FAILS"); fails != nullptr && std::strcmp(fails, "1") == 0)
            setInitFails(true);
        const QString scene = qEnvironmentVariable("VEXA_USBEMU_SCENE");
        if (!scene.isEmpty()) {
            QString error;
            std::unique_ptr<camsim::SimBus> bus = camsim::loadScene(scene, &error);
            if (bus) {
                adopt(std::move(bus));
                std::fprintf(stderr, "usbemu: %d bridges from %s\n", simBus().bridgeCount(), qPrintable(scene));
            } else {
                std::fprintf(stderr, "usbemu: the scene does not load: %s\n", qPrintable(error));
            }
        }
        // A comma-separated list of bridge ids: "0, 2" makes opening bridges 0 and 2 fail with
        // LIBUSB_ERROR_ACCESS. Entries that are no number or name no bridge are skipped.
        if (const char* denied = std::getenv("VEXA_USBEMU_DENIED")) {
            std::lock_guard lock(m_impl->mutex);
            for (const QString& number : QString::fromLatin1(denied).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                // The initializer sets ok before the condition tests it. The test is needed
                // because toInt returns 0 for bad text, which would otherwise deny bridge 0.
                if (Chip* c = m_impl->chip(number.trimmed().toInt(&ok)); ok && c != nullptr)
                    c->config.noPermission = true;
            }
        }
        const char* control = std::getenv("VEXA_USBEMU_CONTROL");
        if (control != nullptr && *control != '\0') {
            // Read and write, so that the FIFO never reports an end while no writer has it open.
            const int fd = ::open(control, O_RDWR);
            if (fd < 0) {
                std::fprintf(stderr, "usbemu: the control FIFO %s does not open\n", control);
                return;
            }
            // Runs detached for the life of the process, which the captured pointer allows because
            // the instance is never destroyed. It collects one byte at a time and acts at each
            // newline, so a command without its newline waits.
            std::thread([this, fd] {
                std::string line;
                char c = 0;
                while (::read(fd, &c, 1) == 1) {
                    if (c != '\n') {
                        line.push_back(c);
                        continue;
                    }
                    int bridge = -1;
                    if (std::sscanf(line.c_str(), "pull %d", &bridge) == 1) {
                        std::fprintf(stderr, "usbemu: pull %d: %s\n", bridge, pull(bridge) ? "done" : "no such bridge");
                    } else if (std::sscanf(line.c_str(), "plug %d", &bridge) == 1) {
                        std::fprintf(stderr, "usbemu: plug %d: %s\n", bridge, plug(bridge) ? "done" : "no such bridge");
                    } else {
                        std::fprintf(stderr, "usbemu: unknown command \"%s\"\n", line.c_str());
                    }
                    line.clear();
                }
            }).detach();
        }
    });
}

// Answers vendor requests: type 0x40 carries them to the device, 0xC0 brings data back, and a
// result of zero or more is the number of bytes returned. The mutex is held throughout, so the
// statistics and the image change together. An unclaimed handle has no simulated handle; requests
// then act on the chip's own state alone.
int Emulator::Impl::control(libusb_device_handle* handle, std::uint8_t type, std::uint8_t request, std::uint16_t value,
                            std::uint16_t index, unsigned char* data, std::uint16_t length) {
    std::lock_guard lock(mutex);
    if (dead(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    const int bridge = handle->device->bridge;
    // The index needs no check here, because dead has already turned away a bridge without a chip.
    Chip& c = *chips[bridge];
    if (type == 0x40) {
        switch (request) {
            case 0x00:  // reset: 0 both buffers, 1 the transmit side (tcoflush), 2 the receive side (tciflush)
                if (value == 0) {
                    ++c.stats.resets;
                    c.clearPending();
                    if (handle->sim != nullptr)
                        sim->resetDevice(handle->sim);
                } else if (value == 1) {
                    // Transmit purges leave the pending bytes alone, since those are on their way
                    // to the host. A receive purge must drop them as well as what the simulated
                    // bridge holds, or stale data would reach the next read.
                    ++c.stats.transmitPurges;
                    if (handle->sim != nullptr)
                        sim->purge(handle->sim, ftdi::PurgeTx);
                } else if (value == 2) {
                    ++c.stats.receivePurges;
                    c.clearPending();
                    if (handle->sim != nullptr)
                        sim->purge(handle->sim, ftdi::PurgeRx);
                } else {
                    ++c.stats.unknownRequests;
                    return LIBUSB_ERROR_PIPE;
                }
                return 0;
            case 0x01:  // modem control
            case 0x02:  // flow control
            case 0x04:  // data format
                return 0;
            case 0x03:
                c.stats.baudValue = value;
                c.stats.baudIndex = index;
                c.stats.baudRate = decodeBaud(value, index);
                if (handle->sim != nullptr)
                    sim->setBaudRate(handle->sim, c.stats.baudRate);
                return 0;
            case 0x09:
                // Only the low byte counts, and 0 is raised to 1, so the latency stays within 1 to
                // 255 ms.
                c.stats.latencyMs = static_cast<std::uint8_t>(std::max<int>(1, value & 0xFF));
                return 0;
            case 0x91:
                // Writes past the last word are refused, unlike reads, which wrap.
                if (index >= ftdi::eeprom::kWordCount)
                    return LIBUSB_ERROR_PIPE;
                ++c.stats.eepromWrites;
                ftdi::eeprom::setWord(c.image, index, value);
                // True when either byte of the written word lies in the record. The word covers
                // bytes 2 * index and the one after it, so index 5 means bytes 10 and 11. Testing
                // at + 1 against the start also catches a word that only reaches in with its
                // second byte.
                if (const std::size_t at = 2u * index; at + 1 >= ftdi::eeprom::kRecordOffset &&
                                                       at < ftdi::eeprom::kRecordOffset + ftdi::eeprom::kRecordSize)
                    mirrorRecord(bridge);
                return 0;
            case 0x92:
                // Erasing sets every byte to 0xFF, the record included, so the mirrored copy has
                // to follow.
                c.image.fill(0xFF);
                mirrorRecord(bridge);
                return 0;
            default:
                break;
        }
    } else if (type == 0xC0) {
        switch (request) {
            case 0x05:
                if (length < 2)
                    return LIBUSB_ERROR_OVERFLOW;
                data[0] = kStatus[0];
                data[1] = kStatus[1];
                return 2;
            case 0x0A:
                if (length < 1)
                    return LIBUSB_ERROR_OVERFLOW;
                data[0] = c.stats.latencyMs;
                return 1;
            case 0x90: {
                if (length < 2)
                    return LIBUSB_ERROR_OVERFLOW;
                // A 93C56 holds 128 words; higher addresses wrap.
                const std::uint16_t word = ftdi::eeprom::word(c.image, index % ftdi::eeprom::kWordCount);
                // The word goes out low byte first: 0x1234 is sent as 0x34, 0x12.
                data[0] = static_cast<unsigned char>(word & 0xFF);
                data[1] = static_cast<unsigned char>(word >> 8);
                ++c.stats.eepromReads;
                return 2;
            }
            default:
                break;
        }
    }
    // Reached by unknown requests of both directions and by any other request type.
    // LIBUSB_ERROR_PIPE is how libusb reports a request that the device does not support.
    ++c.stats.unknownRequests;
    std::fprintf(stderr, "usbemu: request type 0x%02x request 0x%02x is not emulated\n", type, request);
    return LIBUSB_ERROR_PIPE;
}

// Fills the buffer with packets as the chip would: status bytes, then up to 510 bytes of data,
// sent when full, when flushed or when the latency has run out. The caller must have set
// *transferred to 0, because the count is built up there. It can be above zero even when the
// result is LIBUSB_ERROR_TIMEOUT.
int Emulator::Impl::bulkIn(libusb_device_handle* handle, unsigned char* data, int length, int* transferred,
                           unsigned timeout) {
    Chip* chipOf = nullptr;
    {
        std::lock_guard lock(mutex);
        if (dead(handle))
            return LIBUSB_ERROR_NO_DEVICE;
        if (!handle->claimed)
            return LIBUSB_ERROR_IO;
        chipOf = chips[handle->device->bridge].get();
    }
    Chip& c = *chipOf;
    // Taken only after the mutex is released. The transfer holding this lock takes the mutex along
    // the way, so waiting here with the mutex held could deadlock.
    std::lock_guard one(c.in);
    std::chrono::milliseconds latency;
    ftdi::Handle simHandle = nullptr;
    {
        std::lock_guard lock(mutex);
        // Checked again, because the wait for the other transfer may have been long enough for the
        // bridge to be pulled.
        if (dead(handle))
            return LIBUSB_ERROR_NO_DEVICE;
        latency = std::chrono::milliseconds(c.stats.latencyMs);
        simHandle = handle->sim;
    }
    // As in libusb, a timeout of 0 means no limit.
    const auto deadline = timeout == 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeout);
    // Stops when not even the status bytes fit. A 4096-byte buffer takes eight full packets, which
    // is 4080 bytes of data.
    while (length - *transferred >= 2) {
        // The data space of this packet: 510 in a large buffer, 98 when 100 bytes are left.
        const int room = std::min(kPacket, length - *transferred) - 2;
        const auto packetDue = c.lastPacket + latency;
        // Gathers data until the packet can be filled, a flush is due or time is up. The simulated
        // bridge is read without the mutex, so control requests and a pull can go on meanwhile.
        for (;;) {
            const std::size_t have = c.pendingSize();
            if (have >= static_cast<std::size_t>(room) || c.flush)
                break;
            const auto now = Clock::now();
            // The earlier of the two times. As packetDue is at most 255 ms after the last packet,
            // the wait below stays small even with no deadline.
            const auto until = std::min(packetDue, deadline);
            // Rounded up to whole milliseconds: with 0.3 ms left, the wait is 1 rather than 0,
            // which would make the loop spin until the time is reached.
            const std::uint32_t wait =
                now >= until
                    ? 0
                    : static_cast<std::uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
            if (wait != c.simReadTimeout) {
                sim->setTimeouts(simHandle, wait, 1000);
                c.simReadTimeout = wait;
            }
            // Enough for the rest of this transfer's packets at once.
            const int packetsLeft = (length - *transferred) / kPacket + 1;
            // The subtraction cannot go below zero: have is under room here, so under 510, and the
            // first term is at least 510. For an empty 4096-byte transfer, packetsLeft is 9 and
            // want is 4590. That is more than the buffer can carry, and the surplus stays pending
            // for the next call.
            const std::size_t want = std::min<std::size_t>(65536, static_cast<std::size_t>(packetsLeft) * kPayload) -
                                     std::min<std::size_t>(have, 65536);
            c.scratch.resize(std::max<std::size_t>(want, 1));
            std::uint32_t got = 0;
            const ftdi::Status status = sim->read(simHandle, c.scratch.data(), static_cast<std::uint32_t>(want), &got);
            if (status != ftdi::Status::Ok) {
                // The status does not say why the read failed, so the handle is looked at again: a
                // pull is reported as a lost device, anything else as an I/O error.
                std::lock_guard lock(mutex);
                return dead(handle) ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_ERROR_IO;
            }
            if (got > 0) {
                c.addPending(c.scratch.data(), got);
                // The camera stopped short of what was asked for: it sent all it had (the end of
                // a picture or of a tracking picture's packets), and the chip sends it at once.
                if (got < want)
                    c.flush = true;
                continue;
            }
            if (Clock::now() >= until)
                break;
        }
        const auto now = Clock::now();
        const std::size_t have = c.pendingSize();
        // If none of these holds, the loop ended because the caller's deadline came first, and the
        // call times out. Bytes already pending stay for the next transfer.
        if (have >= static_cast<std::size_t>(room) || c.flush || now >= packetDue) {
            unsigned char* packet = data + *transferred;
            packet[0] = kStatus[0];
            packet[1] = kStatus[1];
            const std::size_t n = c.takePending(packet + 2, static_cast<std::size_t>(room));
            *transferred += static_cast<int>(2 + n);
            c.lastPacket = now;
            // Flush is cleared only here, so it lasts over several packets. With 1200 bytes
            // pending and flush set, packets of 510, 510 and 180 go out, and the third ends the
            // transfer. With exactly 1020, the third has only its status bytes.
            if (n < static_cast<std::size_t>(room)) {
                c.flush = false;
                return 0;  // a short packet ends the transfer
            }
            continue;
        }
        return LIBUSB_ERROR_TIMEOUT;
    }
    return 0;
}

// Hands the bytes on to the simulated bridge without holding the mutex during the write. A partial
// write succeeds with the smaller count in *transferred; nothing written from a non-empty buffer
// is a timeout.
int Emulator::Impl::bulkOut(libusb_device_handle* handle, const unsigned char* data, int length, int* transferred) {
    ftdi::Handle simHandle = nullptr;
    {
        std::lock_guard lock(mutex);
        if (dead(handle))
            return LIBUSB_ERROR_NO_DEVICE;
        if (!handle->claimed)
            return LIBUSB_ERROR_IO;
        simHandle = handle->sim;
    }
    std::uint32_t written = 0;
    const ftdi::Status status = sim->write(simHandle, data, static_cast<std::uint32_t>(length), &written);
    if (status != ftdi::Status::Ok) {
        std::lock_guard lock(mutex);
        return dead(handle) ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_ERROR_IO;
    }
    *transferred = static_cast<int>(written);
    return written == 0 && length > 0 ? LIBUSB_ERROR_TIMEOUT : 0;
}

}  // namespace usbemu

// ---- libusb-1.0 ---------------------------------------------------------------------------------

using usbemu::Emulator;

namespace {

Emulator::Impl& bus() {
    return Emulator::instance().impl();
}

}  // namespace

extern "C" {

// The environment is read first, so that a failure asked for there already applies to the first
// call. With a null context pointer, the new context is deleted at once, as nobody could free it.
int libusb_init(libusb_context** context) {
    Emulator::instance().setUpFromEnvironment();
    if (Emulator::instance().initFails())
        return LIBUSB_ERROR_OTHER;
    libusb_context* made = new libusb_context();
    if (context != nullptr)
        *context = made;
    else
        delete made;
    return 0;
}

void libusb_exit(libusb_context* context) {
    delete context;
}

// Lists the plugged devices and takes one reference on each for the caller, who returns them
// through libusb_free_device_list or one by one.
ssize_t libusb_get_device_list(libusb_context*, libusb_device*** list) {
    Emulator::Impl& b = bus();
    std::lock_guard lock(b.mutex);
    std::vector<libusb_device*> plugged;
    for (const auto& chip : b.chips) {
        if (chip->plugged && chip->current != nullptr)
            plugged.push_back(chip->current);
    }
    // The extra zeroed entry is the null end mark that libusb_free_device_list walks to.
    auto** out = static_cast<libusb_device**>(std::calloc(plugged.size() + 1, sizeof(libusb_device*)));
    if (out == nullptr)
        return LIBUSB_ERROR_NO_MEM;
    for (std::size_t i = 0; i < plugged.size(); ++i) {
        plugged[i]->references.fetch_add(1);
        out[i] = plugged[i];
    }
    *list = out;
    return static_cast<ssize_t>(plugged.size());
}

void libusb_free_device_list(libusb_device** list, int unrefDevices) {
    if (list == nullptr)
        return;
    if (unrefDevices) {
        for (libusb_device** d = list; *d != nullptr; ++d)
            (*d)->references.fetch_sub(1);
    }
    std::free(list);
}

libusb_device* libusb_ref_device(libusb_device* device) {
    device->references.fetch_add(1);
    return device;
}

void libusb_unref_device(libusb_device* device) {
    if (device != nullptr)
        device->references.fetch_sub(1);
}

// Also works for a device that has been pulled, since it asks by bridge id and does not need the
// plug-in to be current.
int libusb_get_device_descriptor(libusb_device* device, struct libusb_device_descriptor* descriptor) {
    Emulator::Impl& b = bus();
    std::lock_guard lock(b.mutex);
    const camsim::BridgeConfig config = b.sim->bridgeConfig(device->bridge);
    *descriptor = {};
    descriptor->bLength = LIBUSB_DT_DEVICE_SIZE;
    descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
    descriptor->bcdUSB = 0x0200;
    descriptor->bMaxPacketSize0 = 64;
    descriptor->idVendor = config.vendorId;
    descriptor->idProduct = config.productId;
    descriptor->bcdDevice = b.release(device->bridge);
    descriptor->iManufacturer = 1;
    descriptor->iProduct = 2;
    descriptor->iSerialNumber = 3;
    descriptor->bNumConfigurations = 1;
    return 0;
}

int libusb_get_config_descriptor(libusb_device*, uint8_t index, struct libusb_config_descriptor** config) {
    if (index != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    // One block, freed whole by libusb_free_config_descriptor.
    struct Block {
        // Must stay the first member: the caller gets a pointer to it, and that same pointer is
        // later passed to free for the whole block.
        libusb_config_descriptor config;
        libusb_interface interface;
        libusb_interface_descriptor setting;
        libusb_endpoint_descriptor endpoints[2];
    };
    // The zeroed memory leaves the descriptor fields not set below, such as the extra pointers and
    // lengths, null or 0.
    auto* block = static_cast<Block*>(std::calloc(1, sizeof(Block)));
    if (block == nullptr)
        return LIBUSB_ERROR_NO_MEM;
    for (int i = 0; i < 2; ++i) {
        block->endpoints[i].bLength = LIBUSB_DT_ENDPOINT_SIZE;
        block->endpoints[i].bDescriptorType = LIBUSB_DT_ENDPOINT;
        block->endpoints[i].bEndpointAddress = i == 0 ? usbemu::kInEndpoint : usbemu::kOutEndpoint;
        block->endpoints[i].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
        block->endpoints[i].wMaxPacketSize = usbemu::kPacket;
    }
    block->setting.bLength = LIBUSB_DT_INTERFACE_SIZE;
    block->setting.bDescriptorType = LIBUSB_DT_INTERFACE;
    block->setting.bNumEndpoints = 2;
    block->setting.bInterfaceClass = LIBUSB_CLASS_VENDOR_SPEC;
    block->setting.bInterfaceSubClass = 0xFF;
    block->setting.bInterfaceProtocol = 0xFF;
    block->setting.iInterface = 2;
    block->setting.endpoint = block->endpoints;
    block->interface.altsetting = &block->setting;
    block->interface.num_altsetting = 1;
    block->config.bLength = LIBUSB_DT_CONFIG_SIZE;
    block->config.bDescriptorType = LIBUSB_DT_CONFIG;
    // 9 + 9 + 2 * 7 = 32 bytes, the size of the descriptors as sent over USB and not that of
    // Block.
    block->config.wTotalLength = LIBUSB_DT_CONFIG_SIZE + LIBUSB_DT_INTERFACE_SIZE + 2 * LIBUSB_DT_ENDPOINT_SIZE;
    block->config.bNumInterfaces = 1;
    block->config.bConfigurationValue = 1;
    block->config.bmAttributes = 0x80;
    block->config.MaxPower = 50;
    block->config.interface = &block->interface;
    *config = &block->config;
    return 0;
}

void libusb_free_config_descriptor(struct libusb_config_descriptor* config) {
    std::free(config);  // the block starts with it
}

uint8_t libusb_get_bus_number(libusb_device*) {
    return 1;
}

uint8_t libusb_get_device_address(libusb_device* device) {
    return device->address;
}

int libusb_open(libusb_device* device, libusb_device_handle** handle) {
    Emulator::Impl& b = bus();
    std::lock_guard lock(b.mutex);
    usbemu::Chip* chip = b.chip(device->bridge);
    if (chip == nullptr)
        return LIBUSB_ERROR_NO_DEVICE;
    // Counted before the checks, so attempts that are denied or come after a pull show up in the
    // statistics too.
    ++chip->stats.openAttempts;
    if (!chip->plugged || chip->current != device)
        return LIBUSB_ERROR_NO_DEVICE;
    if (chip->config.noPermission)
        return LIBUSB_ERROR_ACCESS;
    auto* made = new libusb_device_handle();
    made->device = device;
    device->references.fetch_add(1);
    b.handles.insert(made);
    *handle = made;
    return 0;
}

int libusb_release_interface(libusb_device_handle* handle, int interfaceNumber);

// Works for dead handles as well, and gives back the reference that libusb_open took. The
// simulated handle is moved out under the mutex and closed after it is released, so it is closed
// once even if the interface was released earlier.
void libusb_close(libusb_device_handle* handle) {
    if (handle == nullptr)
        return;
    Emulator::Impl& b = bus();
    ftdi::Handle sim = nullptr;
    {
        std::lock_guard lock(b.mutex);
        // Closing the device file gives up a claim without attaching the kernel driver again.
        sim = handle->sim;
        handle->sim = nullptr;
        handle->claimed = false;
        handle->device->references.fetch_sub(1);
        b.handles.erase(handle);
    }
    if (sim != nullptr)
        b.sim->close(sim);
    delete handle;
}

int libusb_get_configuration(libusb_device_handle* handle, int* config) {
    Emulator::Impl& b = bus();
    std::lock_guard lock(b.mutex);
    if (b.dead(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    *config = 1;
    return 0;
}

int libusb_set_configuration(libusb_device_handle* handle, int config) {
    Emulator::Impl& b = bus();
    std::lock_guard lock(b.mutex);
    if (b.dead(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    return config == 1 ? 0 : LIBUSB_ERROR_NOT_FOUND;
}

// Makes the handle ready for bulk transfers by opening the simulated bridge. Claiming again
// through the same handle changes nothing. A bound kernel driver blocks the claim with
// LIBUSB_ERROR_BUSY unless auto-detach was switched on beforehand.
int libusb_claim_interface(libusb_device_handle* handle, int interfaceNumber) {
    Emulator::Impl& b = bus();
    std::lock_guard lock(b.mutex);
    if (b.dead(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    if (interfaceNumber != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    if (handle->claimed)
        return 0;
    const int bridge = handle->device->bridge;
    usbemu::Chip& chip = *b.chips[bridge];
    if (chip.config.busy)
        return LIBUSB_ERROR_BUSY;
    if (chip.stats.kernelDriverBound) {
        if (!handle->autoDetach)
            return LIBUSB_ERROR_BUSY;
        chip.stats.kernelDriverBound = false;
        ++chip.stats.kernelDetaches;
        handle->reattachOnRelease = true;
    }
    ftdi::Handle sim = nullptr;
    if (b.sim->open(b.simIndex(bridge), &sim) != ftdi::Status::Ok)
        return LIBUSB_ERROR_BUSY;
    // The chip itself does not time its reads: the emulation sets each wait.
    chip.simReadTimeout = UINT32_MAX;
    // Restarts the latency period and drops leftover bytes, so the new owner sees neither an
    // overdue packet nor data from an earlier claim.
    chip.lastPacket = Clock::now();
    chip.clearPending();
    handle->sim = sim;
    handle->claimed = true;
    ++chip.stats.claims;
    return 0;
}

// Undoes a claim. The handle gives up its claim and the simulated handle is closed even when the
// bridge has been pulled; the result is then LIBUSB_ERROR_NO_DEVICE and the kernel driver is not
// bound again.
int libusb_release_interface(libusb_device_handle* handle, int interfaceNumber) {
    Emulator::Impl& b = bus();
    ftdi::Handle sim = nullptr;
    int result = 0;
    {
        std::lock_guard lock(b.mutex);
        if (interfaceNumber != 0 || !handle->claimed)
            return LIBUSB_ERROR_NOT_FOUND;
        sim = handle->sim;
        handle->sim = nullptr;
        handle->claimed = false;
        if (b.dead(handle)) {
            result = LIBUSB_ERROR_NO_DEVICE;
        } else if (handle->reattachOnRelease) {
            usbemu::Chip& chip = *b.chips[handle->device->bridge];
            chip.stats.kernelDriverBound = true;
            ++chip.stats.kernelAttaches;
            handle->reattachOnRelease = false;
        }
    }
    if (sim != nullptr)
        b.sim->close(sim);
    return result;
}

int libusb_detach_kernel_driver(libusb_device_handle* handle, int interfaceNumber) {
    Emulator::Impl& b = bus();
    std::lock_guard lock(b.mutex);
    if (b.dead(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    usbemu::Chip& chip = *b.chips[handle->device->bridge];
    if (interfaceNumber != 0 || !chip.stats.kernelDriverBound)
        return LIBUSB_ERROR_NOT_FOUND;
    chip.stats.kernelDriverBound = false;
    ++chip.stats.kernelDetaches;
    return 0;
}

// Only notes the wish. It takes effect at the next claim, which is where the driver is looked at.
int libusb_set_auto_detach_kernel_driver(libusb_device_handle* handle, int enable) {
    handle->autoDetach = enable != 0;
    return 0;
}

int libusb_control_transfer(libusb_device_handle* handle, uint8_t requestType, uint8_t request, uint16_t value,
                            uint16_t index, unsigned char* data, uint16_t length, unsigned int) {
    return bus().control(handle, requestType, request, value, index, data, length);
}

int libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                         int* transferred, unsigned int timeout) {
    int ignored = 0;
    // The bulk functions write through this pointer without a check, so a null argument is
    // replaced by a local that is thrown away.
    int* count = transferred != nullptr ? transferred : &ignored;
    *count = 0;
    if (endpoint == usbemu::kInEndpoint)
        return bus().bulkIn(handle, data, length, count, timeout);
    if (endpoint == usbemu::kOutEndpoint)
        return bus().bulkOut(handle, data, length, count);
    return LIBUSB_ERROR_NOT_FOUND;
}

int libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index, unsigned char* data, int length) {
    Emulator::Impl& b = bus();
    std::lock_guard lock(b.mutex);
    if (b.dead(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    // Indexes 1 to 3 are those the device descriptor announces for manufacturer, product and
    // serial number. A length below 1 leaves no room for the terminating zero.
    if (index < 1 || index > 3 || length < 1)
        return LIBUSB_ERROR_INVALID_PARAM;
    const std::string text =
        ftdi::eeprom::text(b.chips[handle->device->bridge]->image, static_cast<ftdi::eeprom::Text>(index - 1));
    // Cuts the text to leave room for the zero, which the result does not count: a 10-character
    // text in an 8-byte buffer gives 7 characters and returns 7.
    const int n = std::min<int>(static_cast<int>(text.size()), length - 1);
    std::memcpy(data, text.data(), static_cast<std::size_t>(n));
    data[n] = '\0';
    return n;
}

// The asynchronous calls libftdi1 offers beside its synchronous ones; nothing here uses them.
struct libusb_transfer* libusb_alloc_transfer(int) {
    return nullptr;
}

void libusb_free_transfer(struct libusb_transfer*) {}

int libusb_submit_transfer(struct libusb_transfer*) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

int libusb_cancel_transfer(struct libusb_transfer*) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

int libusb_handle_events_timeout(libusb_context*, struct timeval*) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

int libusb_handle_events_timeout_completed(libusb_context*, struct timeval*, int*) {
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

const char* libusb_error_name(int code) {
    switch (code) {
        case LIBUSB_SUCCESS:
            return "LIBUSB_SUCCESS";
        case LIBUSB_ERROR_IO:
            return "LIBUSB_ERROR_IO";
        case LIBUSB_ERROR_INVALID_PARAM:
            return "LIBUSB_ERROR_INVALID_PARAM";
        case LIBUSB_ERROR_ACCESS:
            return "LIBUSB_ERROR_ACCESS";
        case LIBUSB_ERROR_NO_DEVICE:
            return "LIBUSB_ERROR_NO_DEVICE";
        case LIBUSB_ERROR_NOT_FOUND:
            return "LIBUSB_ERROR_NOT_FOUND";
        case LIBUSB_ERROR_BUSY:
            return "LIBUSB_ERROR_BUSY";
        case LIBUSB_ERROR_TIMEOUT:
            return "LIBUSB_ERROR_TIMEOUT";
        case LIBUSB_ERROR_OVERFLOW:
            return "LIBUSB_ERROR_OVERFLOW";
        case LIBUSB_ERROR_PIPE:
            return "LIBUSB_ERROR_PIPE";
        case LIBUSB_ERROR_INTERRUPTED:
            return "LIBUSB_ERROR_INTERRUPTED";
        case LIBUSB_ERROR_NO_MEM:
            return "LIBUSB_ERROR_NO_MEM";
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return "LIBUSB_ERROR_NOT_SUPPORTED";
        // Covers LIBUSB_ERROR_OTHER itself and every code without a case above.
        default:
            return "LIBUSB_ERROR_OTHER";
    }
}

}  // extern "C"
