#include "driver/engine/camerareader.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "driver/engine/pictureassembly.h"

namespace {
constexpr std::uint8_t kMarker[CameraReader::kMarkerSize] = {0x24, 0x26, 0x24, 0x26, 0x24, 0x26, 0x24, 0x26};

// An idle reader (not ready, or a mode without reading) tests its flags again after this pause
// instead of spinning a core; a start or a stop is seen within it.
constexpr auto kIdlePause = std::chrono::milliseconds(1);
}  // namespace

bool isReadingMode(int mode) {
    return (mode >= 1 && mode <= 5) || mode == 7;
}
bool isPictureMode(int mode) {
    return mode == 1 || mode == 3 || mode == 5 || mode == 7;
}

CameraReader::CameraReader(ftdi::Bus& bus, ftdi::Handle handle, ReaderControl& control, PictureAssembler& assembly,
                           ReaderSink& sink)
    : m_bus(bus), m_handle(handle), m_control(control), m_assembly(assembly), m_sink(sink) {}

long CameraReader::findMarker(const std::uint8_t* data, std::size_t length) {
    if (length < kMarkerSize)
        return -1;
    const std::uint8_t* const last = data + (length - kMarkerSize);
    const std::uint8_t* p = data;
    while (p <= last) {
        p = static_cast<const std::uint8_t*>(std::memchr(p, kMarker[0], static_cast<std::size_t>(last - p) + 1));
        if (p == nullptr)
            return -1;
        if (std::memcmp(p, kMarker, kMarkerSize) == 0)
            return static_cast<long>(p - data);
        ++p;
    }
    return -1;
}

void CameraReader::setPauseFunction(PauseFunction pause) {
    m_pause = std::move(pause);
}

std::uint32_t CameraReader::read(std::uint8_t* buffer, std::size_t size) {
    // A failed read is no error to the workflows: what it brought is handed on as any read's. It
    // ends at once, though, so the next one waits a little.
    std::uint32_t returned = 0;
    if (m_bus.read(m_handle, buffer, static_cast<std::uint32_t>(size), &returned) != ftdi::Status::Ok) {
        if (m_pause)
            m_pause(kFailedReadPause);
        else
            std::this_thread::sleep_for(kFailedReadPause);
    }
    return returned > size ? static_cast<std::uint32_t>(size) : returned;
}

void CameraReader::run() {
    std::vector<std::uint8_t> buffer(kFlushRead);
    while (m_control.keepRunning()) {
        const int mode = m_control.mode();
        if (!m_control.ready() || !isReadingMode(mode)) {
            std::this_thread::sleep_for(kIdlePause);
            continue;
        }
        if (isPictureMode(mode)) {
            pictureTurn(mode, buffer.data());
        } else if (mode == 2) {
            calibrationTurn(buffer.data());
        } else {
            trackingTurn(buffer.data());
        }
    }
}

void CameraReader::pictureTurn(int mode, std::uint8_t* buffer) {
    const std::uint32_t n = read(buffer, kPictureRead);
    std::size_t start = 0;
    const long marker = findMarker(buffer, n);
    if (marker >= 0) {
        const auto p = static_cast<std::size_t>(marker);
        m_assembly.markerSeen();
        if (p > 0)
            m_sink.pictureChunk(mode, buffer, p);
        m_assembly.restartAfterMarker();
        start = p + kMarkerSize;
    }
    m_assembly.clearFrameStart();
    // Also when nothing is left: the handlers see every read, empty ones included.
    m_sink.pictureChunk(mode, buffer + start, n - start);
}

void CameraReader::calibrationTurn(std::uint8_t* buffer) {
    if (read(buffer, 1) == 1)
        m_sink.calibrationByte(buffer[0]);
}

void CameraReader::trackingTurn(std::uint8_t* buffer) {
    if (m_control.flushCount() < kFlushReads) {
        read(buffer, kFlushRead);
        m_control.countFlush();
        return;
    }
    if (read(buffer, 1) == 1)
        m_sink.trackingByte(buffer[0]);
}
