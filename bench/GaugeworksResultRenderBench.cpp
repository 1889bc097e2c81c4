// Rendering the blob tool's result item as text at 500 blobs.
//
// BlobList500: four lists of 500 blobs (areas, locations, perimeters,
// compactnesses) through the item, beside the same numbers written with
// plain snprintf and with std::to_chars into one block. All three must give
// the same bytes before timing.
//
// BlobItem500: every result, statistic and list of the item at 500 blobs in
// one record, the longest text an item writes (aim: below 50 us).
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchRunLength.h"
#include "messaging/RwcConverter.h"
#include "storage/LMSXFileIO.h"
#include "tools/inspection/BlobToolTypes.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataBlob.h"
#include "tools/output/CommToolDataFormat.h"

namespace lmsx::bench {
namespace {

// Renders one fixed set of blobs and times each writer alone. A BlobListRender owns the results,
// the item and both output buffers; its two reference writers share writeLists, which spells out
// the item's layout by hand. Each list benchmark builds a new one and calls mismatch() before its
// loop, so a writer whose bytes differ reports an error and no time. The full-record benchmark has
// no reference text and checks for overflow after its loop.
constexpr int kBlobs = 500;
const int kRepetitions = repetitions(9);
// Shared by the item's buffer and Block, which does not grow. The four lists need at most about 30
// KB, so raise this along with kBlobs.
constexpr int kCapacity = 1 << 17;

// 500 blobs with values of every length a 640 x 480 frame gives.
TY_BLOB_TOOL_RESULTS blobResults()
{
    TY_BLOB_TOOL_RESULTS r;
    for (int i = 0; i < kBlobs; ++i) {
        TY_BLOB_DATA b;
        // Stepping by a prime modulo 40000 scatters the areas without repeats: blob 0 gets 30,
        // blob 1 gets 7949, blob 6 gets 7544.
        b.area = 30 + (i * 7919) % 40000;
        // Quarter and half steps are exact in float, so the cast in writeLists loses nothing. x
        // stays within 0 to 639.75 and y within 0 to 479.5.
        b.location = Point{0.25 * ((i * 37) % 2560), 0.5 * ((i * 53) % 960)};
        b.perimeter = 4.0f + 0.125f * static_cast<float>((i * 101) % 4000);
        b.compactness = 0.01f * static_cast<float>((i * 61) % 10000);
        b.majorAxisLength = 2.0f + 0.25f * static_cast<float>(i % 800);
        b.minorAxisLength = 1.0f + 0.25f * static_cast<float>(i % 300);
        // Runs from -179.5 to 179.5, so the text also has negative numbers.
        b.majorAxisAngle = static_cast<float>(i % 360) - 179.5f;
        b.eccentricity = 0.002f * static_cast<float>(i % 500);
        b.minRadius = 1.0f + 0.5f * static_cast<float>(i % 50);
        b.maxRadius = 3.0f + 0.5f * static_cast<float>(i % 90);
        b.minRadiusPosition = Point{b.location.x - 1.0, b.location.y + 0.5};
        b.maxRadiusPosition = Point{b.location.x + 2.5, b.location.y - 1.0};
        r.blobs.push_back(b);
        r.total_area_for_all_blobs += b.area;
    }
    r.success = 1;
    r.execution_time = 4321;
    r.total_number_of_blobs = kBlobs;
    r.actual_threshold = 127;
    // Two fixed entries, not the extremes by area: blob 3 has 23787 and blob 7 has 15463, while
    // blob 0 has only 30.
    r.largest_blob = r.blobs[3];
    r.smallest_blob = r.blobs[7];
    return r;
}

// Where a reference's text leaves the item's, or empty.
std::string firstDifference(const char* reference, const std::string& theirs, const std::string& item)
{
    if (theirs == item) {
        return "";
    }
    size_t at = 0;
    // When one text is a prefix of the other, this stops at the shorter length, and that length is
    // reported as the difference.
    while (at < theirs.size() && at < item.size() && theirs[at] == item[at]) {
        ++at;
    }
    // Shows up to 20 bytes of context: a difference at 100 starts the excerpt at 80, one at 5
    // starts it at 0. The test keeps the unsigned subtraction from wrapping.
    const size_t from = at > 20 ? at - 20 : 0;
    return std::string(reference) + " and the item differ at byte " + std::to_string(at) + ": \"" +
           theirs.substr(from, 40) + "\" against \"" + item.substr(from, 40) + "\"";
}

// The reference writers share the item's rounding of converted values (the
// converter's own), so that only the formatting differs.
class Block {
public:
    // The full size is allocated here, so the timed writers never allocate for their output.
    Block() : m_bytes(kCapacity) {}
    void clear() { m_used = 0; }
    char* at() { return m_bytes.data() + m_used; }
    char* end() { return m_bytes.data() + m_bytes.size(); }
    // n must be the number of bytes just written at at(); nothing is checked against end().
    void advance(int n) { m_used += static_cast<size_t>(n); }
    void put(char c) { m_bytes[m_used++] = c; }
    // The length comes from m_used, not from a terminator. The zero that snprintf leaves after a
    // number is overwritten by the next character.
    std::string text() const { return std::string(m_bytes.data(), m_used); }

private:
    std::vector<char> m_bytes;
    size_t m_used = 0;
};

class BlobListRender {
public:
    BlobListRender() : m_results(blobResults()), m_rwc(LMSXFileIO::Instance()->GetRwcConverter())
    {
        m_format.set_delimiter_string(",");
        // The order of these directives is the order of the lists in writeLists; change both
        // together or mismatch() reports a difference.
        m_item.AddDirective(TR_RESULT_AREAS, COMM_TOOL_RESULT, 0, 0, 0, nullptr);
        m_item.AddDirective(TR_RESULT_LOCATIONS, COMM_TOOL_RESULT, 0, 0, 0, nullptr);
        m_item.AddDirective(TR_RESULT_PERIMETERS, COMM_TOOL_RESULT, 0, 0, 0, nullptr);
        m_item.AddDirective(TR_RESULT_COMPACTNESSES, COMM_TOOL_RESULT, 0, 0, 0, nullptr);
    }

    void ours()
    {
        m_buffer.reset_buffer();
        m_item.add2buffer(&m_buffer, &m_format);
    }

    void snprintfs()
    {
        m_block.clear();
        writeLists([this](const char* format, double value) {
            const size_t room = static_cast<size_t>(m_block.end() - m_block.at());
            // Every value arrives as a double, but %d needs an int argument, hence the cast. An
            // area is small enough to survive the trip through double exactly.
            m_block.advance(format[1] == 'd' ? std::snprintf(m_block.at(), room, format, static_cast<int>(value))
                                             : std::snprintf(m_block.at(), room, format, value));
        });
    }

    void toChars()
    {
        m_block.clear();
        writeLists([this](const char* format, double value) {
            char* end = m_block.at();
            if (format[1] == 'd') {
                end = std::to_chars(m_block.at(), m_block.end(), static_cast<int>(value)).ptr;
            } else if (format[1] == 'g') {
                // General format with precision 6 is what %g does by default, so 503.875 comes out
                // the same from both writers.
                end = std::to_chars(m_block.at(), m_block.end(), value, std::chars_format::general, 6).ptr;
            } else {
                // Reached by %.6f, whose second character is the dot.
                end = std::to_chars(m_block.at(), m_block.end(), value, std::chars_format::fixed, 6).ptr;
            }
            m_block.advance(static_cast<int>(end - m_block.at()));
        });
    }

    // Empty when the three agree.
    std::string mismatch()
    {
        ours();
        const std::string item(m_buffer.get_buffer_head_ptr(), static_cast<size_t>(m_buffer.GetNumBytesInBuffer()));
        // Tested before comparing, so that a cut-off text is reported as an overflow and not as a
        // formatting difference.
        if (m_buffer.is_overflowed()) {
            return "the buffer overflowed";
        }
        // Both reference writers fill the same block, so this text is compared before toChars()
        // clears it.
        snprintfs();
        std::string difference = firstDifference("snprintf", m_block.text(), item);
        if (difference.empty()) {
            toChars();
            difference = firstDifference("to_chars", m_block.text(), item);
        }
        return difference;
    }

private:
    // The four lists as the item writes them, each number through write
    // with the printf format that describes it.
    template <typename Write>
    void writeLists(Write write)
    {
        // Areas are separated by spaces, as in "30 7949 15868", while locations follow each other
        // with no separator, as in "(0, 0)(9.25, 26.5)" where rounding leaves the values alone. A
        // comma closes every list, the last one included.
        const std::vector<TY_BLOB_DATA>& blobs = m_results.blobs;
        for (size_t i = 0; i < blobs.size(); ++i) {
            if (i > 0) {
                m_block.put(' ');
            }
            write("%d", blobs[i].area);
        }
        m_block.put(',');
        for (const TY_BLOB_DATA& b : blobs) {
            m_block.put('(');
            write("%g", rounded(static_cast<float>(b.location.x)));
            m_block.put(',');
            m_block.put(' ');
            write("%g", rounded(static_cast<float>(b.location.y)));
            m_block.put(')');
        }
        m_block.put(',');
        for (size_t i = 0; i < blobs.size(); ++i) {
            if (i > 0) {
                m_block.put(' ');
            }
            // Perimeters are converted by distanceToRwc before rounding; the locations above are
            // only rounded.
            write("%g", rounded(m_rwc.distanceToRwc(blobs[i].perimeter)));
        }
        m_block.put(',');
        for (size_t i = 0; i < blobs.size(); ++i) {
            if (i > 0) {
                m_block.put(' ');
            }
            const float c = blobs[i].compactness;
            // A negative or too large compactness is written as 999999999.999999. The values here
            // run from 0 to about 99.99, so they all take the other branch, blob 2 giving
            // "1.220000".
            write("%.6f", c < 0.0f || c >= 999999999.999999 ? 999999999.999999 : c);
        }
        m_block.put(',');
    }

    double rounded(float value) const { return m_rwc.precisionRound(value); }

    TY_BLOB_TOOL_RESULTS m_results;
    RwcConverter m_rwc;
    CommToolDataBlob m_item{nullptr, &m_results, nullptr};
    CommToolDataFormat m_format;
    CommToolBuffer m_buffer{kCapacity};
    Block m_block;
};

// The writer is a template argument, so the compiler knows the call's target inside the timed
// loop.
template <void (BlobListRender::*kSide)()>
void BM_BlobList500(benchmark::State& state)
{
    BlobListRender render;
    const std::string mismatch = render.mismatch();
    if (!mismatch.empty()) {
        state.SkipWithError(mismatch.c_str());
        return;
    }
    for (auto _ : state) {
        (render.*kSide)();
        // Makes the compiler treat the written bytes as read, so it cannot drop the rendering.
        benchmark::ClobberMemory();
    }
}

// Plain functions give the registered cases readable names without template arguments.
void BM_BlobList500_Ours(benchmark::State& state) { BM_BlobList500<&BlobListRender::ours>(state); }
void BM_BlobList500_Snprintf(benchmark::State& state) { BM_BlobList500<&BlobListRender::snprintfs>(state); }
void BM_BlobList500_ToChars(benchmark::State& state) { BM_BlobList500<&BlobListRender::toChars>(state); }

void BM_BlobItem500_Ours(benchmark::State& state)
{
    TY_BLOB_TOOL_RESULTS results = blobResults();
    TY_BLOB_TOOL_STATS stats;
    CommToolDataBlob item(nullptr, &results, &stats);
    item.AddDirectiveToolName("Blob1", 0, 0, 0);
    for (int id : {7, 4, 9, 10, 15, 11, 12, 13, 14, 248, 249, 250}) {
        item.AddDirective(static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(id), COMM_TOOL_RESULT, 0, 0, 0, nullptr);
    }
    // Walks the numeric range, so an enumerator added between these two ids joins the record and
    // changes what is timed.
    for (int id = TR_RESULT_LARGEST_BLOB_PERIMETER; id <= TR_RESULT_MAX_RADIUS_POSITIONS; ++id) {
        item.AddDirective(static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(id), COMM_TOOL_RESULT, 0, 0, 0, nullptr);
    }
    for (int id = 237; id <= 245; ++id) {
        item.AddDirective(static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(id), COMM_TOOL_RESULT, 0, 0, 0, nullptr);
    }
    for (int id : {5, 6, 16, 17}) {
        item.AddDirective(static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(id), COMM_TOOL_STAT, 0, 0, 0, nullptr);
    }
    item.add_tool_data_eol();
    CommToolDataFormat format;
    format.set_delimiter_string(",");
    CommToolBuffer buffer(kCapacity);
    for (auto _ : state) {
        buffer.reset_buffer();
        item.add2buffer(&buffer, &format);
        benchmark::ClobberMemory();
    }
    // Checked once, outside the timing; every pass renders the same data with the same directives.
    if (buffer.is_overflowed()) {
        state.SkipWithError("the buffer overflowed");
    }
    state.counters["bytes"] = buffer.GetNumBytesInBuffer();
}

void configure(benchmark::internal::Benchmark* b)
{
    // Reports only aggregates over the repetitions, in the unit of the aim stated at the top.
    b->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_BlobList500_Ours)->Apply(configure);
BENCHMARK(BM_BlobList500_Snprintf)->Apply(configure);
BENCHMARK(BM_BlobList500_ToChars)->Apply(configure);
BENCHMARK(BM_BlobItem500_Ours)->Apply(configure);

}  // namespace
}  // namespace lmsx::bench
