#pragma once
// A rectangular grid of unsigned 32-bit counts, as the colour models count
// pixels over two colour coordinates.
#include <cstdint>
#include <vector>

namespace lmsx {

// One bin: its column, row and count.
struct Bin2D {
    uint32_t column;
    uint32_t row;
    uint32_t value;
};

class Histogram2D {
public:
    // 1 x 1, cleared.
    Histogram2D();
    // width x height, cleared.
    Histogram2D(uint32_t width, uint32_t height);

    uint32_t getWidth() const { return myWidth; }
    uint32_t getHeight() const { return myHeight; }
    uint32_t getBinCount() const { return myBinCount; }

    // The count of column c, row r (no bounds check).
    uint32_t& at(uint32_t column, uint32_t row) { return myBins[column + row * myWidth]; }
    uint32_t at(uint32_t column, uint32_t row) const { return myBins[column + row * myWidth]; }
    // Row-major access: bin i is column i % width, row i / width.
    uint32_t* getBins() { return myBins.data(); }
    const uint32_t* getBins() const { return myBins.data(); }

    void clear();
    // Reallocates when the dimensions differ; always clears.
    void resize(uint32_t width, uint32_t height);
    // Sum of all bins (32-bit, wrapping).
    uint32_t computeTotalValue() const;
    // The first largest bin in row-major order; all zeros give (0, 0, 0).
    Bin2D getMaxBin() const;
    // Appends the bins above 0 (row-major) to ranked, which is not emptied
    // first, then sorts all of ranked by value, largest first; equal values
    // keep no guaranteed order.
    void getRankedBins(std::vector<Bin2D>& ranked) const;

    // The grid on the console, one row a line.
    void printSummary() const;
    // Each non-empty bin, largest first, with its share of the total.
    void printRankedSummary() const;

private:
    uint32_t myWidth;
    uint32_t myHeight;
    uint32_t myBinCount;
    std::vector<uint32_t> myBins;
};

// True when a's value is greater than b's.
bool binIsGreater(const Bin2D& a, const Bin2D& b);

}  // namespace lmsx
