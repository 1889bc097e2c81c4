#pragma once
// The arithmetic of the FPGA's image-processing engine, as plain functions on
// memory: the device runs them for the engine's operations, and the camera
// hardware layer's software paths run the same functions where the sensor's
// software computes what the engine does. No device state, no locks.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sensorhw::engine {

// One line or segment of the input FIFO: start x (bits 0-24 of the first
// word) and y (bits 0-23 of the second) in 14-bit fixed point, and a 13-bit
// count (bits 25-30 of the first word its high 6 bits, bits 25-31 of the
// second its low 7).
struct FifoLine {
    int32_t x;
    int32_t y;
    uint32_t count;
};
inline FifoLine decodeLine(uint32_t first, uint32_t second)
{
    return FifoLine{static_cast<int32_t>(first & 0x01FFFFFF), static_cast<int32_t>(second & 0x00FFFFFF),
                    ((first >> 25) & 0x3F) << 7 | ((second >> 25) & 0x7F)};
}

// 2x2 mean, truncated: out[r][c] = (s[2r][2c] + s[2r][2c+1] + s[2r+1][2c]
// + s[2r+1][2c+1]) >> 2, the source read with row pitch sourcePitch.
void decimate2x2(const uint8_t* source, size_t sourcePitch, uint8_t* target, int32_t width, int32_t height);

// One bilinear sample on the quarter-pixel grid at the 14-bit fixed-point
// position (x, y) of an image with row pitch `pitch`; the caller keeps the
// position and its right and lower neighbours inside the image. With masked
// set, a sample with any of the four neighbours 0 is 0.
uint8_t sampleQuarterPixel(const uint8_t* image, size_t pitch, int32_t x, int32_t y, bool masked);

// count samples from (x, y) in steps of (dx, dy), all 14-bit fixed point,
// into out. A position whose 2x2 neighbourhood leaves the width x height
// image gives 0 (the engine reads nothing outside its image).
void sampleLine(const uint8_t* image, size_t pitch, int32_t width, int32_t height, int32_t x, int32_t y, int32_t dx,
                int32_t dy, uint32_t count, bool masked, uint8_t* out);

// 3x3 gradient filter codes (the engine's rotation-dx word).
constexpr uint32_t kHorizontalGradient = 0x070705C1;
constexpr uint32_t kVerticalGradient = 0x07DC0051;

// Applies the filter of code to a width x height window (row pitch `pitch`):
// border pixels 0, inner pixels the kernel as 16-bit values; sum receives the
// sum of their absolute values. false (nothing written) for an unknown code.
bool gradient3x3(uint32_t code, const uint8_t* window, size_t pitch, int32_t width, int32_t height, int16_t* out,
                 uint32_t& sum);
// Both gradients in one pass over the window.
void sobelPair(const uint8_t* window, size_t pitch, int32_t width, int32_t height, int16_t* horizontal,
               uint32_t& horizontalSum, int16_t* vertical, uint32_t& verticalSum);

// Chamfer distances are capped here.
constexpr uint8_t kChamferFar = 250;

// Seeds a (width + 2) x (height + 2) buffer: border kChamferFar, inside 0
// where the edge value is above 0, kChamferFar elsewhere.
void chamferSeed(const int16_t* edges, int32_t width, int32_t height, uint8_t* padded);
// The two passes of the 3-4 chamfer over a padded buffer, as the sensor's
// software does them (the border rows and columns are updated too).
void chamferBackward(uint8_t* padded, int32_t paddedWidth, int32_t paddedHeight);
void chamferForward(uint8_t* padded, int32_t paddedWidth, int32_t paddedHeight);
// Seed, both passes and the inner width x height bytes into out; scratch
// holds (width + 2) * (height + 2) bytes.
void chamferDistanceMap(const int16_t* edges, int32_t width, int32_t height, uint8_t* scratch, uint8_t* out);

// Bayer mosaic (width x height, width even, start colour 0-3: 0 and 3 green,
// 1 blue, 2 red) to red, green and blue planes one after another and a grey
// image (19661 R + 38666 G + 7209 B + 32768) >> 16. planes or grey may be
// null: that output is not produced.
void bayerToPlanes(const uint8_t* mosaic, int32_t width, int32_t height, uint32_t startColour, uint8_t* planes,
                   uint8_t* grey);

// The correlator's sums of a span template at two adjacent positions, image
// pointing at the first position. A span word holds the span's byte count / 2
// in bits 20-30 and its 16-bit word offset from the position in bits 0-19;
// its bytes in stream are pixels 1-254 and one terminator 255 (not summed).
// words: sumA at x and x + 1, the low 32 bits of sumA2 and of sumAB at both,
// then the four high bytes (sumA2(x), sumA2(x+1), sumAB(x), sumAB(x+1)).
// The caller keeps every span's bytes, plus one, inside the image.
void spanCorrelation(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                     uint32_t words[7]);
// The correlator's sums at `pairs` pairs of positions, each `step` bytes
// after the one before (the first at image): for every pair the seven words
// spanCorrelation gives, one pair after another (7 * pairs words). The
// pixel sums are carried from pair to pair; the cross sums come from walks
// over the template that each serve several pairs where the processor
// allows. The caller keeps every pair's span bytes, plus
// one, inside the image (spanExtent + (pairs - 1) * step bytes).
void spanCorrelationRuns(const uint8_t* image, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                         size_t pairs, size_t step, uint32_t* words);
// What the correlation by FFT may hold per thread, while it runs a
// rectangle and between rectangles: less than the whole sensor takes when
// idle (about 20 MB), so that even two threads searching at once stay within
// tens of MB. A larger rectangle is correlated in bands of rows; one whose
// single row does not fit runs on the direct kernels.
constexpr size_t kFftCorrelationMaxBytes = size_t{16} << 20;
// What a thread keeps after a rectangle, so that the next search over the
// same template and region transforms only the image: the state of a
// typical search region (a window of up to about 300 x 300 pixels) stays, a
// larger one's is given back when its rectangle ends. A thread keeps the
// plans and template spectrum of each size it searched at, and one set of
// work buffers that all of them share, within kFftCorrelationMaxBytes in
// all, the least recently used size given back first: searches of a few
// sizes that take turns find their state ready.
constexpr size_t kFftCorrelationKeptBytes = size_t{4} << 20;
// The correlator's sums over a rectangle of positions: `rows` rows, each
// `pitch` bytes after the one before, of `pairs` pairs `step` bytes apart
// (the first pair of the first row at image); 7 * pairs * rows words, row
// after row, each pair's as spanCorrelationRuns gives them. The caller keeps
// every pair's span bytes, plus one, inside the image. Large rectangles of
// adjacent pairs (step 2) are correlated by a double-precision FFT, in bands
// of rows whose buffers take at most maxBytes, where that is cheaper and
// fftCorrelationExact holds; the words are the same either way. The cost
// counts what the calling thread does not hold ready for the job: plans, the
// template's transform, fresh pages. A job whose state the thread would
// keep, but which does not pay for setting it up, runs directly until the
// time its direct runs would have saved, half of it counted, covers the
// set-up: no sequence of calls takes more than about half as long again as
// the direct kernels would, and a search repeated soon runs by the FFT.
void spanCorrelationRect(const uint8_t* image, size_t pitch, const uint32_t* spans, size_t spanCount,
                         const uint8_t* stream, size_t pairs, size_t step, size_t rows, uint32_t* words,
                         size_t maxBytes = kFftCorrelationMaxBytes);
// How spanCorrelationRect takes that job if the calling thread ran it now,
// found without running it, allocating its buffers or crediting it: path
// "fft" or spanCorrelationPath(); the rows of each band the transform takes
// or would take (the last may have fewer) and the bytes the job's state then
// takes, at most maxBytes; both 0 where the transform cannot take the job.
struct SpanCorrelationPlan {
    const char* path;
    size_t bandRows;
    size_t stateBytes;
};
SpanCorrelationPlan spanCorrelationRectPlan(const uint8_t* image, size_t pitch, const uint32_t* spans,
                                            size_t spanCount, const uint8_t* stream, size_t pairs, size_t step,
                                            size_t rows, size_t maxBytes = kFftCorrelationMaxBytes);
// The bytes the calling thread's FFT buffers hold now, the most they held
// during its last spanCorrelationRect, and the bytes of the buffers that
// call allocated (each page of them touched for the first time).
struct FftCorrelationMemory {
    size_t held;
    size_t peak;
    size_t allocated;
};
FftCorrelationMemory fftCorrelationMemory();
// A bound on the absolute error of every sum of a correlation by
// double-precision FFTs of height x width, from the squared L2 norms of the
// image window and of the template (Percival's bound for the convolution
// by FFT, with a generous error for the twiddle factors).
double fftCorrelationErrorBound(double imageSquares, double templateSquares, size_t height, size_t width);
// Whether that bound leaves every sum's rounding to the nearest integer
// exact, with a wide margin.
bool fftCorrelationExact(double imageSquares, double templateSquares, size_t height, size_t width);
// spanCorrelationRuns by each implementation compiled in, slowest first,
// with whether this processor runs it; spanCorrelationRuns uses the last it
// runs, none above the one the environment variable LMSX_CORRELATOR_PATH
// names (so that a processor's run can be had as on one without the wider
// instructions; unset or an unknown name: no cap). All give the same words.
using SpanCorrelationKernel = void (*)(const uint8_t* image, const uint32_t* spans, size_t spanCount,
                                       const uint8_t* stream, size_t pairs, size_t step, uint32_t* words);
struct SpanCorrelationVersion {
    const char* name;
    SpanCorrelationKernel kernel;
    bool supported;
};
std::vector<SpanCorrelationVersion> spanCorrelationVersions();
// The name of the version spanCorrelationRuns uses.
const char* spanCorrelationPath();
// Bytes of the image that spanCorrelation reads past the position.
size_t spanExtent(const uint32_t* spans, size_t spanCount);

}  // namespace sensorhw::engine
