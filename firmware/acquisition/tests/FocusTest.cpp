// Focus: the lines over the field of view or the user's region, the
// extraction through the engine, the frame value against an independent
// top-ten contrast, the history, a sharp image ranked above a blurred copy,
// and the row-and-column focusing algorithm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "ImageServicesTestSupport.h"
#include "acquisition/Focusing_Alg_Params.h"
#include "runtime/portstead/MutexHold.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace lmsx::focus_test {

using test::camhal_support::makePicture;
using test::camhal_support::TestPicture;
using test::image_services_support::Frame;
using test::image_services_support::ImageServicesTest;

// Vertical and horizontal bars 8 pixels wide: hard edges in both directions.
TestPicture bars(int32_t width, int32_t height)
{
    TestPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The squares alternate as on a chessboard: (0,0) is 40, (8,0) is 200 and (8,8) is 40
            // again. Two pixels 3 apart on either side of an edge therefore differ by 160, the
            // largest contrast the picture can give.
            const uint8_t v = ((x / 8) + (y / 8)) % 2 != 0 ? 200 : 40;
            for (int c = 0; c < 3; ++c) {
                picture.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = v;
            }
        }
    }
    return picture;
}

// A 7 x 7 box blur of a grey picture (edges clamped).
TestPicture blurred(const TestPicture& sharp)
{
    TestPicture out = sharp;
    for (int32_t y = 0; y < sharp.height; ++y) {
        for (int32_t x = 0; x < sharp.width; ++x) {
            int sum = 0;
            for (int dy = -3; dy <= 3; ++dy) {
                for (int dx = -3; dx <= 3; ++dx) {
                    // Reads come from the sharp picture, not from the copy being filled, or pixels
                    // already blurred would enter the sum. Clamping repeats the border pixels, so
                    // there are 49 samples at the edges too. Channel 0 stands for all three, which
                    // holds only for grey pictures.
                    sum += sharp.channel(std::clamp(x + dx, 0, sharp.width - 1), std::clamp(y + dy, 0, sharp.height - 1), 0);
                }
            }
            for (int c = 0; c < 3; ++c) {
                out.rgb[(static_cast<size_t>(y) * sharp.width + x) * 3 + c] = static_cast<uint8_t>(sum / 49);
            }
        }
    }
    return out;
}

// The frame value of lines at whole-pixel positions: the mean of the ten
// largest |p[j] - p[j + 3]| along each line.
uint32_t expectedFrameValue(const Frame& image, const tagRECT& region, uint32_t step)
{
    std::vector<uint32_t> contrasts;
    const auto add = [&contrasts](const std::vector<unsigned char>& line) {
        // The bound is written as j + 3 < size because size - 3 would wrap around for a line
        // shorter than 3 pixels.
        for (size_t j = 0; j + 3 < line.size(); ++j) {
            contrasts.push_back(static_cast<uint32_t>(std::abs(line[j] - line[j + 3])));
        }
    };
    // Both ends of the region count. For {100, 100, 139, 129} and step 2 that makes 15 rows of 40
    // and 20 columns of 30 pixels, or 15 * 37 + 20 * 27 = 1095 contrasts.
    for (int32_t y = region.top; y <= region.bottom; y += static_cast<int32_t>(step)) {
        std::vector<unsigned char> line;
        for (int32_t x = region.left; x <= region.right; ++x) {
            line.push_back(image.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
        }
        add(line);
    }
    for (int32_t x = region.left; x <= region.right; x += static_cast<int32_t>(step)) {
        std::vector<unsigned char> line;
        for (int32_t y = region.top; y <= region.bottom; ++y) {
            line.push_back(image.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
        }
        add(line);
    }
    std::sort(contrasts.begin(), contrasts.end(), std::greater<>());
    // The contrasts of all rows and columns are pooled before the cut, so the ten may come from a
    // single line. Regions with fewer than ten contrasts would be filled up with zeros.
    contrasts.resize(10);
    uint32_t sum = 0;
    for (const uint32_t c : contrasts) {
        sum += c;
    }
    // Adding 5 rounds to the nearest whole number: a sum of 1604 gives 160, and 1605 gives 161.
    return (sum + 5) / 10;
}

class FocusTest : public ImageServicesTest {
protected:
    void SetUp() override
    {
        ImageServicesTest::SetUp();
        bringUpFacade(SONY_CCD_640_480_IMAGER);
        referenceSettings();
    }

    // Captures the next image file and evaluates it once.
    uint32_t evaluateNext(Focus& focus)
    {
        newFrame();
        // The order matters: the extraction takes the lines from the new frame, run_focus
        // evaluates them, and only then does the focus number include this frame.
        EXPECT_EQ(focus.update_focus_buffer(test::acquisition_support::frameNumber.load()), 1);
        focus.run_focus();
        return focus.get_focus_number();
    }
};

TEST_F(FocusTest, LinesSpanTheFieldOfViewUntilARegionIsSet)
{
    Focus& focus = *Focus::Instance();
    tagRECT region;
    focus.get_focus_roi(region);
    // Until a region is set or a first frame is extracted, the corners read -1.
    EXPECT_EQ(region.left, -1);
    EXPECT_EQ(region.bottom, -1);

    addImage("a.bmp", bars(640, 480));
    newFrame();
    // No region was set, so this extraction lays the lines over the whole field of view.
    ASSERT_EQ(focus.update_focus_buffer(1), 1);
    focus.get_focus_roi(region);
    EXPECT_EQ(region.right, 639);
    EXPECT_EQ(region.bottom, 479);
    // 25 lines each way (steps 19.2 and 25.6); the engine samples towards the
    // next pixel, so lines end one short of the last column and row.
    ASSERT_EQ(focus.getNumHorizontalLines(), 25u);
    ASSERT_EQ(focus.getNumVerticalLines(), 25u);
    // The horizontal lines have the indices 0 to 24 and the vertical ones follow from 25, hence 25
    // + 24 for the last column. The steps are 480 / 25 = 19.2 and 640 / 25 = 25.6.
    EXPECT_DOUBLE_EQ(focus.getLineStartY(24), 24 * 19.2);
    EXPECT_DOUBLE_EQ(focus.getLineStartX(25 + 24), 24 * 25.6);
    EXPECT_EQ(focus.getLineLength(0), 639u);
    EXPECT_EQ(focus.getLineLength(25), 479u);
    // Totals are cut down to a multiple of 4: 25 * 639 = 15975 becomes 15972, and 25 * 479 = 11975
    // becomes 11972.
    EXPECT_EQ(focus.getHorizontalTotal(), 25u * 639 / 4 * 4);
    EXPECT_EQ(focus.getVerticalTotal(), 25u * 479 / 4 * 4);
    // The last horizontal line gives up the 3 pixels cut from the total and is 636 long.
    EXPECT_EQ(focus.getLineLength(24), 639u - (25 * 639) % 4);
}

TEST_F(FocusTest, UserRegionIsHonoured)
{
    struct Case {
        const char* name;
        tagRECT requested;
        tagRECT lines;  // in the field of view
        uint32_t horizontal;
        uint32_t vertical;
    };
    const Case cases[] = {
        // Step 2 below 50 pixels: 15 rows of 40 and 20 columns of 30.
        {"inside", {100, 100, 139, 129}, {100, 100, 139, 129}, 15, 20},
        {"reaching past the field of view", {600, 460, 700, 500}, {600, 460, 638, 478}, 10, 20},
        {"outside: the whole field of view", {700, 500, 720, 520}, {0, 0, 638, 478}, 25, 25},
    };
    addImage("a.bmp", bars(640, 480));
    newFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Focus& focus = *Focus::Instance();
        // The cases share one Focus object, so each region must fully replace the one before. In
        // the second case the region is cut to 600..638 by 460..478, which at step 2 gives 10 rows
        // and 20 columns.
        focus.set_focus_roi(c.requested);
        ASSERT_EQ(focus.update_focus_buffer(1), 1);
        EXPECT_EQ(focus.getNumHorizontalLines(), c.horizontal);
        EXPECT_EQ(focus.getNumVerticalLines(), c.vertical);
        EXPECT_DOUBLE_EQ(focus.getLineStartX(0), c.lines.left);
        EXPECT_DOUBLE_EQ(focus.getLineStartY(0), c.lines.top);
        // Index c.horizontal is the first vertical line, which starts in the same corner as the
        // first horizontal one.
        EXPECT_DOUBLE_EQ(focus.getLineStartX(c.horizontal), c.lines.left);
        EXPECT_DOUBLE_EQ(focus.getLineStartY(c.horizontal), c.lines.top);
        EXPECT_LE(focus.getLineStartY(c.horizontal - 1), c.lines.bottom);
        EXPECT_LE(focus.getLineStartX(c.horizontal + c.vertical - 1), c.lines.right);
        EXPECT_EQ(focus.getHorizontalTotal() % 4, 0u);
        EXPECT_EQ(focus.getVerticalTotal() % 4, 0u);
    }
    Focus& focus = *Focus::Instance();
    focus.set_focus_roi({100, 100, 139, 129});
    // No new frame is extracted here: setting the region alone lays out the lines. 15 * 40 and 20
    // * 30 are both 600, already a multiple of 4, so no line is shortened.
    EXPECT_EQ(focus.getHorizontalTotal(), 600u);
    EXPECT_EQ(focus.getVerticalTotal(), 600u);
    EXPECT_EQ(focus.getLineLength(0), 40u);
    EXPECT_EQ(focus.getLineLength(15), 30u);
    tagRECT region;
    focus.get_focus_roi(region);
    EXPECT_EQ(region.left, 100);
    EXPECT_EQ(region.bottom, 129);

    // Four pixels or fewer: refused, the lines stay.
    ConsoleCapture console;
    // Columns 200 to 203 are only 4 pixels, and the 61 rows do not make up for it: one side that
    // is too short is enough to refuse the region.
    focus.set_focus_roi({200, 200, 203, 260});
    EXPECT_NE(console.text().find("setting focus is false"), std::string::npos);
    EXPECT_EQ(focus.getNumHorizontalLines(), 15u);
    focus.get_focus_roi(region);
    EXPECT_EQ(region.left, 100);
}

TEST_F(FocusTest, FrameValueIsTheMeanOfTheTenLargestContrasts)
{
    addImage("a.bmp", makePicture(640, 480, true, 31));
    newFrame();
    const tagRECT region{100, 100, 139, 129};
    Focus& focus = *Focus::Instance();
    focus.set_focus_roi(region);
    ASSERT_EQ(focus.update_focus_buffer(1), 1);
    focus.run_focus();
    // The first evaluation fills the history with its value.
    EXPECT_EQ(focus.get_focus_number(), expectedFrameValue(level(0), region, 2));
}

TEST_F(FocusTest, SharpImageRanksAboveItsBlurredCopy)
{
    const TestPicture sharp = bars(640, 480);
    addImage("a.bmp", sharp);
    addImage("b.bmp", blurred(sharp));
    const uint32_t sharpValue = evaluateNext(*Focus::Instance());
    // Without a fresh object the second value would be smoothed with the history of the sharp
    // image, and the two could not be compared.
    delete Focus::mInstance_;
    Focus::mInstance_ = nullptr;
    const uint32_t blurredValue = evaluateNext(*Focus::Instance());
    EXPECT_GT(sharpValue, blurredValue);
    // The squares are 200 and 40, and far more than ten contrasts cross an edge, so the mean of
    // the top ten is exactly 160.
    EXPECT_EQ(sharpValue, 160u);
}

TEST_F(FocusTest, HistorySmoothsAndEachFrameIsEvaluatedOnce)
{
    const TestPicture sharp = bars(640, 480);
    addImage("a.bmp", blurred(sharp));
    addImage("b.bmp", sharp);
    Focus& focus = *Focus::Instance();
    const uint32_t first = evaluateNext(focus);
    newFrame();
    ASSERT_EQ(focus.update_focus_buffer(test::acquisition_support::frameNumber.load()), 1);
    focus.run_focus();
    // With a first value of 100, for example, the number would become (900 + 160 + 5) / 10 = 106.
    const uint32_t second = focus.get_focus_number();
    // One tenth of the way to the sharp frame's value (160).
    EXPECT_EQ(second, (9 * first + 160 + 5) / 10);
    // No extraction came in between, so this run has nothing new to evaluate. Counting the same
    // frame again would move the number another step towards 160.
    focus.run_focus();
    EXPECT_EQ(focus.get_focus_number(), second);
    unsigned int brightness = 0;
    focus.get_focus_number(brightness);
    // The brightness is that of the bright squares.
    EXPECT_EQ(brightness, 200u);
}

TEST_F(FocusTest, ExtractionSkipsTheFrameWhileTheMutexIsBusy)
{
    addImage("a.bmp", bars(640, 480));
    newFrame();
    Focus& focus = *Focus::Instance();
    // Held by another task until the test has tried its extraction; an
    // extraction that waited for the mutex gets it after the tests' patience.
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        semTake(Focus::m_sync_focus_singleton, WAIT_FOREVER);
        held.set_value();
        // The wait is limited, so an extraction that blocks on the mutex ends in a failed check
        // instead of a deadlock. The same thread takes and gives the semaphore, as a mutex must be
        // given by its owner.
        release.get_future().wait_for(ktest::kPatience);
        semGive(Focus::m_sync_focus_singleton);
    });
    held.get_future().wait();
    EXPECT_EQ(focus.update_focus_buffer(1), 0);
    release.set_value();
    holder.join();
    // The frame number is the same as in the refused attempt: a skipped extraction does not use
    // the frame up.
    EXPECT_EQ(focus.update_focus_buffer(1), 1);
}

TEST(Focusing_Alg_Params, ContrastAndBrightness)
{
    Focusing_Alg_Params alg;
    unsigned int brightness = 7;
    const unsigned char pixels[] = {10, 30, 60, 20, 50, 90};
    // Here the contrast is between neighbours, not pixels 3 apart. The steps are 20, 30, 40, 30
    // and 40; the first 40 lies between 60 and 20, and the brightness is the brighter of that
    // pair.
    EXPECT_EQ(alg.calcContrastInBuffer(pixels, 6, brightness), 40);
    EXPECT_EQ(brightness, 60u);  // the first of the two largest steps
    // A single pixel has no neighbour: the contrast is 0 and the brightness is the pixel itself.
    // An empty buffer gives 0 for both, and the 10 from the call before must not remain.
    EXPECT_EQ(alg.calcContrastInBuffer(pixels, 1, brightness), 0);
    EXPECT_EQ(brightness, 10u);
    EXPECT_EQ(alg.calcContrastInBuffer(pixels, 0, brightness), 0);
    EXPECT_EQ(brightness, 0u);
}

TEST(Focusing_Alg_Params, States)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> row;
        int32_t minimum;
        int32_t state;
        int32_t index;
    };
    // The index is contrast * 100 / (brightness + 1), so {49, 99} gives 50 * 100 / 100 = 50, which
    // meets a minimum of 50 but not one of 51. The first two rows would both come to 45 by that
    // formula, yet state 5 reports 0.
    const Case cases[] = {
        {"contrast 99 whatever the brightness", {120, 219}, 1, 5, 0},
        {"dim and flat", {10, 19, 15}, 1, 5, 0},
        {"contrast 50 at brightness 99 reaches 50", {49, 99}, 50, 2, 50},
        {"below the minimum", {49, 99}, 51, 3, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Focusing_Alg_Params alg;
        EXPECT_TRUE(alg.setupFocusIndexParams(c.minimum));
        // A flat black column adds no contrast, so the row alone decides the result.
        const unsigned char column[] = {0, 0};
        EXPECT_EQ(alg.doFocusingAlg(c.row.data(), static_cast<unsigned>(c.row.size()), column, 2), c.state);
        EXPECT_EQ(alg.getFocusIndex(), c.index);
    }
}

TEST(Focusing_Alg_Params, StateAlternatesWhileTheFiguresFall)
{
    Focusing_Alg_Params alg;
    // The minimum of 90 is out of reach for both rows, whose indices are 37 and 28, so the state
    // stays 3 or 4 throughout.
    alg.setupFocusIndexParams(90);
    const unsigned char column[] = {0, 0};
    const unsigned char better[] = {100, 160};  // index 60 x 100 / 161
    const unsigned char worse[] = {100, 140};
    // The state flips only when the index falls: from 37 to 28 it goes from 3 to 4, and at the
    // next fall back to 3. An equal or rising index keeps it, as the third, fourth and last steps
    // show.
    const std::vector<std::pair<const unsigned char*, int32_t>> steps = {
        {better, 3}, {worse, 4}, {worse, 4}, {better, 4}, {worse, 3}, {worse, 3},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(alg.doFocusingAlg(step.first, 2, column, 2), step.second);
    }
    EXPECT_EQ(alg.getFocusIndex(), 40 * 100 / 141);
    Focusing_Alg_Params fresh;
    EXPECT_FALSE(fresh.hasValidValues());
    // A negative minimum is refused and the minimum stays at 0.
    EXPECT_FALSE(fresh.setupFocusIndexParams(-3));
    EXPECT_EQ(fresh.getMinFocusIndex(), 0);
}

}  // namespace lmsx::focus_test
