#include "acquisition/RasterMoments.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define LMSX_RASTER_MOMENTS_X86 1
#endif

namespace lmsx::raster {

namespace {

// A 32-bit lane of the squares takes four products (together up to
// 260100) per vector step; blocks of this many bytes keep it below 2^31.
constexpr int32_t kBlock = 8192;

// n up to kBlock: the 32-bit totals cannot overflow.
void addPlain(const unsigned char* a, const unsigned char* b, int32_t n, PairMoments& sums)
{
    uint32_t sa = 0, sb = 0, aa = 0, bb = 0, ab = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t x = a[i];
        const uint32_t y = b[i];
        sa += x;
        sb += y;
        aa += x * x;
        bb += y * y;
        ab += x * y;
    }
    sums.a += sa;
    sums.b += sb;
    sums.aa += aa;
    sums.bb += bb;
    sums.ab += ab;
}

#ifdef LMSX_RASTER_MOMENTS_X86

__attribute__((target("avx2"))) uint64_t laneSum64(__m256i v)
{
    alignas(32) uint64_t w[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(w), v);
    return w[0] + w[1] + w[2] + w[3];
}

__attribute__((target("avx2"))) uint64_t laneSum32(__m256i v)
{
    alignas(32) uint32_t w[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(w), v);
    uint64_t sum = 0;
    for (uint32_t lane : w)
        sum += lane;
    return sum;
}

// 32 pairs per step: byte sums by sums of absolute differences from 0,
// products by 16-bit multiply-adds of the bytes widened.
__attribute__((target("avx2"))) int32_t addAvx2(const unsigned char* a, const unsigned char* b, int32_t n,
                                                PairMoments& sums)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i sa = zero, sb = zero, aa = zero, bb = zero, ab = zero;
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        sa = _mm256_add_epi64(sa, _mm256_sad_epu8(x, zero));
        sb = _mm256_add_epi64(sb, _mm256_sad_epu8(y, zero));
        const __m256i xl = _mm256_unpacklo_epi8(x, zero);
        const __m256i xh = _mm256_unpackhi_epi8(x, zero);
        const __m256i yl = _mm256_unpacklo_epi8(y, zero);
        const __m256i yh = _mm256_unpackhi_epi8(y, zero);
        aa = _mm256_add_epi32(aa, _mm256_add_epi32(_mm256_madd_epi16(xl, xl), _mm256_madd_epi16(xh, xh)));
        bb = _mm256_add_epi32(bb, _mm256_add_epi32(_mm256_madd_epi16(yl, yl), _mm256_madd_epi16(yh, yh)));
        ab = _mm256_add_epi32(ab, _mm256_add_epi32(_mm256_madd_epi16(xl, yl), _mm256_madd_epi16(xh, yh)));
    }
    sums.a += laneSum64(sa);
    sums.b += laneSum64(sb);
    sums.aa += laneSum32(aa);
    sums.bb += laneSum32(bb);
    sums.ab += laneSum32(ab);
    return i;
}

// The vector steps where the processor runs them; returns how many pairs
// they took (the plain loop, which the compiler vectorises for the
// baseline, does the rest).
int32_t addVector(const unsigned char* a, const unsigned char* b, int32_t n, PairMoments& sums)
{
    static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    return avx2 ? addAvx2(a, b, n, sums) : 0;
}

#else

int32_t addVector(const unsigned char*, const unsigned char*, int32_t, PairMoments&) { return 0; }

#endif

}  // namespace

void addPairMoments(const unsigned char* a, const unsigned char* b, int32_t n, PairMoments& sums)
{
    for (int32_t start = 0; start < n; start += kBlock) {
        const int32_t count = std::min(kBlock, n - start);
        const int32_t done = addVector(a + start, b + start, count, sums);
        addPlain(a + start + done, b + start + done, count - done, sums);
    }
}

}  // namespace lmsx::raster

// Sources compile in unity batches: the macro ends with this file.
#undef LMSX_RASTER_MOMENTS_X86
