#pragma once
// Where a matrix symbol may lie: the cells of an image in which strong edges
// run in two crossing directions, as they do between the modules of a
// DataMatrix (and between printed dots once they are grown together). The
// edges of a bar code run one way, flat ground has none; strong noise runs
// every way and marks every cell.
#include <cstdint>
#include <vector>

#include <ZXing/Quadrilateral.h>

#include "barcode/KitSupport.h"

namespace lmsx::barcode {

class CrossedEdges {
public:
    // Cells of kCell x kCell pixels; each marked cell also marks its eight
    // neighbours, so that a symbol's border cells count.
    static constexpr int kCell = 16;

    explicit CrossedEdges(const GreyImage& image);

    // Whether a marked cell lies in the band of rows (columns) from .. to.
    bool inRows(int from, int to) const;
    bool inColumns(int from, int to) const;
    int markedCells() const;
    // Unmarks the cells in and around a symbol already found there (no other
    // symbol can share its place).
    void clearAround(const ZXing::QuadrilateralI& symbol);

private:
    int m_columns = 0;
    int m_rows = 0;
    std::vector<uint8_t> m_marked;  // m_rows x m_columns
};

}  // namespace lmsx::barcode
