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
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "sensorhw/FftCorrelationCache.h"
#include "sensorhw/FftCorrelator.h"
#include "sensorhw/FftWorkspace.h"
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

// The bytes a search's state takes for transforms of height x width: the
// workspace (the transforms' buffers, the integral images sized by the
// transform, so that every band and every search of that size fits them, and
// the pixel sums of one row of positions) and the template's spectrum and
// identity.
size_t stateBytes(size_t height, size_t width, size_t keyBytes)
{
    return FftWorkspace::bytesFor(height, width) + FftCorrelator::bytesFor(height, width) + keyBytes;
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
// and per span; a band's transforms per point times log2 of the points, and
// the words per position and per box of pixel sums. The transform's figure
// is taken on the high side, so that jobs near the break-even stay direct.
constexpr double kDirectPerPosition = 7.0;
constexpr double kDirectPerPixel = 0.016;
constexpr double kDirectPerSpan = 0.3;
constexpr double kFftPerPointLevel = 0.6;
constexpr double kFftPerPosition = 6.0;
constexpr double kFftPerBox = 0.6;
// Planning both transforms of a size: a fixed part and one per point.
constexpr double kFftPerPlan = 100e3;
constexpr double kFftPlanPerPoint = 0.4;
// The kernel zeroes and maps each fresh page on its first touch: about 9 ns
// a byte measured here, on a virtual machine, where page faults are dear.
constexpr double kFftPerFreshByte = 9.0;
// The share of what a search run directly would have saved by the
// transform, had the state of its transform size been ready (and its
// template transformed, unless the last search of that size had the same
// one), that is credited towards setting that state up. A size's state is
// set up only out of that credit, unless the set-up pays within the call: a
// state set up and never used again has cost at most 1 + kCreditShare times
// what the direct kernels took, and any sequence of searches likewise.
constexpr double kCreditShare = 0.5;

// What a job costs, in nanoseconds.
struct Costs {
    double direct = 0;      // by the direct kernels
    double steady = 0;      // by the transform, its state ready
    double setup = 0;       // what the transform's state takes to set up first
    double retemplate = 0;  // the template's transform, a part of a set-up
};

Costs costsOf(const Job& job, const TemplateShape& shape, const Bands& bands, const FftCorrelationCache::Setup& setup)
{
    const double points = static_cast<double>(bands.height) * static_cast<double>(bands.width);
    const double transforms = kFftPerPointLevel * points * std::log2(points);
    const double positions = static_cast<double>(job.positions) * static_cast<double>(job.rows);
    Costs c;
    c.direct = positions * (kDirectPerPosition + kDirectPerPixel * static_cast<double>(shape.pixels) +
                            kDirectPerSpan * static_cast<double>(shape.spans.size()));
    c.steady = static_cast<double>(bands.count) * transforms +
               positions * (kFftPerPosition + kFftPerBox * static_cast<double>(shape.boxes.size()));
    // The template takes one forward transform of a band's two.
    c.retemplate = transforms / 2;
    c.setup = (setup.plans ? kFftPerPlan + kFftPlanPerPoint * points : 0.0) +
              (setup.templateTransform ? c.retemplate : 0.0) +
              kFftPerFreshByte * static_cast<double>(setup.freshBytes);
    return c;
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

// Adds a box's sums at `count` positions from row y, column 0 of the
// window to out; `at` holds prefix sums of rows `width` entries long.
void addBox(const std::vector<uint64_t>& at, size_t width, size_t y, const Box& b, size_t count,
            uint64_t* __restrict out)
{
    const uint64_t* __restrict top = at.data() + (y + b.top) * width;
    const uint64_t* __restrict bottom = at.data() + (y + b.bottom) * width;
    for (size_t x = 0; x < count; ++x) {
        out[x] += bottom[x + b.right] - bottom[x + b.left] - top[x + b.right] + top[x + b.left];
    }
}

// The window's pixels into values and the prefix sums of pixels and squares
// over it into the workspace: entry (y + 1) * (w + 1) + x + 1 of a sum holds
// the sums over rows 0-y, columns 0-x of the w columns of the window.
void loadWindow(const Job& job, const Bands& bands, FftWorkspace& work)
{
    const size_t w = job.windowWidth;
    const size_t width = w + 1;
    std::vector<uint64_t>& sumsA = work.pixelSums();
    std::vector<uint64_t>& sumsAA = work.squareSums();
    sumsA.assign((job.windowHeight + 1) * width, 0);
    sumsAA.assign((job.windowHeight + 1) * width, 0);
    double* values = work.values();
    std::fill(values, values + bands.height * bands.width, 0.0);
    for (size_t y = 0; y < job.windowHeight; ++y) {
        const size_t valid = readableColumns(job, y);
        const uint8_t* pixels = job.image + y * job.pitch;
        double* out = values + y * bands.width;
        const uint64_t* aboveA = &sumsA[y * width];
        const uint64_t* aboveAA = &sumsAA[y * width];
        uint64_t* a = &sumsA[(y + 1) * width];
        uint64_t* aa = &sumsAA[(y + 1) * width];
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

// What the transform keeps from job to job, and the shape of the template
// being planned; each thread has its own.
struct State {
    FftCorrelationCache cache;
    TemplateShape shape;
    size_t peak = 0;       // the most held during the last job
    size_t allocated = 0;  // the bytes of the buffers allocated during the last job
};

State& state()
{
    thread_local State s;
    return s;
}

// A template's identity: the pitch that places its spans, the span words
// and the stream bytes. It refers to its own pitch: never copied.
class TemplateKey {
public:
    TemplateKey(size_t pitch, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
                const TemplateShape& shape)
        : pitch_(pitch),
          pieces_{std::span(reinterpret_cast<const uint8_t*>(&pitch_), sizeof pitch_),
                  std::span(reinterpret_cast<const uint8_t*>(spans), spanCount * sizeof *spans),
                  std::span(stream, shape.streamBytes)}
    {
    }
    TemplateKey(const TemplateKey&) = delete;
    TemplateKey& operator=(const TemplateKey&) = delete;
    FftCorrelator::Key key() const { return pieces_; }

private:
    size_t pitch_;
    std::array<std::span<const uint8_t>, 3> pieces_;
};

// A short identity of a template (FNV-1a over its identity), for telling
// whether the searches credited at a size change templates. Two templates
// that share one only change what the model expects; the words never
// depend on it.
uint64_t templateId(const FftCorrelator::Key key)
{
    uint64_t hash = 14695981039346656037u;
    for (const std::span<const uint8_t> piece : key) {
        for (const uint8_t b : piece) {
            hash = (hash ^ b) * 1099511628211u;
        }
    }
    return hash;
}

// How the job runs, decided on its shape, its cost, the error bound and
// what the thread holds before anything is allocated for it (the
// template's layout aside).
struct Plan {
    bool fft = false;
    Job job{};
    Bands bands;
    size_t keyBytes = 0;
    size_t maxBytes = 0;
    // Whether the job's state stays with the thread after it.
    bool kept = false;
    // Run directly: whether it credits the state of its size, by how much,
    // and its template's identity.
    bool credits = false;
    double credit = 0;
    uint64_t templateId = 0;
};

Plan plan(const uint8_t* image, size_t pitch, const uint32_t* spans, size_t spanCount, const uint8_t* stream,
          size_t pairs, size_t step, size_t rows, size_t maxBytes)
{
    Plan p;
    if (step != 2 || pitch == 0 || pairs == 0 || rows == 0) {
        return p;
    }
    State& st = state();
    TemplateShape& shape = st.shape;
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
    p.keyBytes = keyBytes(spanCount, shape);
    p.maxBytes = maxBytes;
    p.bands = chooseBands(p.job, p.keyBytes, maxBytes);
    if (p.bands.count == 0) {
        return p;
    }
    p.kept = p.bands.bytes <= kFftCorrelationKeptBytes;
    const TemplateKey identity(pitch, spans, spanCount, stream, shape);
    const FftCorrelator::Key key = identity.key();
    const FftCorrelationCache::Setup setup =
        p.kept ? st.cache.setupFor(p.bands.height, p.bands.width, key, p.keyBytes, maxBytes)
               : FftCorrelationCache::Setup{true, true, p.bands.bytes};
    const Costs costs = costsOf(p.job, shape, p.bands, setup);
    // Every band's window lies within the job's: its bound holds for each.
    if (costs.steady >= costs.direct ||
        !fftCorrelationExact(windowSquares(p.job), static_cast<double>(shape.squares), p.bands.height,
                             p.bands.width)) {
        return p;
    }
    const double overrun = costs.steady + costs.setup - costs.direct;
    if (overrun <= 0) {
        p.fft = true;
        return p;
    }
    // A state given back after the job would be set up again on every
    // call: only one kept is worth the credit.
    if (!p.kept) {
        return p;
    }
    p.fft = st.cache.credit(p.bands.height, p.bands.width) >= overrun;
    if (!p.fft) {
        p.credits = true;
        p.templateId = templateId(key);
        const bool sameTemplate = st.cache.creditedLast(p.bands.height, p.bands.width, p.templateId);
        const double saving = costs.direct - costs.steady - (sameTemplate ? 0.0 : costs.retemplate);
        p.credit = kCreditShare * std::max(saving, 0.0);
    }
    return p;
}

// The words of a loaded band, row after row.
void bandWords(const Job& band, FftCorrelator& correlator, FftWorkspace& work, const Bands& bands,
               const std::vector<Box>& boxes, size_t pairs, uint32_t* words)
{
    correlator.correlate(work);
    std::vector<uint64_t>& sumA = work.rowPixelSums();
    std::vector<uint64_t>& sumAA = work.rowSquareSums();
    sumA.resize(band.positions);
    sumAA.resize(band.positions);
    const size_t width = band.windowWidth + 1;
    for (size_t y = 0; y < band.rows; ++y) {
        std::fill(sumA.begin(), sumA.end(), 0);
        std::fill(sumAA.begin(), sumAA.end(), 0);
        for (const Box& b : boxes) {
            addBox(work.pixelSums(), width, y, b, band.positions, sumA.data());
            addBox(work.squareSums(), width, y, b, band.positions, sumAA.data());
        }
        // The bound keeps every error below 1/64, so the sums are at least
        // -1/64: adding a half and truncating rounds to the nearest.
        const double* cross = work.values() + y * bands.width;
        for (size_t p = 0; p < pairs; ++p) {
            const size_t x = 2 * p;
            span_kernels::SpanSums s;
            s.a = sumA[x];
            s.aa = sumAA[x];
            s.enteringA = static_cast<int64_t>(sumA[x + 1] - sumA[x]);
            s.enteringAA = static_cast<int64_t>(sumAA[x + 1] - sumAA[x]);
            s.ab = static_cast<uint64_t>(static_cast<int64_t>(cross[x] + 0.5));
            s.ab1 = static_cast<uint64_t>(static_cast<int64_t>(cross[x + 1] + 0.5));
            span_kernels::pairWords(s, words + 7 * (y * pairs + p));
        }
    }
}

// Correlates a planned job band after band: with the thread's kept state
// when the job's is small, else with buffers of its own, given back at its
// end. The template's spectrum is taken once, unless the thread still holds
// it from an earlier job.
void correlateInBands(const Plan& p, const uint32_t* spans, size_t spanCount, const uint8_t* stream, size_t pairs,
                      uint32_t* words)
{
    State& st = state();
    const TemplateKey identity(p.job.pitch, spans, spanCount, stream, st.shape);
    const FftCorrelator::Key key = identity.key();
    std::optional<FftWorkspace> ownWork;
    std::optional<FftCorrelator> own;
    FftWorkspace* work = &st.cache.workspace();
    FftCorrelator* correlator = nullptr;
    if (p.kept) {
        correlator = &st.cache.prepare(p.bands.height, p.bands.width, p.keyBytes, p.maxBytes, st.allocated);
    } else {
        st.cache.makeRoom(p.bands.bytes, p.maxBytes);
        work = &ownWork.emplace();
        st.allocated += work->reserve(p.bands.height, p.bands.width);
        correlator = &own.emplace(p.bands.height, p.bands.width, *work);
        st.allocated += correlator->bytes();
    }
    const auto held = [&] { return st.cache.bytes() + (ownWork ? ownWork->bytes() + own->bytes() : 0); };
    if (!correlator->holds(key)) {
        loadTemplate(p.bands, st.shape, work->values());
        st.allocated += correlator->takeTemplate(key, *work);
    }
    for (size_t first = 0; first < p.job.rows; first += p.bands.rows) {
        const Job band = bandOf(p.job, first, std::min(p.bands.rows, p.job.rows - first));
        loadWindow(band, p.bands, *work);
        st.peak = std::max(st.peak, held());
        bandWords(band, *correlator, *work, p.bands, st.shape.boxes, pairs, words + 7 * pairs * first);
    }
    st.peak = std::max(st.peak, held());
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
    st.peak = st.cache.bytes();
    st.allocated = 0;
    const correlation_fft::Plan p =
        correlation_fft::plan(image, pitch, spans, spanCount, stream, pairs, step, rows, maxBytes);
    if (p.fft) {
        st.cache.spendCredit(p.bands.height, p.bands.width);
        correlation_fft::correlateInBands(p, spans, spanCount, stream, pairs, words);
        return;
    }
    if (p.credits) {
        st.cache.addCredit(p.bands.height, p.bands.width, p.templateId, p.credit);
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
    return {p.fft ? "fft" : spanCorrelationPath(), p.bands.rows, p.bands.bytes};
}

FftCorrelationMemory fftCorrelationMemory()
{
    const correlation_fft::State& st = correlation_fft::state();
    return {st.cache.bytes(), st.peak, st.allocated};
}

}  // namespace sensorhw::engine
