#include "vision/ImageProcessing/WeightedGray.h"

#include "vision/Utility/PixelLoops.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LMSX_WEIGHTED_GRAY_X86 1
#endif

namespace lmsx::detail {

namespace {

constexpr uint32_t kRound = 32768;

// The definition, pixel by pixel. The sum wraps modulo 2^32, which keeps
// bits 16..23 exactly as the signed sum would have them, so any weights
// are safe.
LMSX_PIXEL_LOOP void weightedGrayPlain(const unsigned char* in, unsigned char* out, size_t count,
                                       const ByteWeights& weights)
{
    const uint32_t w0 = static_cast<uint32_t>(weights.first);
    const uint32_t w1 = static_cast<uint32_t>(weights.middle);
    const uint32_t w2 = static_cast<uint32_t>(weights.last);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = in + 3 * i;
        const uint32_t sum = p[0] * w0 + p[1] * w1 + p[2] * w2 + kRound;
        out[i] = static_cast<unsigned char>(sum >> 16);
    }
}

#ifdef LMSX_WEIGHTED_GRAY_X86

// The vector versions multiply 16-bit pairs of a pixel, (byte 0, byte 1)
// and (byte 2, byte 1), by pairs of 16-bit weights and add the two 32-bit
// products: the middle weight is split into two halves. The sums wrap at
// 2^32 as the plain ones do, so the bytes are the same. Weights that do not
// fit 16 bits (the halves of the middle one included) take the plain path.
struct WeightPairs {
    int32_t first;  // (first, lower half of middle) as two 16-bit lanes
    int32_t last;   // (last, upper half of middle)
};

bool fits16(int32_t w) { return w >= -32768 && w <= 32767; }

bool splitWeights(const ByteWeights& w, WeightPairs& pairs)
{
    if (!fits16(w.first) || !fits16(w.last) || w.middle < -65536 || w.middle > 65534)
        return false;
    const int32_t lower = w.middle >> 1;  // floor, so both halves fit
    const int32_t upper = w.middle - lower;
    const auto lanes = [](int32_t low, int32_t high) {
        return static_cast<int32_t>((static_cast<uint32_t>(low) & 0xFFFFu) | (static_cast<uint32_t>(high) << 16));
    };
    pairs = {lanes(w.first, lower), lanes(w.last, upper)};
    return true;
}

// Four pixels in bytes 0..11 of a 128-bit lane: the (byte 0, byte 1) and
// (byte 2, byte 1) pairs widened to 16 bits, and where byte 2 of each 32-bit
// sum goes in the output for group g of four pixels.
#define LMSX_FIRST_PAIRS(o) o + 0, -1, o + 1, -1, o + 3, -1, o + 4, -1, o + 6, -1, o + 7, -1, o + 9, -1, o + 10, -1
#define LMSX_LAST_PAIRS(o) o + 2, -1, o + 1, -1, o + 5, -1, o + 4, -1, o + 8, -1, o + 7, -1, o + 11, -1, o + 10, -1

__attribute__((target("ssse3"))) __m128i pickGroup128(int g)
{
    alignas(16) signed char pick[16];
    for (int i = 0; i < 16; ++i)
        pick[i] = i / 4 == g ? static_cast<signed char>(2 + 4 * (i % 4)) : -1;
    return _mm_load_si128(reinterpret_cast<const __m128i*>(pick));
}

// 16 pixels per step: three loads, regrouped into four registers of four
// pixels each.
__attribute__((target("ssse3"))) void weightedGraySsse3(const unsigned char* in, unsigned char* out, size_t count,
                                                         const ByteWeights& weights)
{
    WeightPairs pairs;
    if (!splitWeights(weights, pairs)) {
        weightedGrayPlain(in, out, count, weights);
        return;
    }
    const __m128i firstWeights = _mm_set1_epi32(pairs.first);
    const __m128i lastWeights = _mm_set1_epi32(pairs.last);
    const __m128i round = _mm_set1_epi32(static_cast<int32_t>(kRound));
    const __m128i firstPairs = _mm_setr_epi8(LMSX_FIRST_PAIRS(0));
    const __m128i lastPairs = _mm_setr_epi8(LMSX_LAST_PAIRS(0));
    const __m128i pick[4] = {pickGroup128(0), pickGroup128(1), pickGroup128(2), pickGroup128(3)};
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const unsigned char* p = in + 3 * i;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        const __m128i groups[4] = {a, _mm_alignr_epi8(b, a, 12), _mm_alignr_epi8(c, b, 8), _mm_srli_si128(c, 4)};
        __m128i gray = _mm_setzero_si128();
        for (int g = 0; g < 4; ++g) {
            const __m128i sum = _mm_add_epi32(
                _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi8(groups[g], firstPairs), firstWeights),
                              _mm_madd_epi16(_mm_shuffle_epi8(groups[g], lastPairs), lastWeights)),
                round);
            gray = _mm_or_si128(gray, _mm_shuffle_epi8(sum, pick[g]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), gray);
    }
    weightedGrayPlain(in + 3 * i, out + i, count - i, weights);
}

// Eight pixels: four in each 128-bit lane (the upper lane loaded 8 bytes
// on, its pixels at bytes 4..15), reading exactly the 24 bytes.
__attribute__((target("avx2"))) __m256i loadEight(const unsigned char* p)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

__attribute__((target("avx2"))) __m256i pickGroup256(int g)
{
    const __m128i lane = pickGroup128(g);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lane), lane, 1);
}

// 32 pixels per step: four registers of eight pixels. After the picks the
// 32-bit words hold pixels 0-3, 8-11, 16-19, 24-27 (lower lane) and 4-7,
// 12-15, 20-23, 28-31 (upper lane); one permutation puts them in order.
__attribute__((target("avx2"))) void weightedGrayAvx2(const unsigned char* in, unsigned char* out, size_t count,
                                                       const ByteWeights& weights)
{
    WeightPairs pairs;
    if (!splitWeights(weights, pairs)) {
        weightedGrayPlain(in, out, count, weights);
        return;
    }
    const __m256i firstWeights = _mm256_set1_epi32(pairs.first);
    const __m256i lastWeights = _mm256_set1_epi32(pairs.last);
    const __m256i round = _mm256_set1_epi32(static_cast<int32_t>(kRound));
    const __m256i firstPairs = _mm256_setr_epi8(LMSX_FIRST_PAIRS(0), LMSX_FIRST_PAIRS(4));
    const __m256i lastPairs = _mm256_setr_epi8(LMSX_LAST_PAIRS(0), LMSX_LAST_PAIRS(4));
    const __m256i pick[4] = {pickGroup256(0), pickGroup256(1), pickGroup256(2), pickGroup256(3)};
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const unsigned char* p = in + 3 * i;
        __m256i gray = _mm256_setzero_si256();
        for (int g = 0; g < 4; ++g) {
            const __m256i eight = loadEight(p + 24 * g);
            const __m256i sum = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(eight, firstPairs), firstWeights),
                                 _mm256_madd_epi16(_mm256_shuffle_epi8(eight, lastPairs), lastWeights)),
                round);
            gray = _mm256_or_si256(gray, _mm256_shuffle_epi8(sum, pick[g]));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permutevar8x32_epi32(gray, order));
    }
    weightedGraySsse3(in + 3 * i, out + i, count - i, weights);
}

#undef LMSX_FIRST_PAIRS
#undef LMSX_LAST_PAIRS

void addWeightedGrayVersions(std::vector<WeightedGrayVersion>& versions)
{
    versions.push_back({"ssse3", weightedGraySsse3, __builtin_cpu_supports("ssse3") != 0});
    versions.push_back({"avx2", weightedGrayAvx2, __builtin_cpu_supports("avx2") != 0});
}

#else

void addWeightedGrayVersions(std::vector<WeightedGrayVersion>&) {}

#endif

}  // namespace

void weightedGray(const unsigned char* in, unsigned char* out, size_t count, const ByteWeights& weights)
{
    static const WeightedGrayKernel kernel = fastestSupported(weightedGrayVersions());
    kernel(in, out, count, weights);
}

std::vector<WeightedGrayVersion> weightedGrayVersions()
{
    std::vector<WeightedGrayVersion> versions{{"plain", weightedGrayPlain, true}};
    addWeightedGrayVersions(versions);
    return versions;
}

}  // namespace lmsx::detail

// Sources compile in unity batches: the macro ends with this file.
#undef LMSX_WEIGHTED_GRAY_X86
