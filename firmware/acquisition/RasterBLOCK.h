#pragma once
// RasterBLOCK: the 8-bit grey raster of the acquisition code, row-major with
// the stride equal to the column count, over a buffer it either borrows from
// its creator or owns. An owned buffer always has one spare byte after the
// last pixel. A block is valid when it has pixels.
//
// States: empty (no pixels), borrowing (pixels, not owner), owning. setup
// and copyFrom without copying borrow; copying, resize, transpose and a
// rotation by a residual angle own; initialize forgets the pixels without
// freeing them; cleanup and the destructor free owned pixels. A block takes
// no lock: one task uses it at a time.
//
// Pixel operations on a rectangle clip a copy of it to the block (left and
// top at least 0, right and bottom at most the last column and row) and
// return 0, changing nothing, when the clipped rectangle is empty or a block
// involved has no pixels; otherwise 1. The two-block operations also need the
// clipped rectangle inside the other block and combine pixels at the same
// (x, y). None of the pixel accessors checks its coordinates.
#include <cstdint>

#include "acquisition/RectFunctions.h"

namespace lmsx {

class SegSpanREGION;

class RasterBLOCK final {
public:
    static constexpr int32_t kDepth = 8;
    static constexpr int32_t kMaxSetupColumns = 15998;
    static constexpr int32_t kMaxColumns = 15999;  // resize, rotation result, transposition's rows
    static constexpr int32_t kMaxRows = 31999;     // resize, rotation result, transposition's columns

    // initialize(), then setup with the same arguments; the defaults give an
    // empty block of depth 0.
    explicit RasterBLOCK(unsigned char* pixels = nullptr, bool copy = false, int32_t depth = 0, int32_t columns = 0,
                         int32_t rows = 0);
    // An owning source gives an owned copy; a borrowing one a second borrower.
    RasterBLOCK(const RasterBLOCK& other);
    RasterBLOCK& operator=(const RasterBLOCK&) = delete;
    virtual ~RasterBLOCK();

    // Borrows the source's pixels (freeing owned ones first); with copy, then
    // replaces them by an owned copy. A block that already owns its pixels
    // copied onto itself is left as it is. Returns isValid(); a failed
    // allocation leaves an empty block.
    virtual bool copyFrom(const RasterBLOCK& source, bool copy);
    // Forgets the pixels without freeing them.
    virtual int32_t initialize();
    // Frees owned pixels; no pixels, not owner; keeps depth and counts. 1.
    virtual int32_t cleanup();
    // Columns 1 to kMaxSetupColumns, rows above 0 (and fewer than 2^31
    // pixels in all), depth 8 and a pointer, else an empty block (depth 0 for
    // another depth). Borrows, or with copy owns a copy. Returns isValid().
    virtual bool setup(unsigned char* pixels, bool copy, int32_t depth, int32_t columns, int32_t rows);
    // An owned image of the region's pixmap size, every pixel outside except
    // the region's segments (rounded to whole pixels, the part inside the
    // image), which are inside. 0 when the region has no segments or no
    // pixmap, or this block's depth is not 8; else 1.
    virtual int32_t setup_FromSegSpanRgn(const SegSpanREGION& region, unsigned char inside, unsigned char outside);
    // An owned copy of a BMP file (read through the sensor's volumes and
    // converted to grey): 1, 0 when it cannot be held, -1 when the file
    // cannot be read as a BMP image (the block is then left as it was).
    virtual int32_t setup_FromBMP(const char* path);
    // minimum and maximum become owned w x h images of the clipped rectangle:
    // each pixel the least (greatest) of itself and the interpolated values
    // half a pixel above, below, left and right (fill 0).
    virtual int32_t copyToMinMax(const tagRECT& rect, RasterBLOCK& minimum, RasterBLOCK& maximum) const;
    // Shifts the rectangle's content by dx columns (right when positive) and
    // dy rows (down when positive), horizontal first; vacated pixels take
    // fill. A shift of the whole width or height or more fills it all.
    virtual int32_t slide(const tagRECT& rect, int32_t dx, int32_t dy, unsigned char fill);
    // Pixels p with low <= p <= high become value.
    virtual int32_t replace(const tagRECT& rect, unsigned char low, unsigned char high, unsigned char value);
    // A new owned image of columns (1 to kMaxColumns) x rows (1 to kMaxRows):
    // the old image's top-left part, padded with fill. With average, first
    // averages the old pixels in place (also borrowed ones) by the integer
    // size ratios, rounding. 0 (block unchanged) on bad sizes or allocation.
    virtual int32_t resize(int32_t columns, int32_t rows, bool average, unsigned char fill);
    // Turns the image clockwise as displayed by degrees: exact half turns by
    // mirroring the pixels in place (borrowed ones too), quarter turns by
    // transposition, the rest (the result 2 round(hw c + hh s) + 1 by
    // 2 round(hw s + hh c) + 1, odd) by interpolation about the integer
    // half-sizes, fill around it. scratch (of scratchSize bytes) serves the
    // transposition when large enough. 0 when there are no pixels, the angle
    // is not finite, or the result is too large or cannot be allocated (a
    // half or quarter turn already made is kept).
    virtual int32_t rotate(double degrees, unsigned char fill, unsigned char* scratch, int32_t scratchSize);
    // Exchanges rows and columns (pixel (x, y) becomes (y, x)); makes the
    // pixels owned. 0 with more than kMaxColumns rows or kMaxRows columns.
    virtual int32_t transpose(unsigned char* scratch, int32_t scratchSize);
    virtual int32_t flipCols(const tagRECT& rect);  // mirrors left to right
    virtual int32_t flipRows(const tagRECT& rect);  // mirrors top to bottom
    virtual int32_t subtractOther(const tagRECT& rect, const RasterBLOCK& other);  // this - other, at least 0
    virtual int32_t addOther(const tagRECT& rect, const RasterBLOCK& other);       // this + other, at most 255
    // Pearson's coefficient of the two blocks over the rectangle, -1 to 1
    // (0 for two flat rasters), into coefficient.
    virtual int32_t calcCorrelation(const tagRECT& rect, const RasterBLOCK& other, double& coefficient) const;
    // The grey value at a sub-pixel position: each of the four neighbours
    // weighted by one minus the area between the position and its opposite
    // corner, the sum divided by 3 (not bilinear). fill for x outside
    // [1e-12, columns - 1), y outside [1e-12, rows - 1), a neighbour equal to
    // fill, or no pixels.
    virtual double calcPixValue(double x, double y, unsigned char fill) const;
    // Samples length / |(dx, dy)| steps from (x0, y0), appending the
    // interpolated value (+0.5, truncated) of each position inside the block,
    // fill changed to fill ^ 1, then fill as a terminator. Returns the bytes
    // appended. A zero step appends only the terminator.
    virtual int32_t calcPixels(unsigned char* out, double length, double x0, double y0, double dx, double dy,
                               unsigned char fill) const;

    virtual bool isValid() const { return pixels_ != nullptr; }
    virtual bool isOwner() const { return owner_; }
    virtual int32_t getUpperLimitIntensity() const { return (1 << depth_) - 1; }
    virtual int32_t getLowerLimitIntensity() const { return 0; }
    virtual int32_t getNumPixels() const { return rect_detail::mul32(cols_, rows_); }
    virtual int32_t getNumRows() const { return rows_; }
    virtual int32_t getNumCols() const { return cols_; }
    // Store a count; nothing is reallocated or tested.
    virtual int32_t setNumRows(int32_t rows) { return rows_ = rows; }
    virtual int32_t setNumCols(int32_t columns) { return cols_ = columns; }
    virtual int64_t getPixOffset(int32_t x, int32_t y) const { return int64_t{y} * cols_ + x; }
    virtual unsigned char* getPixPtr(int32_t x, int32_t y) const { return pixels_ + getPixOffset(x, y); }
    virtual unsigned char* getRowPtr(int32_t y) const { return getPixPtr(0, y); }
    virtual unsigned char getPixVal(int32_t x, int32_t y) const { return *getPixPtr(x, y); }
    // {0, 0, columns - 1, rows - 1}; whether it is valid.
    virtual bool getBoundingBox(tagRECT& box) const;
    // Clips rect to the bounding box when both are valid; true when the
    // clipped rectangle is valid (disjoint rectangles do not intersect).
    // Otherwise false, rect unchanged.
    virtual bool intersect(tagRECT& rect) const;
    virtual bool isContained(const tagRECT& rect) const;
    virtual bool isContained(const tagPOINT& point) const;

private:
    // The rectangle clipped to this block; false when empty or no pixels.
    bool clip(const tagRECT& rect, tagRECT& clipped) const;
    // clip, and the clipped rectangle inside other, which has pixels.
    bool clipWith(const tagRECT& rect, const RasterBLOCK& other, tagRECT& clipped) const;
    // Each pixel of the clipped rectangle becomes op(this, other).
    template <class Op>
    int32_t combine(const tagRECT& rect, const RasterBLOCK& other, Op op);
    // Makes borrowed pixels owned; false when that fails.
    bool own();
    // Adopts an owned buffer of columns x rows (+1), freeing the old pixels.
    void adopt(unsigned char* buffer, int32_t columns, int32_t rows);

    bool owner_ = false;
    unsigned char* pixels_ = nullptr;
    int32_t depth_ = 0;
    int32_t cols_ = 0;
    int32_t rows_ = 0;
};

}  // namespace lmsx
