// The edge binding through scripts on BMP scenes: creation with the path
// and scan keys, the keys of instance calls parsed as at creation, runs on
// a line and an arc, result keys, following a locating tool, conditions,
// the arc's reload into the FPGA in remote-teach mode, and the snapshot.
#include <gtest/gtest.h>
#include <tcl.h>

#include <list>
#include <memory>
#include <string>

#include "bindings/tests/ToolShimFixture.h"
#include "inspection/InspectionData.h"
#include "vxworks/console.h"

namespace lmsx::edge_shim_test {

using test::tool_shim::CreationCase;
using test::tool_shim::Scene;
using test::tool_shim::ToolShimTest;

// A bright band between columns 200 and 299 on a dark ground.
Scene band() { return Scene(40).rect(200, 0, 299, 479, 200); }
// Dark left of column 380, bright from it on.
Scene stepAt380() { return Scene(40).rect(380, 0, 639, 479, 200); }

// The path runs along row 240 from column 100 to 400, so it enters the band at 200 and leaves it
// at 300. The value 120 lies between the ground's 40 and the band's 200, so both borders cross it.
constexpr const char* kLine = "param_start_point {100 240} param_end_point {400 240} param_roi_width 5 "
                              "param_detection_type absolute param_detection_value 120";
// The circle of radius 100 about (cx, 240) from -60 to 60 degrees.
std::string arc(int cx)
{
    // The 200 by 200 box gives the radius of 100. Both ends of the arc lie at column cx + 100 *
    // cos(60) = cx + 50 and its middle at cx + 100, so cx 320 covers columns 370 to 420 and cx 200
    // covers 250 to 300.
    return "param_region {circle 0 0 200 200 " + std::to_string(cx) +
           " 240 0} param_start_angle -60 param_stop_angle 60 param_roi_width 5 param_sample_rate 4 "
           "param_detection_type absolute param_detection_value 120";
}

// The constructor names the "edge" command and the instance "e", which is why the scripts below
// run the tool as "e" when create() gets no name. Tests that need a second tool pass a name of
// their own.
class EdgeShimTest : public ToolShimTest {
protected:
    void SetUp() override
    {
        ToolShimTest::SetUp();
        // Line tests rely on this scene; the arc tests replace it with the step before they create
        // their tool.
        show(band());
    }
    EdgeShimTest() : ToolShimTest("edge", "e") {}
    EdgeShim& edge(const char* name = "e") { return shimOf<EdgeShim>(name, TT_EDGE); }
};

// Only an unknown rotation type refuses a list.
TEST_F(EdgeShimTest, CreationRefusesOnlyAnUnknownRotationType)
{
    ConsoleCapture quiet;
    // Each row holds a parameter list and whether creation is to succeed. The long row gives a bad
    // word or number to nearly every key and still expects a tool, so a refusal there would mean
    // that some key has become strict.
    checkCreations({
                               {"", true, ""},
                               {kLine, true, ""},
                               {"param_region {ellipse 10 20 100 80 60 60 0} param_start_angle -180 "
                                "param_stop_angle 180 param_direction_cw false",
                                true, ""},
                               {"param_filter_type SMOOTHING_3 param_edge_type any_edge param_min_edge_width 2 "
                                "param_sample_rate 2",
                                true, ""},
                               // Another shape is reported and leaves the line.
                               {"param_region {rectangle 10 20 100 80 60 60 0}", true, ""},
                               {"param_detection_type absolutely param_filter_type smoothing_9 "
                                "param_edge_type upward param_detection_value 300 param_roi_width 0 "
                                "param_min_edge_width x param_start_point {1} param_direction_cw clockwise "
                                "param_start_angle 200 param_stop_angle -181 param_region {ellipse 10 20}",
                                true, ""},
                               {"param_region {circle 0 0 200 200 3000 240 0}", true, ""},
                               {"param_region {ellipse 0 0 200 200 320 240 270}", true, ""},
                               {"param_rotation_type relatively", false, "param_rotation_type"},
                           });
    // The parameter array must be gone after the creations, the refused last one included, or its
    // elements could leak into the next tool's list.
    EXPECT_EQ(evalOk("array exists tcl_edge"), "0");
}

// Values out of their range are reported and read as 0; the arc's
// elements are read whatever the others hold.
TEST_F(EdgeShimTest, ArcValuesOutOfRangeAreReportedAndReadAsZero)
{
    ConsoleCapture console;
    // Four values lie outside their range here, while the centre row 240 is good and has to
    // survive next to the bad centre column.
    create("param_start_angle 200 param_stop_angle -181 param_direction_cw TRUE "
           "param_region {circle 0 0 200 200 3000 240 270}",
           "wide");
    // The fields are read from the tool itself because creation-only keys such as
    // param_start_angle answer nothing to a script.
    const TY_EDGE_TOOL_PARAMS& p = *edge("wide").GetParams();
    EXPECT_EQ(p.start_angle, 0.0f);
    EXPECT_EQ(p.stop_angle, 0.0f);
    EXPECT_EQ(p.direction_cw, 0) << "only \"true\" as written";
    EXPECT_EQ(p.region_type, EDGE_REGION_ARC);
    EXPECT_EQ(p.center_x, 0.0f);
    EXPECT_EQ(p.center_y, 240.0f);
    EXPECT_EQ(p.theta, 0.0f);
    // The messages print the value as it was given, not the 0 that is stored in its place.
    for (const char* line : {"Edge Tool invalid start angle (200.000000)", "Edge Tool invalid stop angle (-181.000000)",
                             "Edge Tool invalid center X (3000.000000)", "Edge Tool invalid theta (270.000000)"}) {
        EXPECT_NE(console.text().find(line), std::string::npos) << line;
    }
    // A list of another length is reported and leaves the line.
    create("param_region {ellipse 10 20}", "short");
    EXPECT_EQ(edge("short").GetParams()->region_type, EDGE_REGION_LINE);
}

TEST_F(EdgeShimTest, RegionListMakesAnArcOnlyForEllipsesAndCircles)
{
    ConsoleCapture console;
    // The third and fourth elements are the full width and height and arrive unhalved as x_axle
    // and y_axle. The centre comes from the fifth and sixth: the box starts at column 10 and is
    // 100 wide, so its centre is 60.
    create("param_region {ellipse 10 20 100 80 60 60 0}", "arc");
    const TY_EDGE_TOOL_PARAMS& p = *edge("arc").GetParams();
    EXPECT_EQ(p.region_type, EDGE_REGION_ARC);
    EXPECT_EQ(p.center_x, 60.0f);
    EXPECT_EQ(p.center_y, 60.0f);
    EXPECT_EQ(p.x_axle, 100.0f);
    EXPECT_EQ(p.y_axle, 80.0f);
    EXPECT_EQ(p.theta, 0.0f);

    eval("cleanup");

    // Any other text leaves the line, and the console says why.
    const struct {
        // The outer braces keep each text one valid element of the parameter list, so a failure
        // can come from the region text alone. The first two are proper lists of a wrong shape or
        // length; the last two are no Tcl lists, one with text right after a closing quote, one
        // with a quote left open.
        const char* region;
        const char* line;
    } refused[] = {
        {"{rectangle 10 20 100 80 60 60 0}",
         "EdgeShim::ParseRegion ERROR - Invalid inputs list - rectangle 10 20 100 80 60 60 0 \n "},
        {"{ellipse 10 20}", "EdgeShim::ParseRegion ERROR - Invalid inputs list - ellipse 10 20 \n "},
        {"{ellipse \"10\"20 100 80 60 60 0}", "EdgeShim::ParseRegion ERROR - Error parsing TCL inspect script \n"},
        {"{circle 0 0 \"200 200 320 240 0}", "EdgeShim::ParseRegion ERROR - Error parsing TCL inspect script \n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.region);
        ConsoleCapture lines;
        create(std::string("param_region ") + c.region, "line");
        EXPECT_EQ(edge("line").GetParams()->region_type, EDGE_REGION_LINE);
        EXPECT_NE(lines.text().find(c.line), std::string::npos) << lines.text();
        // The second search starts one character past the first hit, so finding nothing means the
        // error was printed once. With no hit at all npos + 1 wraps to 0 and this check would
        // pass, but the line above has then failed already.
        EXPECT_EQ(lines.text().find("ParseRegion ERROR", lines.text().find("ParseRegion ERROR") + 1), std::string::npos)
            << "one line";
        // The tool is removed on each pass so that the next one can use the name "line" again.
        eval("cleanup");
    }
}

TEST_F(EdgeShimTest, LineRunFindsBothEdgesOfTheBandAndAnswersEveryResultKey)
{
    create(kLine);
    EXPECT_EQ(evalOk("e"), "1");
    EXPECT_EQ(evalOk("e result_success"), "1");
    EXPECT_EQ(evalOk("e result_total_edge_count"), "2");
    EXPECT_EQ(evalOk("e result_dark_to_bright_edge_count"), "1");
    EXPECT_EQ(evalOk("e result_bright_to_dark_edge_count"), "1");
    EXPECT_EQ(evalOk("string is integer -strict [e result_max_edge_strength]"), "1");
    EXPECT_GE(std::stoi(evalOk("e result_execution_time")), 1);
    EXPECT_EQ(evalOk("string is double -strict [e result_delta_x]"), "1");
    // The locations come as a list inside a list. In "lindex ... 0 i c" the 0 opens the frame, i
    // picks the edge, and c picks the column (0) or the row (1).
    EXPECT_EQ(evalOk("llength [e result_edge_locations]"), "1") << "one framed list";
    EXPECT_EQ(evalOk("llength [lindex [e result_edge_locations] 0]"), "2");
    EXPECT_NEAR(number("lindex [e result_edge_locations] 0 0 0"), 200.0, 1.0);
    // The band's last bright column is 299, so the falling edge is expected at 300.
    EXPECT_NEAR(number("lindex [e result_edge_locations] 0 1 0"), 300.0, 1.0);
    EXPECT_NEAR(number("lindex [e result_edge_locations] 0 1 1"), 240.0, 0.5);
    EXPECT_EQ(evalOk("expr {[llength [e result_line_profile]] > 100}"), "1");
    EXPECT_NE(evalOk("e result_edge_profile"), "");
    // With a further word the list keys answer 1 instead of their list, whereas a count key
    // ignores the word and still gives its count.
    for (const char* key : {"result_line_profile", "result_edge_strength_profile", "result_edge_locations_profile",
                            "result_edge_profile", "result_edge_locations"}) {
        EXPECT_EQ(evalOk(std::string("e ") + key + " x"), "1") << key;
    }
    EXPECT_EQ(evalOk("e result_total_edge_count 9"), "2");
    // An unknown key is no error, just an empty answer; two words after a key are an error.
    EXPECT_EQ(evalOk("e result_unknown"), "");
    EXPECT_EQ(eval("e result_success 1 2"), TCL_ERROR);
}

// Each key reads one way, from the parameter list and from an instance call.
// The first word of a choice reads in any letter case at creation only;
// other words as written; a word of no table leaves the value; numbers as
// atoi reads them, stored in the field's width.
TEST_F(EdgeShimTest, KeysConvertTheirWordsAtCreationAndAtRunTime)
{
    create("", "defaults");
    // The default is read from a tool made with an empty list, because a word that matches no
    // table entry leaves it in place and the rows below compare against it.
    const std::string edgeType = evalOk("defaults param_edge_type");
    eval("cleanup");
    // The columns are key, word, reading after creation and reading after an instance call. A
    // detection value is kept in one byte, so 300 reads back as 300 - 256 = 44, and a point with
    // one number gets 0 for its row.
    checkConversions({
        {"param_edge_type", "BRIGHT_TO_DARK_EDGE", "1", edgeType.c_str()},
        {"param_edge_type", "bright_to_dark_edge", "1", "1"},
        {"param_edge_type", "dark_to_bright_edge", "0", "0"},
        {"param_edge_type", "Dark_To_Bright_Edge", edgeType.c_str(), edgeType.c_str()},
        {"param_detection_type", "ABSOLUTE", "0", "0"},
        {"param_detection_type", "relative", "1", "1"},
        {"param_detection_type", "Relative", "0", "0"},
        {"param_detection_type", "edge_strength", "2", "2"},
        {"param_filter_type", "NONE", "0", "0"},
        {"param_filter_type", "smoothing_5", "5", "5"},
        {"param_filter_type", "SMOOTHING_5", "0", "0"},
        {"param_detection_value", "77", "77", "77"},
        {"param_detection_value", "300", "44", "44"},
        {"param_roi_width", "9.9", "9", "9"},
        {"param_roi_width", "0", "0", "0"},
        {"param_start_point", "{10.5 20}", "{10.50 20.00}", "{10.50 20.00}"},
        {"param_start_point", "{1}", "{1.00 0.00}", "{1.00 0.00}"},
        {"param_min_edge_width", "4", "4", "4"},
        {"param_min_edge_width", "x", "0", "0"},
    });
}

TEST_F(EdgeShimTest, RunTimeSetInitialisesTheToolAgain)
{
    create(kLine);
    // A set answers with the value now stored, here 1 for bright_to_dark_edge. The next run must
    // use it: the rising edge at 200 drops out and the one at 300 becomes the first in the list.
    EXPECT_EQ(evalOk("e param_edge_type bright_to_dark_edge"), "1");
    evalOk("e");
    EXPECT_EQ(evalOk("e result_total_edge_count"), "1");
    EXPECT_NEAR(number("lindex [e result_edge_locations] 0 0 0"), 300.0, 1.0);
    // 999 is cut to one byte: 999 - 3 * 256 = 231.
    EXPECT_EQ(evalOk("e param_detection_value 999"), "231");
    // Creation-only keys take no value and answer nothing.
    EXPECT_EQ(evalOk("e param_start_angle 10"), "");
    EXPECT_EQ(edge().GetParams()->start_angle, 0.0f);
}

TEST_F(EdgeShimTest, ArcRunFindsBothCrossings)
{
    // The arc meets column 380 where 320 + 100 * cos(a) = 380, so cos(a) = 0.6 and a is about 53
    // degrees on either side, just inside the 60 degree ends. That gives two edges.
    show(stepAt380());
    create(arc(320));
    evalOk("e");
    EXPECT_EQ(evalOk("e result_success"), "1");
    EXPECT_EQ(evalOk("e result_total_edge_count"), "2");
}

TEST_F(EdgeShimTest, RelativeRotationFollowsTheLocatorAndTheEdgeToolIsNoRotationSource)
{
    evalOk("locate finder");
    create(std::string(kLine) + " param_rotation_type relative param_rotation_tool finder");
    // Moved by 50 columns either way, the path still spans 200 and 300, so both edges remain. The
    // first one stays at 200 because locations are given in image columns, not relative to the
    // path.
    locator("finder").relocationHandedOn.translation_x = 50.0;
    evalOk("e");
    EXPECT_NEAR(number("lindex [e result_edge_locations] 0 0 0"), 200.0, 1.0);
    EXPECT_EQ(evalOk("e result_total_edge_count"), "2");
    // A locator that found nothing makes the run unsuccessful without a script error, and the
    // count of 2 from the run before must be cleared.
    locator("finder").found = false;
    evalOk("e");
    EXPECT_EQ(evalOk("e result_success"), "0");
    EXPECT_EQ(evalOk("e result_total_edge_count"), "0");

    create(kLine, "plain");
    // The edge tool runs first, so the follower's failure below can't be put down to a source that
    // has no results yet.
    evalOk("plain");
    evalOk("avggray follower {param_region {rectangle 10 10 50 50 0 0 0} param_rotation_type relative "
           "param_rotation_tool plain}");
    evalOk("follower");
    EXPECT_EQ(evalOk("follower result_success"), "0");
}

using test::tool_shim::makeCondition;

TEST_F(EdgeShimTest, ConditionsOnTheCountsAndTheStrength)
{
    create(kLine);
    evalOk("e");
    // The strength is taken from the run instead of being written down. Equal bounds then show
    // that both limits are inclusive, and a lower bound one above it must fail.
    const float strength = static_cast<float>(edge().GetResults()->max_edge_strength);
    const struct {
        TestCondition condition;
        bool pass;
    } cases[] = {{makeCondition("result_total_edge_count", 2, 2), true},
                 {makeCondition("result_total_edge_count", 3, 9), false},
                 {makeCondition("result_dark_to_bright_edge_count", 1, 1), true},
                 {makeCondition("result_bright_to_dark_edge_count", 0, 0), false},
                 {makeCondition("result_max_edge_strength", strength, strength), true},
                 {makeCondition("result_max_edge_strength", strength + 1, 255), false}};
    for (const auto& c : cases) {
        std::list<TestCondition> conditions{c.condition};
        // Starting from the opposite of the expected verdict exposes a call that returns 0 without
        // writing it.
        bool pass = !c.pass;
        EXPECT_EQ(edge().EvaluateTest(&conditions, pass, true), 0);
        EXPECT_EQ(pass, c.pass) << c.condition.name;
    }
    // Teaching overwrites both bounds with the latest result, so 0 to 0 becomes 2 to 2.
    std::list<TestCondition> taught{makeCondition("result_total_edge_count", 0, 0)};
    edge().UpdateTest(&taught);
    EXPECT_EQ(taught.front().first.value, 2.0f);
    EXPECT_EQ(taught.front().second.value, 2.0f);
}

// Another tool's path loaded over the arc's in the FPGA: in remote-teach
// mode the run loads the arc again.
TEST_F(EdgeShimTest, RemoteTeachReloadsTheArcIntoTheFpga)
{
    show(stepAt380());
    create(arc(320));
    evalOk("e");
    ASSERT_EQ(evalOk("e result_total_edge_count"), "2");
    // After the reset the second arc's path takes the place of the first. It covers columns 250 to
    // 300, all dark in this scene, so "e" finds nothing while it scans that path.
    hal->resetTemplate();
    create(arc(200), "other");
    evalOk("e");
    EXPECT_EQ(evalOk("e result_total_edge_count"), "0") << "the other arc's path";
    mode(INSPECT_MODE_REMOTE_TEACH);
    evalOk("e");
    EXPECT_EQ(evalOk("e result_total_edge_count"), "2");
    // Back in inspect mode the run no longer reloads, yet finds both edges, so the path loaded
    // during remote teach has stayed in place.
    mode(INSPECT_MODE_INSPECT);
    evalOk("e");
    EXPECT_EQ(evalOk("e result_total_edge_count"), "2");
    evalOk("other");
    // The first arc's path would give 2 here, so 0 shows that the reload did not overwrite this
    // tool's path.
    EXPECT_EQ(evalOk("other result_total_edge_count"), "0");
}

TEST_F(EdgeShimTest, SnapshotHoldsCopiesOfResultsWithTheirListsAndStatistics)
{
    create(kLine);
    evalOk("e");
    TY_TOOL_DATA_UNION snapshot;
    ASSERT_EQ(edge().take_tool_snapshot(&snapshot), 0);
    // The caller owns the block that the snapshot hands out as a plain pointer.
    std::unique_ptr<const ToolDataBlock> block(snapshot.block);
    // The tool is removed before anything is read, so the checks hold only if the block has its
    // own copies of the results and lists.
    eval("cleanup");
    const auto* results = block->results<TY_EDGE_TOOL_RESULTS>();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->total_edge_count, 2);
    EXPECT_EQ(results->edge_locations.size(), 2u);
    EXPECT_FALSE(results->line_profile.empty());
    EXPECT_EQ(results->trans_rot, nullptr);
    ASSERT_NE(block->statistics<TY_EDGE_TOOL_STATS>(), nullptr);
    EXPECT_GE(block->statistics<TY_EDGE_TOOL_STATS>()->exec_time_max, 1.0);
}

}  // namespace lmsx::edge_shim_test
