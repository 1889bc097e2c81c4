#include "vision/ImageProcessing/MorphologyRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lmsx::detail {
namespace {

// count + 2 bytes drawn from values: element 0 and count + 1 are the bytes
// a row loop may read on either side of its count pixels.
std::vector<unsigned char> scatteredRow(int32_t count, const std::vector<unsigned char>& values, uint32_t seed)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(count) + 2);
    for (unsigned char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = values[(seed >> 24) % values.size()];
    }
    return bytes;
}

// The row loops of every version the processor runs, at lengths around the
// vector widths, against their definitions; no byte outside a row's pixels
// is written (the guard bytes) or read (the address checks, the inputs
// being exactly as long as the loops may read).
TEST(MorphologyRows, EveryVersionFollowsTheDefinitions)
{
    const std::vector<unsigned char> pixels = {0, 255, 77};
    const std::vector<unsigned char> cellValues = {kCellOutside, kCellInside, kCellGrows, kCellInside};
    for (const MorphologyRowVersion& v : morphologyRowVersions()) {
        if (!v.supported)
            continue;
        for (int32_t count = 0; count <= 100; ++count) {
            for (const unsigned char e : {255, 0}) {
                const unsigned char o = static_cast<unsigned char>(255 - e);
                const auto up = scatteredRow(count, pixels, 1);
                const auto row = scatteredRow(count, pixels, 2);
                const auto down = scatteredRow(count, pixels, 3);
                const auto upCells = scatteredRow(count, cellValues, 4);
                const auto cells = scatteredRow(count, cellValues, 5);
                const auto downCells = scatteredRow(count, cellValues, 6);
                const auto before = scatteredRow(count, pixels, 7);  // with guard bytes at both ends

                std::vector<unsigned char> crossed = before;
                v.kernel.cross(up.data() + 1, row.data() + 1, down.data() + 1, crossed.data() + 1, count, e);
                std::vector<unsigned char> marked = before;
                v.kernel.mark(row.data() + 1, marked.data() + 1, count, e);
                std::vector<unsigned char> grown = before;
                v.kernel.grow(upCells.data() + 1, cells.data() + 1, downCells.data() + 1, grown.data() + 1, count, e);

                for (const std::vector<unsigned char>* out : {&crossed, &marked, &grown}) {
                    EXPECT_EQ(out->front(), before.front()) << v.name << ", " << count << " pixels";
                    EXPECT_EQ(out->back(), before.back()) << v.name << ", " << count << " pixels";
                }
                for (size_t i = 1; i <= static_cast<size_t>(count); ++i) {
                    const bool hit = row[i - 1] == e || row[i] == e || row[i + 1] == e || up[i] == e || down[i] == e;
                    ASSERT_EQ(crossed[i], hit ? e : o) << v.name << " cross, " << i << " of " << count;
                    ASSERT_EQ(marked[i], row[i] == e ? kCellGrows : kCellInside) << v.name << " mark, " << i;
                    const bool grows = upCells[i] == kCellGrows || cells[i - 1] == kCellGrows ||
                                       cells[i] == kCellGrows || cells[i + 1] == kCellGrows ||
                                       downCells[i] == kCellGrows;
                    const unsigned char expected = grows ? e : cells[i] != kCellOutside ? o : before[i];
                    ASSERT_EQ(grown[i], expected) << v.name << " grow, " << i << " of " << count;
                }
            }
        }
    }
}

}  // namespace
}  // namespace lmsx::detail
