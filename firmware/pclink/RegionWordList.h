#pragma once
// The word form of a run's region list: per entry eight signed 32-bit words,
// the shape (0 rectangle, any other ellipse), the rasteriser record's four
// integers and its three floats as bit patterns. The first entry defines the
// region, each later one is a mask removed from it.
#include <cstdint>

namespace lmsx {
class ROIData;
}  // namespace lmsx

namespace lmsx::pclink {

constexpr int32_t kRegionWordEntry = 8;

// Reads `entries` entries from `words` into the region; the caller has
// checked that 8 words per entry are there.
void readRegionWords(const int32_t* words, int32_t entries, ROIData& region);

}  // namespace lmsx::pclink
