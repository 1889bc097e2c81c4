// The barcode, pattern find and geometric find bindings' snapshots after a
// run on captured scenes, written back into a script and read by tclsh8.6:
// each value Tcl reads is the one the instance command answers for the
// same key, every symbol of a multi-symbol read is there, and the data
// texts come back whatever they hold.
#include <gtest/gtest.h>
#include <tcl.h>

#include <memory>
#include <string>
#include <vector>

#include "../../inspection/tests/WriteBackTestSupport.h"
#include "bindings/BarcodeShim.h"
#include "bindings/tests/ToolShimFixture.h"

namespace lmsx::test::tool_scene {
namespace {

using geo_support::Pose;
using writeback_test::quotedElement;
using writeback_test::value;
using writeback_test::WriteBackCase;

class ShimWriteBackTest : public ToolSceneTest {
protected:
    // The writer of the instance's snapshot, taken now.
    WriteBackCase::Write snapshotOf(const char* name)
    {
        Shim* shim = FindShim(shimTable(), name);
        // EXPECT is used because the ASSERT macros return without a value, which a function with a
        // result does not allow.
        EXPECT_NE(shim, nullptr) << name;
        TY_TOOL_DATA_UNION data;
        // A tool that has a snapshot answers 0; the base shim answers 1 for the same call.
        EXPECT_EQ(shim->take_tool_snapshot(&data), 0);
        // The block now belongs to this pointer. The closure below captures it, so the snapshot
        // lives as long as the case that writes it, even when the scene or the instance changes
        // before the case is run.
        std::shared_ptr<const ToolDataBlock> block(data.block);
        const TOOLTYPE type = shim->GetType();
        return [block, type](InspectionScript& script, const char* tool) {
            // The union made here only borrows the block; the captured pointer remains the owner
            // and frees it with the closure.
            script.update_tool_tcl_interface(tool, type, TY_TOOL_DATA_UNION{block.get()});
        };
    }
};

TEST_F(ShimWriteBackTest, WrittenValuesAreTheBindingsAnswers)
{
    zint_symbols::Canvas canvas(kSceneWidth, kSceneHeight);
    // The texts contain blanks, braces, a dollar sign and quotes, which all have a meaning in Tcl.
    // If the write-back did not quote them, the script would split the text, substitute $x or fail
    // to parse.
    zint_symbols::paint(canvas, zint_symbols::make("DATAMATRIX", "A {B} $x"), 4, 4, 150, 120);
    zint_symbols::paint(canvas, zint_symbols::make("PDF417", "RIGHT \"Q\""), 2, 6, 470, 120);
    zint_symbols::paint(canvas, zint_symbols::make("CODE128", "LOWER-1"), 2, 60, 140, 360);
    show(canvas);
    // The types are listed in the same order as the data elements checked below: element 0 is the
    // data matrix, 1 the PDF417 symbol and 2 the Code 128 symbol.
    evalOk("barcode bc {param_barcode_type {dm pdf417 lin_128} param_number_of_barcodes_to_find 3 param_timeout 0}");
    evalOk("bc");
    // An ASSERT, because the element checks below make no sense unless all three symbols were
    // read.
    ASSERT_EQ(evalOk("bc result_number_of_barcodes_found"), "3");
    std::vector<WriteBackCase> cases;
    // The data texts are compared with the literals that were painted. The other answers come from
    // evalOk while the case is being built, so they belong to the same run as the snapshot;
    // running bc again in between would let the two drift apart.
    cases.emplace_back(
        "barcode", "barcode",
        std::vector<std::string>{"result_success", "result_number_of_barcodes_found", "result_data_read_from_barcode",
                                 "result_barcode_type", "result_symbol_type", "result_barcode_read_status",
                                 "result_coordinates_of_barcodes_found", "result_number_of_barcodes_found_max"},
        snapshotOf("bc"),
        std::vector<writeback_test::Check>{
            value("result_success", "1"), value("result_number_of_barcodes_found", "3"),
            quotedElement("result_data_read_from_barcode", 0, "A {B} $x"),
            quotedElement("result_data_read_from_barcode", 1, "RIGHT \"Q\""),
            quotedElement("result_data_read_from_barcode", 2, "LOWER-1"),
            value("result_barcode_type", evalOk("bc result_barcode_type")),
            value("result_symbol_type", evalOk("bc result_symbol_type")),
            value("result_barcode_read_status", evalOk("bc result_barcode_read_status")),
            value("result_coordinates_of_barcodes_found", evalOk("bc result_coordinates_of_barcodes_found")),
            value("result_number_of_barcodes_found_max", "3")});

    // Both tools are taught before the scene with two shapes is shown. They look for three matches
    // and are expected to find two, so the counts checked below come from the run and not from the
    // parameter.
    teachShape("pattern", "p", "param_search_type count param_search_count 3");
    teachShape("geo", "g", "param_search_type count param_search_count 3");
    showShapes({Pose{150, 140, 0.0}, Pose{460, 330, 5.0}});
    evalOk("p; g");
    ASSERT_EQ(evalOk("p result_match_count"), "2");
    ASSERT_EQ(evalOk("g result_match_count"), "2");
    // For the locations, the written value is compared with element 0 of the command's answer, not
    // with the whole answer.
    cases.emplace_back(
        "pattern", "pattern",
        std::vector<std::string>{"result_success", "result_match_count", "result_first_match_location_point",
                                 "result_rotation_origin", "result_pattern_locations", "result_search_level"},
        snapshotOf("p"),
        std::vector<writeback_test::Check>{
            value("result_success", "1"), value("result_match_count", "2"),
            value("result_first_match_location_point", evalOk("p result_first_match_location_point")),
            value("result_rotation_origin", evalOk("p result_rotation_origin")),
            value("result_pattern_locations", evalOk("lindex [p result_pattern_locations] 0")),
            value("result_search_level", evalOk("p result_search_level"))});
    // As with the pattern tool, the match locations are compared with element 0 of what the
    // command answers.
    cases.emplace_back(
        "geo", "geo",
        std::vector<std::string>{"result_success", "result_match_count", "result_match_locations",
                                 "result_rotation_origin", "result_min_match_percent", "result_match_count_max"},
        snapshotOf("g"),
        std::vector<writeback_test::Check>{
            value("result_success", "1"), value("result_match_count", "2"),
            value("result_match_locations", evalOk("lindex [g result_match_locations] 0")),
            value("result_rotation_origin", evalOk("g result_rotation_origin")),
            value("result_min_match_percent", evalOk("g result_min_match_percent")),
            value("result_match_count_max", "2")});
    // The cases run together at the end. The barcode case is still valid although the scene has
    // changed since, because it carries its own snapshot.
    writeback_test::runWriteBackCases(cases);
}

// A symbol the tool gave its symbology's own code is logged like the others.
TEST_F(ShimWriteBackTest, EverySymbolReachesTheScript)
{
    evalOk("barcode bc {param_barcode_type {dm lin_128}}");
    // No scene is read in this test. The results are filled in by hand through this reference, and
    // they must be complete before snapshotOf is called further down.
    BcrResults& results = *shimOf<BarcodeShim>("bc", TT_BARCODE).GetResults();
    const std::string texts[] = {"MATRIX", "CODE 128"};
    auto matrix = std::make_unique<BarcodeToolDataMatrixData>();
    auto linear = std::make_unique<BarcodeToolLinearData>();
    // The text is passed with its length, so it does not depend on a terminator.
    matrix->set_barcode_data(reinterpret_cast<const unsigned char*>(texts[0].data()), texts[0].size());
    linear->set_barcode_data(reinterpret_cast<const unsigned char*>(texts[1].data()), texts[1].size());
    // This is the symbology's own code, not one of the codes that the type list has a word for.
    // The type is therefore written as "unknown", which must not keep the data text of the symbol
    // from being written.
    linear->set_barcode_type(BARCODE_CODE128);
    // The order of the two calls fixes the element numbers checked below: the matrix symbol is 0
    // and the linear one is 1. After the move the local pointers are empty.
    results.symbols.push_back(std::move(matrix));
    results.symbols.push_back(std::move(linear));
    // No run has counted the symbols, so the number has to be set to match the two entries added
    // above.
    results.numberFound = 2;
    results.success = true;
    writeback_test::runWriteBackCases({WriteBackCase(
        "every_symbol", "barcode", {"result_data_read_from_barcode", "result_barcode_type"}, snapshotOf("bc"),
        {quotedElement("result_data_read_from_barcode", 0, "MATRIX"),
         quotedElement("result_data_read_from_barcode", 1, "CODE 128"), value("result_barcode_type", "dm unknown")})});
}

}  // namespace
}  // namespace lmsx::test::tool_scene
