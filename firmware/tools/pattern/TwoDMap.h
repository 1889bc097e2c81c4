#pragma once
// A patch of the level-0 distance map resampled in the frame of a candidate
// pose, one image pixel per cell, with flag bits per cell. Row r and column c
// stand for the pattern-frame point (c - cols / 2, r - rows / 2).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lmsx {

// The cell lies outside the scaled pattern region.
constexpr uint8_t OUTSIDE_PATTERN = 0x20;
// The cell maps outside the level-0 search-region image.
constexpr uint8_t OUTSIDE_IMAGE = 0x40;
// The cell lies within one cell of a pattern edge.
constexpr uint8_t NEAR_PATTERN_EDGE = 0x80;

struct TwoDMap {
    TwoDMap(int32_t r, int32_t c)
        : values(static_cast<size_t>(r) * static_cast<size_t>(c)), flags(values.size()), rows(r), cols(c)
    {
    }
    // Distance-map value per cell, 0 where not sampled.
    std::vector<uint8_t> values;
    std::vector<uint8_t> flags;
    int32_t rows;
    int32_t cols;
};

}  // namespace lmsx
