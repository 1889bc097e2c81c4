/*
 * Counts over two coordinates sit in one flat row-major buffer, which the queries read without
 * changing. The ranked printout chains the others: it collects and sorts the non-empty bins, sums
 * the grid, then turns each count into a percentage. Resizing to new dimensions may move the
 * buffer, so pointers and references into it must be fetched again afterwards.
 */
#include "vision/Math/Histogram2D.h"

#include <algorithm>

#include "vxworks/console.h"

namespace lmsx {

Histogram2D::Histogram2D() : Histogram2D(1, 1) {}

Histogram2D::Histogram2D(uint32_t width, uint32_t height)
    : myWidth(width), myHeight(height), myBinCount(width * height),
      myBins(static_cast<size_t>(width) * height, 0u)
{
}

void Histogram2D::clear() { std::fill(myBins.begin(), myBins.end(), 0u); }

void Histogram2D::resize(uint32_t width, uint32_t height)
{
    if (width != myWidth || height != myHeight) {
        myWidth = width;
        myHeight = height;
        myBinCount = width * height;
        myBins.assign(static_cast<size_t>(width) * height, 0u);
    }
    // Needed when the dimensions are unchanged and the branch above, which zeroes by assigning,
    // was skipped.
    clear();
}

uint32_t Histogram2D::computeTotalValue() const
{
    uint32_t total = 0;
    for (uint32_t v : myBins)
        total += v;
    return total;
}

Bin2D Histogram2D::getMaxBin() const
{
    Bin2D best{0, 0, 0};
    for (uint32_t r = 0; r < myHeight; ++r) {
        for (uint32_t c = 0; c < myWidth; ++c) {
            if (at(c, r) > best.value)
                best = {c, r, at(c, r)};
        }
    }
    return best;
}

void Histogram2D::getRankedBins(std::vector<Bin2D>& ranked) const
{
    for (uint32_t r = 0; r < myHeight; ++r) {
        for (uint32_t c = 0; c < myWidth; ++c) {
            if (at(c, r) > 0)
                ranked.push_back({c, r, at(c, r)});
        }
    }
    std::sort(ranked.begin(), ranked.end(), binIsGreater);
}

void Histogram2D::printSummary() const
{
    conPrintf("Histogram2D: width=%ld, height=%ld\n", static_cast<long>(myWidth),
              static_cast<long>(myHeight));
    for (uint32_t r = 0; r < myHeight; ++r) {
        for (uint32_t c = 0; c < myWidth; ++c)
            conPrintf("%7ld ", static_cast<long>(at(c, r)));
        conPrintf("\n");
    }
    conPrintf("\n");
}

void Histogram2D::printRankedSummary() const
{
    std::vector<Bin2D> ranked;
    getRankedBins(ranked);
    const float total = static_cast<float>(computeTotalValue());
    for (const Bin2D& bin : ranked) {
        // A grid of zeros yields no ranked bins, so the loop does not run with nothing to divide
        // by. A count of 30 in a total of 120 prints as 25.0000%.
        const float share = static_cast<float>(bin.value) / total * 100.0f;
        conPrintf("[r=%2ld, c=%2ld]: %7ld (%8.4f%%)\n", static_cast<long>(bin.row),
                  static_cast<long>(bin.column), static_cast<long>(bin.value),
                  static_cast<double>(share));
    }
}

// Strict, as std::sort requires: two equal values must compare false both ways round.
bool binIsGreater(const Bin2D& a, const Bin2D& b) { return a.value > b.value; }

}  // namespace lmsx
