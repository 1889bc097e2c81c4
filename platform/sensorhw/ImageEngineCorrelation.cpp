// The correlator's sums of a span template at pairs of adjacent positions:
// a plain form, and AVX2 and AVX-512 VNNI forms chosen by the processor. All
// give the same 40-bit sums. The pixel sums of a run of pairs follow from
// the first pair's by what enters and leaves each span; only the cross
// sums with the template are summed afresh at every pair, by the VNNI form
// for several pairs per walk over the template.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include <immintrin.h>

#include "sensorhw/ImageEngine.h"
#include "sensorhw/PixelLoops.h"
#include "sensorhw/SpanCorrelationKernels.h"

namespace sensorhw::engine {

using namespace span_kernels;

namespace {

template <Sums kind>
void spanSumsScalar(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                    SpanSums& sums)
{
    for (SpanWalk span(image, spans, spanCount, stream); span.next();) {
        const uint8_t* a = span.pixels;
        const uint8_t* t = span.bytes;  // the template bytes
        // One span's sums fit 32 bits (at most 4093 pixels of 255 * 255).
        uint32_t a0 = 0, aa0 = 0, ab0 = 0, ab1 = 0;
        const size_t n = span.count;
        for (size_t k = 0; k < n; ++k) {
            const uint32_t b = t[k];
            const uint32_t p0 = a[k];
            a0 += p0;
            aa0 += p0 * p0;
            ab0 += p0 * b;
            ab1 += a[k + 1] * b;
        }
        if constexpr (kind == Sums::all) {
            sums.a += a0;
            sums.aa += aa0;
            sums.slide(a, n);
        }
        sums.ab += ab0;
        sums.ab1 += ab1;
    }
}

// Sixteen bytes from kTailMask + r keep the last r of sixteen lanes.
alignas(16) constexpr uint8_t kTailMask[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                               0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

__attribute__((target("avx2"))) inline __m256i widen(const uint8_t* p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Adds the lanes into the sums and empties them.
__attribute__((target("avx2"))) inline void flushLanes(__m256i& a, __m256i& aa, __m256i& ab, __m256i& ab1,
                                                       SpanSums& sums)
{
    alignas(32) uint32_t lanes[4][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), aa);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), ab);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[3]), ab1);
    for (int i = 0; i < 8; ++i) {
        sums.a += lanes[0][i];
        sums.aa += lanes[1][i];
        sums.ab += lanes[2][i];
        sums.ab1 += lanes[3][i];
    }
    a = aa = ab = ab1 = _mm256_setzero_si256();
}

// Products of sixteen pixels in one vector of 32-bit lanes, thirty-two
// pixels per step; a span's last pixels by its last sixteen again with
// those already summed masked out, so nothing past the span is read. The
// lanes are moved into the 64-bit sums before any of them can pass 2^32
// (each lane takes two products of at most 255 * 255 per sixteen pixels).
template <Sums kind>
__attribute__((target("avx2"))) void spanSumsAvx2(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                                  const uint8_t* stream, SpanSums& sums)
{
    constexpr bool pixelSums = kind == Sums::all;
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i accA = _mm256_setzero_si256();
    __m256i accAA = _mm256_setzero_si256();
    __m256i accAB = _mm256_setzero_si256();
    __m256i accAB1 = _mm256_setzero_si256();
    size_t lanePixels = 0;
    for (SpanWalk span(image, spans, spanCount, stream); span.next();) {
        const uint8_t* a = span.pixels;
        const uint8_t* t = span.bytes;  // the template bytes
        const size_t n = span.count;
        size_t k = 0;
        for (; k + 32 <= n; k += 32) {
            const __m256i a0 = widen(a + k);
            const __m256i a1 = widen(a + k + 1);
            const __m256i b = widen(t + k);
            const __m256i c0 = widen(a + k + 16);
            const __m256i c1 = widen(a + k + 17);
            const __m256i d = widen(t + k + 16);
            if constexpr (pixelSums) {
                accA = _mm256_add_epi32(accA, _mm256_madd_epi16(_mm256_add_epi16(a0, c0), ones));
                accAA = _mm256_add_epi32(accAA, _mm256_add_epi32(_mm256_madd_epi16(a0, a0), _mm256_madd_epi16(c0, c0)));
            }
            accAB = _mm256_add_epi32(accAB, _mm256_add_epi32(_mm256_madd_epi16(a0, b), _mm256_madd_epi16(c0, d)));
            accAB1 = _mm256_add_epi32(accAB1, _mm256_add_epi32(_mm256_madd_epi16(a1, b), _mm256_madd_epi16(c1, d)));
        }
        for (; k + 16 <= n; k += 16) {
            const __m256i a0 = widen(a + k);
            const __m256i a1 = widen(a + k + 1);
            const __m256i b = widen(t + k);
            if constexpr (pixelSums) {
                accA = _mm256_add_epi32(accA, _mm256_madd_epi16(a0, ones));
                accAA = _mm256_add_epi32(accAA, _mm256_madd_epi16(a0, a0));
            }
            accAB = _mm256_add_epi32(accAB, _mm256_madd_epi16(a0, b));
            accAB1 = _mm256_add_epi32(accAB1, _mm256_madd_epi16(a1, b));
        }
        if (k < n && n >= 16) {
            // The last sixteen pixels of the span again, those already
            // summed masked out: no read past the span.
            const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTailMask + (n - k)));
            const size_t at = n - 16;
            const __m256i a0 =
                _mm256_cvtepu8_epi16(_mm_and_si128(keep, _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at))));
            const __m256i a1 = widen(a + at + 1);
            const __m256i b = _mm256_cvtepu8_epi16(
                _mm_and_si128(keep, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at))));
            if constexpr (pixelSums) {
                accA = _mm256_add_epi32(accA, _mm256_madd_epi16(a0, ones));
                accAA = _mm256_add_epi32(accAA, _mm256_madd_epi16(a0, a0));
            }
            accAB = _mm256_add_epi32(accAB, _mm256_madd_epi16(a0, b));
            accAB1 = _mm256_add_epi32(accAB1, _mm256_madd_epi16(a1, b));
            k = n;
        }
        lanePixels += k;
        for (; k < n; ++k) {
            const uint64_t b = t[k];
            const uint64_t p0 = a[k];
            if constexpr (pixelSums) {
                sums.a += p0;
                sums.aa += p0 * p0;
            }
            sums.ab += p0 * b;
            sums.ab1 += a[k + 1] * b;
        }
        if constexpr (pixelSums) {
            sums.slide(a, n);
        }
        if (lanePixels >= kFlushPixels) {
            flushLanes(accA, accAA, accAB, accAB1, sums);
            lanePixels = 0;
        }
    }
    flushLanes(accA, accAA, accAB, accAB1, sums);
}

// The changes of the pixel sums over a block of kStepBlock one-pixel moves:
// a[j] (and aa[j]) the pixels entering minus those leaving all spans on the
// move to position j of the block, `count` of them (at most kStepBlock).

template <size_t count>
inline void stepBlock(const std::vector<const uint8_t*>& leaving, const std::vector<size_t>& lengths, size_t from,
                      int32_t* a, int32_t* aa)
{
    int32_t da[kStepBlock] = {};
    int32_t daa[kStepBlock] = {};
    for (size_t s = 0; s < leaving.size(); ++s) {
        const uint8_t* out = leaving[s] + from;
        const uint8_t* in = out + lengths[s];
        for (size_t j = 0; j < count; ++j) {
            const int32_t e = in[j];
            const int32_t l = out[j];
            da[j] += e - l;
            daa[j] += e * e - l * l;
        }
    }
    std::copy(da, da + count, a);
    std::copy(daa, daa + count, aa);
}

// What each one-pixel move along a row changes in the pixel sums: steps[x]
// (and squareSteps[x]) the pixels entering minus those leaving all spans
// from position x - 1 to x, for x from 1 to positions - 1 (the vectors may
// hold more). Sixteen moves at a time over all spans, so that the changes
// stay in registers.
LMSX_PIXEL_LOOP void pixelSumSteps(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                   const uint8_t* stream, size_t positions, std::vector<int32_t>& steps,
                                   std::vector<int32_t>& squareSteps)
{
    thread_local std::vector<const uint8_t*> leaving;
    thread_local std::vector<size_t> lengths;
    leaving.clear();
    lengths.clear();
    for (SpanWalk span(image, spans, spanCount, stream); span.next();) {
        leaving.push_back(span.pixels);
        lengths.push_back(span.count);
    }
    // At most 511 spans of a change of 255 * 255 each: 32 bits hold the sums.
    steps.resize(positions);
    squareSteps.resize(positions);
    size_t x = 1;
    for (; x + kStepBlock <= positions; x += kStepBlock) {
        stepBlock<kStepBlock>(leaving, lengths, x - 1, &steps[x], &squareSteps[x]);
    }
    for (; x < positions; ++x) {
        stepBlock<1>(leaving, lengths, x - 1, &steps[x], &squareSteps[x]);
    }
}

// The cross sums of count pairs, `step` pixels apart, one pair at a time:
// for kernels without a block form.
template <SpanSumsKernel crossOnly>
void crossOneByOne(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                   size_t step, size_t count, const int64_t* sumA, uint64_t* ab)
{
    for (size_t p = 0; p < count; ++p) {
        SpanSums s;
        s.a = static_cast<uint64_t>(sumA[2 * p]);
        s.enteringA = sumA[2 * p + 1] - sumA[2 * p];
        crossOnly(image + p * step, spans, spanCount, stream, s);
        ab[2 * p] = s.ab;
        ab[2 * p + 1] = s.ab1;
    }
}

}  // namespace

std::vector<SpanCorrelationVersion> spanCorrelationVersions()
{
    return {
        {"plain",
         correlateRunsWith<spanSumsScalar<Sums::all>, pixelSumSteps, crossOneByOne<spanSumsScalar<Sums::crossOnly>>>,
         true},
        {"avx2", correlateRunsWith<spanSumsAvx2<Sums::all>, pixelSumSteps, crossOneByOne<spanSumsAvx2<Sums::crossOnly>>>,
         __builtin_cpu_supports("avx2") != 0},
        {"avx512vnni", correlateRunsWith<spanSumsVnni, pixelSumStepsVnni, crossBlocksVnni>,
         __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
             __builtin_cpu_supports("avx512vnni") != 0},
    };
}

size_t spanExtent(const uint32_t* spans, size_t spanCount)
{
    size_t extent = 0;
    for (size_t s = 0; s < spanCount; ++s) {
        extent = std::max(extent, spanOffset(spans[s]) + spanBytes(spans[s]) + 1);
    }
    return extent;
}

namespace {

// The fastest version this processor runs, none above the cap.
const SpanCorrelationVersion& chosenVersion()
{
    static const SpanCorrelationVersion chosen = [] {
        const std::vector<SpanCorrelationVersion> versions = spanCorrelationVersions();
        const char* cap = std::getenv("LMSX_CORRELATOR_PATH");
        const auto named = std::find_if(versions.begin(), versions.end(), [&](const SpanCorrelationVersion& v) {
            return cap != nullptr && std::strcmp(cap, v.name) == 0;
        });
        const auto highest = named == versions.end() ? versions.end() : named + 1;
        // The plain version runs everywhere.
        return *std::find_if(std::make_reverse_iterator(highest), versions.rend(),
                             [](const SpanCorrelationVersion& v) { return v.supported; });
    }();
    return chosen;
}

}  // namespace

const char* spanCorrelationPath() { return chosenVersion().name; }

void spanCorrelationRuns(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                         size_t pairs, size_t step, uint32_t* words)
{
    static const SpanCorrelationKernel kernel = chosenVersion().kernel;
    // Long runs in parts, each from full sums: the per-move scratch stays small.
    constexpr size_t kPart = 256;
    for (size_t done = 0; done < pairs; done += kPart) {
        kernel(image + done * step, spans, spanCount, stream, std::min(kPart, pairs - done), step, words + 7 * done);
    }
}

void spanCorrelation(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                     uint32_t words[7])
{
    spanCorrelationRuns(image, spans, spanCount, stream, 1, 0, words);
}

}  // namespace sensorhw::engine
