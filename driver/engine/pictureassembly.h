#pragma once

// Builds whole camera pictures from the chunks a picture-mode reader hands on.
//
// A picture is 640 x 480 bytes (8-bit grey, the picture as sent, row by row). The camera sends the
// 8-byte marker 24 26 24 26 24 26 24 26 before every picture; the reader finds it and tells the
// assembly (markerSeen / restartAfterMarker), and hands every other byte to the mode's handler,
// which feeds them here. A picture counts as usable only when its last byte arrives in the read of
// the marker that follows it, before that marker: only then is it known to be aligned. Bytes
// beyond a picture's end that arrive before the next marker begin the next assembly, which that
// marker restarts.
//
// Threading: one object is shared by the reader of the one picture workflow that runs at a time and
// the handler it calls, both on that reader's thread. The GUI thread resets it only once that
// reader has been joined (the reader's start and join order the accesses). No internal locking.

#include <cstddef>
#include <cstdint>
#include <vector>

class PictureAssembler {
public:
    static constexpr std::size_t kWidth = 640;
    static constexpr std::size_t kHeight = 480;
    static constexpr std::size_t kPictureSize = kWidth * kHeight;  // 307200 bytes

    PictureAssembler();

    // Adds `length` bytes of picture data. Returns true when they complete a picture while the
    // frame-start flag is set: picture() then holds it until the next call of any member.
    // A picture completed without the flag is dropped. Bytes beyond the picture's end are kept
    // for the next picture.
    bool feed(const std::uint8_t* data, std::size_t length);

    // The reader found a marker: the bytes it hands on before the marker end the current picture.
    void markerSeen() { m_frameStart = true; }
    // The bytes after the marker begin a new picture: the fill count restarts at 0 and what an
    // overlong picture left over is dropped.
    void restartAfterMarker();
    // Past the marker (and in every read without one) pictures complete unaligned.
    void clearFrameStart() { m_frameStart = false; }

    // Everything back to the state of a fresh start: no bytes, no carry, flag clear.
    void reset();

    const std::uint8_t* picture() const { return m_picture.data(); }
    std::size_t fillCount() const { return m_fill; }
    std::size_t carryCount() const { return m_carry; }
    bool frameStart() const { return m_frameStart; }

private:
    // Moves bytes left over from a completed picture to the start of the next one. Deferred from
    // the completing call so that a usable picture stays intact while the handler uses it.
    void takeCarry();

    std::vector<std::uint8_t> m_picture;
    std::vector<std::uint8_t> m_carryBuffer;
    std::size_t m_fill = 0;
    std::size_t m_carry = 0;
    bool m_frameStart = false;
};
