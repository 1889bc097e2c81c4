#include "pclink/RegionWordList.h"

#include <cstring>

#include "pclink/ToolRunCodec.h"

namespace lmsx::pclink {

void readRegionWordEntries(const uint32_t* words, int32_t count, ROIData& region)
{
    for (int32_t index = 0; index < count; ++index, words += kRegionWordEntrySize) {
        RegionEntry entry;
        entry.ellipse = words[0] != 0;
        for (int i = 0; i < 4; ++i) {
            entry.integers[i] = static_cast<int32_t>(words[1 + i]);
        }
        std::memcpy(entry.floats, words + 5, sizeof entry.floats);
        addRegionEntry(region, entry, index == 0);
    }
}

}  // namespace lmsx::pclink
