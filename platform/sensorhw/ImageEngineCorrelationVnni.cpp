// The correlator's AVX-512 VNNI form: the sums of one pair by byte dot
// products, the cross sums of several pairs per walk over the template, and
// the pixel-sum changes of a run sixteen moves at a time.
#include <algorithm>
#include <utility>
#include <vector>

#include <immintrin.h>

#include "sensorhw/SpanCorrelationKernels.h"

namespace sensorhw::engine::span_kernels {

// Sixty-four pixels at a time by byte dot products, a span's last 1 to 64
// pixels by a chunk of 32 or 64 lanes whose other lanes' loads are masked
// off (narrow vectors cost less where a span ends just past a chunk). The
// products take the template and the image as signed bytes (value - 128),
// the sums add 128 times the pixel sums back at the end: a * b =
// a * (b - 128) + 128 * a, exactly. A 32-bit lane gets four products of
// at most 255 * 128 in magnitude per chunk, so lanes are emptied after
// kFlushChunks chunks (and at most one span's 64 more), long before they
// could pass 2^31.
#define LMSX_VNNI_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vnni")))

constexpr size_t kChunk = 64;
constexpr size_t kFlushChunks = kFlushPixels / kChunk;

// The lanes of the sums, 64 or 32 bytes wide.
struct VnniLanes {
    __m512i a, aa, ab, ab1;
};
struct NarrowLanes {
    __m256i a, aa, ab, ab1;
};

// The chunks' sums so far, the products biased as above.
struct VnniTotals {
    int64_t a = 0, aa = 0, ab = 0, ab1 = 0;
};

// Adds the lanes of both sets into the totals and empties them (all the
// chunks since the last flush give a lane at most 4160 * 130560 < 2^30
// in magnitude, so the two sets' sum fits 32 bits).
LMSX_VNNI_TARGET inline void flushLanes(VnniLanes& l, VnniLanes& m, VnniTotals& totals)
{
    totals.a += laneSum<int32_t>(_mm512_add_epi32(l.a, m.a));
    totals.aa += laneSum<int32_t>(_mm512_add_epi32(l.aa, m.aa));
    totals.ab += laneSum<int32_t>(_mm512_add_epi32(l.ab, m.ab));
    totals.ab1 += laneSum<int32_t>(_mm512_add_epi32(l.ab1, m.ab1));
    l.a = l.aa = l.ab = l.ab1 = _mm512_setzero_si512();
    m = l;
}

// The byte operations of a chunk at either width: value - 128 as a signed
// byte, and the dot products of unsigned and signed bytes.
LMSX_VNNI_TARGET inline __m512i signedBytes(__m512i v) { return _mm512_xor_si512(v, _mm512_set1_epi8(-128)); }
LMSX_VNNI_TARGET inline __m256i signedBytes(__m256i v) { return _mm256_xor_si256(v, _mm256_set1_epi8(-128)); }
LMSX_VNNI_TARGET inline __m512i dot(__m512i sums, __m512i u, __m512i s) { return _mm512_dpbusd_epi32(sums, u, s); }
LMSX_VNNI_TARGET inline __m256i dot(__m256i sums, __m256i u, __m256i s) { return _mm256_dpbusd_epi32(sums, u, s); }
LMSX_VNNI_TARGET inline __m512i byteSum(__m512i sums, __m512i u) { return dot(sums, u, _mm512_set1_epi8(1)); }
LMSX_VNNI_TARGET inline __m256i byteSum(__m256i sums, __m256i u) { return dot(sums, u, _mm256_set1_epi8(1)); }

// One chunk's sums: a0 and a1 the image at x and x + 1, t the template.
template <class Lanes, class V>
LMSX_VNNI_TARGET inline void chunkSums(Lanes& l, V a0, V a1, V t)
{
    t = signedBytes(t);
    l.a = byteSum(l.a, a0);
    l.aa = dot(l.aa, a0, signedBytes(a0));
    l.ab = dot(l.ab, a0, t);
    l.ab1 = dot(l.ab1, a1, t);
}

// Adds narrow lanes into the low half of wide ones.
LMSX_VNNI_TARGET inline __m512i addLow(__m512i wide, __m256i narrow)
{
    return _mm512_add_epi32(wide, _mm512_maskz_broadcast_i64x4(0x0F, narrow));
}

// Moves the narrow lanes into the wide ones.
LMSX_VNNI_TARGET inline void widenLanes(NarrowLanes& n, VnniLanes& l)
{
    l.a = addLow(l.a, n.a);
    l.aa = addLow(l.aa, n.aa);
    l.ab = addLow(l.ab, n.ab);
    l.ab1 = addLow(l.ab1, n.ab1);
    n.a = n.aa = n.ab = n.ab1 = _mm256_setzero_si256();
}

LMSX_VNNI_TARGET void spanSumsVnni(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                   const uint8_t* stream, SpanSums& sums)
{
    const __m512i zero = _mm512_setzero_si512();
    VnniLanes l{zero, zero, zero, zero};
    // A span's last chunk goes to lanes of its own: the two chains of dot
    // products then overlap instead of waiting on each other.
    VnniLanes last{zero, zero, zero, zero};
    NarrowLanes narrow{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    VnniTotals totals;
    // Kept in locals: stores through `sums` could alias the pixels and
    // would make the compiler reload them.
    int64_t enteringA = 0, enteringAA = 0;
    size_t chunks = 0;
    for (SpanWalk span(image, spans, spanCount, stream); span.next();) {
        const uint8_t* a = span.pixels;
        const uint8_t* t = span.bytes;  // the template bytes
        const size_t n = span.count;
        size_t k = 0;
        for (; k + kChunk < n; k += kChunk) {
            chunkSums(l, _mm512_loadu_si512(a + k), _mm512_loadu_si512(a + k + 1), _mm512_loadu_si512(t + k));
        }
        if (n - k == 1) {
            // One pixel past a whole chunk (spans of 65, 129, ... pixels):
            // added here, biased as the lanes are, instead of by a chunk of its own.
            const int64_t b = int64_t{t[k]} - 128;
            totals.a += a[k];
            totals.aa += int64_t{a[k]} * (int64_t{a[k]} - 128);
            totals.ab += a[k] * b;
            totals.ab1 += a[k + 1] * b;
        } else if (n - k <= kChunk / 2) {
            const __mmask32 lanes = ~__mmask32{0} >> (kChunk / 2 - (n - k));
            chunkSums(narrow, _mm256_maskz_loadu_epi8(lanes, a + k), _mm256_maskz_loadu_epi8(lanes, a + k + 1),
                            _mm256_maskz_loadu_epi8(lanes, t + k));
        } else {
            const __mmask64 lanes = ~__mmask64{0} >> (kChunk - (n - k));
            chunkSums(last, _mm512_maskz_loadu_epi8(lanes, a + k), _mm512_maskz_loadu_epi8(lanes, a + k + 1),
                            _mm512_maskz_loadu_epi8(lanes, t + k));
        }
        enteringA += int64_t{a[n]} - a[0];
        enteringAA += int64_t{a[n]} * a[n] - int64_t{a[0]} * a[0];
        chunks += k / kChunk + 1;
        if (chunks >= kFlushChunks) {
            widenLanes(narrow, last);
            flushLanes(l, last, totals);
            chunks = 0;
        }
    }
    widenLanes(narrow, last);
    flushLanes(l, last, totals);
    sums.a = static_cast<uint64_t>(totals.a);
    sums.aa = static_cast<uint64_t>(totals.aa + 128 * totals.a);
    sums.enteringA = enteringA;
    sums.enteringAA = enteringAA;
    // The x + 1 pixels' sum, for ab1's bias, is the x pixels' one slid.
    sums.ab = static_cast<uint64_t>(totals.ab + 128 * totals.a);
    sums.ab1 = static_cast<uint64_t>(totals.ab1 + 128 * (totals.a + enteringA));
}

// Pairs whose cross sums one walk over the template gives at once.
constexpr size_t kBlockPairs = 8;

// The chunk widths of the block kernel: 64 bytes, or 32 where no span is
// longer (half the work per chunk on processors that split wide vectors).
struct Bytes64 {
    using V = __m512i;
    using Mask = __mmask64;
    static constexpr size_t bytes = 64;
    LMSX_VNNI_TARGET static V zero() { return _mm512_setzero_si512(); }
    LMSX_VNNI_TARGET static V load(Mask keep, const uint8_t* p) { return _mm512_maskz_loadu_epi8(keep, p); }
};
struct Bytes32 {
    using V = __m256i;
    using Mask = __mmask32;
    static constexpr size_t bytes = 32;
    LMSX_VNNI_TARGET static V zero() { return _mm256_setzero_si256(); }
    LMSX_VNNI_TARGET static V load(Mask keep, const uint8_t* p) { return _mm256_maskz_loadu_epi8(keep, p); }
};

// Adds a block's lanes into its totals and empties them.
template <class W, size_t B>
LMSX_VNNI_TARGET inline void flushBlock(typename W::V (&lanes)[2 * B], int64_t (&totals)[2 * B])
{
#pragma GCC unroll 16
    for (size_t i = 0; i < 2 * B; ++i) {
        totals[i] += laneSum<int32_t>(lanes[i]);
        lanes[i] = W::zero();
    }
}

// A span as the block kernels walk it: decoded once per run rather than once
// per block, with its chunk loads' masks at hand.
struct BlockSpan {
    size_t offset;         // of its first pixel from the position
    const uint8_t* bytes;  // the template bytes
    size_t chunks;         // whole or masked chunks, the one pixel past a whole chunk not counted
    uint64_t lastKeep;     // the lanes the last chunk loads
    bool tail;             // one pixel past a whole chunk
};

// The template's spans, empty ones left out, for chunks of `width` bytes.
template <size_t width>
void decodeBlockSpans(const uint32_t* spans, size_t spanCount, const uint8_t* stream, std::vector<BlockSpan>& out)
{
    out.clear();
    for (size_t s = 0, at = 0; s < spanCount; ++s) {
        const size_t bytes = spanBytes(spans[s]);
        if (bytes == 0) {
            continue;
        }
        const size_t n = bytes - 1;  // the terminator not counted
        const bool tail = n % width == 1;
        const size_t covered = tail ? n - 1 : n;
        const size_t chunks = (covered + width - 1) / width;
        const size_t rest = chunks == 0 ? 0 : covered - (chunks - 1) * width;
        const uint64_t keep = rest >= 64 ? ~uint64_t{0} : (uint64_t{1} << rest) - 1;
        out.push_back(BlockSpan{spanOffset(spans[s]), stream + at, chunks, keep, tail});
        at += bytes;
    }
}

// The cross sums of B pairs of positions, `step` pixels apart (Step when
// it is not 0: the loads' offsets are then constants), in one walk over the
// template: each template chunk is loaded once and taken with the image at
// every position of the block. sumA holds the pixel sums at x and x + 1 of
// each pair, which take the products' bias off; ab receives the sums at x
// and x + 1 of each pair. Lanes are emptied as in spanSumsVnni.
template <class W, size_t B, size_t Step>
LMSX_VNNI_TARGET void crossBlockVnni(const uint8_t* image, const BlockSpan* spans, size_t spanCount,
                                     size_t runtimeStep, const int64_t* sumA, uint64_t* ab)
{
    using V = typename W::V;
    using Mask = typename W::Mask;
    const size_t step = Step != 0 ? Step : runtimeStep;
    V lanes[2 * B];
#pragma GCC unroll 16
    for (V& l : lanes) {
        l = W::zero();
    }
    int64_t totals[2 * B] = {};
    // A span's one pixel past a whole chunk (spans of 65, 129, ...
    // pixels) is taken at every position of the block at once where they
    // lie within sixteen bytes: lane i the products at offset i.
    const size_t reach = (B - 1) * step + 2;
    const bool foldTails = reach <= 16;
    const __mmask16 reachLanes = static_cast<__mmask16>((1u << std::min<size_t>(reach, 16)) - 1);
    __m512i tails = _mm512_setzero_si512();
    size_t chunks = 0;
    for (const BlockSpan* span = spans; span != spans + spanCount; ++span) {
        const uint8_t* a = image + span->offset;
        const uint8_t* t = span->bytes;
        for (size_t c = 0; c < span->chunks; ++c) {
            const Mask keep = c + 1 < span->chunks ? static_cast<Mask>(~Mask{0}) : static_cast<Mask>(span->lastKeep);
            const size_t k = c * W::bytes;
            const V tb = signedBytes(W::load(keep, t + k));
#pragma GCC unroll 8
            for (size_t p = 0; p < B; ++p) {
                const uint8_t* at = a + p * step + k;
                lanes[2 * p] = dot(lanes[2 * p], W::load(keep, at), tb);
                lanes[2 * p + 1] = dot(lanes[2 * p + 1], W::load(keep, at + 1), tb);
            }
        }
        chunks += span->chunks;
        if (span->tail) {
            // Biased as the lanes are; a tail lane takes at most 511
            // products of 255 * 128 in magnitude.
            const size_t k = span->chunks * W::bytes;
            const int32_t b = int32_t{t[k]} - 128;
            if (foldTails) {
                const __m512i pixels = _mm512_maskz_cvtepu8_epi32(reachLanes, _mm_maskz_loadu_epi8(reachLanes, a + k));
                tails = _mm512_add_epi32(tails, _mm512_mullo_epi32(pixels, _mm512_set1_epi32(b)));
            } else {
#pragma GCC unroll 8
                for (size_t p = 0; p < B; ++p) {
                    totals[2 * p] += a[p * step + k] * b;
                    totals[2 * p + 1] += a[p * step + k + 1] * b;
                }
            }
        }
        if (chunks >= kFlushChunks) {
            flushBlock<W, B>(lanes, totals);
            chunks = 0;
        }
    }
    flushBlock<W, B>(lanes, totals);
    if (foldTails) {
        alignas(64) int32_t tail[16];
        _mm512_store_si512(tail, tails);
#pragma GCC unroll 8
        for (size_t p = 0; p < B; ++p) {
            totals[2 * p] += tail[p * step];
            totals[2 * p + 1] += tail[p * step + 1];
        }
    }
#pragma GCC unroll 16
    for (size_t i = 0; i < 2 * B; ++i) {
        ab[i] = static_cast<uint64_t>(totals[i] + 128 * sumA[i]);
    }
}

// The block kernel at one chunk width as the block driver calls it.
template <class W>
struct VnniBlocks {
    const BlockSpan* spans;
    size_t spanCount;
    template <size_t B, size_t Step>
    LMSX_VNNI_TARGET void run(const uint8_t* image, size_t step, const int64_t* sumA, uint64_t* ab) const
    {
        crossBlockVnni<W, B, Step>(image, spans, spanCount, step, sumA, ab);
    }
};

LMSX_VNNI_TARGET void crossBlocksVnni(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                      const uint8_t* stream, size_t step, size_t count, const int64_t* sumA,
                                      uint64_t* ab)
{
    size_t longest = 0;
    for (size_t s = 0; s < spanCount; ++s) {
        longest = std::max(longest, spanBytes(spans[s]));
    }
    thread_local std::vector<BlockSpan> decoded;
    // A span's bytes hold its pixels and the terminator.
    if (longest <= Bytes32::bytes + 1) {
        decodeBlockSpans<Bytes32::bytes>(spans, spanCount, stream, decoded);
        crossBlocksAt<kBlockPairs>(VnniBlocks<Bytes32>{decoded.data(), decoded.size()}, image, step, count, sumA, ab);
    } else {
        decodeBlockSpans<Bytes64::bytes>(spans, spanCount, stream, decoded);
        crossBlocksAt<kBlockPairs>(VnniBlocks<Bytes64>{decoded.data(), decoded.size()}, image, step, count, sumA, ab);
    }
}

// pixelSumSteps with sixteen moves in the 32-bit lanes of one vector, the
// spans decoded once for all the blocks of moves.
LMSX_VNNI_TARGET void pixelSumStepsVnni(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                        const uint8_t* stream, size_t positions, std::vector<int32_t>& steps,
                                        std::vector<int32_t>& squareSteps)
{
    // Each span's first pixel and the pixel after its last.
    thread_local std::vector<std::pair<const uint8_t*, size_t>> ends;
    spanEnds(image, spans, spanCount, stream, ends);
    steps.resize(positions + kStepBlock);
    squareSteps.resize(positions + kStepBlock);
    for (size_t x = 1; x < positions; x += kStepBlock) {
        const auto lanes = static_cast<__mmask16>(positions - x >= kStepBlock ? 0xFFFF : (1u << (positions - x)) - 1);
        __m512i da = _mm512_setzero_si512();
        __m512i daa = _mm512_setzero_si512();
        for (const auto& [first, count] : ends) {
            const uint8_t* out = first + x - 1;
            const __m512i l = _mm512_maskz_cvtepu8_epi32(lanes, _mm_maskz_loadu_epi8(lanes, out));
            const __m512i e = _mm512_maskz_cvtepu8_epi32(lanes, _mm_maskz_loadu_epi8(lanes, out + count));
            const __m512i d = _mm512_sub_epi32(e, l);
            da = _mm512_add_epi32(da, d);
            daa = _mm512_add_epi32(daa, _mm512_mullo_epi32(d, _mm512_add_epi32(e, l)));
        }
        _mm512_storeu_si512(&steps[x], da);
        _mm512_storeu_si512(&squareSteps[x], daa);
    }
}

#undef LMSX_VNNI_TARGET

}  // namespace sensorhw::engine::span_kernels
