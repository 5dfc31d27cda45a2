#pragma once

// The reader loop of one camera: reads the camera's stream through the bridge bus and hands it on
// by engine mode (picture modes 1, 3, 5, 7: chunks of the picture stream with the marker taken out;
// mode 2: single bytes to the manual calibration; mode 4: single bytes to the tracking, after ten
// reads that flush what the camera sent before tracking began).
//
// Threading: run() is the body of the camera's reader thread. The flags it polls are written by the
// GUI thread; the sink and the picture assembly are called on the reader's thread only. Everything
// passed in must outlive run(): the engine joins the reader before it frees any of it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/ftdi/ftdibus.h"

class PictureAssembler;

// What a reader hands on. One sink per reader; every call runs on that reader's thread.
class ReaderSink {
public:
    virtual ~ReaderSink() = default;

    // Picture modes: `length` bytes of picture data (possibly none) read in `mode`.
    virtual void pictureChunk(int mode, const std::uint8_t* data, std::size_t length) = 0;
    // Mode 2: one byte of the manual calibration's packet stream.
    virtual void calibrationByte(std::uint8_t byte) = 0;
    // Mode 4: one byte of the tracking packet stream.
    virtual void trackingByte(std::uint8_t byte) = 0;
};

// The shared state a reader polls once per turn of its loop, and its flush count. Implementations
// read atomics written by the GUI thread; the calls come from the reader's thread.
class ReaderControl {
public:
    virtual ~ReaderControl() = default;

    // The camera's running flag: false once the GUI thread has stopped this reader.
    virtual bool keepRunning() const = 0;
    // The cameras are open and usable.
    virtual bool ready() const = 0;
    // The engine mode.
    virtual int mode() const = 0;
    // Tracking reads done so far (the engine resets it at each start) and one more of them.
    virtual int flushCount() const = 0;
    virtual void countFlush() = 0;
};

class CameraReader {
public:
    static constexpr std::size_t kPictureRead = 640;  // bytes per read in picture modes
    static constexpr std::size_t kFlushRead = 65536;  // bytes per flushing read in tracking
    static constexpr int kFlushReads = 10;            // reads discarded at the start of tracking
    static constexpr std::size_t kMarkerSize = 8;
    // A read that fails (a pulled bridge, a closed handle) is followed by this pause before the next
    // one, so that a reader whose camera is gone waits for its stop instead of spinning a core.
    static constexpr std::chrono::milliseconds kFailedReadPause{10};

    CameraReader(ftdi::Bus& bus, ftdi::Handle handle, ReaderControl& control, PictureAssembler& assembly,
                 ReaderSink& sink);

    // Loops until the running flag is cleared; returns at the top of the loop, after at most one
    // read and one handler call once the flag is seen clear.
    void run();

    // Position of the first picture-stream marker lying wholly within data[0, length), or -1.
    static long findMarker(const std::uint8_t* data, std::size_t length);

    // How the reader pauses after a failed read. The default sleeps the reader's thread; tests
    // record the pauses instead.
    using PauseFunction = std::function<void(std::chrono::milliseconds)>;
    void setPauseFunction(PauseFunction pause);

private:
    void pictureTurn(int mode, std::uint8_t* buffer);
    void calibrationTurn(std::uint8_t* buffer);
    void trackingTurn(std::uint8_t* buffer);
    std::uint32_t read(std::uint8_t* buffer, std::size_t size);

    ftdi::Bus& m_bus;
    ftdi::Handle m_handle;
    ReaderControl& m_control;
    PictureAssembler& m_assembly;
    ReaderSink& m_sink;
    PauseFunction m_pause;
};

// True for the engine modes in which a reader reads: 1, 2, 3, 4, 5 and 7.
bool isReadingMode(int mode);
// True for the picture modes 1, 3, 5 and 7.
bool isPictureMode(int mode);
