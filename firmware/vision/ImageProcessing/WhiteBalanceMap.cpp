/*
 * Turns a reference colour into three 256-entry byte tables and runs a Bayer mosaic through them
 * in place. The constructor allocates the tables and resets; reset goes through configure, which
 * fills one table per channel. applyWhiteBalancing only reads the tables, so the map must be
 * configured before it is applied. A later configure overwrites the same arrays, and pointers to
 * them hold until the map is destroyed.
 */
#include "vision/ImageProcessing/WhiteBalanceMap.h"

#include <algorithm>
#include <cstddef>

#include "vision/ImageProcessing/BayerConversions.h"
#include "vision/Math/BasicMath.h"
#include "vxworks/console.h"

namespace lmsx {

WhiteBalanceMap::WhiteBalanceMap()
    : referenceColor(0, 0, 0),
      redTable(new unsigned char[LOOKUP_TABLE_SIZE]),
      greenTable(new unsigned char[LOOKUP_TABLE_SIZE]),
      blueTable(new unsigned char[LOOKUP_TABLE_SIZE])
{
    reset();
}

WhiteBalanceMap::~WhiteBalanceMap()
{
    delete[] redTable;
    delete[] greenTable;
    delete[] blueTable;
}

void WhiteBalanceMap::reset() { configure(RGBPixel(128, 128, 128)); }

void WhiteBalanceMap::configure(const RGBPixel& reference)
{
    const unsigned char maximum = std::max({reference.red, reference.green, reference.blue});
    // Ends after one nested call: reset passes 128 for each channel, so the maximum is then not
    // zero.
    if (maximum == 0) {
        reset();
        return;
    }
    referenceColor = reference;
    populateSingleWBChannel(reference.red, maximum, redTable);
    populateSingleWBChannel(reference.green, maximum, greenTable);
    populateSingleWBChannel(reference.blue, maximum, blueTable);
}

void WhiteBalanceMap::populateSingleWBChannel(unsigned char channelValue, unsigned char maximum,
                                              unsigned char* table)
{
    // For a reference of (100, 200, 50) the scales are 2, 1 and 4: red entry 100 becomes 200, and
    // red entries from 128 up reach the cap of 255.
    const float scale = channelValue == 0 ? 0.0f : static_cast<float>(maximum) / static_cast<float>(channelValue);
    for (uint32_t i = 0; i < LOOKUP_TABLE_SIZE; ++i) {
        const float product = static_cast<float>(i) * scale;
        const double v = lmsx::round(static_cast<double>(product));
        // The cap comes before the cast, since converting a value too large for the byte type is
        // undefined.
        table[i] = v > 255.0 ? 255 : static_cast<unsigned char>(v);
    }
}

void WhiteBalanceMap::printSummary() const
{
    for (uint32_t i = 0; i < LOOKUP_TABLE_SIZE; ++i)
        conPrintf("%3d: %3d %3d %3d\n", static_cast<int>(i), redTable[i], greenTable[i], blueTable[i]);
}

void applyWhiteBalancing(BayerImage& image, const WhiteBalanceMap& map)
{
    const BayerStartColor start = effectiveStartColor(image.startColor);
    for (int32_t y = 0; y < image.height; ++y) {
        // The two tables of this row's sites, for even and odd columns.
        const unsigned char* tables[2];
        for (int32_t parity = 0; parity < 2; ++parity) {
            const BayerStartColor site = computeBayerColorOffset(start, parity, y);
            tables[parity] = site == BAYER_R ? map.redTable : site == BAYER_B ? map.blueTable : map.greenTable;
        }
        unsigned char* row = image.pixels + static_cast<size_t>(y) * image.width;
        const size_t width = static_cast<size_t>(image.width);
        size_t x = 0;
        for (; x + 1 < width; x += 2) {
            row[x] = tables[0][row[x]];
            row[x + 1] = tables[1][row[x + 1]];
        }
        // An odd width leaves one last column; its index is even, so it takes the even table.
        if (x < width)
            row[x] = tables[0][row[x]];
    }
}

}  // namespace lmsx
