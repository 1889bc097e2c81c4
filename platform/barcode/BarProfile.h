#pragma once
// Scan lines across bar symbols, for the kit's own readers. A line's grey
// profile is searched for valleys between lighter peaks; each valley is one
// bar, measured against its own floor and neighbouring peaks, so that a
// symbol reads on any surround and at any contrast that stands out of the
// image's noise, without one threshold for the whole image.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "barcode/KitSupport.h"

namespace lmsx::barcode {

// An image read along rows, or along columns (transposed: x is the image
// row, y the image column), with its levels inverted for light marks on a
// dark ground.
struct BarView {
    const GreyImage& image;
    bool transposed;
    bool inverted;

    int width() const { return transposed ? image.height : image.width; }
    int height() const { return transposed ? image.width : image.height; }
    int at(int x, int y) const
    {
        const int v = transposed ? image.at(y, x) : image.at(x, y);
        return inverted ? 255 - v : v;
    }
    // The image point (x, y) of a view point.
    int imageX(int x, int y) const { return transposed ? y : x; }
    int imageY(int x, int y) const { return transposed ? x : y; }
};

// One bar a scan line crosses: a valley of the profile between two peaks.
// Positions are in samples along the line.
struct Bar {
    float left = 0.0f;  // where the profile crosses the half level
    float right = 0.0f;
    float floor = 0.0f;  // levels
    float leftPeak = 0.0f;
    float rightPeak = 0.0f;

    float centre() const { return (left + right) / 2; }
    float width() const { return right - left; }
    float depth() const { return std::min(leftPeak, rightPeak) - floor; }
    // Halfway from the floor to the lower peak: a bar blurred into its
    // neighbours is measured as the periodic pattern it belongs to, not
    // widened by the lighter quiet zone beside it.
    float halfLevel() const { return floor + depth() / 2; }
};

// One scan line: the profile along view line y (each sample the mean of
// the lines from y - r to y + r, which lowers the noise while bars run
// across the line) and the bars on it, left to right. A valley counts as a bar only
// when it lies lower than both neighbouring peaks by several times the
// line's noise, and it is not cut by the end of the line.
struct ScanLine {
    struct Extremum {
        int at;
        bool peak;
    };

    std::vector<float> profile;
    std::vector<Bar> bars;
    // Where the line is open for quiet zones: from its start, or from its
    // first peak when it starts dark; likewise at its end.
    float openFrom = 0.0f;
    float openTo = 0.0f;
    // The least swing between a peak and a valley that made a bar: several
    // times the line's noise.
    float swing = 0.0f;
    // Room kept from line to line, so that a scan allocates once.
    std::vector<int> differences;
    std::vector<Extremum> extrema;
    std::vector<Extremum> kept;
};
// Scans view line y, averaging r lines either side, into `line`, reusing
// its room. Readers scan every (2 r + 1)th line, so that each line is in
// one profile and no two reads share noise.
void scanLine(const BarView& view, int y, int r, ScanLine& line);

// Whether the run of bars first to last has `room` of quiet zone on either
// side: no bar an eighth as deep as the run's bars nearer than that (less
// deep ones are noise), and the profile there as light as the run's spaces
// less a quarter of the bars' depth, not more bars blurred into grey.
bool quietAround(const ScanLine& line, size_t first, size_t last, float room);

// Follows a bar (dark) or a space (light) from line y across the lines in
// direction dir (-1 or 1) while its core, the 2 hw + 1 samples around x,
// stays darker (lighter) than level, allowing one line that does not and a
// drift of about one sample in six for a turned symbol, for at most
// maxLength lines; the last line that did.
int followAcross(const BarView& view, int x, int y, int dir, int hw, float level, bool dark, int maxLength);

// The colour passes a colour option asks for: dark on light (1), light on
// dark (2), or either (anything else), dark on light first.
std::vector<bool> inversionsFor(int colour);

}  // namespace lmsx::barcode
