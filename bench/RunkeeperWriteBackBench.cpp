// Write-back of one logged iteration into a 30-tool inspection script:
// every tool's snapshot through the writer of its type (only the result
// lines the script holds), then the flat form that goes to the PC with the
// log record. No library does this job, so there is no OpenCV side; the aim
// is below 50 us per iteration.
//
// The script is built once; every run writes the same tools again, as each
// logged iteration does, so the timed work is the steady state of finding
// and replacing result lines.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "inspection/InspMgrToolRecords.h"
#include "inspection/InspectionData.h"
#include "inspection/InspectionScript.h"
#include "script/TclInterface.h"
#include "tools/inspection/AvgGrayTool.h"
#include "tools/inspection/BlobToolTypes.h"
#include "tools/inspection/EdgeTool.h"
#include "tools/inspection/MeasureTool.h"
#include "tools/inspection/TestTool.h"
#include "tools/pattern/GeoTool.h"
#include "tools/pattern/PatternFindTool.h"

namespace lmsx::bench {
namespace {

// Counts the closing inspmgr block too: buildScript writes kTools - 1 = 29 tools in its loop and
// adds Insp as the thirtieth.
constexpr int kTools = 30;

// One sort of tool to put in the script. The word serves twice, as the Tcl command and as the
// start of the tool's name, so "blob" at position 1 gives "blob blob1 {". The block is a factory
// and not a ready block, because each tool needs a snapshot of its own and a unique_ptr member
// would make the kind impossible to copy.
struct ToolKind {
    const char* word;
    TOOLTYPE type;
    std::vector<std::string> keys;
    std::function<std::unique_ptr<ToolDataBlock>()> block;
};

// Both arguments come by value, so the template types are the plain struct types and make_unique
// allocates exactly those. Ownership of the two heap objects passes to the block; a caller can
// still adopt parameters into it afterwards, as the blob and geo kinds do.
template <class Results, class Stats>
std::unique_ptr<ToolDataBlock> blockOf(Results results, Stats stats)
{
    auto block = std::make_unique<ToolDataBlock>();
    block->adopt(ToolDataBlock::RESULTS, std::make_unique<Results>(std::move(results)));
    block->adopt(ToolDataBlock::STATISTICS, std::make_unique<Stats>(stats));
    return block;
}

std::vector<ToolKind> toolKinds()
{
    const std::vector<std::string> times = {"result_success", "result_execution_time", "result_execution_time_min",
                                            "result_execution_time_max"};
    // Takes its list by value and appends the four shared keys after the kind's own, so avggray
    // ends up with 3 + 4 = 7 result lines. It holds times by reference, which is sound only
    // because it is called before toolKinds returns; the block factories capture nothing and may
    // outlive the function.
    auto with = [&times](std::vector<std::string> keys) {
        keys.insert(keys.end(), times.begin(), times.end());
        return keys;
    };
    // Returning a braced list copies each element into the vector, so ToolKind has to stay
    // copyable.
    return {
        {"avggray", TT_AVGGRAY, with({"result_status", "result_average", "result_std_dev"}),
         [] { return blockOf(TY_AVGGRAY_TOOL_RESULTS{1, 0, 123, 87, 4.25f}, TY_AVGGRAY_TOOL_STATS{}); }},
        {"blob", TT_BLOB,
         with({"result_status", "result_num_blobs", "result_total_area", "result_largest_blob_area",
               "result_largest_blob_location", "result_smallest_blob_area", "result_threshold", "result_areas",
               "result_locations", "result_perimeters"}),
         [] {
             TY_BLOB_TOOL_RESULTS results;
             // The number of entries sets how much list data a snapshot carries: five blobs here,
             // four edges, two pattern matches and one geo match below. Changing one changes the
             // measured work, so times from before and after are not comparable.
             results.blobs.resize(5);
             auto block = blockOf(std::move(results), TY_BLOB_TOOL_STATS{});
             block->adopt(ToolDataBlock::PARAMETERS, std::make_unique<TY_BLOB_TOOL_PARAMS>());
             return block;
         }},
        {"edge", TT_EDGE,
         with({"result_bright_to_dark_edge_count", "result_dark_to_bright_edge_count", "result_total_edge_count",
               "result_max_edge_strength", "result_edge_locations"}),
         [] {
             TY_EDGE_TOOL_RESULTS results;
             results.edge_locations.assign(4, TY_EDGE_ELEMENT{1, 10.5f, 20.25f});
             return blockOf(std::move(results), TY_EDGE_TOOL_STATS{});
         }},
        {"pattern", TT_PATTERN,
         with({"result_status_mask", "result_match_count", "result_first_match_offset_point",
               "result_rotation_origin", "result_first_match_rotation", "result_first_match_location_point",
               "result_pattern_locations"}),
         [] {
             TY_PATTERN_FIND_TOOL_RESULTS results;
             results.matches.assign(2, NGC_POINT_F{1.5f, 100, 200, 90});
             return blockOf(std::move(results), TY_PATTERN_FIND_TOOL_STATS{});
         }},
        {"geo", TT_GEO,
         with({"result_rotation_origin", "result_threshold_level", "result_best_match_offset_point",
               "result_best_match_location_point", "result_best_match_rotation", "result_best_match_percent",
               "result_match_count_max"}),
         [] {
             TY_GEO_TOOL_RESULTS results;
             results.matches.assign(1, GEO_MATCH_POINT{7.25f, 10.5f, 20.5f, 88.25f, 1.01f, 0, 3, 4, 0});
             auto block = blockOf(std::move(results), TY_GEO_TOOL_STATS{});
             block->adopt(ToolDataBlock::PARAMETERS, std::make_unique<TY_GEO_TOOL_PARAMS>());
             return block;
         }},
        {"measure", TT_MEASURE,
         with({"result_distance", "result_angle", "result_measure_location_point1", "result_measure_location_point2",
               "result_point"}),
         [] { return blockOf(TY_MEASURE_TOOL_RESULTS{}, TY_MEASURE_TOOL_STATS{}); }},
        {"test", TT_TEST, with({"result_logical_input1", "result_logical_output"}),
         [] { return blockOf(TY_TEST_TOOL_RESULTS{}, TY_TEST_TOOL_STATS{}); }},
    };
}

// Three parallel lists: index i names a tool in the script, gives its type and owns its snapshot.
// They must grow together, since writeBack takes the length from names and indexes the other two
// with it.
struct Iteration {
    std::vector<std::string> names;
    std::vector<TOOLTYPE> types;
    std::vector<std::unique_ptr<ToolDataBlock>> blocks;
};

// The script text and the snapshots of one iteration of its tools.
std::string buildScript(Iteration& iteration)
{
    // Needed only while building: the names are copied and the blocks handed over, so nothing in
    // the iteration refers to the kinds afterwards.
    const std::vector<ToolKind> kinds = toolKinds();
    std::string text = "package require tool\n";
    for (int t = 0; t < kTools - 1; ++t) {
        // Deals the seven kinds out in turn. With 29 tools, positions 0, 7, 14, 21 and 28 are
        // avggray, five in all, and each other kind appears four times. The position in the name
        // keeps names unique, from avggray0 to avggray28.
        const ToolKind& kind = kinds[static_cast<size_t>(t) % kinds.size()];
        const std::string name = std::string(kind.word) + std::to_string(t);
        text += std::string(kind.word) + " " + name + " {\n     param_roi {rectangle 10 10 100 100 0 0 0}\n";
        // Every result line starts at 0 and is there to be replaced. One round of the seven kinds
        // has 67 such lines, so the 29 tools have 4 * 67 + 7 = 275, and the five of Insp make 280.
        for (const std::string& key : kind.keys) {
            text += "     " + key + " 0\n";
        }
        text += "}\n";
        iteration.names.push_back(name);
        iteration.types.push_back(kind.type);
        iteration.blocks.push_back(kind.block());
    }
    text += "inspmgr Insp {\n     result_inspection_success 0\n     result_total_inspection_time 0\n"
            "     result_pass_count 0\n     result_fail_count 0\n     result_power_up_time 0d:0h:0m:0s\n}\n";
    // Unlike the tools' blocks, this one holds results alone, without statistics. Its name must
    // match the one in the text above.
    auto inspmgr = std::make_unique<ToolDataBlock>();
    inspmgr->adopt(ToolDataBlock::RESULTS, std::make_unique<TY_INSPMGR_TOOL_RESULTS>());
    iteration.names.push_back("Insp");
    iteration.types.push_back(TT_INSPMGR);
    iteration.blocks.push_back(std::move(inspmgr));
    text += "while {1} {\n     thecamera snap\n}\n";
    return text;
}

void writeBack(InspectionScript& script, const Iteration& iteration)
{
    for (size_t i = 0; i < iteration.names.size(); ++i) {
        // The union gets a raw pointer and the iteration keeps ownership, so the iteration must
        // outlive the call. Insp comes last, as it was added last.
        script.update_tool_tcl_interface(iteration.names[i].c_str(), iteration.types[i],
                                         TY_TOOL_DATA_UNION{iteration.blocks[i].get()});
    }
}

void WriteBack30Tools(benchmark::State& state)
{
    Iteration iteration;
    InspectionScript script("/RamDisk0/Inspect.tcl");
    // The same call fills the iteration and returns the text, so it has to run before the loop;
    // with an empty iteration writeBack would do nothing. The text is a temporary that is gone
    // after this statement, while the snapshots stay.
    script.GetTclInterface()->ProcessMemBuffer(buildScript(iteration).c_str());
    for (auto _ : state) {
        writeBack(script, iteration);
    }
}

// Repeats the write-back and adds the flat form, so the difference from WriteBack30Tools is the
// cost of serializing, including the release of the buffer.
void WriteBack30ToolsAndSerialize(benchmark::State& state)
{
    Iteration iteration;
    InspectionScript script("/RamDisk0/Inspect.tcl");
    script.GetTclInterface()->ProcessMemBuffer(buildScript(iteration).c_str());
    int32_t length = 0;
    for (auto _ : state) {
        writeBack(script, iteration);
        // The returned array belongs to the caller and is freed with delete[] at the end of each
        // pass, inside the timed loop.
        std::unique_ptr<char[]> flat(script.serialize(length));
        benchmark::DoNotOptimize(flat.get());
    }
    // A plain value and not a rate: the length set by the last serialize call.
    state.counters["flat_bytes"] = static_cast<double>(length);
}

BENCHMARK(WriteBack30Tools)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteBack30ToolsAndSerialize)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lmsx::bench
