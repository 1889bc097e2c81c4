// The correlator's sums of a span template at two adjacent positions: a
// plain form, and AVX2 and AVX-512 VNNI forms chosen by the processor. All
// give the same 40-bit sums.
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
        sums.a += a0;
        sums.aa += aa0;
        sums.ab += ab0;
        sums.ab1 += ab1;
        sums.slide(a, n);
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
__attribute__((target("avx2"))) void spanSumsAvx2(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                                  const uint8_t* stream, SpanSums& sums)
{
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
            const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTailMask + (n - k)));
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
            flushLanes(accA, accAA, accAB, accAB1, sums);
            lanePixels = 0;
        }
    }
    flushLanes(accA, accAA, accAB, accAB1, sums);
}

// Sixty-four pixels at a time by byte dot products, masked loads taking
// each span's last pixels. The products take the template and the image
// as signed bytes (value - 128), the sums add 128 times the pixel sums
// back: a * b = a * (b - 128) + 128 * a, exactly. A lane gets four products
// of at most 128 * 255 in magnitude per 64 pixels, so lanes are emptied
// well before they could pass 2^31.
#define LMSX_VNNI_TARGET __attribute__((target("avx512f,avx512bw,avx512vnni")))

struct VnniLanes {
    __m512i a, a1, aa, ab, ab1;  // a1: the x + 1 pixels' sum, for ab1 alone
};

// The sum of a vector's lanes of type T.
template <class T>
LMSX_VNNI_TARGET inline int64_t laneSum(__m512i v)
{
    alignas(64) T lanes[64 / sizeof(T)];
    _mm512_store_si512(lanes, v);
    int64_t sum = 0;
    for (const T lane : lanes) {
        sum += lane;
    }
    return sum;
}

// Adds the lanes into the sums and empties them.
LMSX_VNNI_TARGET inline void flushLanes(VnniLanes& l, SpanSums& sums)
{
    const int64_t sumA = laneSum<int64_t>(l.a);
    const int64_t sumA1 = laneSum<int64_t>(l.a1);
    sums.a += static_cast<uint64_t>(sumA);
    sums.aa += static_cast<uint64_t>(laneSum<int32_t>(l.aa) + 128 * sumA);
    sums.ab += static_cast<uint64_t>(laneSum<int32_t>(l.ab) + 128 * sumA);
    sums.ab1 += static_cast<uint64_t>(laneSum<int32_t>(l.ab1) + 128 * sumA1);
    l.a = l.a1 = l.aa = l.ab = l.ab1 = _mm512_setzero_si512();
}

// The sums of the pixels of one chunk that the mask names (loads of the
// others are suppressed, so nothing past a span is read).
LMSX_VNNI_TARGET inline void vnniChunk(VnniLanes& l, const uint8_t* a, const uint8_t* b, __mmask64 lanes)
{
    const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i zero = _mm512_setzero_si512();
    const __m512i a0 = _mm512_maskz_loadu_epi8(lanes, a);
    const __m512i a1 = _mm512_maskz_loadu_epi8(lanes, a + 1);
    const __m512i t = _mm512_xor_si512(_mm512_maskz_loadu_epi8(lanes, b), bias);
    l.a = _mm512_add_epi64(l.a, _mm512_sad_epu8(a0, zero));
    l.a1 = _mm512_add_epi64(l.a1, _mm512_sad_epu8(a1, zero));
    l.aa = _mm512_dpbusd_epi32(l.aa, a0, _mm512_xor_si512(a0, bias));
    l.ab = _mm512_dpbusd_epi32(l.ab, a0, t);
    l.ab1 = _mm512_dpbusd_epi32(l.ab1, a1, t);
}

LMSX_VNNI_TARGET void spanSumsVnni(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                   const uint8_t* stream, SpanSums& sums)
{
    const __m512i zero = _mm512_setzero_si512();
    VnniLanes l{zero, zero, zero, zero, zero};
    size_t lanePixels = 0;
    for (SpanWalk span(image, spans, spanCount, stream); span.next();) {
        const uint8_t* a = span.pixels;
        const uint8_t* t = span.bytes;  // the template bytes
        const size_t n = span.count;
        size_t k = 0;
        for (; k + 64 <= n; k += 64) {
            vnniChunk(l, a + k, t + k, ~__mmask64{0});
        }
        if (k < n) {
            vnniChunk(l, a + k, t + k, (__mmask64{1} << (n - k)) - 1);
        }
        lanePixels += n;
        sums.slide(a, n);
        if (lanePixels >= kFlushPixels) {
            flushLanes(l, sums);
            lanePixels = 0;
        }
    }
    flushLanes(l, sums);
}

using SpanSumsKernel = void (*)(const uint8_t*, const uint32_t*, size_t, const uint8_t*, SpanSums&);

template <SpanSumsKernel sumSpans>
void correlateWith(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                   uint32_t words[7])
{
    SpanSums s;
    sumSpans(image, spans, spanCount, stream, s);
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

}  // namespace

std::vector<SpanCorrelationVersion> spanCorrelationVersions()
{
    return {
        {"plain", correlateWith<spanSumsScalar>, true},
        {"avx2", correlateWith<spanSumsAvx2>, __builtin_cpu_supports("avx2") != 0},
        {"avx512vnni", correlateWith<spanSumsVnni>,
         __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vnni") != 0},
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

void spanCorrelation(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                     uint32_t words[7])
{
    static const SpanCorrelationKernel kernel = [] {
        SpanCorrelationKernel fastest = nullptr;
        for (const SpanCorrelationVersion& v : spanCorrelationVersions()) {
            fastest = v.supported ? v.kernel : fastest;
        }
        return fastest;
    }();
    kernel(image, spans, spanCount, stream, words);
}

#undef LMSX_VNNI_TARGET

}  // namespace sensorhw::engine
