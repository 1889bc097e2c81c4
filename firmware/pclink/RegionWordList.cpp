/*
 * Turns a flat list of 32-bit words into a region by building one rectangle or ellipse per entry.
 * The first shape sets the region and later ones are added as masks, so the order of entries
 * matters. With zero entries the region is left untouched.
 */
#include "pclink/RegionWordList.h"

#include <bit>
#include <cstddef>

#include "runtime/rootwork/ROIData.h"

namespace lmsx::pclink {

namespace {

// The three floats the two shape records end with, carried as bit patterns.
template <typename Shape>
void readShapeFloats(const int32_t* words, Shape& shape)
{
    shape.pivot_x = std::bit_cast<float>(words[0]);
    shape.pivot_y = std::bit_cast<float>(words[1]);
    shape.angle = std::bit_cast<float>(words[2]);
}

}  // namespace

void readRegionWords(const int32_t* words, int32_t entries, ROIData& region)
{
    for (int32_t entry = 0; entry < entries; ++entry) {
        // Entry 2 starts at word 16: its shape is word 16, its integers are words 17-20 and its
        // floats words 21-23.
        const int32_t* at = words + static_cast<ptrdiff_t>(entry) * kRegionWordEntry;
        if (at[0] == 0) {
            ROIData::RECTANGLE rectangle;
            rectangle.left = at[1], rectangle.top = at[2], rectangle.right = at[3], rectangle.bottom = at[4];
            readShapeFloats(at + 5, rectangle);
            entry == 0 ? region.SetROI(&rectangle) : region.AddMask(&rectangle);
        } else {
            ROIData::ELLIPSE ellipse;
            ellipse.center_x = at[1], ellipse.center_y = at[2], ellipse.width = at[3], ellipse.height = at[4];
            readShapeFloats(at + 5, ellipse);
            entry == 0 ? region.SetROI(&ellipse) : region.AddMask(&ellipse);
        }
    }
}

}  // namespace lmsx::pclink
