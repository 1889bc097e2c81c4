#pragma once
// Height-modulated postal symbols (POSTNET, Intelligent Mail): bars of one
// width at one pitch whose ends lie on two levels on either side of a band
// that every bar crosses. A scan line along the band finds the bars; each
// bar is then followed across the line to both its ends, against its own
// half level, so that other dark things on the same lines do not matter.
// Symbols are read upright, upside down and turned a quarter either way
// (within about a degree for a long symbol: its band must hold a line).
#include <cstddef>
#include <string>
#include <vector>

#include "barcode/BarProfile.h"
#include "barcode/OwnReads.h"

namespace lmsx::barcode {

struct PostalBar {
    float left;  // edges on the scan line
    float right;
    int top;     // the bar's last dark samples across the line
    int bottom;  // (towards smaller and larger view y)
};

// The ends of a symbol's bars on one side, as levels on lines of one slope.
struct EndLevels {
    float alignedSpread = 0.0f;  // farthest end from one line through all ends
    bool two = false;            // the ends lie clearly on two levels:
    float gap = 0.0f;            // this far apart,
    std::vector<bool> outer;     // and these bars reach the outer one
};

// One scan line's run of postal bars, measured.
struct PostalRow {
    const BarView& view;
    std::vector<PostalBar> bars;  // along the line
    EndLevels tops;               // outer: towards smaller view y
    EndLevels bottoms;            // outer: towards larger view y
};

// A symbology's reading of one measured run: true with its text and box.
using PostalDecode = bool (*)(const PostalRow& row, std::string& text, LineBox& box);

// Reads one postal symbology in the colour passes the option asks for:
// every third row and column is scanned for runs of bars at one pitch with
// room on either side; runs whose bar count fits are measured and decoded,
// and reads that at least minLines lines agree on make the symbols.
OwnRead readPostal(const GreyImage& image, int colour, const Deadline& deadline, int32_t symbology,
                   bool (*countFits)(size_t), PostalDecode decode, int minLines);

// The box of a run read with the symbol's top towards smaller view y (up)
// or larger, and its reading direction along the line (forward) or against.
LineBox postalBox(const PostalRow& row, bool up, bool forward);

}  // namespace lmsx::barcode
