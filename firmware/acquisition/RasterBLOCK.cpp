/*
 * Manages the life of a raster's pixel buffer and tests rectangles against its bounds.
 * Construction and loading go through setup, which frees owned pixels, checks the sizes and
 * borrows the pointer; copyFrom on the block itself then turns a borrowed buffer into an owned
 * one. owner_ decides whether cleanup deletes the pixels, so it must change together with pixels_.
 * The pixel and geometry operations build on clip, clipWith, own and adopt.
 */
#include "acquisition/RasterBLOCK.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "acquisition/SegSpanREGION.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vision/ImageProcessing/Image.h"

namespace lmsx {

RasterBLOCK::RasterBLOCK(unsigned char* pixels, bool copy, int32_t depth, int32_t columns, int32_t rows)
{
    initialize();
    setup(pixels, copy, depth, columns, rows);
}

RasterBLOCK::RasterBLOCK(const RasterBLOCK& other)
{
    initialize();
    copyFrom(other, other.owner_);
}

RasterBLOCK::~RasterBLOCK() { cleanup(); }

bool RasterBLOCK::copyFrom(const RasterBLOCK& source, bool copy)
{
    if (&source != this)
        setup(source.pixels_, false, source.depth_, source.cols_, source.rows_);
    else if (owner_)
        return isValid();
    if (copy && isValid()) {
        const size_t n = static_cast<size_t>(getNumPixels());
        unsigned char* buffer = new (std::nothrow) unsigned char[n + 1];
        owner_ = buffer != nullptr;
        if (buffer != nullptr) {
            std::memcpy(buffer, pixels_, n);
            buffer[n] = 0;
        }
        pixels_ = buffer;
    }
    return isValid();
}

int32_t RasterBLOCK::initialize()
{
    // Clearing the flag first makes cleanup skip the delete, so the old pixels are forgotten
    // rather than freed.
    owner_ = false;
    return cleanup();
}

int32_t RasterBLOCK::cleanup()
{
    if (owner_)
        delete[] pixels_;
    pixels_ = nullptr;
    owner_ = false;
    return 1;
}

bool RasterBLOCK::setup(unsigned char* pixels, bool copy, int32_t depth, int32_t columns, int32_t rows)
{
    cleanup();
    cols_ = columns >= 1 && columns <= kMaxSetupColumns ? columns : 0;
    // The pixel count must fit the 32-bit count getNumPixels answers.
    const bool rowsFit = rows > 0 && (cols_ == 0 || rows <= std::numeric_limits<int32_t>::max() / cols_);
    // At the widest 15998 columns, 2147483647 / 15998 allows 134234 rows; one row more is stored
    // as 0 and leaves the block empty.
    rows_ = rowsFit ? rows : 0;
    depth_ = depth == kDepth ? kDepth : 0;
    pixels_ = cols_ != 0 && rows_ != 0 && depth_ == kDepth ? pixels : nullptr;
    // cleanup has already cleared owner_, so copyFrom on the block itself does not return early
    // but replaces the borrowed pointer by an owned copy.
    if (copy && pixels_ != nullptr)
        return copyFrom(*this, true);
    return isValid();
}

int32_t RasterBLOCK::setup_FromBMP(const char* path)
{
    Image<unsigned char> image;
    if (readImageFromFile(image, path, IMAGE_FILE_BMP) != 0)
        return -1;
    // Copied, because image is a local that ends with this function.
    return setup(image.pixels, true, kDepth, image.width, image.height) ? 1 : 0;
}

int32_t RasterBLOCK::setup_FromSegSpanRgn(const SegSpanREGION& region, unsigned char inside, unsigned char outside)
{
    const int32_t n = region.getNumSegs();
    tagRECT extents;
    int32_t rows = 0;
    int32_t columns = 0;
    region.getPixmapExtents(extents, rows, columns);
    if (int64_t{columns} * rows <= 0 || n <= 0)
        return 0;
    // A 1 x 1 block over a local byte, grown into an owned image of outside.
    unsigned char start = outside;
    // Passing depth_ keeps the block's own depth: if it is not 8, setup leaves no pixels and the
    // resize below returns false.
    setup(&start, false, depth_, 1, 1);
    if (!resize(columns, rows, false, outside)) {
        cleanup();  // never keep the local byte
        return 0;
    }
    for (int32_t k = n - 1; k >= 0; --k) {
        int32_t x0 = 0;
        int32_t x1 = 0;
        int32_t row = 0;
        const int32_t length = region.getSegInfo(k, true, x0, x1, row);
        // Only the part of a segment that lies in the image is painted.
        const int64_t from = std::max<int64_t>(x0, 0);
        // Computed in 64 bits so that x0 + length cannot overflow. With x0 = -3 and length 8 the
        // segment ends at 4, and pixels 0 to 4 are painted; a length of 0 gives to < from and
        // paints nothing.
        const int64_t to = std::min<int64_t>(int64_t{x0} + length - 1, int64_t{cols_} - 1);
        if (row >= 0 && row < rows_ && from <= to)
            std::memset(getPixPtr(static_cast<int32_t>(from), row), inside, static_cast<size_t>(to - from + 1));
    }
    return 1;
}

bool RasterBLOCK::getBoundingBox(tagRECT& box) const
{
    // Built from the stored counts, not from the pixels. cleanup keeps those counts, which is why
    // clip tests isValid itself.
    return SETUP_RECT(box, 0, 0, rect_detail::sub32(cols_, 1), rect_detail::sub32(rows_, 1));
}

bool RasterBLOCK::intersect(tagRECT& rect) const
{
    tagRECT box;
    if (!getBoundingBox(box) || !IS_RECT_VALID(rect))
        return false;
    INTERSECT_RECT(rect, box);
    return IS_RECT_VALID(rect);
}

bool RasterBLOCK::isContained(const tagRECT& rect) const
{
    tagRECT box;
    return getBoundingBox(box) && IS_RECT_CONTAINED(rect, box);
}

bool RasterBLOCK::isContained(const tagPOINT& point) const
{
    tagRECT box;
    return getBoundingBox(box) && IS_POINT_CONTAINED(point, box);
}

bool RasterBLOCK::clip(const tagRECT& rect, tagRECT& clipped) const
{
    if (!isValid())
        return false;
    clipped = rect;
    clipped.left = std::max(clipped.left, 0);
    clipped.top = std::max(clipped.top, 0);
    clipped.right = std::min(clipped.right, cols_ - 1);
    clipped.bottom = std::min(clipped.bottom, rows_ - 1);
    return clipped.left <= clipped.right && clipped.top <= clipped.bottom;
}

bool RasterBLOCK::clipWith(const tagRECT& rect, const RasterBLOCK& other, tagRECT& clipped) const
{
    // Left and top need no test against other, since clip has made them at least 0.
    return clip(rect, clipped) && other.isValid() && clipped.right < other.cols_ && clipped.bottom < other.rows_;
}

bool RasterBLOCK::own() { return owner_ || copyFrom(*this, true); }

void RasterBLOCK::adopt(unsigned char* buffer, int32_t columns, int32_t rows)
{
    // Frees the old pixels when owned, so a caller must have finished reading them. depth_ is not
    // touched.
    cleanup();
    cols_ = columns;
    rows_ = rows;
    pixels_ = buffer;
    owner_ = true;
}

}  // namespace lmsx
