#pragma once
// The raw mosaic of a colour imager: a grey image plus the filter colour of
// pixel (0, 0). The mosaic repeats a 2 x 2 cell that follows from it.
#include <cstdint>

#include "vision/ImageProcessing/Image.h"

namespace lmsx {

// Filter colour of a mosaic site. The script model writes these as the words
// "gb", "b", "r" and "gr".
enum BayerStartColor : int32_t {
    BAYER_GB = 0,  // green on a green/blue row: cell G B / R G
    BAYER_B = 1,   // blue:                      cell B G / G R
    BAYER_R = 2,   // red:                       cell R G / G B
    BAYER_GR = 3,  // green on a green/red row:  cell G R / B G
};

inline constexpr BayerStartColor DEFAULT_BAYER_START_COLOR = BAYER_GB;

// Colour of site (x, y) of a mosaic whose pixel (0, 0) has the start colour:
// bit 0 flips for odd x, bit 1 for odd y (negative coordinates alike). A start
// value outside 0..3 is returned unchanged.
BayerStartColor computeBayerColorOffset(BayerStartColor start, int32_t x, int32_t y);

class BayerImage : public Image<unsigned char> {
public:
    explicit BayerImage(BayerStartColor start) : startColor(start) {}
    BayerImage(BayerStartColor start, int32_t w, int32_t h) : Image(w, h), startColor(start) {}
    BayerImage(BayerStartColor start, int32_t w, int32_t h, unsigned char fill)
        : Image(w, h, fill), startColor(start)
    {
    }
    BayerImage(BayerStartColor start, int32_t w, int32_t h, const unsigned char* source)
        : Image(w, h, source), startColor(start)
    {
    }
    BayerImage(BayerStartColor start, int32_t w, int32_t h, unsigned char* buffer, bool copy)
        : Image(w, h, buffer, copy), startColor(start)
    {
    }
    BayerImage(const BayerImage&) = default;
    ~BayerImage() override = default;

    BayerStartColor getStartColor() const { return startColor; }
    // Changes only the recorded colour; the pixels stay.
    void setStartColor(BayerStartColor start) { startColor = start; }

    BayerStartColor startColor;
};

}  // namespace lmsx
