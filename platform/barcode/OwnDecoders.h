#pragma once
// The kit's own readers for what ZXing-cpp does not read: POSTNET and
// Pharmacode. Both take any grey image (outside input) and never index
// outside it; the symbols they return carry their corners, data and scan
// records as the linear decoder reports them.
#include <vector>

#include "barcode/BarcodeKit.h"
#include "barcode/KitSupport.h"

namespace lmsx::barcode {

struct OwnRead {
    std::vector<TL_Info> symbols;
    bool sawBars = false;  // a regular row of bars was found, read or not
    bool stoppedByTime = false;
};

// POSTNET: tall and short bars of one pitch, frame bars at both ends, five
// bars a digit with two tall, a check digit making the sum a multiple of 10
// (the data excludes it). Read upright, upside down and turned a quarter
// either way.
OwnRead readPostnet(const GreyImage& image, const Deadline& deadline);

// Pharmacode (one track): narrow and wide bars between spaces of one width;
// bar i from the least significant end adds 2^i (narrow) or 2^(i+1) (wide).
// direction: 0 left to right, 1 top to bottom, 2 right to left, 3 bottom to
// top (the least significant bar is the last one read).
OwnRead readPharmacode(const GreyImage& image, int direction, const Deadline& deadline);

}  // namespace lmsx::barcode
