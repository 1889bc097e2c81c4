#pragma once
// The Intelligent Mail barcode (the USPS 4-state customer barcode): 65 bars,
// each a tracker with or without an ascender and a descender, carrying ten
// 13-bit characters whose bits are spread over the bars by a fixed table.
// A character is its codeword's entry in the 5-of-13 table (codewords 0 to
// 1286) or the 2-of-13 table (1287 to 1364), inverted where its bit of the
// 11-bit frame check sequence is 1. The codewords are the digits of one
// number (the first in base 659 plus 659 for the check's top bit, the last
// in base 636 doubled, the others in base 1365), which holds the 20-digit
// tracking code and the routing code, a ZIP code of 0, 5, 9 or 11 digits.
// The data read is the tracking code followed by the routing code.
#include <array>
#include <cstdint>
#include <string>

#include "barcode/OwnReads.h"

namespace lmsx::barcode {

constexpr int kImbBars = 65;
constexpr uint8_t kImbDescender = 1;
constexpr uint8_t kImbAscender = 2;
// The bars left to right, each kImbDescender and/or kImbAscender or 0.
using ImbBars = std::array<uint8_t, kImbBars>;

// The tracking and routing code the bars carry; empty when they carry none
// (a character in neither table, a frame check that fails, or a number out
// of the code's range).
std::string decodeImbBars(const ImbBars& bars);

// Reads the Intelligent Mail barcode, upright, upside down or turned a
// quarter either way (see OwnDecoders.h for what the readers share). The
// frame check lets one scan line suffice.
OwnRead readImb(const GreyImage& image, int colour, const Deadline& deadline);

}  // namespace lmsx::barcode
