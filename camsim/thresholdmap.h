#pragma once

// Rebuilds the per-cell threshold map from its upload frames. The map has 160 columns x 120 rows
// of one-byte thresholds, cell (column, row) covering camera pixels 4*column..4*column+3,
// 4*row..4*row+3 of the picture as sent. The upload comes as 80 blocks of two columns each: a
// header frame (command 0x10, third argument the block number b) followed by 121 row frames
// (command 0x11: row, cell of column 2b+1, cell of column 2b; the odd column comes first). Row 120
// repeats row 119 and is not part of the map.
//
// An upload starts with the header of block 0. The map becomes visible only once every one of its
// 19200 cells has arrived since that header: a short or broken upload leaves the previous map.
//
// Threading: none of its own; the owner serialises calls.

#include <cstdint>
#include <optional>
#include <vector>

namespace camsim {

class ThresholdMapDecoder {
public:
    static constexpr int kColumns = 160;
    static constexpr int kRows = 120;
    static constexpr int kBlocks = kColumns / 2;
    static constexpr int kRowFrames = kRows + 1;
    static constexpr std::uint8_t kHeaderCommand = 0x10;
    static constexpr std::uint8_t kRowCommand = 0x11;

    ThresholdMapDecoder();

    void header(std::uint8_t block);
    void row(std::uint8_t row, std::uint8_t oddColumnCell, std::uint8_t evenColumnCell);
    void reset();

    // The last complete map, row-major (index row * 160 + column); none before the first one.
    const std::optional<std::vector<std::uint8_t>>& map() const { return m_complete; }
    int completedUploads() const { return m_uploads; }
    // Row frames that came without a valid block header before them, or with a row beyond 120.
    std::uint64_t strayRows() const { return m_strayRows; }

private:
    void write(int column, int row, std::uint8_t value);

    std::vector<std::uint8_t> m_cells;
    std::vector<bool> m_written;
    int m_writtenCount = 0;
    int m_block = -1;
    int m_uploads = 0;
    std::uint64_t m_strayRows = 0;
    std::optional<std::vector<std::uint8_t>> m_complete;
};

}  // namespace camsim
