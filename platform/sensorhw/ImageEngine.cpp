// The engine's arithmetic. The loops are written so that the compiler can
// vectorise them: independent work per column first, the carried minimum of
// the chamfer passes in a short scalar loop of its own.
#include "sensorhw/ImageEngine.h"

#include <algorithm>
#include <cstdlib>

#include <emmintrin.h>

namespace sensorhw::engine {

namespace {

constexpr int32_t kOne = 0x4000;  // 1.0 in 14-bit fixed point

// A fraction snapped to the nearest quarter pixel (0x4000 for the top end).
inline int32_t snapQuarter(int32_t fraction) { return (fraction + 0x800) & ~0xFFF; }

inline uint8_t min3(int a, int b, int c) { return static_cast<uint8_t>(std::min(a, std::min(b, c))); }

}  // namespace

void decimate2x2(const uint8_t* source, size_t sourcePitch, uint8_t* target, int32_t width, int32_t height)
{
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    // Sixteen outputs from 32 bytes of each row: even and odd bytes as
    // 16-bit lanes, summed, shifted, packed.
    const auto sixteen = [&](const uint8_t* a, const uint8_t* b) {
        __m128i sums[2];
        for (int half = 0; half < 2; ++half) {
            const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * half));
            const __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * half));
            const __m128i even = _mm_add_epi16(_mm_and_si128(ra, lowBytes), _mm_and_si128(rb, lowBytes));
            const __m128i odd = _mm_add_epi16(_mm_srli_epi16(ra, 8), _mm_srli_epi16(rb, 8));
            sums[half] = _mm_srli_epi16(_mm_add_epi16(even, odd), 2);
        }
        return _mm_packus_epi16(sums[0], sums[1]);
    };
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* a = source + static_cast<size_t>(2 * r) * sourcePitch;
        const uint8_t* b = a + sourcePitch;
        uint8_t* out = target + static_cast<size_t>(r) * width;
        int32_t c = 0;
        for (; c + 16 <= width; c += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), sixteen(a + 2 * c, b + 2 * c));
        }
        for (; c < width; ++c) {
            out[c] = static_cast<uint8_t>((a[2 * c] + a[2 * c + 1] + b[2 * c] + b[2 * c + 1]) >> 2);
        }
    }
}

namespace {

// The four neighbours' weights of one snapped fraction pair, each truncated
// to 14 bits as the engine does.
struct QuarterWeights {
    int32_t p;    // the position's pixel
    int32_t p1;   // its right neighbour
    int32_t pw;   // the pixel below
    int32_t pw1;  // below right
};

constexpr QuarterWeights weightsOf(int32_t fx, int32_t fy)
{
    return QuarterWeights{(kOne - fx) * (kOne - fy) >> 14, fx * (kOne - fy) >> 14, (kOne - fx) * fy >> 14,
                          fx * fy >> 14};
}

// The weights of every snapped pair: fractions 0, 1/4, 1/2, 3/4 and 1.
struct QuarterTable {
    QuarterWeights at[5][5];
    constexpr QuarterTable() : at{}
    {
        for (int32_t qx = 0; qx < 5; ++qx) {
            for (int32_t qy = 0; qy < 5; ++qy) {
                at[qx][qy] = weightsOf(qx << 12, qy << 12);
            }
        }
    }
};
constexpr QuarterTable kQuarterTable;

inline const QuarterWeights& weightsAt(int32_t x, int32_t y)
{
    return kQuarterTable.at[snapQuarter(x & 0x3FFF) >> 12][snapQuarter(y & 0x3FFF) >> 12];
}

// One sample of a 2x2 neighbourhood (pixel, right, below, below right);
// written without branches so that loops of it vectorise.
inline uint8_t blend(int32_t p, int32_t p1, int32_t pw, int32_t pw1, const QuarterWeights& w, bool masked)
{
    const int32_t value = (w.p * p + w.pw * pw + w.p1 * p1 + w.pw1 * pw1 + 0x2000) >> 14;
    const bool hole = masked && (p == 0 || p1 == 0 || pw == 0 || pw1 == 0);
    return static_cast<uint8_t>(hole ? 0 : value);
}

inline bool insideImage(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return x >= 0 && y >= 0 && (x >> 14) + 1 < width && (y >> 14) + 1 < height;
}

inline const uint8_t* pixelAt(const uint8_t* image, size_t pitch, int32_t x, int32_t y)
{
    return image + static_cast<size_t>(y >> 14) * pitch + static_cast<size_t>(x >> 14);
}

// count samples with the same weights from `at` on, `step` bytes apart.
// With Step 1 (a row read left to right) the loop is contiguous and the
// compiler vectorises it.
template <int Step>
void blendRun(const uint8_t* at, size_t pitch, ptrdiff_t step, uint32_t count, const QuarterWeights& w,
              bool masked, uint8_t* out)
{
    const ptrdiff_t s = Step != 0 ? Step : step;
    const uint8_t* below = at + pitch;
    for (uint32_t i = 0; i < count; ++i) {
        const ptrdiff_t k = static_cast<ptrdiff_t>(i) * s;
        out[i] = blend(at[k], at[k + 1], below[k], below[k + 1], w, masked);
    }
}

}  // namespace

uint8_t sampleQuarterPixel(const uint8_t* image, size_t pitch, int32_t x, int32_t y, bool masked)
{
    const uint8_t* at = pixelAt(image, pitch, x, y);
    return blend(at[0], at[1], at[pitch], at[pitch + 1], weightsAt(x, y), masked);
}

void sampleLine(const uint8_t* image, size_t pitch, int32_t width, int32_t height, int32_t x, int32_t y, int32_t dx,
                int32_t dy, uint32_t count, bool masked, uint8_t* out)
{
    uint32_t i = 0;
    // Whole-pixel steps keep the fractions, so the weights, of the start: the
    // samples inside the image from the first one on are one run.
    if ((dx & 0x3FFF) == 0 && (dy & 0x3FFF) == 0) {
        for (; i < count && !insideImage(x, y, width, height); ++i) {
            out[i] = 0;
            x += dx;
            y += dy;
        }
        uint32_t run = 0;
        int32_t rx = x;
        int32_t ry = y;
        for (; i + run < count && insideImage(rx, ry, width, height); ++run) {
            rx += dx;
            ry += dy;
        }
        if (run > 0) {
            const QuarterWeights& w = weightsAt(x, y);
            const uint8_t* at = pixelAt(image, pitch, x, y);
            const ptrdiff_t step = (dx >> 14) + static_cast<ptrdiff_t>(dy >> 14) * static_cast<ptrdiff_t>(pitch);
            if (step == 1) {
                blendRun<1>(at, pitch, step, run, w, masked, out + i);
            } else {
                blendRun<0>(at, pitch, step, run, w, masked, out + i);
            }
            x = rx;
            y = ry;
            i += run;
        }
    }
    for (; i < count; ++i) {
        out[i] = insideImage(x, y, width, height) ? sampleQuarterPixel(image, pitch, x, y, masked) : 0;
        x += dx;
        y += dy;
    }
}

bool gradient3x3(uint32_t code, const uint8_t* window, size_t pitch, int32_t width, int32_t height, int16_t* out,
                 uint32_t& sum)
{
    sum = 0;
    if (code != kHorizontalGradient && code != kVerticalGradient) {
        return false;
    }
    const bool horizontal = code == kHorizontalGradient;
    std::fill(out, out + static_cast<size_t>(width) * height, int16_t{0});
    uint32_t total = 0;
    for (int32_t y = 1; y + 1 < height; ++y) {
        const uint8_t* up = window + static_cast<size_t>(y - 1) * pitch;
        const uint8_t* mid = up + pitch;
        const uint8_t* dn = mid + pitch;
        int16_t* o = out + static_cast<size_t>(y) * width;
        for (int32_t x = 1; x + 1 < width; ++x) {
            int32_t g;
            if (horizontal) {
                g = (up[x + 1] + 2 * mid[x + 1] + dn[x + 1]) - (up[x - 1] + 2 * mid[x - 1] + dn[x - 1]);
            } else {
                g = (dn[x - 1] + 2 * dn[x] + dn[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
            }
            o[x] = static_cast<int16_t>(g);
            total += static_cast<uint32_t>(std::abs(g));
        }
    }
    sum = total;
    return true;
}

void sobelPair(const uint8_t* window, size_t pitch, int32_t width, int32_t height, int16_t* horizontal,
               uint32_t& horizontalSum, int16_t* vertical, uint32_t& verticalSum)
{
    gradient3x3(kHorizontalGradient, window, pitch, width, height, horizontal, horizontalSum);
    gradient3x3(kVerticalGradient, window, pitch, width, height, vertical, verticalSum);
}

void chamferSeed(const int16_t* edges, int32_t width, int32_t height, uint8_t* padded)
{
    const int32_t w = width + 2;
    std::fill(padded, padded + static_cast<size_t>(w) * (height + 2), kChamferFar);
    for (int32_t y = 0; y < height; ++y) {
        const int16_t* in = edges + static_cast<size_t>(y) * width;
        uint8_t* row = padded + static_cast<size_t>(y + 1) * w + 1;
        for (int32_t x = 0; x < width; ++x) {
            row[x] = in[x] > 0 ? 0 : kChamferFar;
        }
    }
}

void chamferBackward(uint8_t* padded, int32_t w, int32_t h)
{
    if (w < 2 || h < 2) {
        return;
    }
    for (int32_t r = h - 2; r >= 0; --r) {
        uint8_t* d = padded + static_cast<size_t>(r) * w;
        const uint8_t* dn = d + w;
        // What the row below offers, column by column.
        d[0] = min3(d[0], dn[0] + 3, dn[1] + 4);
        for (int32_t c = 1; c + 1 < w; ++c) {
            d[c] = static_cast<uint8_t>(std::min(std::min<int>(d[c], dn[c] + 3), std::min(dn[c - 1], dn[c + 1]) + 4));
        }
        d[w - 1] = min3(d[w - 1], dn[w - 2] + 4, dn[w - 1] + 3);
        // Then the right neighbour, carried from right to left.
        int carried = d[w - 1];
        for (int32_t c = w - 2; c >= 0; --c) {
            carried = std::min<int>(d[c], carried + 3);
            d[c] = static_cast<uint8_t>(carried);
        }
    }
}

void chamferForward(uint8_t* padded, int32_t w, int32_t h)
{
    if (w < 2 || h < 2) {
        return;
    }
    for (int32_t r = 1; r < h; ++r) {
        uint8_t* d = padded + static_cast<size_t>(r) * w;
        const uint8_t* up = d - w;
        d[0] = min3(d[0], up[0] + 3, up[1] + 4);
        for (int32_t c = 1; c + 1 < w; ++c) {
            d[c] = static_cast<uint8_t>(std::min(std::min<int>(d[c], up[c] + 3), std::min(up[c - 1], up[c + 1]) + 4));
        }
        d[w - 1] = min3(d[w - 1], up[w - 2] + 4, up[w - 1] + 3);
        int carried = d[0];
        for (int32_t c = 1; c < w; ++c) {
            carried = std::min<int>(d[c], carried + 3);
            d[c] = static_cast<uint8_t>(carried);
        }
    }
}

void chamferDistanceMap(const int16_t* edges, int32_t width, int32_t height, uint8_t* scratch, uint8_t* out)
{
    const int32_t w = width + 2;
    chamferSeed(edges, width, height, scratch);
    chamferBackward(scratch, w, height + 2);
    chamferForward(scratch, w, height + 2);
    for (int32_t y = 0; y < height; ++y) {
        std::copy_n(scratch + static_cast<size_t>(y + 1) * w + 1, width, out + static_cast<size_t>(y) * width);
    }
}

}  // namespace sensorhw::engine
