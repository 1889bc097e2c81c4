// The average grey tool on a small synthetic image, against sums taken
// directly over the region's pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/rootwork/ROIData.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/AvgGrayTool.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace avg_gray_tool_test {

// Each test fills a 24 x 18 image with a computed pattern, sets a rectangle through init(), runs
// execute() with a translation and reads the outcome from the result struct or through
// GetResult(). The tool takes its image from the current ActiveImageSource, a static setting, so
// the fixture registers its fake source before a run and clears it afterwards. direct() recomputes
// mean and deviation with a plain loop over the same pixels, which keeps the expected values
// independent of the tool's own summing.
constexpr int kW = 24;
constexpr int kH = 18;

class FakeImages : public ActiveImageSource {
public:
    Image<unsigned char> gray{kW, kH};
    bool hasImage = true;
    const Image<unsigned char>* getGrayImage() override { return hasImage ? &gray : nullptr; }
    const Image<RGBPixel>* getRGBImage() override { return nullptr; }
    // The size is filled in even when hasImage is false; the missing image shows only in the
    // return value and in the null from getGrayImage().
    bool getCurrentFov(int32_t& w, int32_t& h) override
    {
        w = kW;
        h = kH;
        return hasImage;
    }
    bool putImage(const unsigned char*, int32_t, int32_t) override { return false; }
};

// When no pixel passes the levels all three stay 0, so count must be checked first: a mean of 0 is
// also what an all-black region gives.
struct Expected {
    double mean = 0;
    double deviation = 0;
    int count = 0;
};

// Mean and population deviation of the pixels of [l..r] x [t..b] whose
// level lies in [low, high].
Expected direct(const Image<unsigned char>& img, int l, int t, int r, int b, int low, int high)
{
    double sum = 0;
    double sumSq = 0;
    Expected e;
    for (int y = t; y <= b; ++y) {
        for (int x = l; x <= r; ++x) {
            const int v = img.pixels[y * img.width + x];
            if (v < low || v > high) {
                continue;
            }
            sum += v;
            sumSq += static_cast<double>(v) * v;
            ++e.count;
        }
    }
    if (e.count > 0) {
        e.mean = sum / e.count;
        // Rounding can leave the difference slightly below zero for a uniform region, and the
        // square root would then be NaN.
        e.deviation = std::sqrt(std::max(0.0, sumSq / e.count - e.mean * e.mean));
    }
    return e;
}

class AvgGrayToolTest : public testing::Test {
protected:
    TempDataRoot root_;
    FakeImages images;
    AvgGrayTool tool{"avg"};

    void SetUp() override
    {
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                // Pixel (2, 3) gets 74 + 33 = 107; pixel (13, 10) gets 481 + 110 = 591, which
                // wraps to 79.
                images.gray.pixels[y * kW + x] =
                    static_cast<unsigned char>((x * 37 + y * 11) % 256);
            }
        }
        ActiveImageSource::setCurrent(&images);
    }
    // The source is a member of the fixture, so the static pointer must be cleared before the
    // fixture is destroyed.
    void TearDown() override { ActiveImageSource::setCurrent(nullptr); }

    // Bounds are inclusive: 2, 3, 13, 10 covers 12 x 8 = 96 pixels. The default levels 0 to 255
    // reject nothing.
    bool init(int l, int t, int r, int b, int low = 0, int high = 255, int annotate = 0)
    {
        auto* region = new ROIData(tagRECT{0, 0, kW - 1, kH - 1});
        ROIData::RECTANGLE rect;
        rect.left = l;
        rect.top = t;
        rect.right = r;
        rect.bottom = b;
        region->SetROI(&rect);
        TY_AVGGRAY_TOOL_PARAMS params;
        params.region = region;
        params.lowReject = low;
        params.highReject = high;
        params.annotate = annotate;
        return tool.initialize(params);
    }
};

TEST_F(AvgGrayToolTest, MeanAndDeviationAgainstADirectSum)
{
    struct Case {
        int low, high;
    };
    // The last case keeps a single pixel of the region, (8, 8): 296 + 88 = 384 wraps to 128, so
    // the mean is 128 and the deviation 0.
    for (const Case& c : {Case{0, 255}, Case{50, 200}, Case{128, 128}}) {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high);
        ASSERT_TRUE(init(2, 3, 13, 10, c.low, c.high));
        TY_TRANS_ROT_DATA identity;
        ASSERT_TRUE(tool.execute(&identity));
        const Expected e = direct(images.gray, 2, 3, 13, 10, c.low, c.high);
        const TY_AVGGRAY_TOOL_RESULTS& r = *tool.get_results_ptr();
        if (e.count == 0) {
            EXPECT_EQ(r.status, AVGGRAY_NO_PIXELS);
            continue;
        }
        EXPECT_EQ(r.status, AVGGRAY_OK);
        EXPECT_EQ(r.average, static_cast<int>(e.mean + 0.5));
        EXPECT_NEAR(r.stdDev, e.deviation, 1e-3);
        EXPECT_GE(r.executionTime, 1);
    }
}

TEST_F(AvgGrayToolTest, InvertedRejectLevelsCountNothing)
{
    // No level is both at least 100 and at most 99. The run still succeeds; the status and an
    // average of -1 report the empty count.
    ASSERT_TRUE(init(2, 3, 13, 10, 100, 99));
    TY_TRANS_ROT_DATA identity;
    EXPECT_TRUE(tool.execute(&identity));
    EXPECT_EQ(tool.get_results_ptr()->status, AVGGRAY_NO_PIXELS);
    EXPECT_EQ(tool.get_results_ptr()->average, -1);
    int status = 0;
    EXPECT_TRUE(tool.GetResult(TR_RESULT_STATUS_AVGGRAY, status, 0));
    EXPECT_EQ(status, AVGGRAY_NO_PIXELS);
}

TEST_F(AvgGrayToolTest, TheMovedRegionMustFitTheFieldOfView)
{
    ASSERT_TRUE(init(2, 3, 13, 10));
    TY_TRANS_ROT_DATA shift;
    shift.translation_x = kW - 1 - 13;  // right edge on the last column
    EXPECT_TRUE(tool.execute(&shift));
    const Expected e = direct(images.gray, 2 + 10, 3, 13 + 10, 10, 0, 255);
    EXPECT_EQ(tool.get_results_ptr()->average, static_cast<int>(e.mean + 0.5));

    // The shift grows from 10 to 11, which puts the right edge at column 24, one past the last.
    shift.translation_x += 1;
    EXPECT_FALSE(tool.execute(&shift));
    EXPECT_EQ(tool.get_results_ptr()->status, AVGGRAY_ROI_OUT_OF_FOV);
    EXPECT_EQ(tool.get_results_ptr()->average, -1);
    int status = 0;
    // After a failed run the status id is refused, while the success id still answers, with 0.
    EXPECT_FALSE(tool.GetResult(TR_RESULT_STATUS_AVGGRAY, status, 0));
    int success = 1;
    EXPECT_TRUE(tool.GetResult(TR_RESULT_SUCCESS, success, 0));
    EXPECT_EQ(success, 0);
}

TEST_F(AvgGrayToolTest, WithoutAnImageTheRunFails)
{
    ASSERT_TRUE(init(2, 3, 13, 10));
    images.hasImage = false;
    TY_TRANS_ROT_DATA identity;
    EXPECT_FALSE(tool.execute(&identity));
    EXPECT_EQ(tool.get_results_ptr()->status, AVGGRAY_ROI_OUT_OF_FOV);
}

TEST_F(AvgGrayToolTest, NotInitialisedAndResultIds)
{
    TY_TRANS_ROT_DATA identity;
    EXPECT_FALSE(tool.execute(&identity));
    EXPECT_EQ(tool.get_results_ptr()->status, AVGGRAY_NOT_INITIALIZED);

    tool.set_success_flag(true);
    // The stored time is in tenths of the reported unit: 37 reads back as 3.7.
    tool.set_execution_time(37);
    float ms = 0;
    EXPECT_TRUE(tool.GetResult(TR_RESULT_EXECUTION_TIME, ms, 0, false));
    EXPECT_FLOAT_EQ(ms, 3.7f);
    EXPECT_FALSE(tool.GetResult(TR_RESULT_DISTANCE, ms, 0, false));
    tagFPOINT p;
    EXPECT_FALSE(tool.GetResult(TR_RESULT_POINT, p, 0, false));
}

TEST_F(AvgGrayToolTest, AnnotatedRunsKeepTheLastAnnotation)
{
    ASSERT_TRUE(init(2, 3, 13, 10, 0, 255, 1));
    TY_TRANS_ROT_DATA identity;
    tool.execute(&identity);
    ASSERT_NE(tool.getAnnotation(), nullptr);
    EXPECT_GT(tool.getAnnotation()->computeEncodedLength(), 0u);
}

}  // namespace avg_gray_tool_test
}  // namespace lmsx
