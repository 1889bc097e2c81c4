// The correlator's AVX2 form: the sums of one pair by 16-bit products, the
// cross sums of several pairs per walk over the template, and the pixel-sum
// changes of a run sixteen moves at a time. The pixels are widened to 16
// bits before they are multiplied: the byte products of AVX2 saturate.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include <immintrin.h>

#include "sensorhw/ImageEngine.h"
#include "sensorhw/SpanCorrelationKernels.h"

namespace sensorhw::engine::span_kernels {

#define LMSX_AVX2_TARGET __attribute__((target("avx2")))

namespace avx2 {

// Sixteen bytes from kTailMask + r keep the last r of sixteen lanes.
alignas(16) constexpr uint8_t kTailMask[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                               0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

LMSX_AVX2_TARGET inline __m256i widen(const uint8_t* p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Adds the lanes into the sums and empties them.
LMSX_AVX2_TARGET inline void flushLanes(__m256i& a, __m256i& aa, __m256i& ab, __m256i& ab1, SpanSums& sums)
{
    sums.a += laneSum<uint32_t>(a);
    sums.aa += laneSum<uint32_t>(aa);
    sums.ab += laneSum<uint32_t>(ab);
    sums.ab1 += laneSum<uint32_t>(ab1);
    a = aa = ab = ab1 = _mm256_setzero_si256();
}

// Sixteen image bytes of a pair as the block kernel takes them: widened
// once and multiplied with the template bytes they meet at x (atX) and at
// x + 1 (atX1), both widened once per run. Each image byte of a span (its
// pixels and the one after) is taken by one chunk: where a chunk overlaps
// the one before, its template lanes there are zero.
struct alignas(32) Chunk {
    int16_t atX[16];
    int16_t atX1[16];
    ptrdiff_t offset;  // of the first image byte from the position
};

// One template pixel taken on its own, at `offset` from the position.
struct Pixel {
    size_t offset;
    uint32_t value;
};

// The two image bytes of a span of n pixels left past its whole chunks
// (bytes n - 1 and n): the template bytes they meet at x and at x + 1 as two
// 16-bit words each. A block takes them for all its pairs at once
// (addTails) instead of a chunk of sixteen.
struct Tail {
    ptrdiff_t offset;  // of image byte n - 1 from the position
    uint32_t atX;
    uint32_t atX1;
};

// A template as the block kernel walks it, and the span words and stream
// bytes it was built from: the runs of a search take one template at one
// place after another, and build it once.
struct BlockTemplate {
    std::vector<Chunk> chunks;
    std::vector<Tail> tails;
    std::vector<Pixel> pixels;
    std::vector<uint32_t> spans;
    std::vector<uint8_t> stream;

    bool builtFrom(const uint32_t* words, size_t count, const uint8_t* bytes, size_t streamBytes) const
    {
        return spans.size() == count && stream.size() == streamBytes &&
               std::equal(words, words + count, spans.begin()) && std::equal(bytes, bytes + streamBytes, stream.begin());
    }
};

constexpr size_t kChunk = 16;
// Chunks summed into the 32-bit lanes before they are emptied: a chunk
// gives a lane two products of at most 255 * 254.
constexpr size_t kFlushChunks = kFlushPixels / kChunk;

// Sixteen bytes from kWindow + 16 - lo keep lanes lo and up, from
// kWindow + 32 - hi lanes below hi (lo and hi from 0 to 16).
alignas(16) constexpr uint8_t kWindow[48] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                             0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,
                                             0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};

// Sixteen bytes from t with only lanes lo to hi - 1 kept, widened.
LMSX_AVX2_TARGET inline __m256i widenLanes(const uint8_t* t, ptrdiff_t lo, ptrdiff_t hi)
{
    const auto lane = [](ptrdiff_t v) { return static_cast<size_t>(std::clamp<ptrdiff_t>(v, 0, kChunk)); };
    const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kWindow + kChunk - lane(lo)));
    const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kWindow + 2 * kChunk - lane(hi)));
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    return _mm256_cvtepu8_epi16(_mm_and_si128(_mm_and_si128(from, below), bytes));
}

// The chunk whose image bytes start `start` bytes into a span of n pixels
// (t its template bytes, from `stream` on), taking the image bytes from
// `from` on (the chunk before it took those before). Image byte q meets
// template byte q at x and q - 1 at x + 1. The template is read from the
// byte before the chunk's on, up to the span's terminator; the stream's
// first span takes its first bytes from a copy between zeros instead.
LMSX_AVX2_TARGET inline void addChunk(const uint8_t* t, size_t n, const uint8_t* stream, size_t spanOffset,
                                      ptrdiff_t start, ptrdiff_t from, std::vector<Chunk>& chunks)
{
    alignas(16) uint8_t copy[3 * kChunk] = {};
    const uint8_t* bytes = t;
    if ((t - stream) + start - 1 < 0) {
        // Lanes from the pixel before the span to its sixteenth pixel.
        std::copy(t, t + std::min<size_t>(n, kChunk), copy + kChunk);
        bytes = copy + kChunk;
    }
    const auto pixels = static_cast<ptrdiff_t>(n);
    // Every member stored below: a chunk built in place would be zeroed first.
    Chunk c;
    _mm256_store_si256(reinterpret_cast<__m256i*>(c.atX), widenLanes(bytes + start, from - start, pixels - start));
    _mm256_store_si256(reinterpret_cast<__m256i*>(c.atX1),
                       widenLanes(bytes + start - 1, std::max<ptrdiff_t>(from, 1) - start, pixels + 1 - start));
    c.offset = static_cast<ptrdiff_t>(spanOffset) + start;
    chunks.push_back(c);
}

// The tail of a span of n pixels, t its template bytes: at x image byte
// n - 1 meets template byte n - 1 and byte n none; at x + 1 they meet
// template bytes n - 2 and n - 1.
inline Tail tailOf(const uint8_t* t, size_t n, size_t spanOffset)
{
    return Tail{static_cast<ptrdiff_t>(spanOffset + n - 1), t[n - 1], t[n - 2] | uint32_t{t[n - 1]} << 16};
}

// The template's chunks, tails and lone pixels, for a run whose positions
// have `extent` image bytes each (spanExtent). A span's n + 1 image bytes go
// in whole chunks; two bytes left over go in a tail, more in a last chunk
// that ends with them and overlaps the one before; a span of fewer bytes
// than a chunk reads back into the bytes before it, or where those are not in the image (a span near the
// position's start) forward past its end if the image holds them, else
// its pixels go alone.
LMSX_AVX2_TARGET void decodeTemplate(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                     const uint8_t* stream, size_t extent, BlockTemplate& out)
{
    out.chunks.clear();
    out.tails.clear();
    out.pixels.clear();
    for (SpanWalk span(image, spans, spanCount, stream); span.next();) {
        const size_t offset = static_cast<size_t>(span.pixels - image);
        const size_t n = span.count;
        const uint8_t* t = span.bytes;
        const auto bytes = static_cast<ptrdiff_t>(n + 1);
        ptrdiff_t start = 0;
        for (; start + static_cast<ptrdiff_t>(kChunk) <= bytes; start += kChunk) {
            addChunk(t, n, stream, offset, start, start, out.chunks);
        }
        if (start == bytes) {
            continue;
        }
        if (start > 0 && bytes - start == 2) {
            out.tails.push_back(tailOf(t, n, offset));
            continue;
        }
        const ptrdiff_t back = bytes - static_cast<ptrdiff_t>(kChunk);
        if (static_cast<ptrdiff_t>(offset) + back >= 0) {
            addChunk(t, n, stream, offset, back, start, out.chunks);
        } else if (offset + kChunk <= extent) {
            addChunk(t, n, stream, offset, 0, 0, out.chunks);
        } else {
            for (size_t k = 0; k < n; ++k) {
                out.pixels.push_back(Pixel{offset + k, t[k]});
            }
        }
    }
}

// Eight 32-bit lanes as the compiler's vectors: accumulated with +=, they
// stay in registers across the loop (intrinsic adds into an array of
// __m256i cost a register copy each). Unsigned: the sums are, and may pass
// 2^31.
using Lanes = uint32_t __attribute__((vector_size(32)));

// Adds a block's lanes into its totals and empties them.
template <size_t B>
LMSX_AVX2_TARGET inline void flushBlock(Lanes (&lanes)[2 * B], uint64_t (&totals)[2 * B])
{
#pragma GCC unroll 16
    for (size_t i = 0; i < 2 * B; ++i) {
        totals[i] += laneSum<uint32_t>(lanes[i]);
        lanes[i] = Lanes{};
    }
}

// Adds the tails' products into the totals of B pairs `step` pixels apart.
// Where the pairs' positions lie within eight bytes, one vector takes a
// tail for all of them: 32-bit lane r holds image bytes n - 1 and n of
// position r (as 16-bit words, from one load that ends with the last pair's
// byte n), multiplied with the tail's words; pair p reads lane p * step.
// A lane takes at most 2 * 255 * 255 per tail, so it is emptied every
// kFlushChunks tails. Pairs further apart take the tails one by one.
template <size_t B>
LMSX_AVX2_TARGET void addTails(const uint8_t* image, const std::vector<Tail>& tails, size_t step,
                               uint64_t (&totals)[2 * B])
{
    const size_t reach = (B - 1) * step;
    if (reach >= 8) {
        for (const Tail& tail : tails) {
#pragma GCC unroll 8
            for (size_t p = 0; p < B; ++p) {
                const uint8_t* a = image + p * step + tail.offset;
                totals[2 * p] += uint64_t{a[0]} * (tail.atX & 0xFFFF) + uint64_t{a[1]} * (tail.atX >> 16);
                totals[2 * p + 1] += uint64_t{a[0]} * (tail.atX1 & 0xFFFF) + uint64_t{a[1]} * (tail.atX1 >> 16);
            }
        }
        return;
    }
    // Byte 4r of the shuffle takes byte n - 1 of position r, 4r + 2 its
    // byte n; the load starts 14 - reach bytes before byte n - 1.
    alignas(32) uint8_t order[32];
    for (size_t r = 0; r < 8; ++r) {
        const auto at = static_cast<uint8_t>(14 - reach + r);
        const bool used = r <= reach;
        order[4 * r] = used ? at : 0x80;
        order[4 * r + 1] = 0x80;
        order[4 * r + 2] = used ? static_cast<uint8_t>(at + 1) : 0x80;
        order[4 * r + 3] = 0x80;
    }
    const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(order));
    // The load starts within the first pair's span: a span with a tail has
    // more than sixteen pixels.
    const auto back = static_cast<ptrdiff_t>(reach) - 14;
    Lanes x{}, x1{};
    uint64_t tailTotals[2][8] = {};
    const Tail* tail = tails.data();
    const Tail* const end = tail + tails.size();
    while (tail != end) {
        const Tail* const until = tail + std::min<size_t>(kFlushChunks, static_cast<size_t>(end - tail));
        for (; tail != until; ++tail) {
            const auto* at = reinterpret_cast<const __m128i*>(image + (tail->offset + back));
            const __m256i bytes = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(at)), shuffle);
            x += Lanes(_mm256_madd_epi16(bytes, _mm256_set1_epi32(static_cast<int>(tail->atX))));
            x1 += Lanes(_mm256_madd_epi16(bytes, _mm256_set1_epi32(static_cast<int>(tail->atX1))));
        }
        for (size_t r = 0; r < 8; ++r) {
            tailTotals[0][r] += x[r];
            tailTotals[1][r] += x1[r];
        }
        x = x1 = Lanes{};
    }
#pragma GCC unroll 8
    for (size_t p = 0; p < B; ++p) {
        totals[2 * p] += tailTotals[0][p * step];
        totals[2 * p + 1] += tailTotals[1][p * step];
    }
}

// The cross sums of B pairs of positions, `step` pixels apart (Step when
// it is not 0: the loads' offsets are then constants), in one walk over the
// template: each chunk's template bytes are loaded once and taken with the
// image at every pair of the block, and each pair's image bytes are
// widened once for x and x + 1. ab receives the sums at x and x + 1 of
// each pair. The lanes are emptied every kFlushChunks chunks.
template <size_t B, size_t Step>
LMSX_AVX2_TARGET void crossBlock(const uint8_t* image, const BlockTemplate& t, size_t runtimeStep, uint64_t* ab)
{
    const size_t step = Step != 0 ? Step : runtimeStep;
    Lanes lanes[2 * B] = {};
    uint64_t totals[2 * B] = {};
    const Chunk* chunk = t.chunks.data();
    const Chunk* const end = chunk + t.chunks.size();
    while (chunk != end) {
        const Chunk* const until = chunk + std::min<size_t>(kFlushChunks, static_cast<size_t>(end - chunk));
        for (; chunk != until; ++chunk) {
            const __m256i atX = _mm256_load_si256(reinterpret_cast<const __m256i*>(chunk->atX));
            const __m256i atX1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(chunk->atX1));
            const uint8_t* a = image + chunk->offset;
#pragma GCC unroll 8
            for (size_t p = 0; p < B; ++p) {
                const __m256i pixels = widen(a + p * step);
                lanes[2 * p] += Lanes(_mm256_madd_epi16(pixels, atX));
                lanes[2 * p + 1] += Lanes(_mm256_madd_epi16(pixels, atX1));
            }
        }
        flushBlock<B>(lanes, totals);
    }
    if (!t.tails.empty()) {
        addTails<B>(image, t.tails, step, totals);
    }
    for (const Pixel& pixel : t.pixels) {
#pragma GCC unroll 8
        for (size_t p = 0; p < B; ++p) {
            totals[2 * p] += uint64_t{image[p * step + pixel.offset]} * pixel.value;
            totals[2 * p + 1] += uint64_t{image[p * step + pixel.offset + 1]} * pixel.value;
        }
    }
#pragma GCC unroll 16
    for (size_t i = 0; i < 2 * B; ++i) {
        ab[i] = totals[i];
    }
}

// Adds 16-bit changes into 32-bit lanes, low the first eight, high the
// last eight, and empties them.
LMSX_AVX2_TARGET inline void widenChanges(__m256i& changes, __m256i& low, __m256i& high)
{
    low = _mm256_add_epi32(low, _mm256_cvtepi16_epi32(_mm256_castsi256_si128(changes)));
    high = _mm256_add_epi32(high, _mm256_cvtepi16_epi32(_mm256_extracti128_si256(changes, 1)));
    changes = _mm256_setzero_si256();
}

// The block kernel as the block driver calls it.
struct Blocks {
    const BlockTemplate& t;
    template <size_t B, size_t Step>
    LMSX_AVX2_TARGET void run(const uint8_t* image, size_t step, const int64_t*, uint64_t* ab) const
    {
        crossBlock<B, Step>(image, t, step, ab);
    }
};

}  // namespace avx2

// Pairs whose cross sums one walk over the template gives at once: two
// lanes each, in the sixteen registers.
constexpr size_t kAvx2BlockPairs = 4;

void crossBlocksAvx2(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                     size_t step, size_t count, const int64_t* sumA, uint64_t* ab)
{
    thread_local avx2::BlockTemplate t;
    size_t streamBytes = 0;
    for (size_t s = 0; s < spanCount; ++s) {
        streamBytes += spanBytes(spans[s]);
    }
    if (!t.builtFrom(spans, spanCount, stream, streamBytes)) {
        avx2::decodeTemplate(image, spans, spanCount, stream, spanExtent(spans, spanCount), t);
        t.spans.assign(spans, spans + spanCount);
        t.stream.assign(stream, stream + streamBytes);
    }
    crossBlocksAt<kAvx2BlockPairs>(avx2::Blocks{t}, image, step, count, sumA, ab);
}

// Products of sixteen pixels in one vector of 32-bit lanes, thirty-two
// pixels per step; a span's last pixels by its last sixteen again with
// those already summed masked out, so nothing past the span is read. The
// lanes are moved into the 64-bit sums before any of them can pass 2^32
// (each lane takes two products of at most 255 * 255 per sixteen pixels).
LMSX_AVX2_TARGET void spanSumsAvx2(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                   const uint8_t* stream, SpanSums& sums)
{
    using avx2::widen;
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
            accA = _mm256_add_epi32(accA, _mm256_madd_epi16(_mm256_add_epi16(a0, c0), ones));
            accAA = _mm256_add_epi32(accAA, _mm256_add_epi32(_mm256_madd_epi16(a0, a0), _mm256_madd_epi16(c0, c0)));
            accAB = _mm256_add_epi32(accAB, _mm256_add_epi32(_mm256_madd_epi16(a0, b), _mm256_madd_epi16(c0, d)));
            accAB1 = _mm256_add_epi32(accAB1, _mm256_add_epi32(_mm256_madd_epi16(a1, b), _mm256_madd_epi16(c1, d)));
        }
        for (; k + 16 <= n; k += 16) {
            const __m256i a0 = widen(a + k);
            const __m256i a1 = widen(a + k + 1);
            const __m256i b = widen(t + k);
            accA = _mm256_add_epi32(accA, _mm256_madd_epi16(a0, ones));
            accAA = _mm256_add_epi32(accAA, _mm256_madd_epi16(a0, a0));
            accAB = _mm256_add_epi32(accAB, _mm256_madd_epi16(a0, b));
            accAB1 = _mm256_add_epi32(accAB1, _mm256_madd_epi16(a1, b));
        }
        if (k < n && n >= 16) {
            // The last sixteen pixels of the span again, those already
            // summed masked out: no read past the span.
            const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(avx2::kTailMask + (n - k)));
            const size_t at = n - 16;
            const __m256i a0 =
                _mm256_cvtepu8_epi16(_mm_and_si128(keep, _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at))));
            const __m256i a1 = widen(a + at + 1);
            const __m256i b = _mm256_cvtepu8_epi16(
                _mm_and_si128(keep, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at))));
            accA = _mm256_add_epi32(accA, _mm256_madd_epi16(a0, ones));
            accAA = _mm256_add_epi32(accAA, _mm256_madd_epi16(a0, a0));
            accAB = _mm256_add_epi32(accAB, _mm256_madd_epi16(a0, b));
            accAB1 = _mm256_add_epi32(accAB1, _mm256_madd_epi16(a1, b));
            k = n;
        }
        lanePixels += k;
        for (; k < n; ++k) {
            const uint64_t b = t[k];
            const uint64_t p0 = a[k];
            sums.a += p0;
            sums.aa += p0 * p0;
            sums.ab += p0 * b;
            sums.ab1 += a[k + 1] * b;
        }
        sums.slide(a, n);
        if (lanePixels >= kFlushPixels) {
            avx2::flushLanes(accA, accAA, accAB, accAB1, sums);
            lanePixels = 0;
        }
    }
    avx2::flushLanes(accA, accAA, accAB, accAB1, sums);
}

// pixelSumSteps with sixteen moves in one vector: the changes in 16-bit
// lanes (emptied into 32-bit ones every 128 spans, before 128 changes of at
// most 255 could pass 2^15), their squares' changes (e - l) * (e + l) in
// 32-bit lanes. The last block of moves ends at the last move, overlapping
// the one before, so that no load reads past the run; runs of fewer than
// sixteen moves go the plain way.
LMSX_AVX2_TARGET void pixelSumStepsAvx2(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                        const uint8_t* stream, size_t positions, std::vector<int32_t>& steps,
                                        std::vector<int32_t>& squareSteps)
{
    if (positions < kStepBlock + 1) {
        pixelSumSteps(image, spans, spanCount, stream, positions, steps, squareSteps);
        return;
    }
    thread_local std::vector<std::pair<const uint8_t*, size_t>> ends;
    spanEnds(image, spans, spanCount, stream, ends);
    steps.resize(positions);
    squareSteps.resize(positions);
    constexpr size_t kSpansPer16Bits = 128;
    for (size_t x = 1; x < positions; x += kStepBlock) {
        const size_t at = std::min(x, positions - kStepBlock);
        __m256i changes = _mm256_setzero_si256();
        __m256i low = _mm256_setzero_si256();   // moves 0-7
        __m256i high = _mm256_setzero_si256();  // moves 8-15
        __m256i squaresLow = _mm256_setzero_si256();   // moves 0-3 and 8-11
        __m256i squaresHigh = _mm256_setzero_si256();  // moves 4-7 and 12-15
        size_t inChanges = 0;
        for (const auto& [first, count] : ends) {
            const uint8_t* out = first + at - 1;
            const __m256i l = avx2::widen(out);
            const __m256i e = avx2::widen(out + count);
            const __m256i d = _mm256_sub_epi16(e, l);
            const __m256i s = _mm256_add_epi16(e, l);
            changes = _mm256_add_epi16(changes, d);
            const __m256i productLow = _mm256_mullo_epi16(d, s);
            const __m256i productHigh = _mm256_mulhi_epi16(d, s);
            squaresLow = _mm256_add_epi32(squaresLow, _mm256_unpacklo_epi16(productLow, productHigh));
            squaresHigh = _mm256_add_epi32(squaresHigh, _mm256_unpackhi_epi16(productLow, productHigh));
            if (++inChanges == kSpansPer16Bits) {
                avx2::widenChanges(changes, low, high);
                inChanges = 0;
            }
        }
        avx2::widenChanges(changes, low, high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&steps[at]), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&steps[at + 8]), high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&squareSteps[at]),
                            _mm256_permute2x128_si256(squaresLow, squaresHigh, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&squareSteps[at + 8]),
                            _mm256_permute2x128_si256(squaresLow, squaresHigh, 0x31));
    }
}

#undef LMSX_AVX2_TARGET

}  // namespace sensorhw::engine::span_kernels
