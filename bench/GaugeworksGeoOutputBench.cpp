// The geometric-find result item with 100 matches, as a communication tool
// renders it each run: the scalar results and every match list (all
// elements) as text, and the same directives stored into the PLC register
// table. No library does this job, so there is no OpenCV side; the aim is
// below 50 us per rendering. Medians of five repetitions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchRunLength.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataFormat.h"
#include "tools/output/CommToolDataGeo.h"
#include "tools/output/tests/PlcTableFixture.h"

namespace lmsx::bench {
namespace {

constexpr int kMatches = 100;

TY_GEO_TOOL_RESULTS hundredMatches()
{
    TY_GEO_TOOL_RESULTS results;
    results.success = 1;
    results.execution_time = 1234;
    results.match_count = kMatches;
    results.min_match_percent = 71;
    results.max_match_percent = 99;
    results.relative_trans_rot.rotation_origin_x = 320.5;
    results.relative_trans_rot.rotation_origin_y = 240.25;
    results.threshold_level = 17;
    results.angular_resolution = 0.5f;
    results.min_scale_used = 0.9f;
    results.max_scale_used = 1.1f;
    for (int i = 0; i < kMatches; ++i) {
        // Positions spread over a 640 x 480 image, angles within +-180.
        GEO_MATCH_POINT m{};
        m.angle = std::fmod(37.25f * static_cast<float>(i), 360.0f) - 180.0f;
        m.x = std::fmod(61.375f * static_cast<float>(i), 640.0f);
        m.y = std::fmod(47.625f * static_cast<float>(i), 480.0f);
        m.percent = 99.5f - 0.25f * static_cast<float>(i);
        m.scale = 0.9f + 0.002f * static_cast<float>(i);
        m.extra_edges = i % 7;
        m.missing_edges = i % 5;
        results.matches.push_back(m);
    }
    return results;
}

// The scalar results, then each list with all its elements; in the PLC
// store each list takes 100 elements from its own location.
void addDirectives(CommToolDataGeo& item)
{
    const TY_COMM_TOOL_TOOL_DATA_ID scalars[] = {
        TR_RESULT_SUCCESS,          TR_RESULT_EXECUTION_TIME,        TR_RESULT_MATCH_COUNT,
        TR_RESULT_MIN_MATCH_PERCENT, TR_RESULT_MAX_MATCH_PERCENT,    TR_RESULT_ROTATION_ORIGIN,
        TR_RESULT_BEST_MATCH_ROTATION, TR_RESULT_BEST_MATCH_LOCATION_POINT,
        TR_RESULT_BEST_MATCH_PERCENT, TR_RESULT_THRESHOLD_LEVEL};
    int location = 1;
    for (TY_COMM_TOOL_TOOL_DATA_ID id : scalars) {
        item.AddDirective(id, COMM_TOOL_RESULT, location, 1, 40, nullptr);
        location += 2;
    }
    item.add_tool_data_eol();
    // The text walk takes the location as the element number: 0 is all.
    const struct {
        TY_COMM_TOOL_TOOL_DATA_ID id;
        int words;
    } lists[] = {{TR_RESULT_MATCH_LOCATIONS, 2}, {TR_RESULT_MATCH_ANGLES, 1},
                 {TR_RESULT_MATCH_PERCENTS, 1},  {TR_RESULT_MATCH_SCALES, 1},
                 {TR_RESULT_MATCH_EXTRA_EDGES, 1}, {TR_RESULT_MATCH_MISSING_EDGES, 1}};
    for (const auto& list : lists) {
        item.AddDirective(list.id, COMM_TOOL_RESULT, 0, kMatches, 40, nullptr);
    }
    item.add_tool_data_eol();
}

void GeoItem100MatchesText(benchmark::State& state)
{
    const TY_GEO_TOOL_RESULTS results = hundredMatches();
    CommToolDataGeo item(nullptr, &results, nullptr);
    addDirectives(item);
    CommToolDataFormat format;
    format.set_delimiter_string(",");
    CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
    for (auto _ : state) {
        buffer.reset_buffer();
        benchmark::DoNotOptimize(item.add2buffer(&buffer, &format));
    }
    if (buffer.is_overflowed() || buffer.GetNumBytesInBuffer() < 100 * 20) {
        state.SkipWithError("the record is not complete");
    }
    state.counters["bytes"] = buffer.GetNumBytesInBuffer();
}

// Three of the lists into the PLC table, 100 elements each, one after the
// other from location 30 (400 words).
void GeoItem100MatchesPlc(benchmark::State& state)
{
    const TY_GEO_TOOL_RESULTS results = hundredMatches();
    CommToolDataGeo item(nullptr, &results, nullptr);
    const TY_COMM_TOOL_TOOL_DATA_ID lists[] = {TR_RESULT_MATCH_LOCATIONS, TR_RESULT_MATCH_ANGLES,
                                               TR_RESULT_MATCH_PERCENTS};
    int location = 30;
    for (TY_COMM_TOOL_TOOL_DATA_ID id : lists) {
        item.AddDirective(id, COMM_TOOL_RESULT, location, kMatches, 40, nullptr);
        location += id == TR_RESULT_MATCH_LOCATIONS ? 2 * kMatches : kMatches;
    }
    PlcTableFixture table;
    for (auto _ : state) {
        item.StorePlcData();
        benchmark::ClobberMemory();
    }
    if (table.floatValue(30) != results.matches[0].x) {
        state.SkipWithError("the first match is not stored");
    }
}

BENCHMARK(GeoItem100MatchesText)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(repetitions(5))
    ->ReportAggregatesOnly(true);
BENCHMARK(GeoItem100MatchesPlc)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(repetitions(5))
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace lmsx::bench
