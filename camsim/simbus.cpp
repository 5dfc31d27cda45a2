#include "camsim/simbus.h"

#include <algorithm>
#include <cstring>

#include "camsim/bridgeeeprom.h"
#include "camsim/camsimlog.h"
#include "camsim/statefile.h"

namespace camsim {

namespace {

// Pads with zeros and cuts off what does not fit. A text of N bytes or more fills the field
// without a terminating zero, so readers must stop at N.
template <std::size_t N>
void copyField(std::array<char, N>& field, const QByteArray& text) {
    field.fill('\0');
    std::memcpy(field.data(), text.constData(), std::min<std::size_t>(N, static_cast<std::size_t>(text.size())));
}

// The token only travels as a pointer type; nothing may dereference it.
ftdi::Handle toHandle(std::uintptr_t token) {
    return reinterpret_cast<ftdi::Handle>(token);
}

}  // namespace

// Names a bridge in the state file: 0x0403, 0x00A1 and serial SN1 give "0403:00a1:SN1". The serial
// goes in last, so a percent sign in it is not taken for a placeholder. Areas already stored are
// found by this text, so a change of format loses them.
QString stateKey(std::uint16_t vendorId, std::uint16_t productId, const QByteArray& serialNumber) {
    return QStringLiteral("%1:%2:%3")
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(productId, 4, 16, QLatin1Char('0'))
        .arg(QString::fromLatin1(serialNumber));
}

// One simulated bridge. openToken is non-zero only while the bridge is plugged and a live handle
// exists; that handle then has an entry in m_handles.
struct SimBus::Bridge {
    BridgeConfig config;
    bool plugged = true;
    std::uintptr_t openToken = 0;  // the live handle, 0 when closed
    BridgeFaults faults;
    // addBridge fixes its size; later writes replace bytes but never change the length.
    QByteArray userArea;
    // Shared, so a transfer that has left the bus's mutex keeps its link alive.
    std::shared_ptr<Link> link = std::make_shared<Link>();
    SimCamera* camera = nullptr;  // owned by link

    // Only the first 16 bytes of the serial count: bridges with equal ids that differ after that
    // share one stored user area.
    QString key() const { return stateKey(config.vendorId, config.productId, config.serialNumber.left(16)); }
};

SimBus::SimBus(QString stateFile) : m_stateFile(std::move(stateFile)) {}

SimBus::~SimBus() = default;

// Returns the new bridge's id. The user area is built in layers, each cut to the area's size: 0xFF
// throughout, then the configured bytes, then the stored ones. Configured 01 02 and stored 09 give
// 09 02 FF and so on. A state file that cannot be read is logged and the bridge is added without
// it.
int SimBus::addBridge(const BridgeConfig& config) {
    auto bridge = std::make_unique<Bridge>();
    bridge->config = config;
    bridge->plugged = config.plugged;

    bridge->userArea = QByteArray(static_cast<qsizetype>(config.userAreaSize), char(0xFF));
    const auto initial = config.userArea.left(bridge->userArea.size());
    if (!initial.isEmpty()) {
        std::memcpy(bridge->userArea.data(), initial.constData(), static_cast<std::size_t>(initial.size()));
    }
    if (!m_stateFile.isEmpty()) {
        QString error;
        if (const auto stored = loadStoredUserArea(m_stateFile, bridge->key(), &error)) {
            const auto kept = stored->left(bridge->userArea.size());
            if (!kept.isEmpty()) {
                std::memcpy(bridge->userArea.data(), kept.constData(), static_cast<std::size_t>(kept.size()));
            }
        } else if (!error.isEmpty()) {
            qCWarning(lcCamsim).noquote() << error;
        }
    }

    // Held from here to the end, so the id matches the position the bridge gets, and a setContacts
    // from another thread comes either before, and is picked up below, or after, and finds the
    // bridge in the list.
    std::lock_guard lock(m_mutex);
    const int id = static_cast<int>(m_bridges.size());
    if (config.hasCamera()) {
        auto camera = std::make_unique<SimCamera>(*bridge->link, config.camera, this, id);
        // The plain pointer must be taken before attach, which takes over ownership.
        bridge->camera = camera.get();
        bridge->link->attach(std::move(camera));
        // Copied from the configuration so that faults() reports what the camera starts with, and
        // a caller who changes one field and sets the rest back does not switch these off.
        bridge->faults.garbageBytesPerPicture = config.camera.garbageBytesPerPicture;
        bridge->faults.outsideRunsPerPicture = config.camera.trackingFaults.outsideRuns;
        bridge->faults.floodRunsPerPicture = config.camera.trackingFaults.floodRuns;
        // A camera added late gets the origin the others have, so the script runs at the same
        // point in all of them.
        if (!m_contacts.empty())
            bridge->camera->setContacts(m_contacts, m_contactsOrigin);
    } else if (config.cameraFirmware && config.vendorId == kCameraVendorId) {
        qCInfo(lcCamsim) << "bridge" << id << "has product id" << Qt::hex << config.productId
                         << "and carries no camera";
    }
    bridge->link->setPowered(bridge->plugged);
    m_bridges.push_back(std::move(bridge));
    return id;
}

int SimBus::bridgeCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_bridges.size());
}

BridgeConfig SimBus::bridgeConfig(int id) const {
    std::lock_guard lock(m_mutex);
    if (id < 0 || id >= static_cast<int>(m_bridges.size()))
        return {};
    return m_bridges[id]->config;
}

// Null for an unknown id and for a bridge without a camera. The link still owns the camera, so the
// caller must not delete it.
SimCamera* SimBus::camera(int id) const {
    std::lock_guard lock(m_mutex);
    if (id < 0 || id >= static_cast<int>(m_bridges.size()))
        return nullptr;
    return m_bridges[id]->camera;
}

// Pulls the bridge as if its cable came out. False only for an unknown id; a bridge already pulled
// gives true, without a second event.
bool SimBus::pull(int id) {
    PlugEvent event;
    {
        std::lock_guard lock(m_mutex);
        if (id < 0 || id >= static_cast<int>(m_bridges.size()))
            return false;
        Bridge& bridge = *m_bridges[id];
        if (!bridge.plugged)
            return true;
        bridge.plugged = false;
        // The handle is marked dead, not erased: its holder gets device errors rather than
        // InvalidHandle until it calls close. Clearing openToken lets the bridge be opened again
        // after a replug even if the old handle was never closed.
        if (bridge.openToken != 0) {
            m_handles[bridge.openToken].dead = true;
            bridge.openToken = 0;
        }
        bridge.link->setPowered(false);
        event = {id, false, bridge.config.vendorId, bridge.config.productId};
    }
    qCInfo(lcCamsim) << "bridge" << id << "pulled";
    // Called after the block above has released m_mutex, because notifyPlug takes it itself.
    notifyPlug(event);
    return true;
}

// The counterpart of pull. Handles that died when the bridge was pulled stay dead; the user of the
// bus has to open it again.
bool SimBus::plug(int id) {
    PlugEvent event;
    {
        std::lock_guard lock(m_mutex);
        if (id < 0 || id >= static_cast<int>(m_bridges.size()))
            return false;
        Bridge& bridge = *m_bridges[id];
        if (bridge.plugged)
            return true;
        bridge.plugged = true;
        bridge.link->setPowered(true);
        event = {id, true, bridge.config.vendorId, bridge.config.productId};
    }
    qCInfo(lcCamsim) << "bridge" << id << "plugged in";
    notifyPlug(event);
    return true;
}

bool SimBus::isPlugged(int id) const {
    std::lock_guard lock(m_mutex);
    return id >= 0 && id < static_cast<int>(m_bridges.size()) && m_bridges[id]->plugged;
}

int SimBus::addPlugListener(PlugListener listener) {
    std::lock_guard lock(m_mutex);
    // Tokens only count up, so removing with an old token cannot hit a listener added later.
    const int token = m_nextListener++;
    m_listeners.emplace(token, std::move(listener));
    return token;
}

void SimBus::removePlugListener(int token) {
    std::lock_guard lock(m_mutex);
    m_listeners.erase(token);
}

// Calls a copy of the listeners without the mutex, so a listener may call the bus, or add and
// remove listeners. Removal does not wait for a round under way: a listener already copied is
// still called once, and what it captures must live that long.
void SimBus::notifyPlug(const PlugEvent& event) {
    std::vector<PlugListener> listeners;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_listeners)
            listeners.push_back(entry.second);
    }
    for (const auto& listener : listeners)
        listener(event);
}

// Replaces the whole set of faults. The open and EEPROM faults take effect when those calls look
// at them; the others have to be handed on to the link and the camera.
void SimBus::setFaults(int id, const BridgeFaults& faults) {
    SimCamera* camera = nullptr;
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(m_mutex);
        if (id < 0 || id >= static_cast<int>(m_bridges.size()))
            return;
        Bridge& bridge = *m_bridges[id];
        bridge.faults = faults;
        camera = bridge.camera;
        // This copy keeps the link, and with it the camera it owns, alive for the calls made after
        // the lock is released.
        link = bridge.link;
        link->setShortWriteLimit(faults.shortWriteLimit);
    }
    if (camera) {
        camera->setGarbageBytesPerPicture(faults.garbageBytesPerPicture);
        camera->setTrackingFaults({faults.outsideRunsPerPicture, faults.floodRunsPerPicture});
    }
}

// Starts the script over from now. All cameras get one origin, so they show the same contact at
// the same time; script and origin are kept for bridges added later.
void SimBus::setContacts(const ContactScript& script) {
    std::lock_guard lock(m_mutex);
    m_contacts = script;
    m_contactsOrigin = Clock::now();
    for (const auto& bridge : m_bridges) {
        if (bridge->camera)
            bridge->camera->setContacts(m_contacts, m_contactsOrigin);
    }
}

ContactScript SimBus::contacts() const {
    std::lock_guard lock(m_mutex);
    return m_contacts;
}

BridgeFaults SimBus::faults(int id) const {
    std::lock_guard lock(m_mutex);
    if (id < 0 || id >= static_cast<int>(m_bridges.size()))
        return {};
    return m_bridges[id]->faults;
}

QByteArray SimBus::userArea(int id) const {
    std::lock_guard lock(m_mutex);
    if (id < 0 || id >= static_cast<int>(m_bridges.size()))
        return {};
    return m_bridges[id]->userArea;
}

ftdi::eeprom::Image SimBus::eepromImage(int id) const {
    std::lock_guard lock(m_mutex);
    if (id < 0 || id >= static_cast<int>(m_bridges.size()))
        return {};
    const Bridge& bridge = *m_bridges[id];
    return bridgeEepromImage(bridge.config, bridge.userArea, bridge.faults.damagedChecksum);
}

// Writes from the start of the area and leaves the bytes after `bytes` as they were; more bytes
// than the area holds are refused. Needs no handle, and the bridge may be pulled.
bool SimBus::setUserArea(int id, const QByteArray& bytes) {
    std::lock_guard lock(m_mutex);
    if (id < 0 || id >= static_cast<int>(m_bridges.size()))
        return false;
    Bridge& bridge = *m_bridges[id];
    if (bytes.size() > bridge.userArea.size())
        return false;
    // Works on a copy, so the old bytes stay in force when storing fails.
    QByteArray area = bridge.userArea;
    if (!bytes.isEmpty())
        std::memcpy(area.data(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return storeUserArea(bridge, area);
}

// The settings belong to the handle, so a closed or pulled bridge gives defaults, and a new open
// starts its counters afresh.
LinkSettings SimBus::linkSettings(int id) const {
    std::lock_guard lock(m_mutex);
    if (id < 0 || id >= static_cast<int>(m_bridges.size()))
        return {};
    const Bridge& bridge = *m_bridges[id];
    if (bridge.openToken == 0)
        return {};
    // at() finds the entry: close and pull both clear openToken before the handle is erased or
    // left as dead.
    return m_handles.at(bridge.openToken).settings;
}

// File first, then memory: when the file cannot be written, the bridge still reports its old
// bytes. Without a state file the area lives only in memory.
bool SimBus::storeUserArea(Bridge& bridge, const QByteArray& area) {
    if (!m_stateFile.isEmpty()) {
        QString error;
        if (!camsim::storeUserArea(m_stateFile, bridge.key(), area, &error)) {
            qCWarning(lcCamsim).noquote() << "user area not written:" << error;
            return false;
        }
    }
    bridge.userArea = area;
    return true;
}

// Includes bridges that are already open.
std::uint32_t SimBus::pluggedCount() const {
    return static_cast<std::uint32_t>(
        std::count_if(m_bridges.begin(), m_bridges.end(), [](const auto& bridge) { return bridge->plugged; }));
}

// Sets *entry for a dead handle too, and leaves it alone for an unknown one. The pointer leads
// into m_handles, so it may be used only while the caller holds the mutex.
ftdi::Status SimBus::lookup(ftdi::Handle handle, OpenHandle** entry) {
    const auto it = m_handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == m_handles.end())
        return ftdi::Status::InvalidHandle;
    *entry = &it->second;
    return it->second.dead ? ftdi::Status::DeviceNotFound : ftdi::Status::Ok;
}

ftdi::Status SimBus::listDevices(std::uint32_t* count) {
    if (!count)
        return ftdi::Status::InvalidParameter;
    std::lock_guard lock(m_mutex);
    *count = pluggedCount();
    return ftdi::Status::Ok;
}

ftdi::Status SimBus::createDeviceInfoList(std::uint32_t* count) {
    return listDevices(count);
}

// Opens the index-th plugged bridge. With bridges 0, 1 and 2 and bridge 0 pulled, index 1 opens
// bridge 2, so an index can mean another bridge after each plug event. An index out of range,
// negative ones included, ends in DeviceNotFound.
ftdi::Status SimBus::open(int index, ftdi::Handle* handle) {
    if (!handle)
        return ftdi::Status::InvalidParameter;
    *handle = nullptr;
    std::lock_guard lock(m_mutex);
    int position = 0;
    for (std::size_t id = 0; id < m_bridges.size(); ++id) {
        Bridge& bridge = *m_bridges[id];
        if (!bridge.plugged)
            continue;
        if (position++ != index)
            continue;
        if (bridge.faults.failOpen) {
            qCInfo(lcCamsim) << "bridge" << id << "refuses to open (fault)";
            return ftdi::Status::DeviceNotOpened;
        }
        // One live handle for each bridge; a second open fails until the first is closed or the
        // bridge is pulled.
        if (bridge.openToken != 0)
            return ftdi::Status::DeviceNotOpened;
        // A token is not handed out twice, so an old handle cannot reach a later session. It must
        // never be 0, which stands for closed in openToken.
        const std::uintptr_t token = m_nextToken++;
        OpenHandle entry;
        entry.bridge = static_cast<int>(id);
        entry.settings.open = true;
        m_handles.emplace(token, entry);
        bridge.openToken = token;
        // The link's session carries the handle's own token; read, write and close pass the same
        // number.
        bridge.link->openSession(token);
        *handle = toHandle(token);
        return ftdi::Status::Ok;
    }
    return ftdi::Status::DeviceNotFound;
}

// Also the way to get rid of a dead handle, whose entry stays in m_handles until then. Closing the
// same handle twice gives InvalidHandle.
ftdi::Status SimBus::close(ftdi::Handle handle) {
    std::lock_guard lock(m_mutex);
    const auto it = m_handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == m_handles.end())
        return ftdi::Status::InvalidHandle;
    Bridge& bridge = *m_bridges[it->second.bridge];
    // After a replug the bridge may already be open under a new token. If handle 5 died and 6 is
    // now open, closing 5 must not end the session of 6.
    if (!it->second.dead) {
        bridge.openToken = 0;
        bridge.link->closeSession(it->first);
    }
    m_handles.erase(it);
    return ftdi::Status::Ok;
}

ftdi::Status SimBus::resetDevice(ftdi::Handle handle) {
    std::lock_guard lock(m_mutex);
    OpenHandle* entry = nullptr;
    if (const auto status = lookup(handle, &entry); status != ftdi::Status::Ok)
        return status;
    // Only the count changes; baud rate, timeouts and transfer sizes survive a reset.
    ++entry->settings.resets;
    m_bridges[entry->bridge]->link->reset();
    return ftdi::Status::Ok;
}

ftdi::Status SimBus::setBaudRate(ftdi::Handle handle, std::uint32_t baud) {
    std::lock_guard lock(m_mutex);
    OpenHandle* entry = nullptr;
    if (const auto status = lookup(handle, &entry); status != ftdi::Status::Ok)
        return status;
    // The bridge's divisors reach from 183 baud to 12 Mbaud.
    if (baud < 183 || baud > 12000000)
        return ftdi::Status::InvalidBaudRate;
    // Reached only by a rate in range; a refused one leaves the previous rate in force.
    entry->settings.baudRate = baud;
    return ftdi::Status::Ok;
}

ftdi::Status SimBus::purge(ftdi::Handle handle, std::uint32_t mask) {
    std::lock_guard lock(m_mutex);
    OpenHandle* entry = nullptr;
    if (const auto status = lookup(handle, &entry); status != ftdi::Status::Ok)
        return status;
    // Unknown bits are refused before anything is counted or purged.
    if (mask & ~std::uint32_t(ftdi::PurgeRx | ftdi::PurgeTx))
        return ftdi::Status::InvalidParameter;
    ++entry->settings.purges;
    // Collects the bits over the handle's life: a purge of Rx followed by one of Tx leaves both
    // set.
    entry->settings.purgedMask |= mask;
    m_bridges[entry->bridge]->link->purge(mask);
    return ftdi::Status::Ok;
}

ftdi::Status SimBus::setTimeouts(ftdi::Handle handle, std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) {
    std::lock_guard lock(m_mutex);
    OpenHandle* entry = nullptr;
    if (const auto status = lookup(handle, &entry); status != ftdi::Status::Ok)
        return status;
    // A read copies its timeout when it starts, so a change does not reach one already waiting.
    entry->settings.readTimeoutMs = readTimeoutMs;
    entry->settings.writeTimeoutMs = writeTimeoutMs;
    return ftdi::Status::Ok;
}

ftdi::Status SimBus::setUsbParameters(ftdi::Handle handle, std::uint32_t inTransferSize,
                                      std::uint32_t outTransferSize) {
    std::lock_guard lock(m_mutex);
    OpenHandle* entry = nullptr;
    if (const auto status = lookup(handle, &entry); status != ftdi::Status::Ok)
        return status;
    // A size is a multiple of 64 from 64 to 65536; 0 keeps the current one.
    const auto valid = [](std::uint32_t size) { return size == 0 || (size % 64 == 0 && size <= 65536); };
    // Both sizes are checked before either is stored: 4096 with 100 is refused, as 100 is no
    // multiple of 64, and the 4096 is not kept either.
    if (!valid(inTransferSize) || !valid(outTransferSize))
        return ftdi::Status::InvalidParameter;
    if (inTransferSize != 0)
        entry->settings.inTransferSize = inTransferSize;
    if (outTransferSize != 0)
        entry->settings.outTransferSize = outTransferSize;
    return ftdi::Status::Ok;
}

// Looks the handle up under the mutex but reads from the link without it; otherwise a read waiting
// for its timeout would hold up pull, close and the other bridges. A pulled bridge gives IoError
// here, not the DeviceNotFound of the configuration calls.
ftdi::Status SimBus::read(ftdi::Handle handle, void* buffer, std::uint32_t bytesToRead, std::uint32_t* returned) {
    if (!returned || (!buffer && bytesToRead > 0))
        return ftdi::Status::InvalidParameter;
    *returned = 0;
    std::shared_ptr<Link> link;
    std::uint64_t session = 0;
    std::chrono::milliseconds timeout{0};
    {
        std::lock_guard lock(m_mutex);
        OpenHandle* entry = nullptr;
        const auto status = lookup(handle, &entry);
        if (status == ftdi::Status::DeviceNotFound)
            return ftdi::Status::IoError;
        if (status != ftdi::Status::Ok)
            return status;
        // The entry may be erased once the lock is gone, so everything the transfer needs is
        // copied here.
        link = m_bridges[entry->bridge]->link;
        session = reinterpret_cast<std::uintptr_t>(handle);
        timeout = std::chrono::milliseconds(entry->settings.readTimeoutMs);
    }
    return link->read(session, buffer, bytesToRead, returned, timeout);
}

// Works like read: *written is 0 on each failure found here, a dead handle gives IoError, and the
// link is used outside the mutex.
ftdi::Status SimBus::write(ftdi::Handle handle, const void* buffer, std::uint32_t bytesToWrite,
                           std::uint32_t* written) {
    if (!written || (!buffer && bytesToWrite > 0))
        return ftdi::Status::InvalidParameter;
    *written = 0;
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(m_mutex);
        OpenHandle* entry = nullptr;
        const auto status = lookup(handle, &entry);
        if (status == ftdi::Status::DeviceNotFound)
            return ftdi::Status::IoError;
        if (status != ftdi::Status::Ok)
            return status;
        link = m_bridges[entry->bridge]->link;
    }
    return link->write(reinterpret_cast<std::uintptr_t>(handle), buffer, bytesToWrite, written);
}

ftdi::Status SimBus::eepromRead(ftdi::Handle handle, ftdi::ProgramData* data) {
    if (!data)
        return ftdi::Status::InvalidParameter;
    std::lock_guard lock(m_mutex);
    OpenHandle* entry = nullptr;
    if (const auto status = lookup(handle, &entry); status != ftdi::Status::Ok)
        return status;
    const Bridge& bridge = *m_bridges[entry->bridge];
    if (bridge.faults.failEepromRead || bridge.faults.damagedChecksum)
        return ftdi::Status::EepromReadFailed;
    data->vendorId = bridge.config.vendorId;
    data->productId = bridge.config.productId;
    copyField(data->manufacturer, bridge.config.manufacturer);
    copyField(data->manufacturerId, bridge.config.manufacturerId);
    copyField(data->description, bridge.config.description);
    copyField(data->serialNumber, bridge.config.serialNumber);
    return ftdi::Status::Ok;
}

ftdi::Status SimBus::userAreaSize(ftdi::Handle handle, std::uint32_t* size) {
    if (!size)
        return ftdi::Status::InvalidParameter;
    std::lock_guard lock(m_mutex);
    OpenHandle* entry = nullptr;
    if (const auto status = lookup(handle, &entry); status != ftdi::Status::Ok)
        return status;
    *size = static_cast<std::uint32_t>(m_bridges[entry->bridge]->userArea.size());
    return ftdi::Status::Ok;
}

ftdi::Status SimBus::userAreaRead(ftdi::Handle handle, std::uint8_t* buffer, std::uint32_t size,
                                  std::uint32_t* returned) {
    if (!returned || (!buffer && size > 0))
        return ftdi::Status::InvalidParameter;
    *returned = 0;
    std::lock_guard lock(m_mutex);
    OpenHandle* entry = nullptr;
    if (const auto status = lookup(handle, &entry); status != ftdi::Status::Ok)
        return status;
    const Bridge& bridge = *m_bridges[entry->bridge];
    if (bridge.faults.failUserAreaRead || bridge.faults.damagedChecksum)
        return ftdi::Status::EepromReadFailed;
    const auto n = std::min<std::uint32_t>(size, static_cast<std::uint32_t>(bridge.userArea.size()));
    if (n > 0)
        std::memcpy(buffer, bridge.userArea.constData(), n);
    *returned = n;
    return ftdi::Status::Ok;
}

ftdi::Status SimBus::userAreaWrite(ftdi::Handle handle, const std::uint8_t* buffer, std::uint32_t size) {
    if (!buffer && size > 0)
        return ftdi::Status::InvalidParameter;
    std::lock_guard lock(m_mutex);
    OpenHandle* entry = nullptr;
    if (const auto status = lookup(handle, &entry); status != ftdi::Status::Ok)
        return status;
    Bridge& bridge = *m_bridges[entry->bridge];
    if (size > static_cast<std::uint32_t>(bridge.userArea.size()))
        return ftdi::Status::InvalidParameter;
    if (bridge.faults.damagedChecksum) {
        qCInfo(lcCamsim) << "bridge" << entry->bridge << "refuses the write: its EEPROM checksum is wrong";
        return ftdi::Status::EepromWriteFailed;
    }
    QByteArray area = bridge.userArea;
    if (size > 0)
        std::memcpy(area.data(), buffer, size);
    return storeUserArea(bridge, area) ? ftdi::Status::Ok : ftdi::Status::EepromWriteFailed;
}

}  // namespace camsim
