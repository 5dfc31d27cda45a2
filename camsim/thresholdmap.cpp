/*
 * Gathers cells into a working map and publishes a copy once each cell is marked as written.
 * header() selects the column pair that the following row() calls fill, so rows need a valid
 * header first; the marks are cleared by block 0 and again after a complete map.
 */
#include "camsim/thresholdmap.h"

#include <algorithm>

namespace camsim {

ThresholdMapDecoder::ThresholdMapDecoder() : m_cells(kColumns * kRows, 0), m_written(kColumns * kRows, false) {}

void ThresholdMapDecoder::header(std::uint8_t block) {
    if (block >= kBlocks) {
        m_block = -1;
        return;
    }
    if (block == 0) {
        std::fill(m_written.begin(), m_written.end(), false);
        m_writtenCount = 0;
    }
    m_block = block;
}

void ThresholdMapDecoder::row(std::uint8_t row, std::uint8_t oddColumnCell, std::uint8_t evenColumnCell) {
    if (m_block < 0 || row >= kRowFrames) {
        ++m_strayRows;
        return;
    }
    if (row == kRows)
        return;  // the repeated last row
    // Block 3, for example, fills columns 7 and 6.
    write(2 * m_block + 1, row, oddColumnCell);
    write(2 * m_block, row, evenColumnCell);
    if (m_writtenCount == kColumns * kRows) {
        m_complete = m_cells;
        ++m_uploads;
        std::fill(m_written.begin(), m_written.end(), false);
        m_writtenCount = 0;
    }
}

// Drops the published map too, but keeps the upload and stray row counters.
void ThresholdMapDecoder::reset() {
    std::fill(m_cells.begin(), m_cells.end(), 0);
    std::fill(m_written.begin(), m_written.end(), false);
    m_writtenCount = 0;
    m_block = -1;
    m_complete.reset();
}

void ThresholdMapDecoder::write(int column, int row, std::uint8_t value) {
    const int index = row * kColumns + column;
    m_cells[index] = value;
    // A cell sent twice takes the newer value but counts once, so m_writtenCount equals the number
    // of marks.
    if (!m_written[index]) {
        m_written[index] = true;
        ++m_writtenCount;
    }
}

}  // namespace camsim
