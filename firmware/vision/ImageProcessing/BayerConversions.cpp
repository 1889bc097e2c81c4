#include "vision/ImageProcessing/BayerConversions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vision/Utility/PixelLoops.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr const char* kRgbWarning =
    "WARNING: bayerToRGB called with a non-resizable image with the wrong dimensions.\n";
constexpr const char* kType2Warning =
    "WARNING: bayerToRgbType2 called with a non-resizable image with the wrong dimensions.\n";

// Byte offsets of red, green and blue within a 3-byte output pixel.
struct ChannelOrder {
    size_t red;
    size_t blue;
};
constexpr ChannelOrder kRgbOrder{0, 2};
constexpr ChannelOrder kBgrOrder{2, 0};

struct SiteColour {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

// The colour of one site from the site itself (c) and its neighbourhood
// sums: N + S, W + E and NW + NE + SW + SE. 16 bits hold every sum.
template <bool Smooth>
LMSX_INLINE SiteColour siteColour(BayerStartColor site, uint16_t c, uint16_t ns, uint16_t we, uint16_t diag)
{
    const uint16_t cross = static_cast<uint16_t>((ns + we) >> 2);
    const uint16_t green = Smooth ? static_cast<uint16_t>((4 * c + diag) >> 3) : c;
    switch (site) {
    case BAYER_R:
        return {c, cross, static_cast<uint16_t>(diag >> 2)};
    case BAYER_B:
        return {static_cast<uint16_t>(diag >> 2), cross, c};
    case BAYER_GB:
        return {static_cast<uint16_t>(ns >> 1), green, static_cast<uint16_t>(we >> 1)};
    default:  // BAYER_GR
        return {static_cast<uint16_t>(we >> 1), green, static_cast<uint16_t>(ns >> 1)};
    }
}

// One interior pixel at x of the rows above, at and below it.
template <bool Smooth>
LMSX_INLINE SiteColour demosaicPixel(BayerStartColor site, const unsigned char* up, const unsigned char* mid,
                                     const unsigned char* down, size_t x)
{
    return siteColour<Smooth>(site, mid[x], static_cast<uint16_t>(up[x] + down[x]),
                              static_cast<uint16_t>(mid[x - 1] + mid[x + 1]),
                              static_cast<uint16_t>(up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1]));
}

// Pairs of interior pixels into separate channel rows: pair k is the pixel at
// 2k (relative to the row pointers, an odd column of colour OddSite) and the
// one after it. Channel rows and straight loops let the compiler vectorise.
template <BayerStartColor OddSite, bool Smooth>
LMSX_INLINE void demosaicPairs(const unsigned char* up, const unsigned char* mid, const unsigned char* down,
                               size_t pairs, unsigned char* red, unsigned char* green, unsigned char* blue)
{
    constexpr BayerStartColor EvenSite = static_cast<BayerStartColor>(OddSite ^ 1);
    for (size_t k = 0; k < pairs; ++k) {
        // Signed: x - 1 is the column left of the pointers, before them in memory.
        const ptrdiff_t x = static_cast<ptrdiff_t>(2 * k);
        const uint16_t nsLeft = static_cast<uint16_t>(up[x - 1] + down[x - 1]);
        const uint16_t ns0 = static_cast<uint16_t>(up[x] + down[x]);
        const uint16_t ns1 = static_cast<uint16_t>(up[x + 1] + down[x + 1]);
        const uint16_t ns2 = static_cast<uint16_t>(up[x + 2] + down[x + 2]);
        const SiteColour a = siteColour<Smooth>(OddSite, mid[x], ns0, static_cast<uint16_t>(mid[x - 1] + mid[x + 1]),
                                                static_cast<uint16_t>(nsLeft + ns1));
        const SiteColour b = siteColour<Smooth>(EvenSite, mid[x + 1], ns1, static_cast<uint16_t>(mid[x] + mid[x + 2]),
                                                static_cast<uint16_t>(ns0 + ns2));
        red[x] = static_cast<unsigned char>(a.red);
        green[x] = static_cast<unsigned char>(a.green);
        blue[x] = static_cast<unsigned char>(a.blue);
        red[x + 1] = static_cast<unsigned char>(b.red);
        green[x + 1] = static_cast<unsigned char>(b.green);
        blue[x + 1] = static_cast<unsigned char>(b.blue);
    }
}

template <bool Smooth>
LMSX_INLINE void demosaicPairs(BayerStartColor oddSite, const unsigned char* up, const unsigned char* mid,
                               const unsigned char* down, size_t pairs, unsigned char* red, unsigned char* green,
                               unsigned char* blue)
{
    switch (oddSite) {
    case BAYER_GB:
        return demosaicPairs<BAYER_GB, Smooth>(up, mid, down, pairs, red, green, blue);
    case BAYER_B:
        return demosaicPairs<BAYER_B, Smooth>(up, mid, down, pairs, red, green, blue);
    case BAYER_R:
        return demosaicPairs<BAYER_R, Smooth>(up, mid, down, pairs, red, green, blue);
    default:
        return demosaicPairs<BAYER_GR, Smooth>(up, mid, down, pairs, red, green, blue);
    }
}

// Channel rows into 3-byte pixels with red at byte RedAt.
template <size_t RedAt>
LMSX_INLINE void interleave(const unsigned char* red, const unsigned char* green, const unsigned char* blue,
                            size_t count, unsigned char* out)
{
    for (size_t i = 0; i < count; ++i) {
        out[3 * i + RedAt] = red[i];
        out[3 * i + 1] = green[i];
        out[3 * i + 2 - RedAt] = blue[i];
    }
}

// Every interior pixel of a mosaic of at least 3 x 3 into out (3 bytes per
// pixel in the given order), row by row, in blocks of channel rows.
LMSX_PIXEL_LOOP void demosaicInterior(const unsigned char* mosaic, size_t width, size_t height,
                                      BayerStartColor start, bool smooth, bool bgr, unsigned char* out)
{
    constexpr size_t kBlockPairs = 256;
    alignas(32) unsigned char red[2 * kBlockPairs];
    alignas(32) unsigned char green[2 * kBlockPairs];
    alignas(32) unsigned char blue[2 * kBlockPairs];
    const size_t rowPairs = (width - 2) / 2;
    const ChannelOrder order = bgr ? kBgrOrder : kRgbOrder;
    for (size_t y = 1; y + 1 < height; ++y) {
        const BayerStartColor oddSite = computeBayerColorOffset(start, 1, static_cast<int32_t>(y));
        const unsigned char* mid = mosaic + y * width;
        unsigned char* row = out + 3 * y * width;
        for (size_t done = 0; done < rowPairs; done += kBlockPairs) {
            const size_t pairs = std::min(kBlockPairs, rowPairs - done);
            const size_t x0 = 1 + 2 * done;
            if (smooth)
                demosaicPairs<true>(oddSite, mid - width + x0, mid + x0, mid + width + x0, pairs, red, green, blue);
            else
                demosaicPairs<false>(oddSite, mid - width + x0, mid + x0, mid + width + x0, pairs, red, green, blue);
            if (bgr)
                interleave<2>(red, green, blue, 2 * pairs, row + 3 * x0);
            else
                interleave<0>(red, green, blue, 2 * pairs, row + 3 * x0);
        }
        // An odd width leaves the pixel at width - 2, an odd column.
        if ((width - 2) % 2 != 0) {
            const size_t x = width - 2;
            const SiteColour c = smooth ? demosaicPixel<true>(oddSite, mid - width, mid, mid + width, x)
                                        : demosaicPixel<false>(oddSite, mid - width, mid, mid + width, x);
            row[3 * x + order.red] = static_cast<unsigned char>(c.red);
            row[3 * x + 1] = static_cast<unsigned char>(c.green);
            row[3 * x + order.blue] = static_cast<unsigned char>(c.blue);
        }
    }
}

// Replicates the interior outwards: columns 0 and width-1 of the interior
// rows, then rows 0 and height-1.
void replicateBorders(unsigned char* out, size_t width, size_t height)
{
    const size_t stride = 3 * width;
    for (size_t y = 1; y + 1 < height; ++y) {
        unsigned char* row = out + y * stride;
        std::memcpy(row, row + 3, 3);
        std::memcpy(row + stride - 3, row + stride - 6, 3);
    }
    std::memcpy(out, out + stride, stride);
    std::memcpy(out + (height - 1) * stride, out + (height - 2) * stride, stride);
}

// Mosaics without an interior: each colour of a pixel is the mean of the
// sites of that colour in its 3 x 3 neighbourhood within the image (0 when
// there is none, which only a single row or column lacks).
void demosaicSmall(const BayerImage& source, BayerStartColor start, unsigned char* out, ChannelOrder order)
{
    const int32_t w = source.width;
    const int32_t h = source.height;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t sum[3] = {0, 0, 0};  // red, green, blue
            uint32_t count[3] = {0, 0, 0};
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
                    const BayerStartColor site = computeBayerColorOffset(start, nx, ny);
                    const int colour = site == BAYER_R ? 0 : site == BAYER_B ? 2 : 1;
                    sum[colour] += source.pixels[static_cast<size_t>(ny) * w + nx];
                    ++count[colour];
                }
            }
            unsigned char* pixel = out + 3 * (static_cast<size_t>(y) * w + x);
            pixel[order.red] = static_cast<unsigned char>(count[0] == 0 ? 0 : sum[0] / count[0]);
            pixel[1] = static_cast<unsigned char>(count[1] == 0 ? 0 : sum[1] / count[1]);
            pixel[order.blue] = static_cast<unsigned char>(count[2] == 0 ? 0 : sum[2] / count[2]);
        }
    }
}

void demosaic(const BayerImage& source, bool smooth, bool bgr, unsigned char* out)
{
    const BayerStartColor start = effectiveStartColor(source.startColor);
    const size_t width = static_cast<size_t>(source.width);
    const size_t height = static_cast<size_t>(source.height);
    if (width == 0 || height == 0)
        return;
    if (width < 3 || height < 3) {
        demosaicSmall(source, start, out, bgr ? kBgrOrder : kRgbOrder);
        return;
    }
    demosaicInterior(source.pixels, width, height, start, smooth, bgr, out);
    replicateBorders(out, width, height);
}

template <class Pixel>
bool sizeBayerTarget(const BayerImage& source, Image<Pixel>& target, const char* warning)
{
    if (prepareTargetImage(target, source.width, source.height))
        return true;
    conPrintf("%s", warning);
    return false;
}

}  // namespace

BayerStartColor effectiveStartColor(BayerStartColor start)
{
    return start >= BAYER_GB && start <= BAYER_GR ? start : DEFAULT_BAYER_START_COLOR;
}

void bayerToRGB(const BayerImage& source, Image<RGBPixel>& target)
{
    if (sizeBayerTarget(source, target, kRgbWarning))
        demosaic(source, true, false, reinterpret_cast<unsigned char*>(target.pixels));
}

void bayerToRGBType2(const BayerImage& source, Image<RGBPixel>& target)
{
    if (sizeBayerTarget(source, target, kType2Warning))
        demosaic(source, false, false, reinterpret_cast<unsigned char*>(target.pixels));
}

void bayerToBGR(const BayerImage& source, Image<BGRPixel>& target)
{
    if (sizeBayerTarget(source, target, kRgbWarning))
        demosaic(source, true, true, reinterpret_cast<unsigned char*>(target.pixels));
}

void rgbToBayer(const Image<RGBPixel>& source, BayerImage& target)
{
    if (!prepareTargetImage(target, source.width, source.height)) {
        conPrintf("WARNING: RgbToBayer called with a non-resizable image with the wrong dimensions.\n");
        return;
    }
    const BayerStartColor start = effectiveStartColor(target.startColor);
    for (int32_t y = 0; y < source.height; ++y) {
        const size_t row = static_cast<size_t>(y) * source.width;
        for (int32_t x = 0; x < source.width; ++x) {
            const RGBPixel& p = source.pixels[row + x];
            const BayerStartColor site = computeBayerColorOffset(start, x, y);
            target.pixels[row + x] = site == BAYER_R ? p.red : site == BAYER_B ? p.blue : p.green;
        }
    }
}

}  // namespace lmsx
