// The engine's arithmetic. The loops are written so that the compiler can
// vectorise them: independent work per column first, the carried minimum of
// the chamfer passes in a short scalar loop of its own.
#include "sensorhw/ImageEngine.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <emmintrin.h>

namespace sensorhw::engine {

namespace {

constexpr int32_t kOne = 0x4000;  // 1.0 in 14-bit fixed point

// A fraction snapped to the nearest quarter pixel (0x4000 for the top end).
inline int32_t snapQuarter(int32_t fraction) { return (fraction + 0x800) & ~0xFFF; }

inline uint8_t min3(int a, int b, int c) { return static_cast<uint8_t>(std::min(a, std::min(b, c))); }

// Plane of a mosaic colour: red 0, green 1, blue 2.
inline int planeOf(uint32_t colour) { return colour == 2 ? 0 : (colour == 1 ? 2 : 1); }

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

void bayerToPlanes(const uint8_t* mosaic, int32_t width, int32_t height, uint32_t startColour, uint8_t* planes,
                   uint8_t* grey)
{
    const size_t size = static_cast<size_t>(width) * height;
    uint8_t* plane[3] = {planes, planes + size, planes + 2 * size};
    const size_t W = static_cast<size_t>(width);
    // Per row, the five interpolations of every column (loops the compiler
    // vectorises), then each column takes the ones its colour needs.
    std::vector<uint8_t> scratch(5 * W);
    uint8_t* smoothGreen = scratch.data();
    uint8_t* cross = smoothGreen + W;
    uint8_t* diagonal = cross + W;
    uint8_t* across = diagonal + W;
    uint8_t* upDown = across + W;
    for (int32_t y = 1; y + 1 < height; ++y) {
        const uint8_t* m = mosaic + static_cast<size_t>(y) * W;
        const uint8_t* u = m - W;
        const uint8_t* d = m + W;
        for (size_t x = 1; x + 1 < W; ++x) {
            const int corners = u[x - 1] + u[x + 1] + d[x - 1] + d[x + 1];
            smoothGreen[x] = static_cast<uint8_t>((4 * m[x] + corners) >> 3);
            cross[x] = static_cast<uint8_t>((u[x] + m[x - 1] + m[x + 1] + d[x]) >> 2);
            diagonal[x] = static_cast<uint8_t>(corners >> 2);
            across[x] = static_cast<uint8_t>((m[x - 1] + m[x + 1]) >> 1);
            upDown[x] = static_cast<uint8_t>((u[x] + d[x]) >> 1);
        }
        const size_t row = static_cast<size_t>(y) * W;
        const uint32_t rowColour = (startColour & 3) ^ ((static_cast<uint32_t>(y) & 1) << 1);
        for (uint32_t parity = 0; parity < 2; ++parity) {
            const uint32_t colour = rowColour ^ parity;
            const bool green = colour == 0 || colour == 3;
            // Green sites: smoothed green, the row neighbours' colour across,
            // the column neighbours' colour up and down. Others: the cross
            // mean as green, their own value, the diagonal mean as the other.
            uint8_t* g = plane[1] + row;
            uint8_t* first = plane[planeOf(green ? colour ^ 1 : colour)] + row;
            uint8_t* second = plane[planeOf(green ? colour ^ 2 : colour ^ 3)] + row;
            const uint8_t* gSource = green ? smoothGreen : cross;
            const uint8_t* firstSource = green ? across : m;
            const uint8_t* secondSource = green ? upDown : diagonal;
            for (size_t x = parity == 0 ? 2 : 1; x + 1 < W; x += 2) {
                g[x] = gSource[x];
                first[x] = firstSource[x];
                second[x] = secondSource[x];
            }
        }
    }
    for (uint8_t* p : plane) {
        for (int32_t y = 1; y + 1 < height; ++y) {
            uint8_t* r = p + static_cast<size_t>(y) * W;
            r[0] = r[1];
            r[W - 1] = r[W - 2];
        }
        if (height >= 2) {
            std::copy_n(p + W, W, p);
            std::copy_n(p + (height - 2) * W, W, p + (height - 1) * W);
        }
    }
    for (size_t i = 0; i < size; ++i) {
        grey[i] = static_cast<uint8_t>((19661 * plane[0][i] + 38666 * plane[1][i] + 7209 * plane[2][i] + 32768) >> 16);
    }
}

size_t spanExtent(const uint32_t* spans, size_t spanCount)
{
    size_t extent = 0;
    for (size_t s = 0; s < spanCount; ++s) {
        extent = std::max<size_t>(extent, 2 * static_cast<size_t>(spans[s] & 0xFFFFF) +
                                              2 * static_cast<size_t>((spans[s] >> 20) & 0x7FF) + 1);
    }
    return extent;
}

void spanCorrelation(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                     uint32_t words[7])
{
    uint64_t sumA[2] = {}, sumA2[2] = {}, sumAB[2] = {};
    for (size_t s = 0; s < spanCount; ++s) {
        const size_t bytes = 2 * static_cast<size_t>((spans[s] >> 20) & 0x7FF);
        const uint8_t* a = image + 2 * static_cast<size_t>(spans[s] & 0xFFFFF);
        // One span's sums fit 32 bits (at most 2046 pixels of 255 * 255).
        uint32_t a0 = 0, a1 = 0, aa0 = 0, aa1 = 0, ab0 = 0, ab1 = 0;
        for (size_t k = 0; k + 1 < bytes; ++k) {
            const uint32_t b = stream[k];
            const uint32_t p0 = a[k];
            const uint32_t p1 = a[k + 1];
            a0 += p0;
            a1 += p1;
            aa0 += p0 * p0;
            aa1 += p1 * p1;
            ab0 += p0 * b;
            ab1 += p1 * b;
        }
        sumA[0] += a0;
        sumA[1] += a1;
        sumA2[0] += aa0;
        sumA2[1] += aa1;
        sumAB[0] += ab0;
        sumAB[1] += ab1;
        stream += bytes;
    }
    const auto high = [](uint64_t v) { return static_cast<uint32_t>((v >> 32) & 0xFF); };
    words[0] = static_cast<uint32_t>(sumA[0]);
    words[1] = static_cast<uint32_t>(sumA[1]);
    words[2] = static_cast<uint32_t>(sumA2[0]);
    words[3] = static_cast<uint32_t>(sumA2[1]);
    words[4] = static_cast<uint32_t>(sumAB[0]);
    words[5] = static_cast<uint32_t>(sumAB[1]);
    words[6] = high(sumA2[0]) << 24 | high(sumA2[1]) << 16 | high(sumAB[0]) << 8 | high(sumAB[1]);
}

}  // namespace sensorhw::engine
