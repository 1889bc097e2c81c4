#pragma once
// The word form of a one-shot run's region list, carried in an array of
// 32-bit words: per entry the shape (0 rectangle, any other value ellipse),
// the four integers and the three floats as their bit patterns. The first
// entry defines the region, every later one is a mask removed from it.
#include <cstdint>

namespace lmsx {
class ROIData;
}

namespace lmsx::pclink {

// Words of one entry.
constexpr int32_t kRegionWordEntrySize = 8;

// Reads `count` entries from `words` into the region. The caller has checked
// that 8 x count words are there.
void readRegionWordEntries(const uint32_t* words, int32_t count, ROIData& region);

}  // namespace lmsx::pclink
