// The correlator's sums of a span template at pairs of adjacent positions:
// a plain form, and AVX2 and AVX-512 VNNI forms chosen by the processor. All
// give the same 40-bit sums. The pixel sums of a run of pairs follow from
// the first pair's by what enters and leaves each span; only the cross
// sums with the template are summed afresh at every pair, by the VNNI form
// for several pairs per walk over the template.
#include <algorithm>
#include <vector>

#include <immintrin.h>

#include "sensorhw/ImageEngine.h"

namespace sensorhw::engine {

namespace {

// The sums of position x (a, a * a, a * b) and the cross sum of x + 1 over
// all spans, in 64 bits; the x + 1 sums of a and a * a follow from x's by
// each span's first pixel leaving and the pixel after its last entering.
struct SpanSums {
    uint64_t a = 0;
    uint64_t aa = 0;
    uint64_t ab = 0;
    uint64_t ab1 = 0;
    int64_t enteringA = 0;  // sum over spans of a[n] - a[0]
    int64_t enteringAA = 0;

    // A span of n pixels from a, moved one pixel right.
    void slide(const uint8_t* a, size_t n)
    {
        enteringA += int64_t{a[n]} - a[0];
        enteringAA += int64_t{a[n]} * a[n] - int64_t{a[0]} * a[0];
    }
};

// Whether a kernel sums the pixels (a, a * a and what enters the x + 1
// window) besides the cross sums: not where the pair before gave them.
enum class Sums { all, crossOnly };

// Pixels summed into a vector kernel's 32-bit lanes before they are moved
// into the 64-bit sums (each kernel's comment gives its lanes' bound).
constexpr size_t kFlushPixels = size_t{1} << 18;

// A span word: the span's bytes in the stream (terminator included), and
// its first pixel's byte offset from the position.
inline size_t spanBytes(uint32_t word) { return 2 * static_cast<size_t>((word >> 20) & 0x7FF); }
inline size_t spanOffset(uint32_t word) { return 2 * static_cast<size_t>(word & 0xFFFFF); }

// The spans of a template one by one, empty ones left out: the span's
// first pixel, its pixel count (the terminator not counted) and its bytes
// in the stream.
class SpanWalk {
public:
    SpanWalk(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream)
        : image_(image), spans_(spans), end_(spans + spanCount), next_(stream)
    {
    }
    bool next()
    {
        for (; spans_ != end_; ++spans_) {
            const size_t bytes = spanBytes(*spans_);
            if (bytes != 0) {
                pixels = image_ + spanOffset(*spans_);
                count = bytes - 1;
                this->bytes = next_;
                next_ += bytes;
                ++spans_;
                return true;
            }
        }
        return false;
    }

    const uint8_t* pixels = nullptr;
    size_t count = 0;
    const uint8_t* bytes = nullptr;

private:
    const uint8_t* image_;
    const uint32_t* spans_;
    const uint32_t* end_;
    const uint8_t* next_;
};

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

// The sum of a vector's 32-bit lanes.
LMSX_VNNI_TARGET inline int64_t laneSum(__m512i v)
{
    alignas(64) int32_t lanes[16];
    _mm512_store_si512(lanes, v);
    int64_t sum = 0;
    for (const int32_t lane : lanes) {
        sum += lane;
    }
    return sum;
}

// Adds the lanes of both sets into the totals and empties them (all the
// chunks since the last flush give a lane at most 4160 * 130560 < 2^30
// in magnitude, so the two sets' sum fits 32 bits).
LMSX_VNNI_TARGET inline void flushLanes(VnniLanes& l, VnniLanes& m, VnniTotals& totals)
{
    totals.a += laneSum(_mm512_add_epi32(l.a, m.a));
    totals.aa += laneSum(_mm512_add_epi32(l.aa, m.aa));
    totals.ab += laneSum(_mm512_add_epi32(l.ab, m.ab));
    totals.ab1 += laneSum(_mm512_add_epi32(l.ab1, m.ab1));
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
template <Sums kind, class Lanes, class V>
LMSX_VNNI_TARGET inline void chunkSums(Lanes& l, V a0, V a1, V t)
{
    t = signedBytes(t);
    if constexpr (kind == Sums::all) {
        l.a = byteSum(l.a, a0);
        l.aa = dot(l.aa, a0, signedBytes(a0));
    }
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

template <Sums kind>
LMSX_VNNI_TARGET void spanSumsVnni(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                   const uint8_t* stream, SpanSums& sums)
{
    constexpr bool pixelSums = kind == Sums::all;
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
            chunkSums<kind>(l, _mm512_loadu_si512(a + k), _mm512_loadu_si512(a + k + 1), _mm512_loadu_si512(t + k));
        }
        if (n - k == 1) {
            // One pixel past a whole chunk (spans of 65, 129, ... pixels):
            // added here, biased as the lanes are, instead of by a chunk of its own.
            const int64_t b = int64_t{t[k]} - 128;
            if constexpr (pixelSums) {
                totals.a += a[k];
                totals.aa += int64_t{a[k]} * (int64_t{a[k]} - 128);
            }
            totals.ab += a[k] * b;
            totals.ab1 += a[k + 1] * b;
        } else if (n - k <= kChunk / 2) {
            const __mmask32 lanes = ~__mmask32{0} >> (kChunk / 2 - (n - k));
            chunkSums<kind>(narrow, _mm256_maskz_loadu_epi8(lanes, a + k), _mm256_maskz_loadu_epi8(lanes, a + k + 1),
                            _mm256_maskz_loadu_epi8(lanes, t + k));
        } else {
            const __mmask64 lanes = ~__mmask64{0} >> (kChunk - (n - k));
            chunkSums<kind>(last, _mm512_maskz_loadu_epi8(lanes, a + k), _mm512_maskz_loadu_epi8(lanes, a + k + 1),
                            _mm512_maskz_loadu_epi8(lanes, t + k));
        }
        if constexpr (pixelSums) {
            enteringA += int64_t{a[n]} - a[0];
            enteringAA += int64_t{a[n]} * a[n] - int64_t{a[0]} * a[0];
        }
        chunks += k / kChunk + 1;
        if (chunks >= kFlushChunks) {
            widenLanes(narrow, last);
            flushLanes(l, last, totals);
            chunks = 0;
        }
    }
    widenLanes(narrow, last);
    flushLanes(l, last, totals);
    if constexpr (pixelSums) {
        sums.a = static_cast<uint64_t>(totals.a);
        sums.aa = static_cast<uint64_t>(totals.aa + 128 * totals.a);
        sums.enteringA = enteringA;
        sums.enteringAA = enteringAA;
    }
    // The pixel sums at x and x + 1 take the products' bias off.
    const auto sumA = static_cast<int64_t>(sums.a);
    sums.ab = static_cast<uint64_t>(totals.ab + 128 * sumA);
    sums.ab1 = static_cast<uint64_t>(totals.ab1 + 128 * (sumA + sums.enteringA));
}

// Pairs whose cross sums one walk over the template gives at once.
constexpr size_t kBlockPairs = 8;

// The sum of a narrow vector's 32-bit lanes.
LMSX_VNNI_TARGET inline int64_t laneSum(__m256i v)
{
    alignas(32) int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    int64_t sum = 0;
    for (const int32_t lane : lanes) {
        sum += lane;
    }
    return sum;
}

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
        totals[i] += laneSum(lanes[i]);
        lanes[i] = W::zero();
    }
}

// The cross sums of B pairs of positions, `step` pixels apart, in one walk
// over the template: each template chunk is loaded once and taken with the
// image at every position of the block. sumA holds the pixel sums at x and
// x + 1 of each pair, which take the products' bias off; ab receives the
// sums at x and x + 1 of each pair. Lanes are emptied as in spanSumsVnni.
template <class W, size_t B>
LMSX_VNNI_TARGET void crossBlockVnni(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                     const uint8_t* stream, size_t step, const int64_t* sumA, uint64_t* ab)
{
    using V = typename W::V;
    using Mask = typename W::Mask;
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
    for (SpanWalk span(image, spans, spanCount, stream); span.next();) {
        const uint8_t* a = span.pixels;
        const uint8_t* t = span.bytes;
        const size_t n = span.count;
        for (size_t k = 0; k < n; k += W::bytes) {
            const size_t rest = n - k;
            if (rest == 1) {
                // Biased as the lanes are; a tail lane takes at most 511
                // products of 255 * 128 in magnitude.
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
                break;
            }
            const Mask keep = rest >= W::bytes ? static_cast<Mask>(~Mask{0})
                                                : static_cast<Mask>(~Mask{0} >> (W::bytes - rest));
            const V tb = signedBytes(W::load(keep, t + k));
#pragma GCC unroll 8
            for (size_t p = 0; p < B; ++p) {
                const uint8_t* at = a + p * step + k;
                lanes[2 * p] = dot(lanes[2 * p], W::load(keep, at), tb);
                lanes[2 * p + 1] = dot(lanes[2 * p + 1], W::load(keep, at + 1), tb);
            }
            ++chunks;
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

using SpanSumsKernel = void (*)(const uint8_t*, const uint32_t*, size_t, const uint8_t*, SpanSums&);

// The seven words of a pair from its sums.
void pairWords(const SpanSums& s, uint32_t words[7])
{
    const uint64_t sumA[2] = {s.a, static_cast<uint64_t>(static_cast<int64_t>(s.a) + s.enteringA)};
    const uint64_t sumA2[2] = {s.aa, static_cast<uint64_t>(static_cast<int64_t>(s.aa) + s.enteringAA)};
    const uint64_t sumAB[2] = {s.ab, s.ab1};
    const auto high = [](uint64_t v) { return static_cast<uint32_t>((v >> 32) & 0xFF); };
    words[0] = static_cast<uint32_t>(sumA[0]);
    words[1] = static_cast<uint32_t>(sumA[1]);
    words[2] = static_cast<uint32_t>(sumA2[0]);
    words[3] = static_cast<uint32_t>(sumA2[1]);
    words[4] = static_cast<uint32_t>(sumAB[0]);
    words[5] = static_cast<uint32_t>(sumAB[1]);
    words[6] = high(sumA2[0]) << 24 | high(sumA2[1]) << 16 | high(sumAB[0]) << 8 | high(sumAB[1]);
}

// The changes of the pixel sums over a block of kStepBlock one-pixel moves:
// a[j] (and aa[j]) the pixels entering minus those leaving all spans on the
// move to position j of the block, `count` of them (at most kStepBlock).
constexpr size_t kStepBlock = 16;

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
__attribute__((target_clones("avx2", "default"))) void pixelSumSteps(const uint8_t* image, const uint32_t* spans,
                                                                     size_t spanCount, const uint8_t* stream,
                                                                     size_t positions, std::vector<int32_t>& steps,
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

// The last pairs, fewer than a block: one walk for all of them.
template <class W, size_t B>
LMSX_VNNI_TARGET void crossRest(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                                size_t step, size_t count, const int64_t* sumA, uint64_t* ab)
{
    if constexpr (B > 0) {
        if (count == B) {
            crossBlockVnni<W, B>(image, spans, spanCount, stream, step, sumA, ab);
        } else {
            crossRest<W, B - 1>(image, spans, spanCount, stream, step, count, sumA, ab);
        }
    }
}

template <class W>
LMSX_VNNI_TARGET void crossBlocksOf(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                    const uint8_t* stream, size_t step, size_t count, const int64_t* sumA,
                                    uint64_t* ab)
{
    for (; count >= kBlockPairs; count -= kBlockPairs) {
        crossBlockVnni<W, kBlockPairs>(image, spans, spanCount, stream, step, sumA, ab);
        image += kBlockPairs * step;
        sumA += 2 * kBlockPairs;
        ab += 2 * kBlockPairs;
    }
    crossRest<W, kBlockPairs - 1>(image, spans, spanCount, stream, step, count, sumA, ab);
}

LMSX_VNNI_TARGET void crossBlocksVnni(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                      const uint8_t* stream, size_t step, size_t count, const int64_t* sumA,
                                      uint64_t* ab)
{
    size_t longest = 0;
    for (size_t s = 0; s < spanCount; ++s) {
        longest = std::max(longest, spanBytes(spans[s]));
    }
    // A span's bytes hold its pixels and the terminator.
    if (longest <= Bytes32::bytes + 1) {
        crossBlocksOf<Bytes32>(image, spans, spanCount, stream, step, count, sumA, ab);
    } else {
        crossBlocksOf<Bytes64>(image, spans, spanCount, stream, step, count, sumA, ab);
    }
}

// pixelSumSteps with sixteen moves in the 32-bit lanes of one vector.
LMSX_VNNI_TARGET void pixelSumStepsVnni(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                        const uint8_t* stream, size_t positions, std::vector<int32_t>& steps,
                                        std::vector<int32_t>& squareSteps)
{
    steps.resize(positions + kStepBlock);
    squareSteps.resize(positions + kStepBlock);
    for (size_t x = 1; x < positions; x += kStepBlock) {
        const auto lanes = static_cast<__mmask16>(positions - x >= kStepBlock ? 0xFFFF : (1u << (positions - x)) - 1);
        __m512i da = _mm512_setzero_si512();
        __m512i daa = _mm512_setzero_si512();
        for (SpanWalk span(image, spans, spanCount, stream); span.next();) {
            const uint8_t* out = span.pixels + x - 1;
            const __m512i l = _mm512_maskz_cvtepu8_epi32(lanes, _mm_maskz_loadu_epi8(lanes, out));
            const __m512i e = _mm512_maskz_cvtepu8_epi32(lanes, _mm_maskz_loadu_epi8(lanes, out + span.count));
            const __m512i d = _mm512_sub_epi32(e, l);
            da = _mm512_add_epi32(da, d);
            daa = _mm512_add_epi32(daa, _mm512_mullo_epi32(d, _mm512_add_epi32(e, l)));
        }
        _mm512_storeu_si512(&steps[x], da);
        _mm512_storeu_si512(&squareSteps[x], daa);
    }
}

using PixelStepsKernel = void (*)(const uint8_t*, const uint32_t*, size_t, const uint8_t*, size_t,
                                  std::vector<int32_t>&, std::vector<int32_t>&);

using CrossSumsKernel = void (*)(const uint8_t*, const uint32_t*, size_t, const uint8_t*, size_t, size_t,
                                 const int64_t*, uint64_t*);

// The first pair's sums in full; the pixel sums of the others from what each
// one-pixel move changes, and their cross sums from crossSums.
template <SpanSumsKernel allSums, PixelStepsKernel pixelSteps, CrossSumsKernel crossSums>
void correlateRunsWith(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                       size_t pairs, size_t step, uint32_t* words)
{
    if (pairs == 0) {
        return;
    }
    SpanSums s;
    allSums(image, spans, spanCount, stream, s);
    pairWords(s, words);
    if (step == 0) {
        // Every pair at the same place.
        for (size_t p = 1; p < pairs; ++p) {
            std::copy(words, words + 7, words + 7 * p);
        }
        return;
    }
    // One thread-local record: each thread-local costs a lookup per run.
    struct Scratch {
        std::vector<int32_t> steps, squareSteps;
        std::vector<int64_t> sumA, sumAA;
        std::vector<uint64_t> ab;
    };
    thread_local Scratch scratch;
    auto& [steps, squareSteps, sumA, sumAA, ab] = scratch;
    const size_t positions = (pairs - 1) * step + 2;
    pixelSteps(image, spans, spanCount, stream, positions, steps, squareSteps);
    sumA.resize(2 * pairs);
    sumAA.resize(2 * pairs);
    ab.resize(2 * pairs);
    auto a = static_cast<int64_t>(s.a);
    auto aa = static_cast<int64_t>(s.aa);
    size_t at = 0;
    for (size_t p = 0; p < pairs; ++p) {
        for (const size_t x : {p * step, p * step + 1}) {
            for (; at < x; ++at) {
                a += steps[at + 1];
                aa += squareSteps[at + 1];
            }
            sumA[2 * p + x - p * step] = a;
            sumAA[2 * p + x - p * step] = aa;
        }
    }
    crossSums(image + step, spans, spanCount, stream, step, pairs - 1, sumA.data() + 2, ab.data() + 2);
    for (size_t p = 1; p < pairs; ++p) {
        s.a = static_cast<uint64_t>(sumA[2 * p]);
        s.aa = static_cast<uint64_t>(sumAA[2 * p]);
        s.enteringA = sumA[2 * p + 1] - sumA[2 * p];
        s.enteringAA = sumAA[2 * p + 1] - sumAA[2 * p];
        s.ab = ab[2 * p];
        s.ab1 = ab[2 * p + 1];
        pairWords(s, words + 7 * p);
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
        {"avx512vnni", correlateRunsWith<spanSumsVnni<Sums::all>, pixelSumStepsVnni, crossBlocksVnni>,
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

void spanCorrelationRuns(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                         size_t pairs, size_t step, uint32_t* words)
{
    static const SpanCorrelationKernel kernel = [] {
        SpanCorrelationKernel fastest = nullptr;
        for (const SpanCorrelationVersion& v : spanCorrelationVersions()) {
            fastest = v.supported ? v.kernel : fastest;
        }
        return fastest;
    }();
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

#undef LMSX_VNNI_TARGET

}  // namespace sensorhw::engine
