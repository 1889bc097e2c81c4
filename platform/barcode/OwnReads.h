#pragma once
// What the kit's own readers return, and how they make symbols of what
// single scan lines read: reads of one text at one place are one symbol, and
// a place where lines disagree gives no symbol unless one text clearly
// prevails, so that a misread line costs a read, never a wrong value.
#include <cstdint>
#include <string>
#include <vector>

#include "barcode/BarProfile.h"
#include "barcode/BarcodeKit.h"

namespace lmsx::barcode {

struct OwnRead {
    std::vector<TL_Info> symbols;
    bool sawBars = false;  // a regular row of bars was found, read or not
    bool stoppedByTime = false;
};

// A symbol's place as one scan line saw it, in the view's frame: from
// `first` to `last` along the line (its reading direction runs from first
// to last), from `top` to `bottom` across it (top is the symbol's top).
struct LineBox {
    int first;
    int last;
    int top;
    int bottom;
};

// A symbol of `text` read by `lines` scan lines (one to the kit's ten scan
// records, each passed); its corners are left to the caller.
TL_Info lineSymbol(const std::string& text, int32_t symbology, int lines);
// A coordinate clipped into a kit corner's 16 bits.
int16_t clip16(int v);

class ReadTally {
public:
    // One scan line's read. `minAcross` is how far across the lines the
    // reads of this symbol must reach before it counts.
    void add(const std::string& text, const BarView& view, const LineBox& box, int minAcross = 0);

    // The symbols (each with a scan record per line that read it, up to
    // the kit's ten), for places read by at least minLines lines where one
    // text has at least twice the lines of all others together, and whose
    // reads cover one stretch along the lines (not bars that different
    // lines of something else put together).
    std::vector<TL_Info> symbols(int32_t symbology, int minLines) const;

private:
    struct Read {
        std::string text;
        int lines;
        int minAcross;
    };
    // One place: the box the reads cover in the image, on which side of it
    // each kit corner lies, and the texts read there.
    struct Place {
        int x0, y0, x1, y1;
        int longest;  // the longest read along the lines
        bool transposed;
        bool cornerAtMax[4][2];  // per kit corner, (y, x): at the box's far side
        std::vector<Read> reads;
    };
    std::vector<Place> m_places;
};

}  // namespace lmsx::barcode
