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

uint8_t sampleQuarterPixel(const uint8_t* image, size_t pitch, int32_t x, int32_t y, bool masked)
{
    const int32_t fx = snapQuarter(x & 0x3FFF);
    const int32_t fy = snapQuarter(y & 0x3FFF);
    const uint8_t* at = image + static_cast<size_t>(y >> 14) * pitch + static_cast<size_t>(x >> 14);
    const int32_t p = at[0];
    const int32_t p1 = at[1];
    const int32_t pw = at[pitch];
    const int32_t pw1 = at[pitch + 1];
    if (masked && (p == 0 || p1 == 0 || pw == 0 || pw1 == 0)) {
        return 0;
    }
    const int32_t value = (((kOne - fx) * (kOne - fy) >> 14) * p + ((kOne - fx) * fy >> 14) * pw +
                           (fx * (kOne - fy) >> 14) * p1 + (fx * fy >> 14) * pw1 + 0x2000) >>
                          14;
    return static_cast<uint8_t>(value);
}

void sampleLine(const uint8_t* image, size_t pitch, int32_t width, int32_t height, int32_t x, int32_t y, int32_t dx,
                int32_t dy, uint32_t count, bool masked, uint8_t* out)
{
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t column = x >> 14;
        const int32_t row = y >> 14;
        const bool inside = x >= 0 && y >= 0 && column + 1 < width && row + 1 < height;
        out[i] = inside ? sampleQuarterPixel(image, pitch, x, y, masked) : 0;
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
