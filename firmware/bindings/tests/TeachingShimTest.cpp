// What the pattern find and geometric find bindings share, for each of the
// two through the real interpreter on scenes captured from BMP files: remote
// teach (a counting, teachable tool learns the part in front of it; the
// others keep theirs and put it back into the engine), and the relocation
// they hand to a tool that follows them.
#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "bindings/TeachingShim.h"
#include "bindings/tests/ToolShimFixture.h"
#include "vxworks/console.h"

namespace lmsx::test::tool_scene {
namespace {

using geo_support::Pose;

constexpr const char* kWords[] = {"pattern", "geo"};

using TeachingShimTest = ToolSceneTest;

TEST_F(TeachingShimTest, RemoteTeachLearnsOnlyForACountingTeachableTool)
{
    for (const char* word : kWords) {
        SCOPED_TRACE(word);
        mode(INSPECT_MODE_INSPECT);
        teachShape(word, "first", "param_remote_teachable 1");
        teachShape(word, "counting", "param_search_type count param_remote_teachable 1");
        // The part turned by a quarter turn, beyond the searched angles: a
        // counting tool succeeds without a match, its count tells.
        showShapes({Pose{kShapeX, kShapeY, 90.0}});
        evalOk("first; counting");
        EXPECT_EQ(evalOk("first result_match_count"), "0");
        EXPECT_EQ(evalOk("counting result_match_count"), "0");
        mode(INSPECT_MODE_REMOTE_TEACH);
        {
            ConsoleCapture console;
            evalOk("first; counting");
        }
        EXPECT_EQ(evalOk("first result_match_count"), "0");
        EXPECT_EQ(evalOk("counting result_match_count"), "1");
        // The first tool's own pattern is back in the engine on every run.
        showShapes({Pose{250, 200, 0.0}});
        evalOk("first");
        EXPECT_EQ(evalOk("first result_success"), "1");
        eval("cleanup");
    }
}

TEST_F(TeachingShimTest, FollowerRunsWhereItsRotationToolFoundThePart)
{
    for (const char* word : kWords) {
        SCOPED_TRACE(word);
        teachShape(word, "leader");
        // The follower's search region goes where the leader's match moves it.
        evalOk(std::string("pattern follower {") + kShapePlace +
               " param_search_region {rectangle 240 160 400 320 0 0 0} param_rotation_type relative "
               "param_rotation_tool leader}");
        showShapes({Pose{420, 310, 0.0}});
        evalOk("leader; follower");
        EXPECT_EQ(evalOk("follower result_success"), "1");
        EXPECT_NEAR(number("lindex [follower result_first_match_location_point] 0 0"), 420, 2.0);
        TY_TRANS_ROT_DATA* relocation = nullptr;
        EXPECT_EQ(FindShim(shimTable(), "leader")->get_relative_reloc_info(&relocation), 0);
        ASSERT_NE(relocation, nullptr);
        EXPECT_NEAR(relocation->rotation_origin_x, 420, 2.0);
        // Without the part the leader hands on nothing and the follower fails.
        showShapes({});
        evalOk("leader; follower");
        EXPECT_EQ(evalOk("leader result_success"), "0");
        EXPECT_EQ(FindShim(shimTable(), "leader")->get_relative_reloc_info(&relocation), 1);
        EXPECT_EQ(evalOk("follower result_success"), "0");
        EXPECT_EQ(evalOk("follower result_match_count"), "0");
        eval("cleanup");
    }
}

}  // namespace
}  // namespace lmsx::test::tool_scene
