// The correlator's sums over a whole rectangle of adjacent pairs at once:
// the cross sums by a double-precision FFT rounded to integers, the pixel
// sums from integral images of the window, both exact. Large searches cost
// a few transforms instead of a walk over the template per pair; small ones
// and checkerboard runs stay with the direct kernels.
//
// A span offset o means row o / pitch, column o % pitch of the image seen as
// window[y][x] = image[y * pitch + x], where x may run past the pitch into
// the next row: the two-dimensional correlation then has the one-dimensional
// meaning exactly, and the window needs only the columns the positions and
// the template cover.
#include <algorithm>
#include <cmath>
#include <vector>

#include "sensorhw/FftCorrelator.h"
#include "sensorhw/ImageEngine.h"
#include "sensorhw/SpanCorrelationKernels.h"

namespace sensorhw::engine {

namespace correlation_fft {

using span_kernels::spanBytes;
using span_kernels::spanOffset;

// A template's span in the window: its row, first column and pixels.
struct PlacedSpan {
    size_t row;
    size_t column;
    size_t count;
    const uint8_t* bytes;
};

// Spans over the same columns in consecutive rows: one box of the integral
// images gives their pixel sums. Rows and columns from first to past last.
struct Box {
    size_t top, bottom;
    size_t left, right;
};

struct TemplateShape {
    std::vector<PlacedSpan> spans;
    std::vector<Box> boxes;
    size_t height = 0;
    size_t width = 0;
    size_t pixels = 0;
};

void placeSpans(size_t pitch, const uint32_t* spans, size_t spanCount, const uint8_t* stream, TemplateShape& shape)
{
    shape.spans.clear();
    shape.height = shape.width = shape.pixels = 0;
    for (size_t s = 0; s < spanCount; ++s) {
        const size_t bytes = spanBytes(spans[s]);
        if (bytes == 0) {
            continue;
        }
        const size_t offset = spanOffset(spans[s]);
        const PlacedSpan span{offset / pitch, offset % pitch, bytes - 1, stream};
        stream += bytes;
        shape.spans.push_back(span);
        shape.height = std::max(shape.height, span.row + 1);
        shape.width = std::max(shape.width, span.column + span.count);
        shape.pixels += span.count;
    }
}

void gatherBoxes(TemplateShape& shape)
{
    std::vector<PlacedSpan> order = shape.spans;
    std::sort(order.begin(), order.end(), [](const PlacedSpan& a, const PlacedSpan& b) {
        return a.column != b.column ? a.column < b.column : a.count != b.count ? a.count < b.count : a.row < b.row;
    });
    shape.boxes.clear();
    for (const PlacedSpan& span : order) {
        Box* last = shape.boxes.empty() ? nullptr : &shape.boxes.back();
        if (last != nullptr && last->left == span.column && last->right == span.column + span.count &&
            last->bottom == span.row) {
            last->bottom = span.row + 1;
        } else {
            shape.boxes.push_back(Box{span.row, span.row + 1, span.column, span.column + span.count});
        }
    }
}

// The smallest length from n up whose only prime factors are 2, 3, 5 and 7,
// the lengths FFTW transforms fastest.
size_t transformLength(size_t n)
{
    for (;; ++n) {
        size_t m = n;
        for (const size_t f : {2, 3, 5, 7}) {
            while (m % f == 0) {
                m /= f;
            }
        }
        if (m == 1) {
            return n;
        }
    }
}

// A rectangle of `rows` rows of `positions` adjacent positions.
struct Job {
    const uint8_t* image;
    size_t pitch;
    size_t limit;  // the bytes the caller keeps readable
    size_t positions;
    size_t rows;
    size_t windowHeight, windowWidth;
    size_t height, width;  // of the transform
};

// Nanoseconds, measured on one core with the direct AVX2 kernels and
// FFTW's transforms: the direct kernels per position, per template pixel
// and per span; the transforms per point times log2 of the points, and the
// words per position and per box of pixel sums. The transform's figure is
// taken on the high side, so that jobs near the break-even stay direct.
constexpr double kDirectPerPosition = 7.0;
constexpr double kDirectPerPixel = 0.016;
constexpr double kDirectPerSpan = 0.3;
constexpr double kFftPerPointLevel = 0.6;
constexpr double kFftPerPosition = 6.0;
constexpr double kFftPerBox = 0.6;

bool fftPays(const Job& job, const TemplateShape& shape)
{
    const double points = static_cast<double>(job.height) * static_cast<double>(job.width);
    const double positions = static_cast<double>(job.positions) * static_cast<double>(job.rows);
    const double direct = positions * (kDirectPerPosition + kDirectPerPixel * static_cast<double>(shape.pixels) +
                                       kDirectPerSpan * static_cast<double>(shape.spans.size()));
    const double fft = kFftPerPointLevel * points * std::log2(points) +
                       positions * (kFftPerPosition + kFftPerBox * static_cast<double>(shape.boxes.size()));
    return direct > fft;
}

// The window's pixels and the prefix sums of pixels and squares over it:
// at[(y + 1) * (w + 1) + x + 1] holds the sums over rows 0-y, columns 0-x.
struct Integrals {
    size_t width = 0;  // the window's width + 1
    std::vector<uint64_t> a, aa;
};

// Adds a box's sums at `count` positions from row y, column 0 of the
// window to out.
void addBox(const std::vector<uint64_t>& at, size_t width, size_t y, const Box& b, size_t count,
            uint64_t* __restrict out)
{
    const uint64_t* __restrict top = at.data() + (y + b.top) * width;
    const uint64_t* __restrict bottom = at.data() + (y + b.bottom) * width;
    for (size_t x = 0; x < count; ++x) {
        out[x] += bottom[x + b.right] - bottom[x + b.left] - top[x + b.right] + top[x + b.left];
    }
}

// Bytes past the caller's limit meet only template zeros: they read as 0.
void loadWindow(const Job& job, double* values, Integrals& sums)
{
    const size_t w = job.windowWidth;
    sums.width = w + 1;
    sums.a.assign((job.windowHeight + 1) * sums.width, 0);
    sums.aa.assign((job.windowHeight + 1) * sums.width, 0);
    std::fill(values, values + job.height * job.width, 0.0);
    for (size_t y = 0; y < job.windowHeight; ++y) {
        const size_t start = y * job.pitch;
        const size_t valid = start >= job.limit ? 0 : std::min(w, job.limit - start);
        const uint8_t* pixels = job.image + start;
        double* out = values + y * job.width;
        const uint64_t* aboveA = &sums.a[y * sums.width];
        const uint64_t* aboveAA = &sums.aa[y * sums.width];
        uint64_t* a = &sums.a[(y + 1) * sums.width];
        uint64_t* aa = &sums.aa[(y + 1) * sums.width];
        uint64_t rowA = 0, rowAA = 0;
        for (size_t x = 0; x < w; ++x) {
            const uint64_t p = x < valid ? pixels[x] : 0;
            out[x] = static_cast<double>(p);
            rowA += p;
            rowAA += p * p;
            a[x + 1] = aboveA[x + 1] + rowA;
            aa[x + 1] = aboveAA[x + 1] + rowAA;
        }
    }
}

void loadTemplate(const Job& job, const TemplateShape& shape, double* values)
{
    std::fill(values, values + job.height * job.width, 0.0);
    for (const PlacedSpan& span : shape.spans) {
        double* out = values + span.row * job.width + span.column;
        for (size_t k = 0; k < span.count; ++k) {
            out[k] += span.bytes[k];
        }
    }
}

// What identifies a template's spectrum: the pitch that places its spans,
// the span words and the stream bytes.
std::vector<uint8_t> templateKey(size_t pitch, const uint32_t* spans, size_t spanCount, const uint8_t* stream)
{
    size_t streamBytes = 0;
    for (size_t s = 0; s < spanCount; ++s) {
        streamBytes += spanBytes(spans[s]);
    }
    std::vector<uint8_t> key(sizeof pitch + spanCount * sizeof *spans + streamBytes);
    uint8_t* at = key.data();
    at = std::copy_n(reinterpret_cast<const uint8_t*>(&pitch), sizeof pitch, at);
    at = std::copy_n(reinterpret_cast<const uint8_t*>(spans), spanCount * sizeof *spans, at);
    std::copy_n(stream, streamBytes, at);
    return key;
}

// The transforms, the template's spectrum and the window sums, kept from
// call to call; each thread has its own.
struct State {
    FftCorrelator spectrum;
    TemplateShape shape;
    Integrals sums;
    std::vector<uint64_t> sumA, sumAA;
};

State& state()
{
    thread_local State s;
    return s;
}

// Loads the job for the FFT: false when the direct kernels are to run
// (checkerboard steps, a job too small to pay, a bound too close to 0.5).
bool prepare(const uint8_t* image, size_t pitch, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
             size_t pairs, size_t step, size_t rows, Job& job)
{
    if (step != 2 || pitch == 0 || pairs == 0 || rows == 0) {
        return false;
    }
    State& st = state();
    placeSpans(pitch, spans, spanCount, stream, st.shape);
    if (st.shape.pixels == 0) {
        return false;
    }
    gatherBoxes(st.shape);
    job.image = image;
    job.pitch = pitch;
    job.limit = spanExtent(spans, spanCount) + (rows - 1) * pitch + (pairs - 1) * step;
    job.positions = 2 * pairs;
    job.rows = rows;
    job.windowHeight = rows + st.shape.height - 1;
    job.windowWidth = job.positions + st.shape.width - 1;
    job.height = transformLength(job.windowHeight);
    job.width = transformLength(job.windowWidth);
    if (!fftPays(job, st.shape)) {
        return false;
    }
    st.spectrum.resize(job.height, job.width);
    std::vector<uint8_t> key = templateKey(pitch, spans, spanCount, stream);
    if (!st.spectrum.holds(key)) {
        loadTemplate(job, st.shape, st.spectrum.values());
        st.spectrum.takeTemplate(std::move(key));
    }
    loadWindow(job, st.spectrum.values(), st.sums);
    const double imageSquares = static_cast<double>(st.sums.aa.back());
    return fftCorrelationExact(imageSquares, st.spectrum.templateSquares(), job.height, job.width);
}

// The words of the prepared job, row after row.
void rectWords(const Job& job, size_t pairs, uint32_t* words)
{
    State& st = state();
    st.spectrum.correlate();
    st.sumA.resize(job.positions);
    st.sumAA.resize(job.positions);
    for (size_t y = 0; y < job.rows; ++y) {
        std::fill(st.sumA.begin(), st.sumA.end(), 0);
        std::fill(st.sumAA.begin(), st.sumAA.end(), 0);
        for (const Box& b : st.shape.boxes) {
            addBox(st.sums.a, st.sums.width, y, b, job.positions, st.sumA.data());
            addBox(st.sums.aa, st.sums.width, y, b, job.positions, st.sumAA.data());
        }
        // The bound keeps every error below 1/64, so the sums are at least
        // -1/64: adding a half and truncating rounds to the nearest.
        const double* cross = st.spectrum.values() + y * job.width;
        for (size_t p = 0; p < pairs; ++p) {
            const size_t x = 2 * p;
            span_kernels::SpanSums s;
            s.a = st.sumA[x];
            s.aa = st.sumAA[x];
            s.enteringA = static_cast<int64_t>(st.sumA[x + 1] - st.sumA[x]);
            s.enteringAA = static_cast<int64_t>(st.sumAA[x + 1] - st.sumAA[x]);
            s.ab = static_cast<uint64_t>(static_cast<int64_t>(cross[x] + 0.5));
            s.ab1 = static_cast<uint64_t>(static_cast<int64_t>(cross[x + 1] + 0.5));
            span_kernels::pairWords(s, words + 7 * (y * pairs + p));
        }
    }
}

}  // namespace correlation_fft

double fftCorrelationErrorBound(double imageSquares, double templateSquares, size_t height, size_t width)
{
    constexpr double e = 0x1p-53;
    constexpr double twiddle = 8 * e;
    const double levels = std::ceil(std::log2(static_cast<double>(height))) +
                          std::ceil(std::log2(static_cast<double>(width)));
    const double growth = std::expm1(3 * levels * std::log1p(e) + (3 * levels + 1) * std::log1p(e * std::sqrt(5.0)) +
                                     3 * levels * std::log1p(twiddle));
    return std::sqrt(imageSquares) * std::sqrt(templateSquares) * growth;
}

bool fftCorrelationExact(double imageSquares, double templateSquares, size_t height, size_t width)
{
    return fftCorrelationErrorBound(imageSquares, templateSquares, height, width) < 1.0 / 64;
}

void spanCorrelationRect(const uint8_t* image, size_t pitch, const uint32_t* spans, size_t spanCount,
                         const uint8_t* stream, size_t pairs, size_t step, size_t rows, uint32_t* words)
{
    correlation_fft::Job job;
    if (correlation_fft::prepare(image, pitch, spans, spanCount, stream, pairs, step, rows, job)) {
        correlation_fft::rectWords(job, pairs, words);
        return;
    }
    for (size_t row = 0; row < rows; ++row) {
        spanCorrelationRuns(image + row * pitch, spans, spanCount, stream, pairs, step, words + 7 * pairs * row);
    }
}

const char* spanCorrelationRectPath(const uint8_t* image, size_t pitch, const uint32_t* spans, size_t spanCount,
                                    const uint8_t* stream, size_t pairs, size_t step, size_t rows)
{
    correlation_fft::Job job;
    return correlation_fft::prepare(image, pitch, spans, spanCount, stream, pairs, step, rows, job)
               ? "fft"
               : spanCorrelationPath();
}

}  // namespace sensorhw::engine
