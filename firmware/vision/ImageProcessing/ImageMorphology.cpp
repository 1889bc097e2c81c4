#include "vision/ImageProcessing/ImageMorphology.h"

#include <algorithm>
#include <optional>

#include "vision/ImageProcessing/ImageDefs.h"
#include "vision/ImageProcessing/ImageOperationSupport.h"
#include "vision/Utility/PixelLoops.h"

namespace lmsx {

namespace {

// One target row: grow where the pixel or a direct neighbour holds e. A
// missing row above or below is passed as the row itself.
LMSX_PIXEL_LOOP void dilateRow(const unsigned char* up, const unsigned char* row, const unsigned char* down,
                               int32_t width, unsigned char e, unsigned char o, unsigned char* out)
{
    if (width == 1) {
        out[0] = (row[0] == e || up[0] == e || down[0] == e) ? e : o;
        return;
    }
    out[0] = (row[0] == e || row[1] == e || up[0] == e || down[0] == e) ? e : o;
    for (int32_t x = 1; x < width - 1; ++x) {
        const bool hit = (row[x] == e) | (row[x - 1] == e) | (row[x + 1] == e) | (up[x] == e) | (down[x] == e);
        out[x] = hit ? e : o;
    }
    const int32_t last = width - 1;
    out[last] = (row[last] == e || row[last - 1] == e || up[last] == e || down[last] == e) ? e : o;
}

// What one dilation step works with: the growing value e, the opposite
// value o, and a source that is not the target (a copy when it is).
class Dilation {
public:
    Dilation(const Image<unsigned char>& source, const Image<unsigned char>& target, unsigned char value)
        : e(value != 0 ? GRAY_TRUE : GRAY_FALSE), o(value != 0 ? GRAY_FALSE : GRAY_TRUE)
    {
        if (&source == &target)
            copy_.emplace(source);
        input_ = copy_ ? &*copy_ : &source;
    }

    const Image<unsigned char>& input() const { return *input_; }

    const unsigned char e;
    const unsigned char o;

private:
    std::optional<Image<unsigned char>> copy_;
    const Image<unsigned char>* input_ = nullptr;
};

// dst[i] takes the growing value wherever src[i] holds it; other target
// pixels keep theirs. With e = 255 that is a maximum against the mark, with
// e = 0 a minimum, which keeps the loop free of branches.
LMSX_PIXEL_LOOP void growInto(const unsigned char* src, unsigned char* dst, int32_t count, unsigned char e)
{
    if (e != 0) {
        for (int32_t i = 0; i < count; ++i)
            dst[i] = std::max(dst[i], static_cast<unsigned char>(src[i] == e ? 255 : 0));
    } else {
        for (int32_t i = 0; i < count; ++i)
            dst[i] = std::min(dst[i], static_cast<unsigned char>(src[i] == e ? 0 : 255));
    }
}

// Grows the growing pixels of the source run from..to of row y into the
// target: the pixel itself, its left and right neighbours and the pixels
// above and below, each where it lies inside the image.
void growRun(const Image<unsigned char>& source, Image<unsigned char>& target, int32_t y, int32_t from, int32_t to,
             unsigned char e)
{
    const int32_t w = source.width;
    const size_t offset = static_cast<size_t>(y) * w;
    const unsigned char* src = source.pixels + offset;
    unsigned char* row = target.pixels + offset;
    const int32_t n = to - from + 1;
    growInto(src + from, row + from, n, e);
    if (from > 0)
        growInto(src + from, row + from - 1, n, e);
    else if (n > 1)
        growInto(src + 1, row, n - 1, e);
    if (to < w - 1)
        growInto(src + from, row + from + 1, n, e);
    else if (n > 1)
        growInto(src + from, row + from + 1, n - 1, e);
    if (y > 0)
        growInto(src + from, row - w + from, n, e);
    if (y < source.height - 1)
        growInto(src + from, row + w + from, n, e);
}

}  // namespace

int dilate(const Image<unsigned char>& source, Image<unsigned char>& target, unsigned char value)
{
    if (source.width != target.width || source.height != target.height)
        return 1;
    const Dilation step(source, target, value);
    const Image<unsigned char>& input = step.input();
    const int32_t w = input.width;
    const int32_t h = input.height;
    for (int32_t y = 0; y < h; ++y) {
        const unsigned char* row = input.pixels + static_cast<size_t>(y) * w;
        const unsigned char* up = y > 0 ? row - w : row;
        const unsigned char* down = y < h - 1 ? row + w : row;
        dilateRow(up, row, down, w, step.e, step.o, target.pixels + static_cast<size_t>(y) * w);
    }
    return 0;
}

int dilate(const Image<unsigned char>& source, Image<unsigned char>& target, const AreaROI& roi, unsigned char value)
{
    if (source.width != target.width || source.height != target.height)
        return 1;
    const Dilation step(source, target, value);
    const int32_t w = source.width;
    const int32_t h = source.height;
    detail::forEachClippedRun(roi, 0, w - 1, 0, h - 1, [&](int32_t y, int32_t from, int32_t to) {
        unsigned char* row = target.pixels + static_cast<size_t>(y) * w;
        std::fill(row + from, row + to + 1, step.o);
    });
    // Every region pixel is cleared before any run grows into its row.
    detail::forEachClippedRun(roi, 0, w - 1, 0, h - 1, [&](int32_t y, int32_t from, int32_t to) {
        growRun(step.input(), target, y, from, to, step.e);
    });
    return 0;
}

}  // namespace lmsx
