#include "vision/ImageProcessing/ByteCounts.h"

#include <cstring>

namespace lmsx {

void ByteCounts::add(const unsigned char* bytes, size_t n)
{
    size_t i = 0;
    // Eight bytes read at a time; their order in the word does not matter to a count.
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, bytes + i, sizeof v);
        for (int shift = 0; shift < 64; shift += 32) {
            ++tables_[0][(v >> shift) & 255];
            ++tables_[1][(v >> (shift + 8)) & 255];
            ++tables_[2][(v >> (shift + 16)) & 255];
            ++tables_[3][(v >> (shift + 24)) & 255];
        }
    }
    for (; i < n; ++i)
        ++tables_[i & 3][bytes[i]];
}

void ByteCounts::addTo(uint32_t* buckets) const
{
    for (int i = 0; i < 256; ++i)
        buckets[i] += tables_[0][i] + tables_[1][i] + tables_[2][i] + tables_[3][i];
}

}  // namespace lmsx
