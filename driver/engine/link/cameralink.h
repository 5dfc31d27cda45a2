#pragma once

// The camera link: finds the camera bridges on the bridge bus, opens and configures them, and
// holds one CameraRecord and one pair of calibration models per accepted camera (vendor 0x0403,
// product 0x6014). It sends command frames and sequences to a camera through the handle in its
// record.
//
// Ownership: the bus belongs to the caller and outlives the link. The link owns every handle it
// opened (closed at the next enumeration or by the destructor) and the models (never replaced, so
// solved models survive re-enumerations).
//
// Threading: enumeration, changeDevice and the destructor run on the GUI thread while no reader
// uses the records (SuspendDeviceCheck stops the readers through its callback before it closes a
// handle; the engine joins its readers before it destroys the link). The camera count and ready
// flag are atomic; writeFrame, writeBytes and the accessors may be called from a reader thread
// while no enumeration runs. Only cameras 0 and 1 are addressed: with three or more camera bridges
// the link is not ready and nothing past camera 1 is reachable.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QtGlobal>

#include "driver/engine/link/camerarecord.h"
#include "driver/engine/link/commandframes.h"
#include "platform/ftdi/ftdibus.h"

class Calibration;
class CalibrationWide;

class CameraLink {
public:
    static constexpr std::uint16_t kCameraVendor = 0x0403;
    static constexpr std::uint16_t kCameraProduct = 0x6014;
    static constexpr int kMaxCameras = 2;  // the engine works with one or two cameras
    static constexpr std::uint32_t kBaudRate = 460800;
    static constexpr std::uint32_t kReadTimeoutMs = 1;
    static constexpr std::uint32_t kWriteTimeoutMs = 1000;
    static constexpr std::uint32_t kInTransferSize = 65536;
    static constexpr unsigned kSequencePauseMs = 10;

    explicit CameraLink(ftdi::Bus& bus);
    ~CameraLink();

    CameraLink(const CameraLink&) = delete;
    CameraLink& operator=(const CameraLink&) = delete;

    // Number of bridges the bus lists now (0 when it cannot tell).
    quint32 deviceCount();

    // The first enumeration, before any reader exists. Afterwards isReady() and cameraCount() tell
    // the outcome.
    void InitDeviceCheck();

    // Creates the record table when there is none, closes whatever the handle table holds, then
    // opens and configures bridges 0 to count - 1. A bridge that does not open (busy, not ours to
    // open) keeps an empty slot and the others are opened all the same; false when any did not.
    bool ReadyCameraDevicesInfo(unsigned short count);

    // Reads the EEPROM identity of the bridge in handle slot `index`; a camera bridge fills the next
    // record.
    void GetSerialNumber(int index);

    // The re-enumeration after a hot-plug event. stopReaders (the engine's StopDevice, which joins
    // the readers and sends the stop command) runs before any handle is closed.
    void SuspendDeviceCheck(const std::function<void()>& stopReaders);

    // True when the bridge of an accepted camera no longer answers: it was pulled. Each camera's
    // bridge is asked for its EEPROM identity, which leaves the stream alone. GUI thread, while no
    // enumeration runs; readers may be reading.
    bool cameraBridgeGone();

    // Swaps records 0 and 1 whole (handle, version, serial, points, count) when two are in use.
    // The caller makes sure no reader reads the records meanwhile.
    void changeDevice();

    unsigned short cameraCount() const { return m_cameraCount.load(); }
    bool isReady() const { return m_ready.load(); }

    // Record of camera 0 or 1 (in use or not), or null when the table has no such record.
    CameraRecord* record(int camera);
    const CameraRecord* record(int camera) const;
    // Models of camera 0 or 1, or null when that camera has none (yet).
    Calibration* calibration(int camera);
    CalibrationWide* calibrationWide(int camera);
    // The open bridge of an accepted camera 0 or 1, or null.
    ftdi::Handle handle(int camera) const;
    ftdi::Bus& bus() { return m_bus; }

    // Number of handle slots: as many as bridges were listed at the last enumeration.
    std::size_t handleSlotCount() const { return m_slots.size(); }

    // Writes to an accepted camera 0 or 1. True only when every byte went out.
    bool writeFrame(int camera, const CommandFrame& frame);
    bool writeBytes(int camera, const std::uint8_t* data, std::size_t length);

    // The frame of a numbered command to a camera; false, with nothing written, for a number that
    // names no frame.
    bool sendCommand(int camera, _eDeviceCommand command, const FrameValues& values);

    // A command sequence to a camera, with a 10 ms pause after each command but the last. Every
    // command is sent even when one fails; true when all went out.
    bool sendSequence(int camera, CommandSequence sequence, const FrameValues& values);

    // Uploads a 160 x 120 threshold map (CV_8UC1) to a camera in one write.
    bool writePixelThreshold(int camera, const cv::Mat& map);

    // How the link pauses (between commands of a sequence and in the version query). The default
    // sleeps the calling thread; tests record the pauses instead.
    using PauseFunction = std::function<void(unsigned milliseconds)>;
    void setPauseFunction(PauseFunction pause);
    void pause(unsigned milliseconds) const;

private:
    void closeAllSlots();
    void ensureModels();

    ftdi::Bus& m_bus;
    std::vector<ftdi::Handle> m_slots;  // slot i: device index i of the last enumeration
    bool m_hasRecordTable = false;
    std::vector<CameraRecord> m_records;
    std::atomic<unsigned short> m_cameraCount{0};
    std::atomic<bool> m_ready{false};
    std::array<std::unique_ptr<Calibration>, kMaxCameras> m_calibrations;
    std::array<std::unique_ptr<CalibrationWide>, kMaxCameras> m_calibrationsWide;
    PauseFunction m_pause;
};
