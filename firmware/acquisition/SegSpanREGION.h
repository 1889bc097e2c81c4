#pragma once
// SegSpanREGION: a region of an image as horizontal segments (spans), each
// on one row from a left end to a right end, both columns included. Built
// either from up to 11 tiles (tile 0 the region, tiles 1 to 10 holes cut out
// of it), decomposed row by row and clipped to an upright bounding tile, or
// from the runs of pixels of a raster block whose grey value lies in a range.
// Segments are stored from the greatest y to the least, each row's left to
// right.
//
// Rows: with no pixmap row count (a region built from tiles before
// associateWithImage) a segment's y is the image row; with a pixmap row count
// R, y counts upwards from the bottom row and the image row is R - 1 - y.
//
// The builds (createSegments, calcSegmentsForTile, setup from a raster block)
// share module scratch and are not reentrant: build one region at a time.
// The queries and extractions use only the region, the image and the
// caller's buffers. No lock.
#include <array>
#include <cstdint>
#include <vector>

#include "acquisition/PlanarPOINT.h"
#include "acquisition/PlanarTILE.h"
#include "acquisition/RasterBLOCK.h"
#include "acquisition/RectFunctions.h"

namespace lmsx {

class SegSpanREGION final {
public:
    static constexpr int32_t kMaxTiles = 11;
    static constexpr int32_t kMaxTileRows = 650;            // rows of one tile
    static constexpr int32_t kMaxTileSegments = 7800;       // output of a tile build
    static constexpr int32_t kMaxValueSegments = 649;       // output of a build from pixel values
    static constexpr int32_t kRowMaskColumns = 1000;        // columns 0 to 999 of a tile build
    static constexpr int32_t kGroupBufferBytes = 640;       // getSegPixels2's first buffer

    // Empty tiles, then setup with the tile list.
    explicit SegSpanREGION(PlanarTILE* const* tiles = nullptr);
    SegSpanREGION(const SegSpanREGION& other);
    SegSpanREGION& operator=(const SegSpanREGION&) = delete;
    virtual ~SegSpanREGION() { cleanup(); }

    // Copies tiles, extents, pixmap counts and segments; returns the count.
    virtual int32_t copyFrom(const SegSpanREGION& other);
    // Drops the segments, extents and pixmap counts; keeps the tiles. 0.
    virtual int32_t cleanup();
    // Segments from pixel values: every run of pixels p with low <= p <= high
    // in the rectangle clipped to the image, on y = R - 1 - row. Tile 0
    // becomes the rectangle's tile, the extents the rectangle, the pixmap the
    // image. Returns the count; 0 (no segments) when the rectangle does not
    // meet the image or more than kMaxValueSegments runs are found.
    virtual int32_t setup(const RasterBLOCK& image, const tagRECT& rect, unsigned char low, unsigned char high);
    // cleanup(), then copies the tiles of a list that ends at the first null
    // pointer (at most kMaxTiles; null copies none); the rest become empty.
    // Builds no segments. Returns the number copied.
    virtual int32_t setup(PlanarTILE* const* tiles);
    // Segments from the tiles, clipped to the upright bound (for example the
    // image's tile). Returns the count; 0 (no segments) when tile 0 is empty
    // or has one row or more than kMaxTileRows, the bound is tilted or has
    // its least x or greatest y below 0, more than kMaxTileSegments would
    // result, or, without clip, tile 0 leaves the bound or a row is longer
    // than kRowMaskColumns.
    virtual int32_t createSegments(bool clip, const PlanarTILE& bound);
    // Moves every tile of positive area by (dx, dy) and turns it about its
    // centre by turn (radians); the segments are not rebuilt. 11.
    virtual int32_t transformTiles(double dx, double dy, double turn);
    // Segment index in whole pixels (rounded half away from zero, or
    // truncated towards zero without round), the row in image rows when a
    // pixmap is set. Returns x1 - x0 + 1, 0 for an invalid index.
    virtual int32_t getSegInfo(int32_t index, bool round, int32_t& x0, int32_t& x1, int32_t& row) const;
    // Left x, right x and y as stored; 1, or 0 for an invalid index.
    virtual int32_t getSegInfo(int32_t index, double& leftX, double& rightX, double& y) const;
    // The pixmap row and column counts from the image (0 for null); their product.
    virtual int32_t associateWithImage(const RasterBLOCK* image);
    // Up to count segments from first (stopping at an invalid index), both
    // ends turned by (c, s) about tile 0's centre, converted to image rows
    // when the pixmap has more than one row (ends exchanged when the right
    // one is then above), shifted by (dx, dy), into the four arrays. Returns
    // the sum of the unturned lengths right x - left x.
    virtual double getSegments(int32_t first, int32_t count, double c, double s, double dx, double dy,
                               double* leftX, double* rightX, double* leftY, double* rightY) const;
    // Samples along each turned segment: L + 1 samples at unit spacing (L its
    // length; one for a one-pixel segment) and the fill value
    // (RasterBLOCK::calcPixels). Returns the bytes written.
    virtual int32_t getSegPixels(const RasterBLOCK& image, int32_t first, int32_t count, double c, double s, double dx,
                                 double dy, unsigned char* out, unsigned char fill) const;
    // For up to count segments from first: each segment of len whole pixels
    // leaves its first len - 2 pixels and the separator (one of one pixel
    // leaves nothing). Stops at an invalid index or a segment not wholly in
    // the image. out needs room for the result plus one byte; nothing is
    // written before it. Returns the bytes written.
    virtual int32_t getSegPixels(const RasterBLOCK& image, int32_t first, int32_t count, unsigned char* out,
                                 unsigned char separator) const;
    // The same records for the indices last - first down to 1, with the
    // segments of each row but the last one visited put back in left-to-right
    // order. Prints "allocating %ld\n" and "dellocating %ld\n" for the buffers
    // of second and later segments of a row. Returns the bytes written.
    virtual int32_t getSegPixels2(const RasterBLOCK& image, int32_t first, int32_t last, unsigned char* out,
                                  unsigned char separator) const;
    virtual int32_t getMaxNumTiles() const { return kMaxTiles; }
    virtual int32_t getNumSegs() const { return count_; }
    virtual bool isValidTileIndex(int32_t index) const { return index >= 0 && index < kMaxTiles; }
    virtual bool isValidSegIndex(int32_t index) const { return index >= 0 && index < count_; }
    // Null for an invalid index.
    virtual PlanarTILE* getTile(int32_t index);
    // Extents into rect, the pixmap rows and columns; returns rows x columns.
    virtual int32_t getPixmapExtents(tagRECT& rect, int32_t& rows, int32_t& columns) const;
    // One tile's row spans, greatest y first, into left and right (x ends
    // unrounded, y whole). A tile turned by a multiple of a quarter turn is
    // taken upright, others along their sides (angles modulo a half turn).
    // Returns the number of rows; 0 for a null argument, one row or more
    // rows than capacity.
    virtual int32_t calcSegmentsForTile(const PlanarTILE* tile, PlanarPOINT* left, PlanarPOINT* right,
                                        int32_t capacity) const;

private:
    // Replaces the segments by the first count scratch points from start.
    void adoptSegments(const PlanarPOINT* left, const PlanarPOINT* right, int32_t count, int32_t spare);
    // The whole-pixel segment when it lies wholly inside the image.
    bool segmentInImage(const RasterBLOCK& image, int32_t index, int32_t& x0, int32_t& row, int32_t& length) const;

    int32_t count_ = 0;
    std::vector<PlanarPOINT> left_;
    std::vector<PlanarPOINT> right_;
    std::array<PlanarTILE, kMaxTiles> tiles_;
    tagRECT extents_{};
    int32_t pixCols_ = 0;
    int32_t pixRows_ = 0;
};

}  // namespace lmsx
