// The correlator's sums of a span template at pairs of adjacent positions:
// a plain form here, and AVX2 and AVX-512 VNNI forms (their own files)
// chosen by the processor. All give the same 40-bit sums. The pixel sums of
// a run of pairs follow from the first pair's by what enters and leaves
// each span; only the cross sums with the template are summed afresh at
// every pair, by the vector forms for several pairs per walk over the
// template.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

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

}  // namespace

// Sixteen moves at a time over all spans, so that the changes stay in
// registers.
LMSX_PIXEL_LOOP void span_kernels::pixelSumSteps(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                                 const uint8_t* stream, size_t positions,
                                                 std::vector<int32_t>& steps, std::vector<int32_t>& squareSteps)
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

namespace {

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
        {"avx2", correlateRunsWith<spanSumsAvx2, pixelSumStepsAvx2, crossBlocksAvx2>,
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
