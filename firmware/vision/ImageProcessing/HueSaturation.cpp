#include "vision/ImageProcessing/HueSaturation.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LMSX_HUE_SATURATION_X86 1
#endif

namespace lmsx::detail {

namespace {

// The plain version takes the channels of a chunk apart first, so that the
// per-pixel step vectorises where the compiler can.
constexpr int32_t kChunk = 256;

LMSX_PIXEL_LOOP void hueChunk(const int32_t* red, const int32_t* green, const int32_t* blue, int32_t count,
                              int32_t* hues, int32_t* saturations)
{
    for (int32_t i = 0; i < count; ++i)
        hueAndSaturation(red[i], green[i], blue[i], hues[i], saturations[i]);
}

void hueSaturationPlain(const unsigned char* rgb, int32_t count, uint16_t* hues, uint8_t* saturations,
                        uint64_t sums[3])
{
    int32_t channels[3][kChunk];
    int32_t hue[kChunk];
    int32_t saturation[kChunk];
    for (int32_t start = 0; start < count; start += kChunk) {
        const int32_t n = std::min(kChunk, count - start);
        const unsigned char* p = rgb + 3 * static_cast<size_t>(start);
        for (int32_t i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                channels[c][i] = p[3 * i + c];
                sums[c] += p[3 * i + c];
            }
        }
        hueChunk(channels[0], channels[1], channels[2], n, hue, saturation);
        for (int32_t i = 0; i < n; ++i) {
            hues[start + i] = static_cast<uint16_t>(hue[i]);
            saturations[start + i] = static_cast<uint8_t>(saturation[i]);
        }
    }
}

#ifdef LMSX_HUE_SATURATION_X86

// Eight pixels per step in 32-bit lanes, the steps of hueAndSaturation
// with blends for its masks and single-precision division:
// - a quotient n / d with |n| < 2^24 and 1 <= d <= 255 (60000 (difference) /
//   spread, 100 min / max) is below 2^16; the correctly rounded float is
//   within half a unit in the last place (at most 2^-9) of it, while a
//   fraction stays at least 1 / d >= 1 / 255 away from the next whole
//   number, and a whole quotient is exact: truncation gives the integer
//   quotient;
// - the thousandths t (at most 420500, exact in float) are rounded to whole
//   degrees as (t + 0.5) * 0.001: (t + 0.5) / 1000 lies at least 0.0005 from
//   a whole number, the product within 5e-5 of it, so truncation gives
//   t / 1000.
// Both are checked against the integer definition for every colour.

// Pixels 0-3 at bytes 0..11 of the lower lane, pixels 4-7 at bytes 4..15
// of the upper lane (loaded 8 bytes on): exactly the 24 bytes are read.
__attribute__((target("avx2"))) __m256i loadEightPixels(const unsigned char* p)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Channel c of the eight pixels in 32-bit lanes.
__attribute__((target("avx2"))) __m256i channelMask(int c)
{
    alignas(32) signed char mask[32];
    for (int i = 0; i < 32; ++i) {
        const int lane = i / 16;
        const int pixel = (i % 16) / 4;
        mask[i] = i % 4 == 0 ? static_cast<signed char>(4 * lane + 3 * pixel + c) : -1;
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(mask));
}

__attribute__((target("avx2"))) uint64_t laneSum(__m256i v)
{
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    uint64_t sum = 0;
    for (const uint32_t lane : lanes)
        sum += lane;
    return sum;
}

__attribute__((target("avx2"))) void hueSaturationAvx2(const unsigned char* rgb, int32_t count, uint16_t* hues,
                                                       uint8_t* saturations, uint64_t sums[3])
{
    const __m256i takeRed = channelMask(0);
    const __m256i takeGreen = channelMask(1);
    const __m256i takeBlue = channelMask(2);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i full = _mm256_set1_epi32(360);
    const __m256i hundred = _mm256_set1_epi32(100);
    const __m256 thousandth = _mm256_set1_ps(0.001f);
    // Blocks small enough that the 32-bit lane sums cannot overflow.
    constexpr int32_t kBlock = 1 << 20;
    int32_t i = 0;
    for (int32_t blockEnd = std::min(count, kBlock); i + 8 <= count; blockEnd = std::min(count, blockEnd + kBlock)) {
        __m256i redSum = _mm256_setzero_si256();
        __m256i greenSum = _mm256_setzero_si256();
        __m256i blueSum = _mm256_setzero_si256();
        for (; i + 8 <= blockEnd; i += 8) {
            const __m256i px = loadEightPixels(rgb + 3 * static_cast<size_t>(i));
            const __m256i r = _mm256_shuffle_epi8(px, takeRed);
            const __m256i g = _mm256_shuffle_epi8(px, takeGreen);
            const __m256i b = _mm256_shuffle_epi8(px, takeBlue);
            redSum = _mm256_add_epi32(redSum, r);
            greenSum = _mm256_add_epi32(greenSum, g);
            blueSum = _mm256_add_epi32(blueSum, b);
            const __m256i maximum = _mm256_max_epi32(_mm256_max_epi32(r, g), b);
            const __m256i minimum = _mm256_min_epi32(_mm256_min_epi32(r, g), b);
            const __m256i redMax = _mm256_cmpeq_epi32(maximum, r);
            const __m256i greenMax = _mm256_andnot_si256(redMax, _mm256_cmpeq_epi32(maximum, g));
            const __m256i difference =
                _mm256_blendv_epi8(_mm256_blendv_epi8(_mm256_sub_epi32(r, g), _mm256_sub_epi32(b, r), greenMax),
                                   _mm256_sub_epi32(g, b), redMax);
            // The base in thousandths with the 500 of the rounding.
            const __m256i redBase = _mm256_add_epi32(_mm256_set1_epi32(500),
                                                     _mm256_and_si256(_mm256_cmpgt_epi32(b, g), _mm256_set1_epi32(360000)));
            const __m256i base = _mm256_blendv_epi8(
                _mm256_blendv_epi8(_mm256_set1_epi32(240500), _mm256_set1_epi32(120500), greenMax), redBase, redMax);
            const __m256 spread = _mm256_cvtepi32_ps(_mm256_max_epi32(_mm256_sub_epi32(maximum, minimum), one));
            const __m256 scaled = _mm256_mul_ps(_mm256_cvtepi32_ps(difference), _mm256_set1_ps(60000.0f));
            const __m256i quotient = _mm256_cvttps_epi32(_mm256_div_ps(scaled, spread));
            const __m256 thousandths = _mm256_cvtepi32_ps(_mm256_add_epi32(quotient, base));
            const __m256i rounded =
                _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(thousandths, _mm256_set1_ps(0.5f)), thousandth));
            const __m256i hue = _mm256_andnot_si256(_mm256_cmpeq_epi32(rounded, full), rounded);
            const __m256 top = _mm256_cvtepi32_ps(_mm256_max_epi32(maximum, one));
            const __m256 bottom = _mm256_mul_ps(_mm256_cvtepi32_ps(minimum), _mm256_set1_ps(100.0f));
            const __m256i share = _mm256_cvttps_epi32(_mm256_div_ps(bottom, top));
            const __m256i saturation = _mm256_andnot_si256(_mm256_cmpeq_epi32(maximum, _mm256_setzero_si256()),
                                                           _mm256_sub_epi32(hundred, share));
            const __m128i hue16 = _mm_packus_epi32(_mm256_castsi256_si128(hue), _mm256_extracti128_si256(hue, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(hues + i), hue16);
            const __m128i saturation16 = _mm_packus_epi32(_mm256_castsi256_si128(saturation),
                                                          _mm256_extracti128_si256(saturation, 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(saturations + i), _mm_packus_epi16(saturation16, saturation16));
        }
        sums[0] += laneSum(redSum);
        sums[1] += laneSum(greenSum);
        sums[2] += laneSum(blueSum);
    }
    hueSaturationPlain(rgb + 3 * static_cast<size_t>(i), count - i, hues + i, saturations + i, sums);
}

void addHueSaturationVersions(std::vector<HueSaturationVersion>& versions)
{
    versions.push_back({"avx2", hueSaturationAvx2, __builtin_cpu_supports("avx2") != 0});
}

#else

void addHueSaturationVersions(std::vector<HueSaturationVersion>&) {}

#endif

}  // namespace

void hueSaturationRun(const unsigned char* rgb, int32_t count, uint16_t* hues, uint8_t* saturations,
                      uint64_t sums[3])
{
    static const HueSaturationKernel kernel = fastestSupported(hueSaturationVersions());
    kernel(rgb, count, hues, saturations, sums);
}

std::vector<HueSaturationVersion> hueSaturationVersions()
{
    std::vector<HueSaturationVersion> versions{{"plain", hueSaturationPlain, true}};
    addHueSaturationVersions(versions);
    return versions;
}

}  // namespace lmsx::detail

// Sources compile in unity batches: the macro ends with this file.
#undef LMSX_HUE_SATURATION_X86
