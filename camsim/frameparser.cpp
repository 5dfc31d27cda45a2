/*
 * Collects bytes into one frame buffer and reports when a full frame ends in the end byte,
 * counting stray bytes and rejected frames on the way.
 */
#include "camsim/frameparser.h"

#include <algorithm>

namespace camsim {

bool FrameParser::push(std::uint8_t byte) {
    if (m_fill == 0) {
        if (byte != kStart) {
            ++m_stray;
            return false;
        }
        m_frame[0] = byte;
        m_fill = 1;
        return false;
    }
    m_frame[m_fill++] = byte;
    if (m_fill < m_frame.size())
        return false;
    if (m_frame[5] == kEnd) {
        m_fill = 0;
        return true;
    }
    ++m_rejected;
    // Resynchronise on the next start byte inside the rejected frame.
    const auto next = std::find(m_frame.begin() + 1, m_frame.end(), kStart);
    // For 24 01 24 02 03 04 this keeps the last four bytes; without another start byte it gives 0.
    m_fill = static_cast<std::size_t>(m_frame.end() - next);
    std::copy(next, m_frame.end(), m_frame.begin());
    return false;
}

}  // namespace camsim
