/*
 * Checks the setters of TclInterface that write a list: a key line with an opening brace, one line
 * for each element, and a closing line. Result vectors go into a small geo tool, and the block is
 * read back through the indenting writer, which puts elements at ten blanks and the closing line
 * at five. The helpers rely on those two widths to cut a list out of its block. Further tests
 * refresh a list, empty it, meet damaged braces, and tell refused calls from calls that write an
 * empty list.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ScriptTestSupport.h"
#include "script/TclInterface.h"
#include "vxworks/console.h"

using namespace lmsx;
using namespace script_test_support;

namespace tcl_interface_lists_test {

using Lines = std::vector<std::string>;

// Three lines come before the closing one, so a new list has its header at index 3 of the block.
const char* kGeo = "geo G1 {\n     result_success 1\n     result_match_count 2\n}\n";

// The two matches differ in the values that the tests write, so a setter that picks the wrong
// field shows up. The first holds angle 12.5, location 10 20, percent 95.5, scale 1.0, 3 extra
// edges and 1 missing edge.
const std::vector<GEO_MATCH_POINT> kMatches{{12.5f, 10, 20, 95.5f, 1.0f, 0, 3, 1, 0},
                                            {-3.0f, 30.25f, 40, 80.0f, 0.95f, 0, 0, 4, 0}};

// The tool block after the writes, re-indented as the writer leaves it.
Lines after(const char* script, const char* tool, const std::function<void(TclInterface&)>& write)
{
    // What the write returns is not looked at here; a callback that cares has to check it itself.
    auto model = modelOf(script);
    write(*model);
    return toolBlockOf(*model, tool);
}

// The lines between the key's line and its closing line.
Lines elementsOf(const Lines& block, const std::string& key)
{
    // The result is empty both for a list without elements and for a key that is not there.
    // Callers that must tell these apart also check the size of the block.
    Lines elements;
    for (size_t i = 0; i < block.size(); ++i) {
        if (block[i] == "     " + key + " {\n") {
            // Only a closing line at exactly five blanks ends the list, so a brace inside an
            // element does not. The test on the block's size stops the loop when that line is
            // absent.
            for (size_t j = i + 1; j < block.size() && block[j] != "     }\n"; ++j) {
                // Drops the ten blanks of the second level. A line shorter than that would make
                // substr throw, so the block must come from the indenting writer.
                elements.push_back(block[j].substr(10));
            }
        }
    }
    return elements;
}


// One row for each list setter, with the element lines it must produce from known input.
TEST(TclInterfaceListsTest, ElementLinesPerKind)
{
    // 77.125 lies exactly between two results with two decimals and is written as 77.12, the even
    // one. The index passed to SetToolDoublesParam selects the field: 0 gives the rotation 1.5,
    // and 1 gives this value.
    std::vector<NGC_POINT_F> ngc{{1.5f, 2, 3, 77.125f}};
    std::vector<TY_EDGE_ELEMENT> edges{{1, 5.5f, 6}};
    std::vector<TY_OBJECT_ELEMENT> objects{{1, 7, 8, 2.5f}};
    std::vector<Point> spine{{1, 2}};
    struct Case {
        const char* key;
        std::function<bool(TclInterface&)> write;
        Lines elements;
    } cases[] = {
        {"result_match_locations", [](TclInterface& m) { return m.SetToolPointsParam("G1", "result_match_locations", kMatches); },
         {"{10.00 20.00}\n", "{30.25 40.00}\n"}},
        {"result_match_angles", [](TclInterface& m) { return m.SetToolAnglesParam("G1", "result_match_angles", kMatches); },
         {"12.50\n", "-3.00\n"}},
        {"result_match_percents", [](TclInterface& m) { return m.SetToolPercentsParam("G1", "result_match_percents", kMatches); },
         {"95.50\n", "80.00\n"}},
        {"result_match_scales", [](TclInterface& m) { return m.SetToolScalesParam("G1", "result_match_scales", kMatches); },
         {"1.00\n", "0.95\n"}},
        {"result_match_extra_edges", [](TclInterface& m) { return m.SetToolExtraEdgesParam("G1", "result_match_extra_edges", kMatches); },
         {"3\n", "0\n"}},
        {"result_match_missing_edges", [](TclInterface& m) { return m.SetToolMissingEdgesParam("G1", "result_match_missing_edges", kMatches); },
         {"1\n", "4\n"}},
        {"result_pattern_locations", [&ngc](TclInterface& m) { return m.SetToolPointsParam("G1", "result_pattern_locations", ngc); },
         {"{2.00 3.00}\n"}},
        {"result_pattern_rotations", [&ngc](TclInterface& m) { return m.SetToolDoublesParam("G1", "result_pattern_rotations", ngc, 0); },
         {"1.50\n"}},
        {"result_pattern_NGC_values", [&ngc](TclInterface& m) { return m.SetToolDoublesParam("G1", "result_pattern_NGC_values", ngc, 1); },
         {"77.12\n"}},
        {"result_edge_locations", [&edges](TclInterface& m) { return m.SetToolPointsParam("G1", "result_edge_locations", edges); },
         {"{5.50 6.00}\n"}},
        {"result_object_locations", [&objects](TclInterface& m) { return m.SetToolPointsParam("G1", "result_object_locations", objects); },
         {"{7.00 8.00}\n"}},
        {"result_object_widths", [&objects](TclInterface& m) { return m.SetToolDoublesParam("G1", "result_object_widths", objects); },
         {"2.500000\n"}},
        {"result_spine_points", [&spine](TclInterface& m) { return m.SetBeadPointArrayParam("G1", "result_spine_points", spine); },
         {"{1.00 2.00}\n"}},
        {"result_ocr_string", [](TclInterface& m) { return m.SetToolResultStringIntoArray("G1", "result_ocr_string", "A\"}"); },
         {"{\"A\\\"\\175\"}\n"}},
        {"result_chars", [](TclInterface& m) {
             // The numbers are not written in the order of the fields. From 1 2 3 4 5 6 99 the
             // line becomes 3 6 4 5 1 2 99, so the distinct values reveal any swap. The second
             // entry shows that a brace as the character is escaped to \173.
             return m.SetOcrCharData("G1", "result_chars", {OcrCharData{'7', 1, 2, 3, 4, 5, 6, 99}, OcrCharData{'{', 0, 0, 0, 0, 0, 0, 0}});
         },
         {"{ 7 3 6 4 5 1 2 99 }\n", "{ \\173 0 0 0 0 0 0 0 }\n"}},
    };
    for (const Case& c : cases) {
        auto model = modelOf(kGeo);
        EXPECT_TRUE(c.write(*model)) << c.key;
        // The size expected below is the three lines in front, the header, the elements, and two
        // closing lines. Two matches therefore give 3 + 2 + 3 = 8.
        const Lines block = toolBlockOf(*model, "geo G1");
        // Header, elements and closing line go just before the tool's closing line.
        ASSERT_EQ(block.size(), 3 + c.elements.size() + 3) << c.key;
        EXPECT_EQ(block[3], std::string("     ") + c.key + " {\n");
        EXPECT_EQ(elementsOf(block, c.key), c.elements) << c.key;
        EXPECT_EQ(block[block.size() - 2], "     }\n");
    }
}

TEST(TclInterfaceListsTest, SpinePointsStartWithABlankUntilIndented)
{
    auto model = modelOf(kGeo);
    ASSERT_TRUE(model->SetBeadPointArrayParam("G1", "result_spine_points", {Point{1, 2}}));
    // flatOf shows the lines as stored, before the writer replaces their indent, so the leading
    // blank is still visible. Index 4 is the first element, right after the list's header.
    EXPECT_EQ(flatOf(*model).blocks[0][4], " {1.00 2.00}\n");
}

// Covers a refresh after a round trip through text, where the list's lines carry an indent they
// did not have when first written.
TEST(TclInterfaceListsTest, RefreshKeepsOneBlockWithTheNewElements)
{
    auto first = modelOf(kGeo);
    first->SetToolAnglesParam("G1", "result_match_angles", kMatches);
    // A key behind the list acts as a guard: a replacement that runs past the list's closing line
    // would take it away.
    first->SetToolIntParam("G1", "result_after", 1);
    // Saved and read back, the block is re-indented; a refresh still finds its end.
    auto again = modelOf(textOf(*first));
    // One element instead of two, so a leftover of the old list would show as an extra line.
    again->SetToolAnglesParam("G1", "result_match_angles", {kMatches[1]});
    EXPECT_EQ(toolBlockOf(*again, "geo G1"),
              (Lines{"geo G1 {\n", "     result_success 1\n", "     result_match_count 2\n",
                     "     result_match_angles {\n", "          -3.00\n", "     }\n", "     result_after 1\n", "}\n"}));
}

TEST(TclInterfaceListsTest, EmptyVectorLeavesHeaderAndClosingLine)
{
    const Lines block = after(kGeo, "geo G1", [](TclInterface& m) {
        m.SetToolAnglesParam("G1", "result_match_angles", kMatches);
        m.SetToolAnglesParam("G1", "result_match_angles", {});
    });
    // Three lines in front, header, closing line and the tool's own closing line make six; the two
    // old elements are gone.
    EXPECT_EQ(block.size(), 6u);
    EXPECT_EQ(block[3], "     result_match_angles {\n");
    EXPECT_EQ(block[4], "     }\n");
}

TEST(TclInterfaceListsTest, DamagedValueStaysAndBracesStayBalanced)
{
    // A header whose block is closed only by the tool's closing line, and a
    // key line that closes a brace it did not open: replacing either would
    // take a brace of the lines around it. The new value goes in as a new key.
    const char* damaged[] = {
        "geo G1 {\n     result_match_angles {\n          1.00\n}}\n",
        "geo G1 {\n     param_list {\n          result_match_angles }\n}\n",
    };
    for (const char* script : damaged) {
        auto model = modelOf(script);
        ASSERT_TRUE(model->SetToolAnglesParam("G1", "result_match_angles", {kMatches[0]}));
        const std::string text = textOf(*model);
        auto again = modelOf(text);
        // Reading the written text again is the test for balance, because an unmatched or unclosed
        // brace makes the read fail.
        EXPECT_FALSE(again->ReadFailed()) << text;
        EXPECT_NE(text.find("12.50"), std::string::npos);
        // The first nine characters are the tool's header line; the twenty after them are the
        // start of the damaged value. For the second script that is the param_list line and two
        // blanks of the line below.
        EXPECT_NE(text.find(std::string(script).substr(9, 20)), std::string::npos) << text;
    }
}

// Two kinds of wrong argument are told apart. A bad field index, a bad spine key or a missing tool
// gives false and writes nothing. An unknown feature name gives true, a console message and a list
// without elements.
TEST(TclInterfaceListsTest, RejectionsAndUnknownKeys)
{
    auto model = modelOf(kGeo);
    std::vector<NGC_POINT_F> ngc{{1, 2, 3, 4}};
    // Fields 0 and 1 are the ones that can be written from this type, so 2 is refused.
    EXPECT_FALSE(model->SetToolDoublesParam("G1", "result_pattern_x", ngc, 2));
    EXPECT_FALSE(model->SetBeadPointArrayParam("G1", "result_other_points", {Point{}}));
    EXPECT_FALSE(model->SetToolAnglesParam("G2", "result_match_angles", kMatches));
    // Compared before any call succeeds, so it covers the three refusals together.
    EXPECT_EQ(textOf(*model), kGeo);

    ConsoleCapture console;
    EXPECT_TRUE(model->SetBlobToolArrayParam("G1", "result_colours", {TY_BLOB_DATA{}}));
    EXPECT_NE(console.text().find("unknown parameter name in SetBlobToolArrayParam"), std::string::npos);
    EXPECT_TRUE(model->SetBeadRegionArrayParam("G1", "result_bad_lengths", {BeadRegion{}}));
    EXPECT_NE(console.text().find("unknown parameter name in SetBeadRegionArrayParam"), std::string::npos);
    const Lines block = toolBlockOf(*model, "geo G1");
    EXPECT_TRUE(elementsOf(block, "result_colours").empty());
    // Three original lines, a header and closing line for each of the two unknown names, and the
    // tool's closing line. This shows that the empty result above comes from an empty list and not
    // from a missing key.
    EXPECT_EQ(block.size(), 3u + 2 + 2 + 1);
}

// For these setters the key alone decides which member is written and in what format.
TEST(TclInterfaceListsTest, BlobAndBeadFeatures)
{
    TY_BLOB_DATA blob;
    // The area is written without decimals. 40.125 is exactly representable and halfway, so it is
    // rounded to the even 40.12. The eccentricity is left unset and expected as 0.00.
    blob.area = 120;
    blob.location = Point{1, 2};
    blob.perimeter = 40.125f;
    blob.majorAxisAngle = -45;
    blob.maxRadiusPosition = Point{3, 4};
    const struct {
        const char* key;
        const char* element;
    } features[] = {
        {"result_areas", "120\n"},
        {"result_locations", "{1.00 2.00}\n"},
        {"result_perimeters", "40.12\n"},
        {"result_major_axis_angles", "-45.00\n"},
        {"result_max_radius_positions", "{3.00 4.00}\n"},
        {"result_eccentricities", "0.00\n"},
    };
    for (const auto& f : features) {
        const Lines block =
            after(kGeo, "geo G1", [&](TclInterface& m) { EXPECT_TRUE(m.SetBlobToolArrayParam("G1", f.key, {blob})); });
        EXPECT_EQ(elementsOf(block, f.key), Lines{f.element}) << f.key;
    }
    const Lines bead = after(kGeo, "geo G1", [](TclInterface& m) {
        m.SetBeadRegionArrayParam("G1", "result_wide_region_lengths", {BeadRegion{12.345f, {}}, BeadRegion{1, {}}});
    });
    // The float nearest to 12.345 lies slightly above it, hence 12.35.
    EXPECT_EQ(elementsOf(bead, "result_wide_region_lengths"), (Lines{"12.35\n", "1.00\n"}));
}

TEST(TclInterfaceListsTest, ListWriteAndReadOfTexts)
{
    auto model = modelOf(kGeo);
    EXPECT_TRUE(model->SetToolCharParam("G1", "param_names", std::vector<const char*>{"a", "b c"}));
    // The second write must replace both old items, otherwise the getter below would return more
    // than one.
    EXPECT_TRUE(model->SetToolCharParam("G1", "param_names", std::vector<const char*>{"d"}));
    std::vector<const char*> items;
    EXPECT_TRUE(model->GetToolCharParam("G1", "param_names", items));
    // Stops the test before items[0] is read from an empty vector.
    ASSERT_EQ(items.size(), 1u);
    // Items are handed out with the line end they have in the script, so a caller that compares
    // them has to allow for it.
    EXPECT_STREQ(items[0], "d\n");
    // Three lines in front, the list's header, one item, the list's closing line and the tool's
    // closing line.
    EXPECT_EQ(toolBlockOf(*model, "geo G1").size(), 7u);
}

}  // namespace tcl_interface_lists_test
