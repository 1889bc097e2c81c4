// SegSpanREGION: life cycle, queries and the two builds.
#include "acquisition/SegSpanREGION.h"

#include <algorithm>
#include <array>

#include "vision/ImageProcessing/ROI/ROIGeometry.h"

namespace lmsx {

namespace {

// The builds' scratch, too large for a task's stack: slots 650 k to
// 650 k + 649 hold the row spans of tile k, slots from kOutputStart the
// output of a tile build; a build from pixel values uses the slots from 0.
constexpr int32_t kScratchPoints = 14950;
constexpr int32_t kOutputStart = 7150;
// Working space shared by all SegSpanREGION objects, so builds must run one at a time. Its
// contents matter only until adoptSegments copies them into the object.
PlanarPOINT pTmpSegsLft[kScratchPoints];
PlanarPOINT pTmpSegsRgt[kScratchPoints];

// Serves both as the least area of a tile 0 worth building and as the angle tolerance, in radians,
// of the upright test.
constexpr double kSpanTiny = 1e-12;

}  // namespace

SegSpanREGION::SegSpanREGION(PlanarTILE* const* tiles) { setup(tiles); }

SegSpanREGION::SegSpanREGION(const SegSpanREGION& other) { copyFrom(other); }

int32_t SegSpanREGION::copyFrom(const SegSpanREGION& other)
{
    // Without this test cleanup() would empty the source before it is copied.
    if (&other == this)
        return count_;
    cleanup();
    tiles_ = other.tiles_;
    extents_ = other.extents_;
    pixCols_ = other.pixCols_;
    pixRows_ = other.pixRows_;
    count_ = other.count_;
    left_ = other.left_;
    right_ = other.right_;
    return count_;
}

// Drops the segments and the image data but keeps tiles_: createSegments calls this first and then
// builds from those tiles.
int32_t SegSpanREGION::cleanup()
{
    left_.clear();
    right_.clear();
    extents_ = tagRECT{};
    pixCols_ = 0;
    pixRows_ = 0;
    count_ = 0;
    return 0;
}

// Takes a null-terminated list of at most kMaxTiles tiles and returns how many were copied. The
// remaining places are zeroed, so no hole of an earlier setup survives; a null list zeroes them
// all.
int32_t SegSpanREGION::setup(PlanarTILE* const* tiles)
{
    cleanup();
    int32_t copied = 0;
    while (tiles != nullptr && copied < kMaxTiles && tiles[copied] != nullptr) {
        tiles_[static_cast<size_t>(copied)].copyFrom(*tiles[copied]);
        ++copied;
    }
    for (int32_t k = copied; k < kMaxTiles; ++k)
        tiles_[static_cast<size_t>(k)].setup(0.0, 0.0, 0.0, 0.0, 0.0);
    return copied;
}

// Copies count segments out of the scratch and appends spare default points to both arrays. count_
// leaves the spare ones out.
void SegSpanREGION::adoptSegments(const PlanarPOINT* left, const PlanarPOINT* right, int32_t count, int32_t spare)
{
    left_.assign(left, left + count);
    right_.assign(right, right + count);
    left_.resize(static_cast<size_t>(count + spare));
    right_.resize(static_cast<size_t>(count + spare));
    count_ = count;
}

// Writes one span per whole y, from the tile's greatest y downwards, and returns their number. A
// tile that rounds to a single row, or to more than capacity rows, gives 0.
int32_t SegSpanREGION::calcSegmentsForTile(const PlanarTILE* tile, PlanarPOINT* left, PlanarPOINT* right,
                                           int32_t capacity) const
{
    if (tile == nullptr || left == nullptr || right == nullptr)
        return 0;
    PlanarPOINT corners[4];
    PlanarPOINT o[4];  // greatest y, greatest x, least y, least x
    tile->get_Corners(corners, o);
    const int32_t yTop = o[0].get_rounded_Y();
    const int32_t yBottom = o[2].get_rounded_Y();
    const int64_t n = int64_t{yTop} - yBottom + 1;
    if (n <= 1 || n > capacity)
        return 0;

    // A rectangle is the same after a half turn, so the shape test works
    // modulo a half turn: a tile turned beyond it is decomposed along its
    // sides like the same tile half a turn back, not taken as its bounding box.
    double a = tile->get_Angle();
    if (a >= PlanarTILE::kHalfTurn)
        a -= PlanarTILE::kHalfTurn;
    const bool upright = a < kSpanTiny || (a > 1.570796326794 && a < 1.5707963267960001) || a > 3.141592653589;
    // Only a tilted tile uses these slopes. An upright one has level and vertical sides, so each
    // of its rows keeps the full width from least to greatest x.
    const double m03 = (o[0].get_Y() - o[3].get_Y()) / (o[0].get_X() - o[3].get_X());
    const double m01 = (o[0].get_Y() - o[1].get_Y()) / (o[0].get_X() - o[1].get_X());
    for (int32_t j = 0; j < n; ++j) {
        const double y = yTop - j;
        double xa = o[3].get_X();
        double xb = o[1].get_X();
        if (!upright) {
            // Side O2-O3 is parallel to O0-O1, side O1-O2 to O0-O3.
            xa = y > o[3].get_Y() ? (y - o[3].get_Y()) / m03 + o[3].get_X() : (y - o[2].get_Y()) / m01 + o[2].get_X();
            xb = y > o[1].get_Y() ? (y - o[1].get_Y()) / m01 + o[1].get_X() : (y - o[2].get_Y()) / m03 + o[2].get_X();
        }
        // Rounding can put the first or last row just past the corner, where the two sides have
        // crossed. With a top corner at y 10.6 the first row is 11, and there xa exceeds xb.
        left[j].setup(std::min(xa, xb), y);
        right[j].setup(std::max(xa, xb), y);
    }
    return static_cast<int32_t>(n);
}

// Tile 0 is the area and the other tiles are holes cut from it. With clip the spans are trimmed to
// bound; without it, one span reaching outside bound leaves the region empty.
int32_t SegSpanREGION::createSegments(bool clip, const PlanarTILE& bound)
{
    cleanup();
    if (tiles_[0].get_Area() <= kSpanTiny)
        return 0;
    PlanarPOINT corners[4];
    PlanarPOINT o[4];
    bound.get_Corners(corners, o);
    const int32_t xMin = o[3].get_rounded_X();
    const int32_t xMax = o[1].get_rounded_X();
    const int32_t yMax = o[0].get_rounded_Y();
    const int32_t yMin = o[2].get_rounded_Y();
    if (bound.isTilted() || xMin < 0 || yMax < 0)
        return 0;

    std::array<int32_t, kMaxTiles> rows{};
    for (int32_t k = 0; k < kMaxTiles; ++k) {
        const size_t slot = static_cast<size_t>(k);
        rows[slot] = calcSegmentsForTile(&tiles_[slot], &pTmpSegsLft[k * kMaxTileRows], &pTmpSegsRgt[k * kMaxTileRows],
                                         kMaxTileRows);
    }
    if (rows[0] <= 0)
        return 0;

    int32_t out = 0;
    for (int32_t j = 0; j < rows[0]; ++j) {
        const int32_t y = pTmpSegsLft[j].get_rounded_Y();
        if (y > yMax || y < yMin) {
            if (!clip)
                return 0;
            continue;
        }
        int32_t xl = pTmpSegsLft[j].get_rounded_X();
        int32_t xr = pTmpSegsRgt[j].get_rounded_X();
        if (xl < xMin) {
            if (!clip)
                return 0;
            xl = xMin;
        }
        if (xr > xMax) {
            if (!clip)
                return 0;
            xr = xMax;
        }
        // Happens when the row lies wholly beside bound: a span 120 to 150 against xMax 99 becomes
        // 120 to 99.
        if (xl > xr)
            continue;
        int64_t length = int64_t{xr} - xl + 1;
        if (length > kRowMaskColumns) {
            if (!clip)
                return 0;
            length = kRowMaskColumns;
        }

        // The row in a mask of columns 0 to 999; xl is at least xMin >= 0.
        std::array<unsigned char, kRowMaskColumns> mask{};
        // For xl 900 and xr 1100 the length is 201 and maskEnd 999. An xl beyond 999 puts maskEnd
        // below xl, so the row yields no segment.
        const int32_t maskEnd = static_cast<int32_t>(std::min<int64_t>(xl + length - 1, kRowMaskColumns - 1));
        for (int32_t x = xl; x <= maskEnd; ++x)
            mask[static_cast<size_t>(x)] = 1;

        // Holes: the one row of each hole tile on this row, cut within the
        // mask (a hole can reach beyond column 999).
        for (int32_t k = 1; k < kMaxTiles; ++k) {
            for (int32_t m = 0; m < rows[static_cast<size_t>(k)]; ++m) {
                const PlanarPOINT& holeLeft = pTmpSegsLft[k * kMaxTileRows + m];
                const int32_t holeY = holeLeft.get_rounded_Y();
                // Hole rows also run downwards in y. Those above are passed over, and the first
                // one at or below y settles the matter: for y 19 and hole rows 20, 19, 18, row 20
                // is skipped, 19 is cut and the search ends.
                if (holeY > y)
                    continue;
                if (holeY == y) {
                    const int32_t from = std::max({holeLeft.get_rounded_X(), xl, 0});
                    const int32_t to = std::min({pTmpSegsRgt[k * kMaxTileRows + m].get_rounded_X(), xr,
                                                 kRowMaskColumns - 1});
                    for (int32_t x = from; x <= to; ++x)
                        mask[static_cast<size_t>(x)] = 0;
                }
                break;
            }
        }

        // Each run of ones becomes a segment: columns 10 to 20 with a hole at 14 to 16 give 10 to
        // 13 and 17 to 20.
        for (int32_t x = xl; x <= maskEnd; ++x) {
            if (mask[static_cast<size_t>(x)] == 0)
                continue;
            const int32_t start = x;
            while (x + 1 <= maskEnd && mask[static_cast<size_t>(x + 1)] != 0)
                ++x;
            // Beyond the scratch's output slots: no region rather than a partial one.
            if (out == kMaxTileSegments)
                return 0;
            // Written behind the tiles' slots, because later rows still read their spans from
            // there.
            pTmpSegsLft[kOutputStart + out].setup(start, y);
            pTmpSegsRgt[kOutputStart + out].setup(x, y);
            ++out;
        }
    }
    adoptSegments(&pTmpSegsLft[kOutputStart], &pTmpSegsRgt[kOutputStart], out, 0);
    return count_;
}

// Builds the segments from runs of pixels with low <= value <= high, row by row from the top of
// the clipped rectangle.
int32_t SegSpanREGION::setup(const RasterBLOCK& image, const tagRECT& rect, unsigned char low, unsigned char high)
{
    cleanup();
    const int32_t rows = image.getNumRows();
    const int32_t columns = image.getNumCols();
    // Only a rectangle that meets the image is walked.
    tagRECT r = rect;
    if (!image.isValid() || !image.intersect(r))
        return 0;
    PlanarTILE tile;
    tile.setup(r, 0);
    PlanarTILE* list[] = {&tile, nullptr};
    if (setup(list) == 0)
        return 0;
    // These must follow setup(list), whose cleanup() would reset them.
    extents_ = r;
    pixRows_ = rows;
    pixCols_ = columns;

    int32_t n = 0;
    for (int32_t y = r.top; y <= r.bottom; ++y) {
        const unsigned char* p = image.getRowPtr(y);
        // Segments store y counted upwards from the last image row: with 480 rows, image row 0 is
        // stored as 479. getSegInfo turns it back.
        const double up = rows - 1 - y;
        for (int32_t x = r.left; x <= r.right; ++x) {
            if (p[x] < low || p[x] > high)
                continue;
            const int32_t start = x;
            while (x + 1 <= r.right && p[x + 1] >= low && p[x + 1] <= high)
                ++x;
            // Too many runs: the region is emptied rather than left partial.
            if (n == kMaxValueSegments) {
                cleanup();
                return 0;
            }
            pTmpSegsLft[n].setup(start, up);
            pTmpSegsRgt[n].setup(x, up);
            ++n;
        }
    }
    adoptSegments(pTmpSegsLft, pTmpSegsRgt, n, 1);
    return n;
}

// Moves only the tiles with an area. The stored segments stay where they were until createSegments
// runs again.
int32_t SegSpanREGION::transformTiles(double dx, double dy, double turn)
{
    for (PlanarTILE& tile : tiles_) {
        if (tile.get_Area() > 0.0) {
            tile.slide(dx, dy);
            tile.rotate(turn);
        }
    }
    return kMaxTiles;
}

// On an invalid index the outputs are left untouched.
int32_t SegSpanREGION::getSegInfo(int32_t index, double& leftX, double& rightX, double& y) const
{
    if (!isValidSegIndex(index))
        return 0;
    leftX = left_[static_cast<size_t>(index)].get_X();
    rightX = right_[static_cast<size_t>(index)].get_X();
    y = right_[static_cast<size_t>(index)].get_Y();
    return 1;
}

int32_t SegSpanREGION::getSegInfo(int32_t index, bool round, int32_t& x0, int32_t& x1, int32_t& row) const
{
    double leftX = 0.0;
    double rightX = 0.0;
    double y = 0.0;
    if (!getSegInfo(index, leftX, rightX, y))
        return 0;
    const double r = round ? 0.5 : 0.0;
    // With round set, half is added away from zero before the conversion: 2.5 becomes 3.0 and -2.5
    // becomes -3.0.
    const auto whole = [r](double v) { return roi::toInt32(v < 0.0 ? v - r : v + r); };
    x0 = whole(leftX);
    x1 = whole(rightX);
    row = whole(y);
    // With an image size known, y becomes an image row counted from the top: 480 - 479 - 1 = 0.
    // Otherwise it keeps counting upwards.
    if (pixRows_ > 0)
        row = roi::toInt32(static_cast<double>(int64_t{pixRows_} - row - 1));
    return roi::toInt32(static_cast<double>(int64_t{x1} - x0 + 1));
}

// Call this after createSegments, whose cleanup() zeroes the size. A null image also sets it to 0,
// which stops getSegInfo from turning rows over.
int32_t SegSpanREGION::associateWithImage(const RasterBLOCK* image)
{
    pixRows_ = image != nullptr ? image->getNumRows() : 0;
    pixCols_ = image != nullptr ? image->getNumCols() : 0;
    return rect_detail::mul32(pixRows_, pixCols_);
}

PlanarTILE* SegSpanREGION::getTile(int32_t index)
{
    return isValidTileIndex(index) ? &tiles_[static_cast<size_t>(index)] : nullptr;
}

// The rectangle is set by the build from pixel values; after createSegments it is {0, 0, 0, 0}.
int32_t SegSpanREGION::getPixmapExtents(tagRECT& rect, int32_t& rows, int32_t& columns) const
{
    rect = extents_;
    rows = pixRows_;
    columns = pixCols_;
    return rect_detail::mul32(rows, columns);
}

}  // namespace lmsx
