// The focus, brightness and back-illumination handlers against the system
// status, with a post log in the idle-calculation task's slot.
#include "pclink/MeasurementRegions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "acquisition/SysStat.h"
#include "pclink/tests/PcHandlerTestSupport.h"
#include "pclink/tests/PcPostLogTestSupport.h"

namespace lmsx::test::measurement_regions_test {

using namespace lmsx::pclink;
using pc_post_log::PostLog;
using pchandler_support::arrayOf;
using pchandler_support::Frame;
using pchandler_support::hexFrame;
using pchandler_support::scalar;
using Posts = std::vector<std::string>;

// A 32-bit value as the frame carries it, in the hexadecimal text of hexFrame.
std::string hexOf(int32_t value)
{
    // The unsigned copy keeps the two's complement bits and makes the shifts free of sign
    // extension: -5 becomes " ff ff ff fb".
    const auto bits = static_cast<uint32_t>(value);
    // The text takes 12 characters and a terminator. Its leading space lets it be appended
    // straight after another byte.
    char text[16];
    std::snprintf(text, sizeof text, " %02x %02x %02x %02x", bits >> 24, (bits >> 16) & 0xFF, (bits >> 8) & 0xFF,
                  bits & 0xFF);
    return text;
}

// Puts the post log in the TASK_IDLECALC slot under the name "idle", so the setters' posts can be
// read as text while the tests look at SysStat for what the handlers stored themselves.
class MeasurementRegionsTest : public pc_post_log::PostLogTest {
protected:
    std::vector<std::pair<TASK_ID, std::string>> slots() const override { return {{TASK_IDLECALC, "idle"}}; }
    void SetUp() override
    {
        PostLogTest::SetUp();
        SysStat* status = SysStat::Instance();
        // Eight different numbers, so that a swapped edge or a mix-up of the two regions shows in
        // the replies.
        status->setFocusRoi(1, 2, 3, 4);
        status->setBackIllRoi(5, 6, 7, 8);
    }
};

TEST_F(MeasurementRegionsTest, RegionSettersPostACopyAndOnlyBackIlluminationIsReadBack)
{
    std::vector<uint16_t> region = {10, 20, 110, 120};
    EXPECT_EQ(statusOf(setFocusRoi, 1005, arrayOf(VT_ARRAY_UI2, region)), CommsMgr::kDone);
    EXPECT_EQ(posts->entries(), Posts{"idle:1005(10,20,110,120)"});
    // The focus region the status holds is the idle-calculation task's.
    EXPECT_EQ(run(getFocusRoi, 1099), std::vector<Frame>{hexFrame("00 00 04 4b 00 00 00 12 00 00 00 00 20 12 "
                                                                  "00 00 00 04 00 01 00 02 00 03 00 04")});

    posts->clear();
    // A fifth value is accepted and ignored: 99 appears neither in the post nor in the region read
    // back.
    std::vector<uint16_t> backIll = {30, 40, 50, 60, 99};
    EXPECT_EQ(statusOf(setBackIllRoi, 1043, arrayOf(VT_ARRAY_UI2, backIll)), CommsMgr::kDone);
    EXPECT_EQ(posts->entries(), Posts{"idle:1043(30,40,50,60)"});
    // 1e, 28, 32 and 3c are 30, 40, 50 and 60: this setter updates the status itself, whereas the
    // focus region above still reads 1 to 4 after its post. Length 0x12 is status (4), tag (2),
    // count (4) and four 16-bit values (8).
    EXPECT_EQ(run(getBackIllRoi, 1100), std::vector<Frame>{hexFrame("00 00 04 4c 00 00 00 12 00 00 00 00 20 12 "
                                                                    "00 00 00 04 00 1e 00 28 00 32 00 3c")});
}

TEST_F(MeasurementRegionsTest, RegionWithAnotherTagOrTooFewValuesChangesNothing)
{
    std::vector<uint16_t> three = {1, 2, 3};
    std::vector<uint32_t> wide = {1, 2, 3, 4};
    const struct {
        const char* name;
        CMF_Variant value;
    } requests[] = {
        {"scalar", scalar(VT_UI2, 7)},
        {"three values", arrayOf(VT_ARRAY_UI2, three)},
        {"32-bit array", arrayOf(VT_ARRAY_UI4, wide)},
    };
    // Both setters must reject a scalar, a short array and an array of the wrong element width.
    for (const auto& r : requests) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(statusOf(setFocusRoi, 1005, r.value), CommsMgr::kWrongType);
        EXPECT_EQ(statusOf(setBackIllRoi, 1043, r.value), CommsMgr::kWrongType);
    }
    EXPECT_TRUE(posts->entries().empty());
    uint16_t l = 0, t = 0, rt = 0, b = 0;
    SysStat::Instance()->getBackIllRoi(&l, &t, &rt, &b);
    // Still the values from SetUp, so a rejected request did not write part of a region.
    EXPECT_EQ((std::vector<uint16_t>{l, t, rt, b}), (std::vector<uint16_t>{5, 6, 7, 8}));
}

TEST_F(MeasurementRegionsTest, ResultsSelectTheirMeasurementAndAnswerTheLatestValues)
{
    SysStat* status = SysStat::Instance();
    status->SetLastFocusValue(-5);
    status->SetLastBackIllValue(300);
    status->SetAutoExpState(2309);
    // Starts on a different measurement, so that the change to 1013 below can be put down to the
    // brightness query.
    status->SetCurrentIdleCalc(1006);

    // Three 32-bit values: the exposure state 2309 (0x0905), then gain and exposure time, which
    // are taken from the status because the test does not set them.
    EXPECT_EQ(run(getBrightnessResult, 1013),
              std::vector<Frame>{hexFrame("00 00 03 f5 00 00 00 16 00 00 00 00 20 03 00 00 00 03 00 00 09 05" +
                                          hexOf(status->GetGain()) + hexOf(status->GetExposureTime()))});
    EXPECT_EQ(status->GetCurrentIdleCalc(), 1013);

    // A negative result travels as a signed 32-bit value, -5 as ff ff ff fb, and asking for it
    // selects 1006 again.
    EXPECT_EQ(run(getFocusResult, 1006),
              std::vector<Frame>{hexFrame("00 00 03 ee 00 00 00 0a 00 00 00 00 00 03 ff ff ff fb")});
    EXPECT_EQ(status->GetCurrentIdleCalc(), 1006);

    EXPECT_EQ(run(getBackIllResult, 1044),
              std::vector<Frame>{hexFrame("00 00 04 14 00 00 00 0a 00 00 00 00 00 03 00 00 01 2c")});
    EXPECT_EQ(status->GetCurrentIdleCalc(), 1044);
}

TEST_F(MeasurementRegionsTest, BrightnessStartIsPostedAndAnswered)
{
    EXPECT_EQ(statusOf(startBrigtness, 1011), CommsMgr::kDone);
    // No parentheses follow the id, as the start command is logged without values.
    EXPECT_EQ(posts->entries(), Posts{"idle:1011"});
}

}  // namespace lmsx::test::measurement_regions_test
