// The bead tool over the simulated engine: set-up checks and their
// statuses, a synthetic bead with a gap and a widening found at the right
// places, the threshold choices, masks, and the result queries.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineToolTestSupport.h"
#include "tools/inspection/AnnotationPool.h"
#include "tools/inspection/BeadTool.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx {
namespace bead_tool_test {

constexpr int kRow = 240;  // the bead's centre line

// Fixture for the bead tests: a horizontal path at row 240, one sample per pixel, and allowed
// widths of 6 to 16. The drawn bead is 10 wide, so it is good; the gap measures 0 and counts as
// narrow, the widening measures 24 and counts as wide.
class BeadToolTest : public inspection_test_support::EngineToolTest {
protected:
    void SetUp() override
    {
        EngineToolTest::SetUp();
        tool = std::make_unique<BeadTool>("bead");
        BeadToolParams& p = *tool->GetParamsPtr();
        p.pathPoints = {Point{100, kRow}, Point{500, kRow}};
        p.regionWidth = 60;
        p.sampleRate = 1;
        p.minWidthAllowed = 6;
        p.maxWidthAllowed = 16;
        p.absoluteThreshold = 128;
    }
    // Takes down in the reverse order of SetUp: the tool goes while the base fixture it was built
    // on still stands.
    void TearDown() override
    {
        tool.reset();
        EngineToolTest::TearDown();
    }

    // Background and bead levels; a bead 10 pixels wide from x 100 to 500
    // with a gap at 250..270 and a widening to 24 pixels at 380..420.
    void drawBead(unsigned char background, unsigned char bead)
    {
        images.gray.setAllPixels(background);
        // The bead is drawn 40 columns past both path ends at 100 and 500, so the first and last
        // samples still cross a full bead and add no narrow region of their own.
        for (int x = 60; x <= 540; ++x) {
            // The gap takes 21 columns, 250 to 270, with its middle at 260; the widening takes 41
            // columns, 380 to 420, with its middle at 400. The tests' expected lengths and
            // locations come from these numbers.
            if (x >= 250 && x <= 270)
                continue;
            // The rows run from kRow - half up to but not including kRow + half, so a half of 5
            // gives rows 235 to 244, ten in all, and a half of 12 gives 24.
            const int half = (x >= 380 && x <= 420) ? 12 : 5;
            for (int y = kRow - half; y < kRow + half; ++y)
                images.gray.pixels[y * kW + x] = bead;
        }
        showPicture();
    }

    const BeadToolResults& results() { return *tool->GetResultsPtr(); }

    std::unique_ptr<BeadTool> tool;
};

TEST_F(BeadToolTest, FindsTheGapAsNarrowAndTheWideningAsWide)
{
    // Both settings of runtimeInit must measure the same bead alike. The second pass initialises
    // the same tool again, so a repeated set-up is covered too.
    for (int runtimeInit : {1, 0}) {
        SCOPED_TRACE(runtimeInit);
        tool->GetParamsPtr()->runtimeInit = runtimeInit;
        drawBead(220, 40);
        ASSERT_TRUE(tool->Initialize());
        TY_TRANS_ROT_DATA identity;
        ASSERT_TRUE(tool->Execute(&identity));
        const BeadToolResults& r = results();
        ASSERT_EQ(r.narrow.count, 1);
        ASSERT_EQ(r.wide.count, 1);
        EXPECT_NEAR(r.narrow.regions[0].location.x, 260.0, 4.0);
        EXPECT_NEAR(r.narrow.regions[0].location.y, kRow, 1.0);
        EXPECT_NEAR(r.narrow.regions[0].length, 21.0, 6.0);
        EXPECT_NEAR(r.wide.regions[0].location.x, 400.0, 4.0);
        EXPECT_NEAR(r.wide.regions[0].length, 41.0, 8.0);
        // Three good stretches are drawn along the path: 100 to 249, 271 to 379 and 421 to 500.
        // The test asks for two at least, so it doesn't depend on how the tool splits them near
        // the transitions.
        EXPECT_GE(r.good.count, 2);
        EXPECT_NEAR(r.maxWidthFound, 24.0f, 2.0f);
        EXPECT_NEAR(r.minWidthFound, 0.0f, 0.5f);
        EXPECT_EQ(r.thresholdUsed, 128);
        EXPECT_FALSE(r.spinePoints.empty());
        // The spine has to stay on the centre line for its whole length, the gap and the widening
        // included.
        for (const Point& p : r.spinePoints)
            EXPECT_NEAR(p.y, kRow, 1.5);
    }
}

TEST_F(BeadToolTest, FollowsTheTransform)
{
    drawBead(220, 40);
    // The taught path lies 20 pixels higher; the transform brings it onto the bead.
    tool->GetParamsPtr()->pathPoints = {Point{100, kRow - 20}, Point{500, kRow - 20}};
    ASSERT_TRUE(tool->Initialize());
    TY_TRANS_ROT_DATA shift;
    shift.translation_y = 20;
    ASSERT_TRUE(tool->Execute(&shift));
    ASSERT_EQ(results().wide.count, 1);
    EXPECT_NEAR(results().wide.regions[0].location.x, 400.0, 4.0);
    // The results keep the transform the run was given, which is what GetMeasureArray later hands
    // out.
    EXPECT_EQ(results().transform.translation_y, 20.0);
}

TEST_F(BeadToolTest, AdaptiveThresholdAndALightBead)
{
    // A light bead: the threshold is chosen on the samples and reported
    // before the inversion.
    drawBead(30, 200);
    BeadToolParams& p = *tool->GetParamsPtr();
    p.beadColor = BEAD_LIGHT_ON_DARK;
    p.thresholdType = BEAD_THRESHOLD_ADAPTIVE;
    p.adaptiveLow = 10;
    p.adaptiveHigh = 240;
    ASSERT_TRUE(tool->Initialize());
    TY_TRANS_ROT_DATA identity;
    ASSERT_TRUE(tool->Execute(&identity));
    // The bounds only ask that the threshold lies well between the grey levels 30 and 200, not for
    // one exact value.
    EXPECT_GT(results().thresholdUsed, 60);
    EXPECT_LT(results().thresholdUsed, 170);
    EXPECT_EQ(results().wide.count, 1);
    EXPECT_EQ(results().narrow.count, 1);
    // The classes 50 and 201 lie more than 10 apart; with both levels 10
    // apart the threshold falls back to (low + high) / 2.
    drawBead(100, 110);
    p.beadColor = BEAD_DARK_ON_LIGHT;
    p.adaptiveLow = 50;
    p.adaptiveHigh = 201;
    ASSERT_TRUE(tool->Initialize());
    // The return value is left unchecked, since only the threshold matters here: (50 + 201) / 2 is
    // 125 in whole numbers.
    tool->Execute(&identity);
    EXPECT_EQ(results().thresholdUsed, 125);
}

TEST_F(BeadToolTest, ALightBeadAbsoluteThresholdIsReportedBeforeInversion)
{
    drawBead(30, 200);
    BeadToolParams& p = *tool->GetParamsPtr();
    p.beadColor = BEAD_LIGHT_ON_DARK;
    p.absoluteThreshold = 100;
    ASSERT_TRUE(tool->Initialize());
    TY_TRANS_ROT_DATA identity;
    ASSERT_TRUE(tool->Execute(&identity));
    EXPECT_EQ(results().thresholdUsed, 100);
    EXPECT_EQ(results().wide.count, 1);
}

TEST_F(BeadToolTest, AMaskOverTheWideningLeavesStreaksAndHidesIt)
{
    drawBead(220, 40);
    // The mask covers the widening with ten columns to spare on each side. The parameters hold its
    // address, so this local object has to outlive both Initialize and Execute.
    RectangularROI mask(FloatCartesianPoint(370, 200), FloatCartesianPoint(430, 280));
    tool->GetParamsPtr()->masks = {&mask};
    ASSERT_TRUE(tool->Initialize());
    // The streaks exist before any run: masks are turned into ranges of samples during set-up.
    EXPECT_FALSE(tool->getStreaks().empty());
    for (const Streak& s : tool->getStreaks()) {
        // Columns 370 to 430 become samples 270 to 330, since the path starts at 100 and takes one
        // sample per pixel; five samples of tolerance on each side give 265 and 335.
        EXPECT_GE(s.first, 265);  // sample index ~ x - 100
        EXPECT_LE(s.last, 335);
    }
    TY_TRANS_ROT_DATA identity;
    ASSERT_TRUE(tool->Execute(&identity));
    EXPECT_EQ(results().wide.count, 0);
}

TEST_F(BeadToolTest, SetUpChecksAndTheirStatuses)
{
    struct Case {
        const char* what;
        void (*set)(BeadToolParams&);
        bool ok;
        int32_t status;
    };
    // Each entry changes the good parameters of the fixture in one respect. The pairs pin the
    // limits: a light bead accepts a threshold equal to the reject level but not one above it, a
    // dark bead accepts both, and the adaptive low level must be below the high one, so 99/100
    // passes and 100/100 fails.
    const Case cases[] = {
        {"one point", [](auto& p) { p.pathPoints.resize(1); }, false, BEAD_STATUS_INVALID_REGION},
        {"widths 0 and 0", [](auto& p) { p.minWidthAllowed = 0; p.maxWidthAllowed = 0; }, true, 0},
        {"min above max", [](auto& p) { p.minWidthAllowed = 20; }, false, BEAD_STATUS_NOT_INITIALIZED},
        {"colour 2", [](auto& p) { p.beadColor = 2; }, false, BEAD_STATUS_NOT_INITIALIZED},
        {"light, threshold 200 = reject", [](auto& p) { p.beadColor = 1; p.absoluteThreshold = 200; p.rejectLevel = 200; },
         true, 0},
        {"light, threshold 200 > reject 199",
         [](auto& p) { p.beadColor = 1; p.absoluteThreshold = 200; p.rejectLevel = 199; }, false,
         BEAD_STATUS_NOT_INITIALIZED},
        {"dark, threshold above reject", [](auto& p) { p.absoluteThreshold = 200; p.rejectLevel = 199; }, true, 0},
        {"adaptive 100/100", [](auto& p) { p.thresholdType = 1; p.adaptiveLow = 100; p.adaptiveHigh = 100; }, false,
         BEAD_STATUS_NOT_INITIALIZED},
        {"adaptive 99/100", [](auto& p) { p.thresholdType = 1; p.adaptiveLow = 99; p.adaptiveHigh = 100; }, true, 0},
        {"threshold type 5", [](auto& p) { p.thresholdType = 5; }, false, BEAD_STATUS_NOT_INITIALIZED},
        {"path leaves the field of view", [](auto& p) { p.pathPoints[1] = Point{650, kRow}; }, false,
         BEAD_STATUS_INVALID_REGION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tool for each case, so that no status or set-up is left from the case before.
        BeadTool t("setup");
        BeadToolParams& p = *t.GetParamsPtr();
        p = *tool->GetParamsPtr();
        c.set(p);
        EXPECT_EQ(t.Initialize(), c.ok);
        EXPECT_EQ(t.isInitialized(), c.ok);
        EXPECT_EQ(t.GetResultsPtr()->status, c.status);
        // A failed set-up never reports Ok.
        const uint32_t generic = static_cast<uint32_t>(t.GetResultsPtr()->statusReport.GetGenericCode());
        // Checks both directions: success must report Ok and failure must not.
        EXPECT_EQ(generic == STATREP_OK, c.ok);
        EXPECT_TRUE(t.getStreaks().empty());
    }
}

TEST_F(BeadToolTest, AFullEngineTableIsAFailureNotOk)
{
    // Fill the engine's template area: large lists first, then smaller ones.
    std::vector<uint16_t> words(65536, 16);
    // The size halves from 65536 down to 2, and each size is loaded until the engine refuses it
    // with 0. Once even two words no longer fit, the tool can't load its own template. The cap of
    // 100000 ends the inner loop should the engine never refuse.
    for (uint32_t count = 65536; count >= 2; count /= 2) {
        for (int i = 0; i < 100000 && hal->loadArcline(words.data(), count) != 0; ++i) {
        }
    }
    EXPECT_FALSE(tool->Initialize());
    EXPECT_EQ(results().status, BEAD_STATUS_ASSIST_FAILED);
    EXPECT_EQ(results().statusReport.GetGenericCode(), STATREP_TOOL_FAILED);
}

TEST_F(BeadToolTest, ExecuteFailsWithoutInitialisationOrPoolMemory)
{
    TY_TRANS_ROT_DATA identity;
    EXPECT_FALSE(tool->Execute(&identity));
    EXPECT_EQ(results().status, BEAD_STATUS_NOT_INITIALIZED);
    int success = -1;
    // The query itself succeeds even though the run failed: the return value says that the id was
    // answered, and the answer is in success.
    EXPECT_TRUE(tool->GetResult(TR_RESULT_SUCCESS, success, 0));
    EXPECT_EQ(success, 0);

    drawBead(220, 40);
    tool->GetParamsPtr()->runtimeInit = 0;
    ASSERT_TRUE(tool->Initialize());
    // Borrow every block the pool can give.
    std::vector<void*> held;
    // Each size is borrowed until the pool refuses it, and only then halved, so no free block of
    // 16 bytes or more should remain for the tool. The blocks are kept in held, because they must
    // go back before the last run.
    for (uint32_t size = ToolImagePool::poolSize; size >= 16;) {
        void* p = ToolImagePool::getImageBuffer(size);
        if (p != nullptr)
            held.push_back(p);
        else
            size /= 2;
    }
    EXPECT_FALSE(tool->Execute(&identity));
    EXPECT_EQ(results().status, BEAD_STATUS_NO_BUFFER);
    EXPECT_EQ(results().good.count, 0);
    for (void* p : held)
        ToolImagePool::returnImageBuffer(p);
    // No new Initialize is needed: running out of pool memory fails one run but leaves the tool
    // set up.
    EXPECT_TRUE(tool->Execute(&identity));
}

TEST_F(BeadToolTest, ResultQueries)
{
    drawBead(220, 40);
    ASSERT_TRUE(tool->Initialize());
    TY_TRANS_ROT_DATA identity;
    ASSERT_TRUE(tool->Execute(&identity));
    const BeadToolResults& r = results();
    int size = -1;
    EXPECT_TRUE(tool->GetArraySize(TR_RESULT_GOOD_REGION_LENGTHS, size));
    EXPECT_EQ(size, r.good.count);
    // The number of regions is a single value, not an array, so the query is refused and the size
    // is set to 0 instead of keeping its old value.
    EXPECT_FALSE(tool->GetArraySize(TR_RESULT_NUMBER_OF_GOOD_REGIONS, size));
    EXPECT_EQ(size, 0);
    float length = 0;
    EXPECT_TRUE(tool->GetResult(TR_RESULT_WIDE_REGION_LENGTHS, length, 0, false));
    EXPECT_EQ(length, r.wide.regions[0].length);
    // Valid indices run from 0 to count - 1, so count itself and -1 are both refused.
    EXPECT_FALSE(tool->GetResult(TR_RESULT_GOOD_REGION_LENGTHS, length, r.good.count, false));
    EXPECT_FALSE(tool->GetResult(TR_RESULT_GOOD_REGION_LENGTHS, length, -1, false));
    float time = -1;
    EXPECT_TRUE(tool->GetResult(TR_RESULT_EXECUTION_TIME, time, 0, false));
    EXPECT_EQ(time, tool->GetExecTime());
    int count = 0;
    EXPECT_TRUE(tool->GetResult(TR_RESULT_NUMBER_OF_NARROW_REGIONS, count, 0));
    EXPECT_EQ(count, 1);
    tagFPOINT point;
    EXPECT_FALSE(tool->GetResult(TR_RESULT_LOCATION_POINT, point, 0, false));
    std::vector<FloatCartesianPoint> spine;
    TY_TRANS_ROT_DATA* transform = nullptr;
    // Here 0 means success, unlike the bool queries above. The transform comes back as a pointer
    // into the tool's own results, so the caller must not free it.
    EXPECT_EQ(tool->GetMeasureArray(spine, transform), 0);
    EXPECT_EQ(transform, &tool->GetResultsPtr()->transform);
    EXPECT_EQ(spine.size(), r.spinePoints.size());
}

TEST_F(BeadToolTest, AnnotationIsKeptInThePool)
{
    drawBead(220, 40);
    ASSERT_TRUE(tool->Initialize());
    bool on = true;
    EXPECT_TRUE(tool->SetParam("param_generate_annotation", on, 0));
    // A parameter name must match in full; a mere beginning of it is refused.
    EXPECT_FALSE(tool->SetParam("param_generate", on, 0));
    TY_TRANS_ROT_DATA identity;
    ASSERT_TRUE(tool->Execute(&identity));
    EXPECT_NE(results().annotationBuffer, nullptr);
    EXPECT_EQ(results().annotationOwned, 1);
    EXPECT_EQ(results().annotationSize, tool->getAnnotation()->computeEncodedLength());
    // The next run releases the previous buffer before it claims one.
    ASSERT_TRUE(tool->Execute(&identity));
    tool->ResetResults();
    EXPECT_EQ(results().annotationBuffer, nullptr);
    // The first frame of the pool is free again after two runs and one reset, so neither run has
    // left its buffer behind there.
    EXPECT_EQ(AnnotationPool::getInstance()->blockFrame(0), AnnotationPool::FREE_FRAME);
}

TEST(BeadRegionGroupTest, TiesKeepTheEarlierRegion)
{
    BeadRegionGroup group;
    // The second 9 equals the longest so far and doesn't replace it, so the longest index stays at
    // 1. The total is 5 + 9 + 9 = 23.
    for (float length : {5.0f, 9.0f, 9.0f})
        group.add(BeadRegion{length, Point{}});
    EXPECT_EQ(group.count, 3);
    EXPECT_EQ(group.longestIndex, 1);
    EXPECT_EQ(group.shortestIndex, 0);
    EXPECT_EQ(group.totalLength, 23.0f);
}

}  // namespace bead_tool_test
}  // namespace lmsx
