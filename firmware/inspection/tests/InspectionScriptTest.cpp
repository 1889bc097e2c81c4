// The inspection script object: without a script model, its use count, the
// script read from a stored inspection and saved, and the writer chosen for
// each tool type.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "inspection/InspMgrToolRecords.h"
#include "inspection/InspectionScript.h"
#include "script/TclInterface.h"
#include "storage/InspContainer.h"
#include "tools/inspection/AverageColorTool.h"
#include "tools/inspection/AvgGrayTool.h"
#include "tools/inspection/BarcodeTool.h"
#include "tools/inspection/BeadTool.h"
#include "tools/inspection/BlobToolTypes.h"
#include "tools/inspection/ColorMatchTool.h"
#include "tools/inspection/CoordinateTool.h"
#include "tools/inspection/EdgeTool.h"
#include "tools/inspection/LocateTool.h"
#include "tools/inspection/MathTool.h"
#include "tools/inspection/MeasureTool.h"
#include "tools/inspection/ObjectTool.h"
#include "tools/inspection/ProfileTool.h"
#include "tools/inspection/StringTool.h"
#include "tools/inspection/TestTool.h"
#include "tools/ocr/OcrToolDefs.h"
#include "tools/output/CommToolRecords.h"
#include "tools/pattern/GeoTool.h"
#include "tools/pattern/PatternFindTool.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::inspection_script_test {
namespace {

using S = InspectionScript;

// Reads one value of a tool through the script's Tcl interface. The pointer is not checked, so the
// script must have an interface, as one built with a path does here. A key that cannot be read
// comes back as an empty string and cannot be told from a key with an empty value.
std::string valueOf(InspectionScript& script, const char* tool, const char* key)
{
    char value[64] = {};
    return script.GetTclInterface()->GetToolCharParam(tool, key, value, sizeof value) ? value : "";
}

TEST(InspectionScriptTest, WithoutAScriptModelNothingIsReadOrWritten)
{
    // A null path leaves the script without a Tcl interface. The checks that follow all run
    // against that state, in which reading fails and writing changes nothing.
    InspectionScript script(nullptr);
    EXPECT_EQ(script.GetTclInterface(), nullptr);
    EXPECT_EQ(script.get_script_count(), 1);
    EXPECT_FALSE(script.InitFromInspectionContainer());
    EXPECT_FALSE(script.InitFromTclFile());
    // The length 17 and the address of the marker are sentinels. A call that touched its output
    // arguments before noticing the missing interface would change them. The length is compared
    // after both serialize and Out2Buffer, so it covers the two calls.
    int32_t length = 17;
    EXPECT_EQ(script.serialize(length), nullptr);
    char marker = 'x';
    char* buffer = &marker;
    script.Out2Buffer(length, &buffer);
    EXPECT_EQ(buffer, &marker);
    EXPECT_EQ(length, 17);
    const ToolDefList none;
    // The pointer starts at a local list and not at null, so a call that merely cleared it would
    // fail the check too.
    const ToolDefList* defs = &none;
    script.GetToolDefs(&defs);
    EXPECT_EQ(defs, &none);
    // There is no return value to check; the call passes by coming back without an interface to
    // work on.
    script.Out2File();

    // All-or-nothing writers say so; the others are silent.
    const TY_TOOL_DATA_UNION empty;
    // The name is the spelling used in the console message, which is not always that of the
    // method: UpdateEdgeToolTCL reports itself as updateEdgetoolTCL. The two are therefore kept
    // side by side, and the whole message is compared, with its trailing space and newline.
    const struct {
        const char* name;
        std::function<void()> write;
    } writers[] = {
        {"updateEdgetoolTCL", [&] { script.UpdateEdgeToolTCL("T", empty); }},
        {"UpdateObjectToolTCL", [&] { script.UpdateObjectToolTCL("T", empty); }},
        {"UpdateLocateToolTCL", [&] { script.UpdateLocateToolTCL("T", empty); }},
        {"UpdatePatternToolTCL", [&] { script.UpdatePatternToolTCL("T", empty); }},
        {"UpdateMeasureToolTCL", [&] { script.UpdateMeasureToolTCL("T", empty); }},
        {"UpdateCoordinateToolTCL", [&] { script.UpdateCoordinateToolTCL("T", nullptr, nullptr); }},
        {"updateOcrToolTCL", [&] { script.UpdateOcrToolTCL("T", nullptr, nullptr); }},
        {"updateStringToolTCL", [&] { script.UpdateStringToolTCL("T", nullptr, nullptr); }},
        {"updateMathtoolTCL", [&] { script.UpdateMathToolTCL("T", nullptr, nullptr); }},
    };
    for (const auto& writer : writers) {
        // Each pass has a capture of its own, so the comparison sees the message of one writer
        // alone.
        ConsoleCapture console;
        writer.write();
        EXPECT_EQ(console.text(),
                  std::string("InspectionScript::") + writer.name + " ERROR - NULL TclInterface pointer \n");
    }
    ConsoleCapture console;
    // These types go through the dispatcher with an empty union. One capture spans the loop,
    // because not one of them may print anything.
    for (TOOLTYPE type : {TT_AVGGRAY, TT_BLOB, TT_AVERAGECOLOR, TT_COLORMATCH, TT_BEAD, TT_GEO, TT_PROFILE_LINE,
                          TT_BARCODE, TT_TEST, TT_COMM, TT_INSPMGR}) {
        script.update_tool_tcl_interface("T", type, empty);
    }
    EXPECT_EQ(console.text(), "");
}

TEST(InspectionScriptTest, TheUseCountNeverDropsBelowOne)
{
    InspectionScript script("/RamDisk0/Inspect.tcl");
    // The count starts at one, so this decrement is the one that must have no effect. Two
    // increments and a decrement then go from 1 to 3 and back to 2. The script is a local object
    // and is still used after the decrement, so the call must not delete it.
    script.decrement_script_count();
    EXPECT_EQ(script.get_script_count(), 1);
    script.increment_script_count();
    script.increment_script_count();
    script.decrement_script_count();
    EXPECT_EQ(script.get_script_count(), 2);
}

TEST(InspectionScriptTest, ReadFromAStoredInspectionAndSavedToTheRamDisk)
{
    // Declared first and so destroyed last: the container and both scripts work on device paths
    // for as long as they live.
    TempDataRoot root;
    // The order of the blocks matters, as the blob is expected as the second entry of the tool
    // list. The average starts at 0 so that the 93 written later can be told from it.
    const std::string text = "avggray Avg1 {\n     result_average 0\n}\nblob Blob1 {\n     result_threshold 0\n}\n";
    {
        // The inner scope ends the container's life before the script opens the same path for
        // reading.
        InspectionContainer container("/Tffs0/1.ins", InspectionContainer::Replace);
        ASSERT_TRUE(container.WriteDataBlock("Inspect.tcl", text.data(), static_cast<int32_t>(text.size()), true));
        ASSERT_TRUE(container.closeContainer());
    }
    InspectionScript stored("/Tffs0/1.ins");
    ASSERT_TRUE(stored.InitFromInspectionContainer());
    const ToolDefList* defs = nullptr;
    stored.GetToolDefs(&defs);
    ASSERT_NE(defs, nullptr);
    ASSERT_EQ(defs->size(), 2u);
    EXPECT_EQ((*defs)[1].type, TT_BLOB);
    EXPECT_STREQ((*defs)[1].name, "Blob1");

    // The block only borrows this record, so the record is declared first and outlives the block
    // that points to it.
    TY_AVGGRAY_TOOL_RESULTS results;
    results.average = 93;
    ToolDataBlock block;
    block.borrow(ToolDataBlock::RESULTS, &results);
    stored.update_avggray_tcl_interface("Avg1", TY_TOOL_DATA_UNION{&block});
    // Out2File takes no path, so the target has to be set before it is called. The script was
    // opened on the stored inspection, and the save is meant for the RAM disk.
    ASSERT_TRUE(stored.GetTclInterface()->SetFilename("/RamDisk0/Inspect.tcl"));
    stored.Out2File();

    // A second script object reads the file from the start, so the 93 it finds must have travelled
    // through the saved file and not through the memory of the first.
    InspectionScript saved("/RamDisk0/Inspect.tcl");
    ASSERT_TRUE(saved.InitFromTclFile());
    EXPECT_EQ(valueOf(saved, "Avg1", "result_average"), "93");
    int32_t length = 0;
    // The flat copy belongs to the caller and is an array, hence the array form of the smart
    // pointer.
    std::unique_ptr<char[]> flat(saved.serialize(length));
    EXPECT_NE(flat, nullptr);
    EXPECT_GT(length, 0);
}

// Each tool type reaches its own writer; the types without one are passed over.
TEST(InspectionScriptTest, EachToolTypeGoesToItsWriter)
{
    using Block = std::unique_ptr<ToolDataBlock>;
    // Moves the record to the heap and lets the block own it. Borrowing would not do here, since
    // the record is a parameter that is gone once the helper returns the block.
    auto results = [](auto record) {
        Block block = std::make_unique<ToolDataBlock>();
        block->adopt(ToolDataBlock::RESULTS, std::make_unique<decltype(record)>(std::move(record)));
        return block;
    };
    // Adds the statistics part as well. The pattern, edge, object and locate rows use it; their
    // writers are among those that report a missing interface in the first test.
    auto withStats = [](auto record, auto stats) {
        Block block = std::make_unique<ToolDataBlock>();
        block->adopt(ToolDataBlock::RESULTS, std::make_unique<decltype(record)>(std::move(record)));
        block->adopt(ToolDataBlock::STATISTICS, std::make_unique<decltype(stats)>(stats));
        return block;
    };
    // For tools whose record carries its parts together, with the results as a member: measure,
    // math, string and coordinate. The block takes the record in one step instead of part by part.
    auto snapshot = [](auto record) {
        Block block = std::make_unique<ToolDataBlock>();
        block->adoptSnapshot(std::make_unique<decltype(record)>(std::move(record)));
        return block;
    };
    // Takes the record by value, sets the flag and hands it back, so a row can pass a fresh
    // temporary. The 1 must then replace the OLD in the script.
    auto succeeded = [](auto record) {
        record.success = 1;
        return record;
    };
    auto succeededSnapshot = [&](auto record) {
        record.results.success = 1;
        return record;
    };
    // The barcode row moves this record into its block, so that row's function can be called only
    // once with a filled record.
    BcrResults barcode;
    barcode.success = true;
    // This result has a field called valid in place of success, so the helper above does not fit,
    // yet the key it reaches is still result_success.
    ToolSnapshot<MathToolResults> math;
    math.results.valid = 1;
    TY_INSPMGR_TOOL_RESULTS inspmgr;
    inspmgr.inspection_success = 1;
    // Each row pairs a tool type with the word that opens its Tcl block, the key to look at and a
    // function that builds the block. Because it is a function, the block is made when its row
    // runs and is freed at the end of that pass.
    const struct {
        TOOLTYPE type;
        const char* word;
        const char* key;
        std::function<Block()> block;
    } cases[] = {
        {TT_PATTERN, "pattern", "result_success",
         [&] { return withStats(succeeded(TY_PATTERN_FIND_TOOL_RESULTS{}), TY_PATTERN_FIND_TOOL_STATS{}); }},
        {TT_BLOB, "blob", "result_success", [&] { return results(succeeded(TY_BLOB_TOOL_RESULTS{})); }},
        {TT_AVGGRAY, "avggray", "result_success", [&] { return results(succeeded(TY_AVGGRAY_TOOL_RESULTS{})); }},
        {TT_MEASURE, "measure", "result_success", [&] { return snapshot(succeededSnapshot(MeasureTool::Snapshot{})); }},
        {TT_TEST, "test", "result_success", [&] { return results(succeeded(TY_TEST_TOOL_RESULTS{})); }},
        {TT_INSPMGR, "inspmgr", "result_inspection_success", [&] { return results(inspmgr); }},
        {TT_EDGE, "edge", "result_success", [&] { return withStats(succeeded(TY_EDGE_TOOL_RESULTS{}), TY_EDGE_TOOL_STATS{}); }},
        {TT_OBJECT, "object", "result_success", [&] { return withStats(succeeded(TY_OBJECT_TOOL_RESULTS{}), TY_OBJECT_TOOL_STATS{}); }},
        {TT_LOCATE, "locate", "result_success", [&] { return withStats(succeeded(TY_LOCATE_TOOL_RESULTS{}), TY_LOCATE_TOOL_STATS{}); }},
        {TT_COMM, "comm", "result_success", [&] { return results(succeeded(TY_COMM_TOOL_RESULTS{})); }},
        {TT_GEO, "geo", "result_success", [&] { return results(succeeded(TY_GEO_TOOL_RESULTS{})); }},
        {TT_BARCODE, "barcode", "result_success", [&] { return results(std::move(barcode)); }},
        {TT_MATH, "math", "result_success", [&] { return snapshot(math); }},
        {TT_COLORMATCH, "colormatch", "result_success", [&] { return results(succeeded(ColorMatchToolResults{})); }},
        {TT_AVERAGECOLOR, "averagecolor", "result_success", [&] { return results(succeeded(AverageColorToolResults{})); }},
        {TT_BEAD, "bead", "result_success", [&] { return results(succeeded(BeadToolResults{})); }},
        {TT_OCR, "ocr", "result_success",
         [&] {
             // The record holds a region and is not copied.
             auto read = std::make_unique<OcrResults>();
             read->success = 1;
             Block block = std::make_unique<ToolDataBlock>();
             block->adopt(ToolDataBlock::RESULTS, std::move(read));
             block->adopt(ToolDataBlock::STATISTICS, std::make_unique<OcrStatistics>());
             return block;
         }},
        {TT_STR, "str", "result_success", [&] { return snapshot(succeededSnapshot(StringTool::Snapshot{})); }},
        {TT_COORDINATE, "coordinate", "result_success",
         [&] { return snapshot(succeededSnapshot(ToolSnapshot<CoordinateToolResults>{})); }},
        {TT_PROFILE_CIRCLE, "profile_circle", "result_success", [&] { return results(succeeded(ProfileToolResults{})); }},
        {TT_PROFILE_LINE, "profile_line", "result_success", [&] { return results(succeeded(ProfileToolResults{})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const char* key = c.key;
        InspectionScript script("/RamDisk0/Inspect.tcl");
        // Builds a script with a single tool, for example "edge Tool1 { result_success OLD }"
        // spread over three lines. If the type were sent to no writer, or to one for another
        // record, the value would not become 1.
        script.GetTclInterface()->ProcessMemBuffer(
            (std::string(c.word) + " Tool1 {\n     " + key + " OLD\n}\n").c_str());
        // The union carries a bare pointer, so the owner is kept in a local variable until the
        // writer has returned.
        const Block block = c.block();
        script.update_tool_tcl_interface("Tool1", c.type, TY_TOOL_DATA_UNION{block.get()});
        EXPECT_EQ(valueOf(script, "Tool1", key), "1");
    }
    // The block given here does hold a successful result. OLD therefore survives because the type
    // has no writer, not because there was nothing to write.
    for (TOOLTYPE type : {TT_TEMPLATE, TT_CAMERA, TT_ILLADJ, TT_FOV_OBSOLETE, TT_TRIGGER, TT_FOCUS}) {
        InspectionScript script("/RamDisk0/Inspect.tcl");
        script.GetTclInterface()->ProcessMemBuffer("trigger Tool1 {\n     result_success OLD\n}\n");
        const Block block = results(succeeded(TY_AVGGRAY_TOOL_RESULTS{}));
        script.update_tool_tcl_interface("Tool1", type, TY_TOOL_DATA_UNION{block.get()});
        EXPECT_EQ(valueOf(script, "Tool1", "result_success"), "OLD") << type;
    }
}

}  // namespace
}  // namespace lmsx::inspection_script_test
