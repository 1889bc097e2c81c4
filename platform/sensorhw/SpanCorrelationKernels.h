#pragma once
// The correlator's pieces shared by its plain form
// (ImageEngineCorrelation.cpp), its AVX2 form (ImageEngineCorrelationAvx2.cpp)
// and its AVX-512 VNNI form (ImageEngineCorrelationVnni.cpp): a template's
// spans, the sums of a pair of positions, a run of pairs built from one
// kernel of each kind, and the walk of a run's pairs in blocks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace sensorhw::engine::span_kernels {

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

// Each span's first pixel and its pixel count, empty spans left out.
inline void spanEnds(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                     std::vector<std::pair<const uint8_t*, size_t>>& ends)
{
    ends.clear();
    for (SpanWalk span(image, spans, spanCount, stream); span.next();) {
        ends.emplace_back(span.pixels, span.count);
    }
}

// The sum of a vector's lanes, each of type Lane.
template <class Lane, class V>
inline int64_t laneSum(const V& v)
{
    Lane lanes[sizeof(V) / sizeof(Lane)];
    std::memcpy(lanes, &v, sizeof(V));
    int64_t sum = 0;
    for (const Lane lane : lanes) {
        sum += lane;
    }
    return sum;
}

// The cross sums of a run's pairs by a block kernel: blocks.run<B, Step>
// (image, step, sumA, ab) gives those of B pairs, `step` pixels apart (Step
// when it is not 0, so that the kernel's load offsets are constants).
// The last pairs, fewer than a block, go in one walk for all of them.
template <size_t B, class Blocks>
void crossRest(const Blocks& blocks, const uint8_t* image, size_t step, size_t count, const int64_t* sumA,
               uint64_t* ab)
{
    if constexpr (B > 0) {
        if (count == B) {
            blocks.template run<B, 0>(image, step, sumA, ab);
        } else {
            crossRest<B - 1>(blocks, image, step, count, sumA, ab);
        }
    }
}

template <size_t B, size_t Step, class Blocks>
void crossBlocksOf(const Blocks& blocks, const uint8_t* image, size_t step, size_t count, const int64_t* sumA,
                   uint64_t* ab)
{
    for (; count >= B; count -= B) {
        blocks.template run<B, Step>(image, step, sumA, ab);
        image += B * step;
        sumA += 2 * B;
        ab += 2 * B;
    }
    crossRest<B - 1>(blocks, image, step, count, sumA, ab);
}

// Blocks of B pairs, with constant load offsets for the steps the
// correlator's callers use (adjacent pairs, and every other pair of a
// checkerboard).
template <size_t B, class Blocks>
void crossBlocksAt(const Blocks& blocks, const uint8_t* image, size_t step, size_t count, const int64_t* sumA,
                   uint64_t* ab)
{
    switch (step) {
    case 2: crossBlocksOf<B, 2>(blocks, image, step, count, sumA, ab); break;
    case 4: crossBlocksOf<B, 4>(blocks, image, step, count, sumA, ab); break;
    default: crossBlocksOf<B, 0>(blocks, image, step, count, sumA, ab); break;
    }
}

// One-pixel moves whose pixel-sum changes are built at once.
constexpr size_t kStepBlock = 16;

using SpanSumsKernel = void (*)(const uint8_t*, const uint32_t*, size_t, const uint8_t*, SpanSums&);
// What each one-pixel move along a row changes in the pixel sums, as
// pixelSumSteps gives it.
using PixelStepsKernel = void (*)(const uint8_t*, const uint32_t*, size_t, const uint8_t*, size_t,
                                  std::vector<int32_t>&, std::vector<int32_t>&);
// The cross sums at x and x + 1 of `count` pairs `step` pixels apart,
// given their pixel sums at both.
using CrossSumsKernel = void (*)(const uint8_t*, const uint32_t*, size_t, const uint8_t*, size_t, size_t,
                                 const int64_t*, uint64_t*);

// The seven words of a pair from its sums.
inline void pairWords(const SpanSums& s, uint32_t words[7])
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
    // a and aa: the sums at position `at`, each pair's x in turn; its
    // x + 1 one move further.
    auto a = static_cast<int64_t>(s.a);
    auto aa = static_cast<int64_t>(s.aa);
    size_t at = 0;
    for (size_t p = 0; p < pairs; ++p) {
        for (; at < p * step; ++at) {
            a += steps[at + 1];
            aa += squareSteps[at + 1];
        }
        sumA[2 * p] = a;
        sumAA[2 * p] = aa;
        sumA[2 * p + 1] = a + steps[at + 1];
        sumAA[2 * p + 1] = aa + squareSteps[at + 1];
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

// What each one-pixel move along a row changes in the pixel sums: steps[x]
// (and squareSteps[x]) the pixels entering minus those leaving all spans
// from position x - 1 to x, for x from 1 to positions - 1 (the vectors may
// hold more). The plain form (ImageEngineCorrelation.cpp).
void pixelSumSteps(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                   size_t positions, std::vector<int32_t>& steps, std::vector<int32_t>& squareSteps);

// The AVX2 form (ImageEngineCorrelationAvx2.cpp); only where the processor
// has AVX2.
void spanSumsAvx2(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                  SpanSums& sums);
void pixelSumStepsAvx2(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                       size_t positions, std::vector<int32_t>& steps, std::vector<int32_t>& squareSteps);
void crossBlocksAvx2(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                     size_t step, size_t count, const int64_t* sumA, uint64_t* ab);

// The VNNI form (ImageEngineCorrelationVnni.cpp); only where the processor
// has AVX-512 BW, VL and VNNI.
void spanSumsVnni(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                  SpanSums& sums);
void pixelSumStepsVnni(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                       size_t positions, std::vector<int32_t>& steps, std::vector<int32_t>& squareSteps);
void crossBlocksVnni(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                     size_t step, size_t count, const int64_t* sumA, uint64_t* ab);

}  // namespace sensorhw::engine::span_kernels
