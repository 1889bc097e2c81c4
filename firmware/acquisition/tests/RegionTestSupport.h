#pragma once
// Regions from tiles for the tests: tiles made from rectangles (corners on
// the pixels' outer edges) and a region of a tile list.
#include <vector>

#include "acquisition/PlanarTILE.h"
#include "acquisition/SegSpanREGION.h"

namespace lmsx::region_test_support {

inline PlanarTILE tileOf(const tagRECT& r)
{
    PlanarTILE tile;
    tile.setup(r, 0);
    return tile;
}

// The region of the tiles (the first the region, the others holes), no segments yet.
inline SegSpanREGION regionOf(std::vector<PlanarTILE> tiles)
{
    std::vector<PlanarTILE*> list;
    for (PlanarTILE& t : tiles)
        list.push_back(&t);
    list.push_back(nullptr);
    return SegSpanREGION(list.data());
}

}  // namespace lmsx::region_test_support
