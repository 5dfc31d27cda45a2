#include "driver/engine/link/cameralink.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QDebug>
#include <QString>
#include <QThread>

#include "driver/engine/models/calibration.h"
#include "driver/engine/models/calibrationwide.h"

CameraLink::CameraLink(ftdi::Bus& bus) : m_bus(bus) {}

CameraLink::~CameraLink() {
    // Records hold copies of slot handles; the slots are the owners.
    closeAllSlots();
}

quint32 CameraLink::deviceCount() {
    std::uint32_t count = 0;
    if (m_bus.createDeviceInfoList(&count) != ftdi::Status::Ok) {
        return 0;
    }
    return count;
}

void CameraLink::InitDeviceCheck() {
    std::uint32_t count = 0;
    if (m_bus.listDevices(&count) != ftdi::Status::Ok) {
        m_ready = false;
        return;
    }
    // The bus counts in 32 bits, the enumeration in 16; a count that does not fit is not a set-up
    // this engine can use.
    const auto listed = static_cast<unsigned short>(std::min<std::uint32_t>(count, 0xFFFF));
    ReadyCameraDevicesInfo(listed);
    for (int i = 0; i < listed; ++i) {
        GetSerialNumber(i);
    }
    if (m_cameraCount > kMaxCameras) {
        m_ready = false;
        return;
    }
    if (m_cameraCount == 0) {
        return;
    }
    ensureModels();
    m_ready = true;
}

bool CameraLink::ReadyCameraDevicesInfo(unsigned short count) {
    if (!m_hasRecordTable) {
        m_records.assign(count, CameraRecord{});
        m_hasRecordTable = true;
    }
    closeAllSlots();
    // One slot per listed bridge, however many there are.
    m_slots.assign(count, nullptr);
    bool allOpen = true;
    for (int i = 0; i < count; ++i) {
        const ftdi::Status status = m_bus.open(i, &m_slots[i]);
        if (status != ftdi::Status::Ok) {
            // A bridge that is busy or not ours to open is left out; the cameras after it are
            // still found. The bus logs why it did not open.
            m_slots[i] = nullptr;
            qCWarning(lcCamera) << "bridge" << i << "does not open:" << ftdi::statusName(status);
            allOpen = false;
            continue;
        }
        const ftdi::Handle h = m_slots[i];
        // The set-up calls of a bridge that opened are not checked: a bridge that fails here shows
        // up as a camera that does not answer.
        m_bus.resetDevice(h);
        m_bus.setBaudRate(h, kBaudRate);
        m_bus.purge(h, ftdi::PurgeRx);
        m_bus.resetDevice(h);
        m_bus.setTimeouts(h, kReadTimeoutMs, kWriteTimeoutMs);
        m_bus.setUsbParameters(h, kInTransferSize, 0);
    }
    return allOpen;
}

void CameraLink::GetSerialNumber(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_slots.size()) {
        return;
    }
    const ftdi::Handle h = m_slots[index];
    if (!h) {
        return;  // the bridge did not open
    }
    ftdi::ProgramData data;
    if (m_bus.eepromRead(h, &data) != ftdi::Status::Ok) {
        // A failed read identifies nothing, whatever the bus left in the fields.
        data = ftdi::ProgramData{};
    }

    // The serial number is outside input: at most 15 characters up to the first zero, always
    // terminated within its 16 bytes.
    std::array<char, 16> serial{};
    for (std::size_t i = 0; i + 1 < serial.size() && data.serialNumber[i] != '\0'; ++i) {
        serial[i] = data.serialNumber[i];
    }

    const QString vendor = QString::asprintf("%X", unsigned{data.vendorId});
    const QString product = QString::asprintf("%X", unsigned{data.productId});
    qDebug() << "Device -"
             << "No." << index << "/"
             << "VID : " << vendor << "/"
             << "PID : " << product << "/"
             << "Serial Number : " << serial.data();

    if (data.vendorId != kCameraVendor || data.productId != kCameraProduct) {
        return;
    }
    const unsigned short position = m_cameraCount;
    if (position >= m_records.size()) {
        // Only possible when a slot is read twice: never two records for one bridge.
        qCWarning(lcCamera) << "no record left for the camera bridge in slot" << index;
        return;
    }
    m_records[position].handle = h;
    m_records[position].serialNumber = serial;
    m_cameraCount = static_cast<unsigned short>(position + 1);
}

void CameraLink::SuspendDeviceCheck(const std::function<void()>& stopReaders) {
    const quint32 n = deviceCount();
    if (m_hasRecordTable) {
        if (stopReaders) {
            stopReaders();
        }
        m_ready = false;
        const std::size_t inUse = std::min<std::size_t>(m_cameraCount, m_records.size());
        for (std::size_t c = 0; c < inUse; ++c) {
            const ftdi::Handle h = m_records[c].handle;
            if (!h) {
                continue;
            }
            const ftdi::Status status = m_bus.close(h);
            if (status != ftdi::Status::Ok) {
                qCWarning(lcCamera) << "camera" << c << "does not close:" << ftdi::statusName(status);
            }
            // Each handle is closed once: its slot is only cleared.
            std::replace(m_slots.begin(), m_slots.end(), h, ftdi::Handle{nullptr});
        }
        m_records.clear();
        m_hasRecordTable = false;
    }
    m_cameraCount = 0;
    qDebug() << "device count :" << n;

    const auto listed = static_cast<unsigned short>(std::min<quint32>(n, 0xFFFF));
    ReadyCameraDevicesInfo(listed);
    for (int i = 0; i < listed; ++i) {
        GetSerialNumber(i);
    }
    if (m_cameraCount == 1 || m_cameraCount == 2) {
        ensureModels();
        m_ready = true;
        return;
    }
    m_ready = false;
}

bool CameraLink::cameraBridgeGone() {
    const int cameras = std::min<int>(m_cameraCount, kMaxCameras);
    for (int c = 0; c < cameras; ++c) {
        const ftdi::Handle h = handle(c);
        if (!h) {
            continue;
        }
        ftdi::ProgramData data;
        const ftdi::Status status = m_bus.eepromRead(h, &data);
        if (status == ftdi::Status::DeviceNotFound || status == ftdi::Status::IoError) {
            qCInfo(lcCamera) << "the bridge of camera" << c << "is gone";
            return true;
        }
    }
    return false;
}

void CameraLink::changeDevice() {
    if (m_cameraCount < 2 || m_records.size() < 2) {
        return;
    }
    std::swap(m_records[0], m_records[1]);
}

CameraRecord* CameraLink::record(int camera) {
    if (camera < 0 || camera >= kMaxCameras || static_cast<std::size_t>(camera) >= m_records.size()) {
        return nullptr;
    }
    return &m_records[camera];
}

const CameraRecord* CameraLink::record(int camera) const {
    return const_cast<CameraLink*>(this)->record(camera);
}

Calibration* CameraLink::calibration(int camera) {
    if (camera < 0 || camera >= kMaxCameras) {
        return nullptr;
    }
    return m_calibrations[camera].get();
}

CalibrationWide* CameraLink::calibrationWide(int camera) {
    if (camera < 0 || camera >= kMaxCameras) {
        return nullptr;
    }
    return m_calibrationsWide[camera].get();
}

ftdi::Handle CameraLink::handle(int camera) const {
    if (camera < 0 || camera >= std::min<int>(m_cameraCount, kMaxCameras)) {
        return nullptr;
    }
    const CameraRecord* r = record(camera);
    return r ? r->handle : nullptr;
}

bool CameraLink::writeFrame(int camera, const CommandFrame& frame) {
    return writeBytes(camera, frame.data(), frame.size());
}

bool CameraLink::writeBytes(int camera, const std::uint8_t* data, std::size_t length) {
    const ftdi::Handle h = handle(camera);
    if (!h) {
        qCWarning(lcCamera) << "no camera" << camera << "to write to";
        return false;
    }
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    std::uint32_t written = 0;
    const auto size = static_cast<std::uint32_t>(length);
    const ftdi::Status status = m_bus.write(h, data, size, &written);
    if (status != ftdi::Status::Ok || written != size) {
        qCWarning(lcCamera) << "write to camera" << camera << "failed:" << ftdi::statusName(status) << written << "of"
                            << size << "bytes";
        return false;
    }
    return true;
}

bool CameraLink::sendCommand(int camera, _eDeviceCommand command, const FrameValues& values) {
    const std::optional<CommandFrame> frame = buildCommandFrame(command, values);
    if (!frame) {
        qCWarning(lcCamera) << "command" << int{command} << "names no frame";
        return false;
    }
    return writeFrame(camera, *frame);
}

bool CameraLink::sendSequence(int camera, CommandSequence sequence, const FrameValues& values) {
    const std::vector<_eDeviceCommand>& commands = commandSequence(sequence);
    bool allSent = true;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        allSent = sendCommand(camera, commands[i], values) && allSent;
        if (i + 1 < commands.size()) {
            pause(kSequencePauseMs);
        }
    }
    return allSent;
}

bool CameraLink::writePixelThreshold(int camera, const cv::Mat& map) {
    const std::vector<std::uint8_t> upload = buildThresholdUpload(map);
    if (upload.empty()) {
        return false;
    }
    return writeBytes(camera, upload.data(), upload.size());
}

void CameraLink::setPauseFunction(PauseFunction pause) {
    m_pause = std::move(pause);
}

void CameraLink::pause(unsigned milliseconds) const {
    if (m_pause) {
        m_pause(milliseconds);
    } else {
        QThread::msleep(milliseconds);
    }
}

void CameraLink::closeAllSlots() {
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i]) {
            continue;
        }
        const ftdi::Status status = m_bus.close(m_slots[i]);
        m_slots[i] = nullptr;
        qDebug() << "Close device -"
                 << "No." << i << "/"
                 << "status :" << ftdi::statusName(status);
    }
}

void CameraLink::ensureModels() {
    // Every accepted camera gets its models, also one that arrives after the first enumeration;
    // existing models are kept with what they solved.
    const int cameras = std::min<int>(m_cameraCount, kMaxCameras);
    for (int c = 0; c < cameras; ++c) {
        if (!m_calibrations[c]) {
            m_calibrations[c] = std::make_unique<Calibration>();
            m_calibrations[c]->MakeParameterMat_78();
        }
        if (!m_calibrationsWide[c]) {
            m_calibrationsWide[c] = std::make_unique<CalibrationWide>();
        }
    }
}
