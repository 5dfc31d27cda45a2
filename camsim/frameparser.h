#pragma once

// Cuts the bytes a host writes into the camera's 6-byte command frames: 0x24, command, three
// argument bytes, 0x26. A frame may arrive split over several writes and a write may hold several
// frames. A frame whose sixth byte is not 0x26 is rejected, and the search for the next frame goes
// on from the first 0x24 after its start, so a damaged frame never swallows the good one behind it.
//
// Threading: none of its own; the owner serialises calls.

#include <array>
#include <cstddef>
#include <cstdint>

namespace camsim {

using CommandFrame = std::array<std::uint8_t, 6>;

class FrameParser {
public:
    static constexpr std::uint8_t kStart = 0x24;
    static constexpr std::uint8_t kEnd = 0x26;

    // Calls onFrame(const CommandFrame&) for every complete, well-formed frame in order.
    template <typename OnFrame>
    void feed(const std::uint8_t* data, std::size_t size, OnFrame&& onFrame) {
        for (std::size_t i = 0; i < size; ++i) {
            if (push(data[i]))
                onFrame(static_cast<const CommandFrame&>(m_frame));
        }
    }

    // Forgets a half-received frame.
    void clear() { m_fill = 0; }

    std::uint64_t rejectedFrames() const { return m_rejected; }
    std::uint64_t strayBytes() const { return m_stray; }

private:
    bool push(std::uint8_t byte);

    CommandFrame m_frame{};
    std::size_t m_fill = 0;
    std::uint64_t m_rejected = 0;
    std::uint64_t m_stray = 0;
};

}  // namespace camsim
