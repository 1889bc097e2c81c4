#pragma once
// Per-channel lookup tables that make a reference colour (a white or grey
// target as the imager sees it) neutral, and their application to a mosaic.
// The camera hardware layer loads the same tables into the FPGA, so the
// software application gives the hardware's result.
#include <cstdint>

#include "vision/ImageProcessing/BayerImage.h"
#include "vision/ImageProcessing/ImageDefs.h"

namespace lmsx {

class WhiteBalanceMap {
public:
    static constexpr uint32_t LOOKUP_TABLE_SIZE = 256;

    // Identity tables, reference (128, 128, 128) (the constructor resets).
    WhiteBalanceMap();
    ~WhiteBalanceMap();
    WhiteBalanceMap(const WhiteBalanceMap&) = delete;
    WhiteBalanceMap& operator=(const WhiteBalanceMap&) = delete;

    // configure with (128, 128, 128): identity tables.
    void reset();
    // Stores the reference and scales each channel's table so that its
    // reference value maps to the largest of the three (within rounding); a
    // reference of (0, 0, 0) is a reset.
    void configure(const RGBPixel& reference);
    // Fills table with i * (maximum / channelValue), rounded (an exact half
    // toward zero) and capped at 255; all 0 when channelValue is 0.
    void populateSingleWBChannel(unsigned char channelValue, unsigned char maximum, unsigned char* table);
    // 256 console lines "index: red green blue".
    void printSummary() const;

    RGBPixel referenceColor;
    unsigned char* redTable;
    unsigned char* greenTable;
    unsigned char* blueTable;
};

// Replaces every mosaic byte by its site's table entry: red table at red
// sites, blue at blue sites, green at both kinds of green site. Odd widths
// are handled like even ones.
void applyWhiteBalancing(BayerImage& image, const WhiteBalanceMap& map);

}  // namespace lmsx
