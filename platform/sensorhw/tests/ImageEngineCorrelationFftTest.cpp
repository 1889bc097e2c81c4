// The correlator's whole-rectangle path against the direct kernels row by
// row, word for word: large images and templates, spans crossing the row
// pitch, row gaps, white and black extremes, rectangles taken in bands, the
// template's spectrum kept and renewed, the error bound that lets the
// transform run, what its buffers may take, the path chosen for searches
// that take turns on one thread, and what direct runs earn towards each
// transform size's set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sensorhw/ImageEngine.h"
#include "SensorHwTestSupport.h"

namespace sensorhw::engine::correlation_fft_test {

using test::noise;

enum class Fill { noise, white, black };

// A span template: `spans` spans of `pixels` pixels (odd, so that the
// terminator makes the bytes even), one every `rowStep` image rows from
// column `column`, spread over `perRow` columns side by side `columnStep`
// apart, span s shifted by 2 * (s % ragged) columns when ragged is not 0.
struct TemplateSpec {
    size_t spans, pixels;
    size_t rowStep = 1;
    size_t column = 0;
    size_t perRow = 1;
    size_t columnStep = 0;
    size_t ragged = 0;
};

struct SpanTemplate {
    std::vector<uint32_t> spans;
    std::vector<uint8_t> stream;
};

SpanTemplate makeTemplate(const TemplateSpec& t, size_t pitch, Fill fill, uint32_t seed = 19)
{
    SpanTemplate out;
    const std::vector<uint8_t> values = noise(t.spans * t.pixels, seed);
    for (size_t s = 0; s < t.spans; ++s) {
        const size_t row = s / t.perRow * t.rowStep;
        const size_t column = t.column + s % t.perRow * t.columnStep + (t.ragged == 0 ? 0 : 2 * (s % t.ragged));
        for (size_t k = 0; k < t.pixels; ++k) {
            const uint8_t v = std::clamp<uint8_t>(values[s * t.pixels + k], 1, 254);
            out.stream.push_back(fill == Fill::white ? 254 : v);
        }
        out.stream.push_back(255);
        out.spans.push_back(static_cast<uint32_t>((t.pixels + 1) / 2 << 20 | (row * pitch + column) / 2));
    }
    return out;
}

// The bytes the caller of a rectangle keeps readable from its first pair.
size_t guaranteed(const SpanTemplate& t, size_t pitch, size_t pairs, size_t step, size_t rows)
{
    return spanExtent(t.spans.data(), t.spans.size()) + (rows - 1) * pitch + (pairs - 1) * step;
}

std::vector<uint32_t> directWords(const uint8_t* image, size_t pitch, const SpanTemplate& t, size_t pairs,
                                  size_t step, size_t rows)
{
    std::vector<uint32_t> words(7 * pairs * rows);
    for (size_t r = 0; r < rows; ++r) {
        spanCorrelationRuns(image + r * pitch, t.spans.data(), t.spans.size(), t.stream.data(), pairs, step,
                            &words[7 * pairs * r]);
    }
    return words;
}

std::vector<uint32_t> rectWords(const uint8_t* image, size_t pitch, const SpanTemplate& t, size_t pairs,
                                size_t step, size_t rows, size_t maxBytes = kFftCorrelationMaxBytes)
{
    std::vector<uint32_t> words(7 * pairs * rows, 0xDEADBEEF);
    spanCorrelationRect(image, pitch, t.spans.data(), t.spans.size(), t.stream.data(), pairs, step, rows,
                        words.data(), maxBytes);
    return words;
}

SpanCorrelationPlan rectPlan(const uint8_t* image, size_t pitch, const SpanTemplate& t, size_t pairs, size_t step,
                             size_t rows, size_t maxBytes = kFftCorrelationMaxBytes)
{
    return spanCorrelationRectPlan(image, pitch, t.spans.data(), t.spans.size(), t.stream.data(), pairs, step, rows,
                                   maxBytes);
}

// A search whose state the thread would keep runs directly until its direct
// runs have earned the state's set-up. Runs it, as a search repeated on
// every image would be, until the calling thread has run it once by the
// transform; whether it got there within a bound far beyond what any search
// here takes.
bool settle(const uint8_t* image, size_t pitch, const SpanTemplate& t, size_t pairs, size_t rows,
            size_t maxBytes = kFftCorrelationMaxBytes)
{
    constexpr int kMostCalls = 1000;
    for (int call = 0; call < kMostCalls; ++call) {
        const bool fft = std::strcmp(rectPlan(image, pitch, t, pairs, 2, rows, maxBytes).path, "fft") == 0;
        rectWords(image, pitch, t, pairs, 2, rows, maxBytes);
        if (fft) {
            return true;
        }
    }
    return false;
}

// Where two rectangles' words first differ ("" when they do not), so that a
// failure names the position rather than printing thousands of words.
std::string firstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& expected, size_t pairs)
{
    if (got.size() != expected.size()) {
        return "word counts differ";
    }
    const auto at = std::mismatch(got.begin(), got.end(), expected.begin());
    if (at.first == got.end()) {
        return "";
    }
    const size_t word = static_cast<size_t>(at.first - got.begin());
    return "row " + std::to_string(word / 7 / pairs) + ", pair " + std::to_string(word / 7 % pairs) + ", word " +
           std::to_string(word % 7) + ": " + std::to_string(*at.first) + " instead of " + std::to_string(*at.second);
}

// Each rectangle ends exactly where the image does, so that a read past the
// caller's guarantee leaves the buffer (the sanitizer build reports it).
// A small cap on the transform's buffers makes it take a rectangle in bands,
// the last one shorter.
TEST(ImageEngineCorrelationFftTest, RectangleWordsEqualTheDirectPath)
{
    struct Case {
        const char* name;
        size_t width, height;
        Fill fill;
        TemplateSpec shape;
        size_t pairs, step, rows;
        bool fft;  // whether the transform is to take the job
        size_t maxBytes = kFftCorrelationMaxBytes;
    };
    for (const Case& c : {
             Case{"640x480, 65x64 template", 640, 480, Fill::noise, {64, 65}, 40, 2, 60, true},
             Case{"752x480, ragged template with row gaps", 752, 480, Fill::noise, {40, 101, 2, 0, 1, 0, 3}, 60, 2,
                  60, true},
             Case{"1280x1024, 511 spans side by side", 1280, 1024, Fill::noise, {511, 7, 1, 6, 8, 16}, 64, 2, 64,
                  true},
             Case{"1280x1024, 4093-pixel spans crossing the pitch", 1280, 1024, Fill::noise, {6, 4093}, 600, 2, 10,
                  true},
             Case{"640x480, spans crossing the pitch with gaps", 640, 480, Fill::noise, {20, 801, 2, 200}, 80, 2,
                  40, true},
             Case{"640x480, spans crossing the pitch, in bands of rows", 640, 480, Fill::noise, {8, 1001}, 150, 2,
                  61, true, 1 << 20},
             Case{"1280x1024 white, sums past 32 bits", 1280, 1024, Fill::white, {150, 451}, 30, 2, 30, true},
             Case{"640x480 black", 640, 480, Fill::black, {64, 65}, 40, 2, 60, true},
             Case{"a small window", 640, 480, Fill::noise, {8, 9}, 4, 2, 3, false},
             Case{"a checkerboard run", 640, 480, Fill::noise, {64, 65}, 40, 4, 30, false},
         }) {
        SCOPED_TRACE(c.name);
        const SpanTemplate t = makeTemplate(c.shape, c.width, c.fill);
        std::vector<uint8_t> image = noise(c.width * c.height, 7);
        if (c.fill != Fill::noise) {
            std::fill(image.begin(), image.end(), c.fill == Fill::white ? 255 : 0);
        }
        const size_t need = guaranteed(t, c.width, c.pairs, c.step, c.rows);
        ASSERT_LE(need, image.size());
        const uint8_t* first = image.data() + image.size() - need;
        if (c.fft) {
            EXPECT_TRUE(settle(first, c.width, t, c.pairs, c.rows, c.maxBytes));
        }
        const SpanCorrelationPlan plan = rectPlan(first, c.width, t, c.pairs, c.step, c.rows, c.maxBytes);
        EXPECT_EQ(std::strcmp(plan.path, "fft") == 0, c.fft);
        if (c.maxBytes != kFftCorrelationMaxBytes) {
            EXPECT_LT(plan.bandRows, c.rows) << "the rectangle must be taken in bands";
            EXPECT_NE(c.rows % plan.bandRows, 0u) << "the last band must be shorter";
        }
        const std::vector<uint32_t> expected = directWords(first, c.width, t, c.pairs, c.step, c.rows);
        if (c.fill == Fill::white) {
            EXPECT_NE(expected[6], 0u) << "the sums must reach past 32 bits";
        }
        EXPECT_EQ(firstDifference(rectWords(first, c.width, t, c.pairs, c.step, c.rows, c.maxBytes), expected,
                                  c.pairs),
                  "");
    }
}

// The template's spectrum is kept for the next search: it must serve the
// same template on another image, and never a template that has changed,
// which the transform takes all the same (its spectrum costs less than the
// direct kernels would).
TEST(ImageEngineCorrelationFftTest, KeptSpectrumServesOnlyItsTemplate)
{
    constexpr size_t kPitch = 640, kPairs = 40, kRows = 50;
    const std::vector<uint8_t> image = noise(kPitch * 480, 3);
    const std::vector<uint8_t> other = noise(kPitch * 480, 4);
    const SpanTemplate taught = makeTemplate({48, 301, 1, 0, 1, 0, 2}, kPitch, Fill::noise);
    struct Case {
        const char* name;
        void (*change)(SpanTemplate&);
        const std::vector<uint8_t>* image;
    };
    for (const Case& c : {
             Case{"the same template", [](SpanTemplate&) {}, &image},
             Case{"the same template, another image", [](SpanTemplate&) {}, &other},
             Case{"a template byte changed", [](SpanTemplate& t) { t.stream[100] = static_cast<uint8_t>(t.stream[100] % 200 + 1); }, &image},
             Case{"a span moved", [](SpanTemplate& t) { t.spans[5] += 1; }, &image},
         }) {
        SCOPED_TRACE(c.name);
        // The taught template first, so that its spectrum is the kept one.
        ASSERT_TRUE(settle(image.data(), kPitch, taught, kPairs, kRows));
        rectWords(image.data(), kPitch, taught, kPairs, 2, kRows);
        SpanTemplate t = taught;
        c.change(t);
        const uint8_t* at = c.image->data();
        EXPECT_STREQ(rectPlan(at, kPitch, t, kPairs, 2, kRows).path, "fft");
        EXPECT_EQ(firstDifference(rectWords(at, kPitch, t, kPairs, 2, kRows),
                                  directWords(at, kPitch, t, kPairs, 2, kRows), kPairs),
                  "");
    }
}

TEST(ImageEngineCorrelationFftTest, TransformRunsOnlyWellInsideTheErrorBound)
{
    // 20 levels: (3 * 20 + (3 * 20 + 1) * sqrt 5 + 3 * 20 * 8) 2^-53 per
    // unit of the norms' product.
    const double perUnit = (60 + 61 * std::sqrt(5.0) + 480) * 0x1p-53;
    EXPECT_NEAR(fftCorrelationErrorBound(1, 1, 1024, 1024), perUnit, perUnit * 1e-6);
    EXPECT_NEAR(fftCorrelationErrorBound(4, 9, 1000, 1000), 6 * perUnit, 6 * perUnit * 1e-6);
    EXPECT_EQ(fftCorrelationErrorBound(0, 9, 1024, 1024), 0.0);

    // A white 1280x1024 window and the largest white template.
    const double window = 1400.0 * 1100 * 255 * 255;
    const double largest = 511.0 * 4093 * 254 * 254;
    EXPECT_TRUE(fftCorrelationExact(window, largest, 1400, 1100));
    // Sixteen times the norms' product: the rounding would no longer be
    // safely exact, and the direct kernels run.
    EXPECT_FALSE(fftCorrelationExact(16 * window, 16 * largest, 1400, 1100));
}

// The transform's buffers, on a thread of their own for each job, which
// holds nothing before it: no job's take more than the cap, a job the
// transform does not take (its error bound too high, or its template too
// large for the cap) allocates none, and those above the size kept are given
// back when the job ends. The two largest jobs are only planned: the direct
// kernels would take minutes here.
TEST(ImageEngineCorrelationFftTest, TransformBuffersStayWithinTheCap)
{
    struct Case {
        const char* name;
        Fill fill;
        TemplateSpec shape;
        size_t pairs, rows;
        bool fft;
        bool run;
    };
    constexpr size_t kWidth = 1280, kHeight = 1024;
    for (const Case& c : {
             Case{"the largest job over a white image", Fill::white, {511, 4093}, 640, 510, false, false},
             Case{"a 4 MiB band of words over a white image", Fill::white, {511, 4093}, 640, 234, false, false},
             Case{"the largest template, error bound too high", Fill::white, {511, 4093}, 2000, 1, false, true},
             Case{"most of the frame, in bands", Fill::noise, {128, 255}, 500, 800, true, true},
             Case{"a small search, kept", Fill::noise, {64, 65}, 68, 137, true, true},
         }) {
        SCOPED_TRACE(c.name);
        const SpanTemplate t = makeTemplate(c.shape, kWidth, c.fill);
        std::vector<uint8_t> image = noise(kWidth * kHeight, 7);
        if (c.fill == Fill::white) {
            std::fill(image.begin(), image.end(), 255);
        }
        const size_t need = guaranteed(t, kWidth, c.pairs, 2, c.rows);
        ASSERT_LE(need, image.size());
        const uint8_t* first = image.data() + image.size() - need;
        SpanCorrelationPlan plan{};
        FftCorrelationMemory memory{};
        std::thread([&] {
            if (c.fft && c.run) {
                settle(first, kWidth, t, c.pairs, c.rows);
            }
            plan = rectPlan(first, kWidth, t, c.pairs, 2, c.rows);
            if (c.run) {
                rectWords(first, kWidth, t, c.pairs, 2, c.rows);
                memory = fftCorrelationMemory();
            }
        }).join();
        EXPECT_EQ(std::strcmp(plan.path, "fft") == 0, c.fft);
        EXPECT_LE(plan.stateBytes, kFftCorrelationMaxBytes);
        if (!c.run) {
            continue;
        }
        const size_t used = c.fft ? plan.stateBytes : 0;
        EXPECT_EQ(memory.peak, used);
        EXPECT_EQ(memory.held, used <= kFftCorrelationKeptBytes ? used : 0);
    }
}

// A search of the turns below: a template of the test's kind on a
// 640-pixel pitch, its pixels from a seed, over pairs x rows positions.
struct Search {
    TemplateSpec shape;
    size_t pairs, rows;
    uint32_t seed = 19;
};

// Searches that take turns on one thread, as the correlation tools of one
// inspection do on every image, on a thread of their own that has let some
// searches settle first: the path each turn takes, whether it allocates,
// what the thread holds, and the words. States that fit the cap together
// stay: no turn sets one up again. A state that the others' pushed out would be set up again at its
// every turn: that search runs directly. A new template of a size kept is
// transformed within its turn where that costs less than the direct kernels,
// and runs directly where it does not.
TEST(ImageEngineCorrelationFftTest, SearchesTakingTurnsKeepTheirStatesOrRunDirectly)
{
    constexpr size_t kPitch = 640;
    const std::vector<uint8_t> image = noise(kPitch * 480, 5);
    const Search large{{64, 65}, 40, 60};
    const Search small{{40, 41}, 30, 45};
    // Its transform costs less than the direct kernels, but not with its
    // template's transform added.
    const Search marginal{{40, 61}, 40, 20};
    const auto another = [](Search s, uint32_t seed) {
        s.seed = seed;
        return s;
    };
    struct Turn {
        Search search;
        bool fft;
    };
    struct Case {
        const char* name;
        std::vector<Search> settled;
        std::vector<Turn> turns;
        bool capToLarge;  // the cap: what the large search's state takes, else the default
    };
    const std::vector<Case> cases = {
        {"two sizes that fit the cap together", {large, small},
         {{large, true}, {small, true}, {large, true}, {small, true}}, false},
        {"two sizes that do not", {large, small}, {{large, false}, {small, true}, {large, false}}, true},
        {"a new template of a size kept at every turn", {large},
         {{another(large, 20), true}, {another(large, 21), true}, {large, true}}, false},
        {"a new template at every turn that would not pay for its transform", {large, marginal},
         {{another(marginal, 20), false}, {another(marginal, 21), false}, {marginal, true}}, false},
    };
    const auto templateOf = [&](const Search& s) { return makeTemplate(s.shape, kPitch, Fill::noise, s.seed); };
    size_t largeState = 0;
    std::thread([&] {
        const SpanTemplate t = templateOf(large);
        settle(image.data(), kPitch, t, large.pairs, large.rows);
        largeState = rectPlan(image.data(), kPitch, t, large.pairs, 2, large.rows).stateBytes;
    }).join();
    ASSERT_NE(largeState, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t cap = c.capToLarge ? largeState : kFftCorrelationMaxBytes;
        std::thread([&] {
            for (const Search& s : c.settled) {
                EXPECT_TRUE(settle(image.data(), kPitch, templateOf(s), s.pairs, s.rows, cap));
            }
            for (size_t turn = 0; turn < c.turns.size(); ++turn) {
                SCOPED_TRACE("turn " + std::to_string(turn));
                const Search& s = c.turns[turn].search;
                const SpanTemplate t = templateOf(s);
                EXPECT_EQ(std::strcmp(rectPlan(image.data(), kPitch, t, s.pairs, 2, s.rows, cap).path, "fft") == 0,
                          c.turns[turn].fft);
                EXPECT_EQ(firstDifference(rectWords(image.data(), kPitch, t, s.pairs, 2, s.rows, cap),
                                          directWords(image.data(), kPitch, t, s.pairs, 2, s.rows), s.pairs),
                          "");
                const FftCorrelationMemory memory = fftCorrelationMemory();
                EXPECT_EQ(memory.allocated, 0u) << "a turn set up a state again";
                EXPECT_LE(memory.peak, cap);
            }
        }).join();
    }
}

// The direct runs a search takes on the calling thread before its own have
// earned its transform's set-up, leaving it due (its next run would be by
// the transform); -1 when they never do within a bound far beyond what any
// search here takes.
int directRunsBeforeTransform(const uint8_t* image, size_t pitch, const SpanTemplate& t, size_t pairs, size_t rows)
{
    constexpr int kMostCalls = 1000;
    for (int runs = 0; runs < kMostCalls; ++runs) {
        if (std::strcmp(rectPlan(image, pitch, t, pairs, 2, rows).path, "fft") == 0) {
            return runs;
        }
        rectWords(image, pitch, t, pairs, 2, rows);
    }
    return -1;
}

// What direct runs earn serves the transform size they would have used and
// no other: a search of the same template over wider rows (transforms of the
// same height, another width) still earns its own set-up run by run, and
// running it by the transform leaves what the narrower one earned.
TEST(ImageEngineCorrelationFftTest, DirectRunsEarnOnlyTheirOwnTransformSize)
{
    constexpr size_t kPitch = 640, kRows = 60;
    const std::vector<uint8_t> image = noise(kPitch * 480, 5);
    const SpanTemplate t = makeTemplate({64, 65}, kPitch, Fill::noise);
    constexpr size_t kNarrow = 40, kWide = 56;
    const SpanCorrelationPlan narrow = rectPlan(image.data(), kPitch, t, kNarrow, 2, kRows);
    const SpanCorrelationPlan wide = rectPlan(image.data(), kPitch, t, kWide, 2, kRows);
    ASSERT_EQ(narrow.bandRows, kRows);
    ASSERT_EQ(wide.bandRows, kRows);
    ASSERT_NE(narrow.stateBytes, wide.stateBytes) << "the two must differ in their transforms' width";
    int wideAlone = -1;
    std::thread([&] { wideAlone = directRunsBeforeTransform(image.data(), kPitch, t, kWide, kRows); }).join();
    ASSERT_GT(wideAlone, 0) << "the wide search must have its set-up to earn";
    std::thread([&] {
        ASSERT_GT(directRunsBeforeTransform(image.data(), kPitch, t, kNarrow, kRows), 0);
        for (int run = 0; run < wideAlone; ++run) {
            ASSERT_STRNE(rectPlan(image.data(), kPitch, t, kWide, 2, kRows).path, "fft")
                << "direct run " << run << " of " << wideAlone
                << ": the narrow search's earnings paid the wide one's set-up";
            rectWords(image.data(), kPitch, t, kWide, 2, kRows);
        }
        EXPECT_STREQ(rectPlan(image.data(), kPitch, t, kWide, 2, kRows).path, "fft");
        EXPECT_EQ(firstDifference(rectWords(image.data(), kPitch, t, kWide, 2, kRows),
                                  directWords(image.data(), kPitch, t, kWide, 2, kRows), kWide),
                  "");
        EXPECT_STREQ(rectPlan(image.data(), kPitch, t, kNarrow, 2, kRows).path, "fft")
            << "the wide search's transform spent what the narrow one earned";
    }).join();
}

// A rectangle taken in bands is transformed once per band: a cap that
// leaves room for one row per band makes this one cost more than the direct
// kernels, which take it, though one band of it would cost far less than
// they, even with its state set up afresh.
TEST(ImageEngineCorrelationFftTest, RectangleOfManyBandsRunsDirectly)
{
    constexpr size_t kPitch = 640, kPairs = 150, kRows = 200;
    const std::vector<uint8_t> image = noise(kPitch * 480, 6);
    const SpanTemplate t = makeTemplate({8, 1001}, kPitch, Fill::noise);
    // Transforms of 8 x 1323 fit it, of 9 x 1323 not.
    constexpr size_t kOneRowPerBand = 480 << 10;
    const SpanCorrelationPlan plan = rectPlan(image.data(), kPitch, t, kPairs, 2, kRows, kOneRowPerBand);
    EXPECT_EQ(plan.bandRows, 1u);
    EXPECT_STRNE(plan.path, "fft");
}

}  // namespace sensorhw::engine::correlation_fft_test
