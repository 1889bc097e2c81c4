// The engine's Bayer conversion: a row at a time, with the baseline vector
// instructions or, where the processor has them, AVX2; a plain form for
// images too small for the vectors. All give the same bytes.
#include <algorithm>
#include <vector>

#include <immintrin.h>

#include "sensorhw/ImageEngine.h"

namespace sensorhw::engine {

namespace {

// Plane of a mosaic colour: red 0, green 1, blue 2.
inline int planeOf(uint32_t colour) { return colour == 2 ? 0 : (colour == 1 ? 2 : 1); }

// Sixteen inner columns from x of one mosaic row (u, m, d: the rows above,
// at and below), in 16-bit lanes: the five interpolations a site may need,
// blended by site, packed to bytes. Lanes of green sites are set in green.
struct BayerColumns {
    __m128i green;  // smoothed green at green sites, the cross mean elsewhere
    __m128i own;    // the row's non-green colour: its row neighbours' mean, or the site itself
    __m128i other;  // the other colour: the column neighbours' mean, or the diagonal mean
};

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline BayerColumns bayerColumns(const uint8_t* u, const uint8_t* m, const uint8_t* d, __m128i greenMask)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i smooth[2], cross[2], diagonal[2], across[2], upDown[2];
    const __m128i rows[9] = {load16(u - 1), load16(u), load16(u + 1), load16(m - 1), load16(m),
                             load16(m + 1), load16(d - 1), load16(d), load16(d + 1)};
    for (int half = 0; half < 2; ++half) {
        __m128i v[9];
        for (int i = 0; i < 9; ++i) {
            v[i] = half == 0 ? _mm_unpacklo_epi8(rows[i], zero) : _mm_unpackhi_epi8(rows[i], zero);
        }
        const __m128i corners = _mm_add_epi16(_mm_add_epi16(v[0], v[2]), _mm_add_epi16(v[6], v[8]));
        smooth[half] = _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(v[4], 2), corners), 3);
        cross[half] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v[1], v[3]), _mm_add_epi16(v[5], v[7])), 2);
        diagonal[half] = _mm_srli_epi16(corners, 2);
        across[half] = _mm_srli_epi16(_mm_add_epi16(v[3], v[5]), 1);
        upDown[half] = _mm_srli_epi16(_mm_add_epi16(v[1], v[7]), 1);
    }
    const auto pick = [greenMask](const __m128i* atGreen, __m128i atOther) {
        const __m128i g = _mm_packus_epi16(atGreen[0], atGreen[1]);
        return _mm_or_si128(_mm_and_si128(greenMask, g), _mm_andnot_si128(greenMask, atOther));
    };
    return BayerColumns{pick(smooth, _mm_packus_epi16(cross[0], cross[1])), pick(across, rows[4]),
                        pick(upDown, _mm_packus_epi16(diagonal[0], diagonal[1]))};
}

// (19661 R + 38666 G + 7209 B + 32768) >> 16 of sixteen pixels, exactly:
// the green weight is split in two halves so that every factor fits the
// signed 16-bit multiply-add.
inline __m128i greyOf(__m128i r, __m128i g, __m128i b)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i redGreen = _mm_set_epi16(19333, 19661, 19333, 19661, 19333, 19661, 19333, 19661);
    const __m128i blueGreen = _mm_set_epi16(19333, 7209, 19333, 7209, 19333, 7209, 19333, 7209);
    const __m128i half = _mm_set1_epi32(32768);
    __m128i words[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i r16 = h == 0 ? _mm_unpacklo_epi8(r, zero) : _mm_unpackhi_epi8(r, zero);
        const __m128i g16 = h == 0 ? _mm_unpacklo_epi8(g, zero) : _mm_unpackhi_epi8(g, zero);
        const __m128i b16 = h == 0 ? _mm_unpacklo_epi8(b, zero) : _mm_unpackhi_epi8(b, zero);
        __m128i quads[2];
        for (int q = 0; q < 2; ++q) {
            const __m128i rg = q == 0 ? _mm_unpacklo_epi16(r16, g16) : _mm_unpackhi_epi16(r16, g16);
            const __m128i bg = q == 0 ? _mm_unpacklo_epi16(b16, g16) : _mm_unpackhi_epi16(b16, g16);
            const __m128i sum = _mm_add_epi32(_mm_madd_epi16(rg, redGreen), _mm_madd_epi16(bg, blueGreen));
            quads[q] = _mm_srli_epi32(_mm_add_epi32(sum, half), 16);
        }
        words[h] = _mm_packs_epi32(quads[0], quads[1]);
    }
    return _mm_packus_epi16(words[0], words[1]);
}

// The conversion of one inner row's columns 1 .. W-2, sixteen at a time;
// the last group overlaps the one before when W - 2 is no multiple of 16.
// The outputs are that row's bytes of each plane and of grey; planes or
// grey null: not produced.
void bayerRow(const uint8_t* mosaic, size_t W, int32_t y, uint32_t startColour, uint8_t* const* planes, uint8_t* grey)
{
    const uint8_t* m = mosaic + static_cast<size_t>(y) * W;
    const uint32_t rowColour = (startColour & 3) ^ ((static_cast<uint32_t>(y) & 1) << 1);
    // The row's non-green colour sits at the parity whose colour is 1 or 2.
    const uint32_t greenParity = (rowColour == 0 || rowColour == 3) ? 0 : 1;
    const bool ownIsRed = (rowColour ^ (greenParity ^ 1)) == 2;
    const __m128i evenLanes = _mm_set1_epi16(0x00FF);
    const __m128i oddLanes = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
    for (size_t x = 1;; x += 16) {
        if (x + 16 > W - 1) {
            x = W - 1 - 16;
        }
        const __m128i greenMask = ((x & 1) ^ greenParity) == 0 ? evenLanes : oddLanes;
        const BayerColumns c = bayerColumns(m - W + x, m + x, m + W + x, greenMask);
        const __m128i red = ownIsRed ? c.own : c.other;
        const __m128i blue = ownIsRed ? c.other : c.own;
        if (planes) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[0] + x), red);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[1] + x), c.green);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[2] + x), blue);
        }
        if (grey) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(grey + x), greyOf(red, c.green, blue));
        }
        if (x + 16 == W - 1) {
            break;
        }
    }
    for (uint8_t* p : {planes ? planes[0] : nullptr, planes ? planes[1] : nullptr, planes ? planes[2] : nullptr, grey}) {
        if (p) {
            p[0] = p[1];
            p[W - 1] = p[W - 2];
        }
    }
}

// The AVX2 forms of bayerColumns, greyOf and bayerRow: thirty-two columns
// at a time. The unpacks and packs work within each 128-bit half, so every
// value comes back to its own column.
#define LMSX_AVX2 __attribute__((target("avx2")))

LMSX_AVX2 inline __m256i load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

struct BayerColumns256 {
    __m256i green, own, other;  // as BayerColumns
};

LMSX_AVX2 inline __m256i pick256(__m256i greenMask, __m256i atGreen, __m256i atOther)
{
    return _mm256_or_si256(_mm256_and_si256(greenMask, atGreen), _mm256_andnot_si256(greenMask, atOther));
}

LMSX_AVX2 inline BayerColumns256 bayerColumns256(const uint8_t* u, const uint8_t* m, const uint8_t* d,
                                                 __m256i greenMask)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i smooth[2], cross[2], diagonal[2], across[2], upDown[2];
    const __m256i rows[9] = {load32(u - 1), load32(u), load32(u + 1), load32(m - 1), load32(m),
                             load32(m + 1), load32(d - 1), load32(d), load32(d + 1)};
    for (int half = 0; half < 2; ++half) {
        __m256i v[9];
        for (int i = 0; i < 9; ++i) {
            v[i] = half == 0 ? _mm256_unpacklo_epi8(rows[i], zero) : _mm256_unpackhi_epi8(rows[i], zero);
        }
        const __m256i corners = _mm256_add_epi16(_mm256_add_epi16(v[0], v[2]), _mm256_add_epi16(v[6], v[8]));
        smooth[half] = _mm256_srli_epi16(_mm256_add_epi16(_mm256_slli_epi16(v[4], 2), corners), 3);
        cross[half] =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(v[1], v[3]), _mm256_add_epi16(v[5], v[7])), 2);
        diagonal[half] = _mm256_srli_epi16(corners, 2);
        across[half] = _mm256_srli_epi16(_mm256_add_epi16(v[3], v[5]), 1);
        upDown[half] = _mm256_srli_epi16(_mm256_add_epi16(v[1], v[7]), 1);
    }
    return BayerColumns256{
        pick256(greenMask, _mm256_packus_epi16(smooth[0], smooth[1]), _mm256_packus_epi16(cross[0], cross[1])),
        pick256(greenMask, _mm256_packus_epi16(across[0], across[1]), rows[4]),
        pick256(greenMask, _mm256_packus_epi16(upDown[0], upDown[1]),
                _mm256_packus_epi16(diagonal[0], diagonal[1]))};
}

LMSX_AVX2 inline __m256i greyOf256(__m256i r, __m256i g, __m256i b)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i redGreen = _mm256_set1_epi32(19333 << 16 | 19661);
    const __m256i blueGreen = _mm256_set1_epi32(19333 << 16 | 7209);
    const __m256i half = _mm256_set1_epi32(32768);
    __m256i words[2];
    for (int h = 0; h < 2; ++h) {
        const __m256i r16 = h == 0 ? _mm256_unpacklo_epi8(r, zero) : _mm256_unpackhi_epi8(r, zero);
        const __m256i g16 = h == 0 ? _mm256_unpacklo_epi8(g, zero) : _mm256_unpackhi_epi8(g, zero);
        const __m256i b16 = h == 0 ? _mm256_unpacklo_epi8(b, zero) : _mm256_unpackhi_epi8(b, zero);
        __m256i quads[2];
        for (int q = 0; q < 2; ++q) {
            const __m256i rg = q == 0 ? _mm256_unpacklo_epi16(r16, g16) : _mm256_unpackhi_epi16(r16, g16);
            const __m256i bg = q == 0 ? _mm256_unpacklo_epi16(b16, g16) : _mm256_unpackhi_epi16(b16, g16);
            const __m256i sum =
                _mm256_add_epi32(_mm256_madd_epi16(rg, redGreen), _mm256_madd_epi16(bg, blueGreen));
            quads[q] = _mm256_srli_epi32(_mm256_add_epi32(sum, half), 16);
        }
        words[h] = _mm256_packs_epi32(quads[0], quads[1]);
    }
    return _mm256_packus_epi16(words[0], words[1]);
}

// bayerRow for rows of at least 34 columns.
LMSX_AVX2 void bayerRowAvx2(const uint8_t* mosaic, size_t W, int32_t y, uint32_t startColour, uint8_t* const* planes,
                            uint8_t* grey)
{
    const uint8_t* m = mosaic + static_cast<size_t>(y) * W;
    const uint32_t rowColour = (startColour & 3) ^ ((static_cast<uint32_t>(y) & 1) << 1);
    const uint32_t greenParity = (rowColour == 0 || rowColour == 3) ? 0 : 1;
    const bool ownIsRed = (rowColour ^ (greenParity ^ 1)) == 2;
    const __m256i evenLanes = _mm256_set1_epi16(0x00FF);
    const __m256i oddLanes = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
    for (size_t x = 1;; x += 32) {
        if (x + 32 > W - 1) {
            x = W - 1 - 32;
        }
        const __m256i greenMask = ((x & 1) ^ greenParity) == 0 ? evenLanes : oddLanes;
        const BayerColumns256 c = bayerColumns256(m - W + x, m + x, m + W + x, greenMask);
        const __m256i red = ownIsRed ? c.own : c.other;
        const __m256i blue = ownIsRed ? c.other : c.own;
        if (planes) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes[0] + x), red);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes[1] + x), c.green);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes[2] + x), blue);
        }
        if (grey) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(grey + x), greyOf256(red, c.green, blue));
        }
        if (x + 32 == W - 1) {
            break;
        }
    }
    for (uint8_t* p : {planes ? planes[0] : nullptr, planes ? planes[1] : nullptr, planes ? planes[2] : nullptr, grey}) {
        if (p) {
            p[0] = p[1];
            p[W - 1] = p[W - 2];
        }
    }
}

// The same conversion one site at a time, for images too small for the vectors.
void bayerToPlanesSmall(const uint8_t* mosaic, int32_t width, int32_t height, uint32_t startColour, uint8_t* planes,
                        uint8_t* grey)
{
    const size_t size = static_cast<size_t>(width) * height;
    uint8_t* plane[3] = {planes, planes + size, planes + 2 * size};
    const size_t W = static_cast<size_t>(width);
    for (int32_t y = 1; y + 1 < height; ++y) {
        const uint8_t* m = mosaic + static_cast<size_t>(y) * W;
        const uint8_t* u = m - W;
        const uint8_t* d = m + W;
        const size_t row = static_cast<size_t>(y) * W;
        for (size_t x = 1; x + 1 < W; ++x) {
            const uint32_t colour = (startColour & 3) ^ ((static_cast<uint32_t>(y) & 1) << 1) ^ (x & 1);
            const int corners = u[x - 1] + u[x + 1] + d[x - 1] + d[x + 1];
            if (colour == 0 || colour == 3) {
                plane[1][row + x] = static_cast<uint8_t>((4 * m[x] + corners) >> 3);
                plane[planeOf(colour ^ 1)][row + x] = static_cast<uint8_t>((m[x - 1] + m[x + 1]) >> 1);
                plane[planeOf(colour ^ 2)][row + x] = static_cast<uint8_t>((u[x] + d[x]) >> 1);
            } else {
                plane[1][row + x] = static_cast<uint8_t>((u[x] + m[x - 1] + m[x + 1] + d[x]) >> 2);
                plane[planeOf(colour)][row + x] = m[x];
                plane[planeOf(colour ^ 3)][row + x] = static_cast<uint8_t>(corners >> 2);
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

}  // namespace

void bayerToPlanes(const uint8_t* mosaic, int32_t width, int32_t height, uint32_t startColour, uint8_t* planes,
                   uint8_t* grey)
{
    const size_t size = static_cast<size_t>(width) * height;
    if (width < 18 || height < 3) {
        // Small images through full-size buffers for what is not wanted.
        std::vector<uint8_t> scratch((planes ? 0 : 3 * size) + (grey ? 0 : size));
        uint8_t* p = planes ? planes : scratch.data();
        uint8_t* g = grey ? grey : scratch.data() + (planes ? 0 : 3 * size);
        bayerToPlanesSmall(mosaic, width, height, startColour, p, g);
        return;
    }
    const size_t W = static_cast<size_t>(width);
    static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    const auto convertRow = avx2 && width >= 34 ? bayerRowAvx2 : bayerRow;
    for (int32_t y = 1; y + 1 < height; ++y) {
        const size_t row = static_cast<size_t>(y) * W;
        uint8_t* rowPlanes[3] = {};
        if (planes) {
            for (size_t p = 0; p < 3; ++p) {
                rowPlanes[p] = planes + p * size + row;
            }
        }
        convertRow(mosaic, W, y, startColour, planes ? rowPlanes : nullptr, grey ? grey + row : nullptr);
    }
    // Rows 0 and H-1 copy their inner neighbours, and so does their grey.
    uint8_t* const outputs[4] = {planes, planes ? planes + size : nullptr, planes ? planes + 2 * size : nullptr, grey};
    for (uint8_t* p : outputs) {
        if (p) {
            std::copy_n(p + W, W, p);
            std::copy_n(p + (height - 2) * W, W, p + (height - 1) * W);
        }
    }
}

#undef LMSX_AVX2

}  // namespace sensorhw::engine
