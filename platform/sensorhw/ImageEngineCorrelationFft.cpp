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
#include <span>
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
    std::vector<PlacedSpan> spans;  // by row, then column
    std::vector<Box> boxes;
    size_t height = 0;
    size_t width = 0;
    size_t pixels = 0;
    uint64_t squares = 0;   // of the pixels
    bool overlaps = false;  // whether two spans share a cell of the window
    size_t streamBytes = 0;
};

void placeSpans(size_t pitch, const uint32_t* spans, size_t spanCount, const uint8_t* stream, TemplateShape& shape)
{
    shape.spans.clear();
    shape.height = shape.width = shape.pixels = shape.streamBytes = 0;
    shape.squares = 0;
    for (size_t s = 0; s < spanCount; ++s) {
        const size_t bytes = spanBytes(spans[s]);
        if (bytes == 0) {
            continue;
        }
        const size_t offset = spanOffset(spans[s]);
        const PlacedSpan span{offset / pitch, offset % pitch, bytes - 1, stream};
        for (size_t k = 0; k < span.count; ++k) {
            shape.squares += uint64_t{span.bytes[k]} * span.bytes[k];
        }
        stream += bytes;
        shape.streamBytes += bytes;
        shape.spans.push_back(span);
        shape.height = std::max(shape.height, span.row + 1);
        shape.width = std::max(shape.width, span.column + span.count);
        shape.pixels += span.count;
    }
    std::sort(shape.spans.begin(), shape.spans.end(), [](const PlacedSpan& a, const PlacedSpan& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    shape.overlaps = false;
    for (size_t s = 1; s < shape.spans.size(); ++s) {
        const PlacedSpan& before = shape.spans[s - 1];
        shape.overlaps |= before.row == shape.spans[s].row && before.column + before.count > shape.spans[s].column;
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
};

// The rows from `first` on, `rows` of them, of a job.
Job bandOf(const Job& job, size_t first, size_t rows)
{
    Job band = job;
    band.image = job.image + first * job.pitch;
    band.limit = job.limit - (job.rows - rows) * job.pitch;
    band.windowHeight = job.windowHeight - job.rows + rows;
    band.rows = rows;
    return band;
}

// The bytes a thread's state takes for transforms of height x width: the
// transforms, the integral images (sized by the transform, so that every
// band and every search of that size fits them) and the pixel sums of one
// row of positions, with the template's identity.
size_t stateBytes(size_t height, size_t width, size_t keyBytes)
{
    return FftCorrelator::bytesFor(height, width) + 2 * (height + 1) * (width + 1) * sizeof(uint64_t) +
           2 * width * sizeof(uint64_t) + keyBytes;
}

// The bytes of a template's identity: the pitch that places its spans, the
// span words and the stream bytes.
size_t keyBytes(size_t spanCount, const TemplateShape& shape)
{
    return sizeof(size_t) + spanCount * sizeof(uint32_t) + shape.streamBytes;
}

// How a job is split: `count` bands of `rows` rows (the last may have
// fewer), each correlated by height x width transforms, with the state
// taking `bytes`; count 0 when not even one row fits.
struct Bands {
    size_t count = 0;
    size_t rows = 0;
    size_t height = 0, width = 0;
    size_t bytes = 0;
};

// The fewest bands of equal height whose state fits maxBytes. Bands share
// one transform size, so that the template is transformed once.
Bands chooseBands(const Job& job, size_t keyBytes, size_t maxBytes)
{
    const size_t width = transformLength(job.windowWidth);
    const auto height = [&](size_t rows) { return transformLength(bandOf(job, 0, rows).windowHeight); };
    const auto fits = [&](size_t rows) { return stateBytes(height(rows), width, keyBytes) <= maxBytes; };
    if (!fits(1)) {
        return {};
    }
    size_t most = 1;  // the most rows known to fit
    size_t over = job.rows + 1;
    while (over - most > 1) {
        const size_t rows = most + (over - most) / 2;
        (fits(rows) ? most : over) = rows;
    }
    Bands bands;
    bands.count = (job.rows + most - 1) / most;
    bands.rows = (job.rows + bands.count - 1) / bands.count;
    bands.height = height(bands.rows);
    bands.width = width;
    bands.bytes = stateBytes(bands.height, width, keyBytes);
    return bands;
}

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
// A state larger than what is kept is allocated afresh for every job, and
// the kernel zeroes and maps each fresh page on its first touch: about 9 ns
// a byte measured here, on a virtual machine, where page faults are dear.
constexpr double kFftPerFreshByte = 9.0;

bool fftPays(const Job& job, const TemplateShape& shape, const Bands& bands)
{
    const double points = static_cast<double>(bands.height) * static_cast<double>(bands.width);
    const double positions = static_cast<double>(job.positions) * static_cast<double>(job.rows);
    const double direct = positions * (kDirectPerPosition + kDirectPerPixel * static_cast<double>(shape.pixels) +
                                       kDirectPerSpan * static_cast<double>(shape.spans.size()));
    const double fresh = bands.bytes > kFftCorrelationKeptBytes ? static_cast<double>(bands.bytes) : 0.0;
    const double fft = static_cast<double>(bands.count) * kFftPerPointLevel * points * std::log2(points) +
                       positions * (kFftPerPosition + kFftPerBox * static_cast<double>(shape.boxes.size())) +
                       kFftPerFreshByte * fresh;
    return direct > fft;
}

// Window bytes past the caller's limit meet only template zeros: they read
// as 0. The columns of window row y that are read.
size_t readableColumns(const Job& job, size_t y)
{
    const size_t start = y * job.pitch;
    return start >= job.limit ? 0 : std::min(job.windowWidth, job.limit - start);
}

// The sum of the window's pixels squared, as loadWindow reads them.
double windowSquares(const Job& job)
{
    uint64_t squares = 0;
    for (size_t y = 0; y < job.windowHeight; ++y) {
        const uint8_t* pixels = job.image + y * job.pitch;
        const size_t valid = readableColumns(job, y);
        for (size_t x = 0; x < valid; ++x) {
            squares += uint64_t{pixels[x]} * pixels[x];
        }
    }
    return static_cast<double>(squares);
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

void loadWindow(const Job& job, const Bands& bands, double* values, Integrals& sums)
{
    const size_t w = job.windowWidth;
    sums.width = w + 1;
    const size_t cells = (bands.height + 1) * (bands.width + 1);
    sums.a.reserve(cells);
    sums.aa.reserve(cells);
    sums.a.assign((job.windowHeight + 1) * sums.width, 0);
    sums.aa.assign((job.windowHeight + 1) * sums.width, 0);
    std::fill(values, values + bands.height * bands.width, 0.0);
    for (size_t y = 0; y < job.windowHeight; ++y) {
        const size_t valid = readableColumns(job, y);
        const uint8_t* pixels = job.image + y * job.pitch;
        double* out = values + y * bands.width;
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

void loadTemplate(const Bands& bands, const TemplateShape& shape, double* values)
{
    std::fill(values, values + bands.height * bands.width, 0.0);
    for (const PlacedSpan& span : shape.spans) {
        double* out = values + span.row * bands.width + span.column;
        std::copy_n(span.bytes, span.count, out);
    }
}

// The transforms, the template's spectrum and the window sums, kept from
// job to job while they are small; each thread has its own.
struct State {
    FftCorrelator spectrum;
    TemplateShape shape;
    Integrals sums;
    std::vector<uint64_t> sumA, sumAA;
    size_t peak = 0;  // the most held during the last job
};

State& state()
{
    thread_local State s;
    return s;
}

size_t heldBytes(const State& st)
{
    return st.spectrum.bytes() +
           (st.sums.a.capacity() + st.sums.aa.capacity() + st.sumA.capacity() + st.sumAA.capacity()) *
               sizeof(uint64_t);
}

void releaseState(State& st)
{
    st.spectrum.release();
    std::vector<uint64_t>().swap(st.sums.a);
    std::vector<uint64_t>().swap(st.sums.aa);
    std::vector<uint64_t>().swap(st.sumA);
    std::vector<uint64_t>().swap(st.sumAA);
}

// How the job runs, decided on its shape, its cost and the error bound
// before anything is allocated for it (the template's layout aside).
struct Plan {
    bool fft = false;
    Job job{};
    Bands bands;
};

Plan plan(const uint8_t* image, size_t pitch, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
          size_t pairs, size_t step, size_t rows, size_t maxBytes)
{
    Plan p;
    if (step != 2 || pitch == 0 || pairs == 0 || rows == 0) {
        return p;
    }
    TemplateShape& shape = state().shape;
    placeSpans(pitch, spans, spanCount, stream, shape);
    // Spans that share cells would need the whole template summed to bound
    // its norm; the direct kernels take them.
    if (shape.pixels == 0 || shape.overlaps) {
        return p;
    }
    gatherBoxes(shape);
    p.job.image = image;
    p.job.pitch = pitch;
    p.job.limit = spanExtent(spans, spanCount) + (rows - 1) * pitch + (pairs - 1) * step;
    p.job.positions = 2 * pairs;
    p.job.rows = rows;
    p.job.windowHeight = rows + shape.height - 1;
    p.job.windowWidth = p.job.positions + shape.width - 1;
    p.bands = chooseBands(p.job, keyBytes(spanCount, shape), maxBytes);
    if (p.bands.count == 0 || !fftPays(p.job, shape, p.bands)) {
        return p;
    }
    // Every band's window lies within the job's: its bound holds for each.
    p.fft = fftCorrelationExact(windowSquares(p.job), static_cast<double>(shape.squares), p.bands.height,
                                p.bands.width);
    return p;
}

// The words of a loaded band, row after row.
void bandWords(const Job& band, const Bands& bands, size_t pairs, uint32_t* words)
{
    State& st = state();
    st.spectrum.correlate();
    st.sumA.reserve(bands.width);
    st.sumAA.reserve(bands.width);
    st.sumA.resize(band.positions);
    st.sumAA.resize(band.positions);
    for (size_t y = 0; y < band.rows; ++y) {
        std::fill(st.sumA.begin(), st.sumA.end(), 0);
        std::fill(st.sumAA.begin(), st.sumAA.end(), 0);
        for (const Box& b : st.shape.boxes) {
            addBox(st.sums.a, st.sums.width, y, b, band.positions, st.sumA.data());
            addBox(st.sums.aa, st.sums.width, y, b, band.positions, st.sumAA.data());
        }
        // The bound keeps every error below 1/64, so the sums are at least
        // -1/64: adding a half and truncating rounds to the nearest.
        const double* cross = st.spectrum.values() + y * bands.width;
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

// Correlates a planned job band after band; the template's spectrum is
// taken once, unless the thread still holds it from an earlier job.
void correlateInBands(const Plan& p, const uint32_t* spans, size_t spanCount, const uint8_t* stream, size_t pairs,
                      uint32_t* words)
{
    State& st = state();
    const FftCorrelator::Key key = {
        std::span(reinterpret_cast<const uint8_t*>(&p.job.pitch), sizeof p.job.pitch),
        std::span(reinterpret_cast<const uint8_t*>(spans), spanCount * sizeof *spans),
        std::span(stream, st.shape.streamBytes)};
    if (!st.spectrum.sized(p.bands.height, p.bands.width)) {
        releaseState(st);
    }
    st.spectrum.resize(p.bands.height, p.bands.width);
    if (!st.spectrum.holds(key)) {
        loadTemplate(p.bands, st.shape, st.spectrum.values());
        st.spectrum.takeTemplate(key);
    }
    for (size_t first = 0; first < p.job.rows; first += p.bands.rows) {
        const Job band = bandOf(p.job, first, std::min(p.bands.rows, p.job.rows - first));
        loadWindow(band, p.bands, st.spectrum.values(), st.sums);
        st.peak = std::max(st.peak, heldBytes(st));
        bandWords(band, p.bands, pairs, words + 7 * pairs * first);
    }
    st.peak = std::max(st.peak, heldBytes(st));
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
                         const uint8_t* stream, size_t pairs, size_t step, size_t rows, uint32_t* words,
                         size_t maxBytes)
{
    correlation_fft::State& st = correlation_fft::state();
    st.peak = correlation_fft::heldBytes(st);
    const correlation_fft::Plan p =
        correlation_fft::plan(image, pitch, spans, spanCount, stream, pairs, step, rows, maxBytes);
    if (p.fft) {
        correlation_fft::correlateInBands(p, spans, spanCount, stream, pairs, words);
        if (correlation_fft::heldBytes(st) > kFftCorrelationKeptBytes) {
            correlation_fft::releaseState(st);
        }
        return;
    }
    for (size_t row = 0; row < rows; ++row) {
        spanCorrelationRuns(image + row * pitch, spans, spanCount, stream, pairs, step, words + 7 * pairs * row);
    }
}

SpanCorrelationPlan spanCorrelationRectPlan(const uint8_t* image, size_t pitch, const uint32_t* spans,
                                            size_t spanCount, const uint8_t* stream, size_t pairs, size_t step,
                                            size_t rows, size_t maxBytes)
{
    const correlation_fft::Plan p =
        correlation_fft::plan(image, pitch, spans, spanCount, stream, pairs, step, rows, maxBytes);
    if (!p.fft) {
        return {spanCorrelationPath(), 0, 0};
    }
    return {"fft", p.bands.rows, p.bands.bytes};
}

FftCorrelationMemory fftCorrelationMemory()
{
    const correlation_fft::State& st = correlation_fft::state();
    return {correlation_fft::heldBytes(st), st.peak};
}

}  // namespace sensorhw::engine
