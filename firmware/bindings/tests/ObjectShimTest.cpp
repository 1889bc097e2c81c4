// The object binding through scripts on BMP scenes: its own keys at
// creation and in instance calls, runs on a line and an arc, the object
// results, the indexed width condition, statistics, the FPGA reload and
// the snapshot. The path and scan keys it shares with the edge binding are
// tested there.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cmath>
#include <list>
#include <memory>
#include <string>

#include "bindings/tests/ToolShimFixture.h"
#include "inspection/InspectionData.h"
#include "vxworks/console.h"

namespace lmsx::object_shim_test {

using test::tool_shim::CreationCase;
using test::tool_shim::Scene;
using test::tool_shim::ToolShimTest;

// Two bright bars, 20 and 40 pixels wide, on a dark ground.
Scene twoBars() { return Scene(40).rect(150, 0, 169, 479, 200).rect(250, 0, 289, 479, 200); }

// The scan row y 240 crosses both bars of twoBars(), and the level 120 lies between the ground of
// 40 and the bars at 200. The tests therefore expect two bright objects, about 20 and 40 wide.
// Moving the bars or this line changes the expected counts, widths and centres below.
constexpr const char* kLine = "param_start_point {100 240} param_end_point {400 240} param_roi_width 5 "
                              "param_detection_type absolute param_detection_value 120 "
                              "param_object_type bright_object";

// Each test starts on the two-bar scene and, unless it passes a name, works on the instance "o". A
// test that needs another picture calls show() again, which replaces the scene for later runs.
class ObjectShimTest : public ToolShimTest {
protected:
    void SetUp() override
    {
        ToolShimTest::SetUp();
        show(twoBars());
    }
    ObjectShimTest() : ToolShimTest("object", "o") {}
    ObjectShim& object(const char* name = "o") { return shimOf<ObjectShim>(name, TT_OBJECT); }
};

// No value of its own keys refuses a list.
TEST_F(ObjectShimTest, CreationTakesAnyValueOfItsOwnKeys)
{
    // Holds console output for the length of the test. Nothing reads it, because this test judges
    // only whether a list is taken.
    ConsoleCapture quiet;
    checkCreations(
                   {
                       {"", true, ""},
                       {kLine, true, ""},
                       {"param_object_type ANY_OBJECT param_enable_end_objects false param_min_object_width 3 "
                        "param_max_object_width 300",
                        true, ""},
                       {"param_object_type round_object param_enable_end_objects maybe "
                        "param_min_object_width -1 param_max_object_width 40000 param_start_angle 200 "
                        "param_region {circle 0 0 -5 200 320 240 0}",
                        true, ""},
                   });
    // The creations must not leave a Tcl array of this name behind in the interpreter.
    EXPECT_EQ(evalOk("array exists tcl_object"), "0");
}

// An empty list is a valid one, so the record then shows what the constructor wrote, with no key
// having touched it.
TEST_F(ObjectShimTest, ConstructorStoresTheBindingsDefaults)
{
    create("");
    const TY_OBJECT_TOOL_PARAMS& p = *object().GetParams();
    EXPECT_EQ(p.direction_cw, 1);
    EXPECT_EQ(p.roi_width, 1);
    EXPECT_EQ(p.detection_value, 128);
    EXPECT_EQ(p.object_type, OBJECT_ANY);
    EXPECT_EQ(p.min_object_width, 1);
    EXPECT_EQ(p.max_object_width, 4000);
    EXPECT_EQ(p.end_objects, 1);
}

// The object type's first word reads in any letter case at creation only;
// the end-objects flag takes only "1" and "0"; widths keep 16 bits.
TEST_F(ObjectShimTest, KeysConvertTheirWordsAtCreationAndAtRunTime)
{
    // The last two columns are the answers after creation and after an instance call.
    // BRIGHT_OBJECT gives 1 at creation but 2 at run time, the same value an unknown word such as
    // round_object gets. 7.5 is cut to 7, and 40000 wraps in 16 signed bits to 40000 - 65536 =
    // -25536.
    checkConversions({{"param_object_type", "BRIGHT_OBJECT", "1", "2"},
                      {"param_object_type", "dark_object", "0", "0"},
                      {"param_object_type", "round_object", "2", "2"},
                      {"param_enable_end_objects", "0", "0", "0"},
                      {"param_enable_end_objects", "1", "1", "1"},
                      {"param_min_object_width", "7.5", "7", "7"},
                      {"param_min_object_width", "-1", "-1", "-1"},
                      {"param_max_object_width", "40000", "-25536", "-25536"}});
    // The flag starts at 0, not at its default of 1, so that a TRUE wrongly taken as true would
    // show.
    create("param_enable_end_objects 0", "off");
    EXPECT_EQ(evalOk("off param_enable_end_objects TRUE"), "0") << "any other word leaves the flag";
}

TEST_F(ObjectShimTest, LineRunMeasuresTheBarsAndAnswersEveryResultKey)
{
    // The instance call without arguments runs the tool. The result keys then answer from that run
    // until the next one.
    create(kLine);
    EXPECT_EQ(evalOk("o"), "1");
    EXPECT_EQ(evalOk("o result_success"), "1");
    EXPECT_EQ(evalOk("o result_bright_object_count"), "2");
    EXPECT_EQ(evalOk("o result_total_object_count"), "2");
    // The answer is a list holding one inner list, so index 0 unwraps it before the widths are
    // counted or picked.
    EXPECT_EQ(evalOk("llength [lindex [o result_object_widths] 0]"), "2");
    const double first = number("lindex [o result_object_widths] 0 0");
    EXPECT_NEAR(first, 20.0, 1.5);
    EXPECT_NEAR(number("lindex [o result_object_widths] 0 1"), 40.0, 1.5);
    // The narrowest bright width whole, truncated; the others as reals.
    EXPECT_EQ(evalOk("o result_min_bright_object_width"),
              std::to_string(static_cast<int>(object().GetResults()->min_bright_object_width)));
    EXPECT_NEAR(number("o result_max_bright_object_width"), 40.0, 1.5);
    // Only the form is checked here: the answer must be a real number, whatever the width of the
    // dark gap.
    EXPECT_EQ(evalOk("string is double -strict [o result_min_dark_object_width]"), "1");
    // The indices are the wrapper, the object and the x coordinate. The bars' middles are (150 +
    // 169) / 2 = 159.5 and (250 + 289) / 2 = 269.5, both inside the tolerance of 1.
    EXPECT_NEAR(number("lindex [o result_object_locations] 0 0 0"), 160.0, 1.0);
    EXPECT_NEAR(number("lindex [o result_object_locations] 0 1 0"), 270.0, 1.0);
    EXPECT_NE(evalOk("o result_object_profile"), "");
    // These list keys answer 1 when given a value instead of returning their list. A count key,
    // checked next, ignores the value and still answers its count.
    for (const char* key : {"result_line_profile", "result_edge_strength_profile", "result_edge_locations_profile",
                            "result_object_profile", "result_object_locations", "result_object_widths"}) {
        EXPECT_EQ(evalOk(std::string("o ") + key + " x"), "1") << key;
    }
    EXPECT_EQ(evalOk("o result_bright_object_count 5"), "2");
    EXPECT_EQ(evalOk("o result_unknown"), "");
}

TEST_F(ObjectShimTest, WidthListIsFramedWithTwoDecimalsInListOrder)
{
    create(kLine);
    evalOk("o");
    const TY_OBJECT_TOOL_RESULTS& r = *object().GetResults();
    ASSERT_EQ(r.objects.size(), 2u);
    char expected[64];
    // The expected text is built from the tool's own record, so this checks format and order apart
    // from measuring accuracy. Exact widths of 20 and 40 would read {20.00 40.00}, the braces
    // marking the single inner list.
    std::snprintf(expected, sizeof expected, "{%.2f %.2f}", static_cast<double>(r.objects[0].width),
                  static_cast<double>(r.objects[1].width));
    EXPECT_EQ(evalOk("o result_object_widths"), expected);
}

TestCondition widthCondition(float low, float high, int32_t index)
{
    return test::tool_shim::makeCondition("result_object_width", low, high, index);
}

TEST_F(ObjectShimTest, IndexedWidthConditionFailsOutsideTheObjects)
{
    create(kLine);
    evalOk("o");
    // Elements count from 1: element 1 is the 20-pixel bar and element 2 the 40-pixel one. Indices
    // 0 and 3 name no object and must fail, although limits of 0 to 1000 would admit either width.
    const struct {
        TestCondition condition;
        bool pass;
    } cases[] = {{widthCondition(0, 1000, 0), false},  {widthCondition(0, 1000, 3), false},
                 {widthCondition(35, 45, 2), true},    {widthCondition(35, 45, 1), false},
                 {widthCondition(15, 25, 1), true}};
    for (const auto& c : cases) {
        std::list<TestCondition> conditions{c.condition};
        // Starting from the opposite verdict makes the case fail if EvaluateTest never writes its
        // answer.
        bool pass = !c.pass;
        EXPECT_EQ(object().EvaluateTest(&conditions, pass, false), 0);
        EXPECT_EQ(pass, c.pass) << "index " << c.condition.elementIndex << " " << c.condition.first.value;
    }
    // Teaching writes the measured width of the named element into the condition, here about 40
    // for element 2. Element 3 does not exist, so its value stays at 0.
    std::list<TestCondition> taught{widthCondition(0, 0, 2)};
    object().UpdateTest(&taught);
    EXPECT_NEAR(taught.front().first.value, 40.0f, 1.5f);
    std::list<TestCondition> beyond{widthCondition(0, 0, 3)};
    object().UpdateTest(&beyond);
    EXPECT_EQ(beyond.front().first.value, 0.0f);
}

TEST_F(ObjectShimTest, StatisticsPairsFollowTheRuns)
{
    create(kLine);
    evalOk("o");
    // A reference, not a copy, so the same name shows the figures after the second run too. The
    // values lie in pairs, the minimum before the maximum.
    const TY_OBJECT_TOOL_STATS& stats = *object().GetStats();
    EXPECT_EQ(stats.values[2], 2.0);  // bright count, minimum
    EXPECT_EQ(stats.values[3], 2.0);
    // With one bar left the minimum count drops to 1, while the maximum count keeps 2 and the
    // largest width keeps the 40 of the first run.
    show(Scene(40).rect(150, 0, 169, 479, 200));
    evalOk("o");
    EXPECT_EQ(stats.values[2], 1.0);
    EXPECT_EQ(stats.values[3], 2.0);
    EXPECT_NEAR(stats.values[11], 40.0, 1.5);  // largest bright width, maximum
}

// The FPGA slot of the binding loads the arc again after another path took
// its place.
TEST_F(ObjectShimTest, ReloadPutsTheArcBackIntoTheFpga)
{
    // The arc runs from x 370 out to 420 and back: it crosses the bar twice.
    show(Scene(40).rect(395, 0, 410, 479, 200));
    // The circle is 200 across, so its radius is 100. Between -60 and 60 degrees x runs from CX +
    // 50 to CX + 100: 370 to 420 for CX 320, but 250 to 300 for CX 200, which never reaches the
    // bar at 395.
    const std::string arc = "param_region {circle 0 0 200 200 CX 240 0} param_start_angle -60 param_stop_angle 60 "
                            "param_roi_width 5 param_sample_rate 4 param_detection_type absolute "
                            "param_detection_value 120 param_object_type bright_object "
                            "param_enable_end_objects false";
    // The lambda works on a temporary copy, so arc keeps its placeholder for the next call. Its
    // return type is a plain string, which copies the result out before the temporary dies.
    auto at = [&](const char* cx) { return std::string(arc).replace(arc.find("CX"), 2, cx); };
    create(at("320"));
    evalOk("o");
    ASSERT_EQ(evalOk("o result_bright_object_count"), "2");
    // After the reset the second tool's path takes the place of the first. The zero count of "o"
    // below proves that its run really follows the loaded path and not its own parameters.
    hal->resetTemplate();
    create(at("200"), "other");
    evalOk("o");
    EXPECT_EQ(evalOk("o result_bright_object_count"), "0") << "the other arc's path";
    object().reload_FPGA();
    evalOk("o");
    EXPECT_EQ(evalOk("o result_bright_object_count"), "2");
    hal->resetTemplate();
    create(at("200"), "third");
    // No explicit reload this time: in remote-teach mode the run itself must bring the arc back
    // after the third tool displaced it.
    mode(INSPECT_MODE_REMOTE_TEACH);
    evalOk("o");
    EXPECT_EQ(evalOk("o result_bright_object_count"), "2");
}

TEST_F(ObjectShimTest, SnapshotHoldsCopiesOfResultsWithTheirListsAndStatistics)
{
    create(kLine);
    evalOk("o");
    TY_TOOL_DATA_UNION snapshot;
    ASSERT_EQ(object().take_tool_snapshot(&snapshot), 0);
    // The caller owns the block. It is taken over before cleanup removes the binding, so the
    // checks after that read only what the snapshot copied.
    std::unique_ptr<const ToolDataBlock> block(snapshot.block);
    eval("cleanup");
    const auto* results = block->results<TY_OBJECT_TOOL_RESULTS>();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->objects.size(), 2u);
    EXPECT_EQ(results->trans_rot_in_use, nullptr);
    ASSERT_NE(block->statistics<TY_OBJECT_TOOL_STATS>(), nullptr);
    EXPECT_EQ(block->statistics<TY_OBJECT_TOOL_STATS>()->values[3], 2.0);
}

}  // namespace lmsx::object_shim_test
