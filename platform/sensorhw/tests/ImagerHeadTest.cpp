// The simulated imager head: the data root's head setting, fitting a frame
// to the field of view, photometry, the mosaic of colour heads, the
// FillFactory black level, a capture end to end, and captures in a row that
// change one thing at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "SensorHwTestSupport.h"
#include "sensorhw/ImageEngine.h"
#include "sensorhw/ImagerHead.h"
#include "vxworks/tests/TempDataRoot.h"

namespace sensorhw::test::imager_head_test {

// Pixel i holds first + i, cut to a byte, so a value tells where in the frame it came from: with
// first 0 and width 8, column 2 of row 1 holds 10. Frames of more than 256 pixels would repeat
// values.
ImagerFrame greyFrame(int32_t width, int32_t height, uint8_t first)
{
    ImagerFrame frame{width, height, 1, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = static_cast<uint8_t>(first + i);
    }
    return frame;
}

// The four corners are inclusive: viewOf(2, 1, 3, 2) is two columns by two rows, and viewOf(0, 0,
// 0, 0) is one pixel. The other members keep their defaults, which the crop test relies on to
// leave pixel values unchanged.
ImagerView viewOf(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    ImagerView view;
    view.left = left;
    view.top = top;
    view.right = right;
    view.bottom = bottom;
    return view;
}

TEST(ImagerHeadSetting, TheDataRootNamesTheHead)
{
    // A folder of its own: test programs run side by side.
    const TempDataRoot dataRoot;
    const std::string& root = dataRoot.path();
    ImagerHead& head = ImagerHead::instance();
    // An absent file is fine and gives type 1, whereas an empty file is an error. The order
    // matters: "vidicon" comes right after a case that sets type 7, so its expected type 1 shows
    // that a failed load falls back to type 1 and does not keep the head before it.
    const struct {
        const char* text;  // nullptr: no file
        bool ok;
        int32_t type;
    } cases[] = {{nullptr, true, 1},  {"micron752-colour\n", true, 6}, {"3", true, 3},
                 {"fillfactory1280-colour", true, 7}, {"vidicon", false, 1}, {"", false, 1}};
    for (const auto& c : cases) {
        std::filesystem::remove(root + "/imager-head");
        if (c.text != nullptr) {
            // The temporary stream closes at the end of this statement, so the text is on disk
            // before loadSetting reads it.
            std::ofstream(root + "/imager-head") << c.text;
        }
        EXPECT_EQ(head.loadSetting(root), c.ok) << (c.text ? c.text : "(none)");
        EXPECT_EQ(head.head().type, c.type) << (c.text ? c.text : "(none)");
    }
    // The head is one instance shared by the whole test program, and the last case must not decide
    // which head later tests see.
    head.setHead(1);
}

TEST(ImagerHeadRender, CropsOrPadsTheFrameToTheFieldOfView)
{
    const ImagerHeadInfo& ccd = *ImagerHead::headByType(1);
    // A pixel's value is 8 * row + column. The crop from (2, 1) to (3, 2) therefore reads 10, 11
    // and 18, 19, and the view from (6, 2) finds 22, 23 and 30, 31 before it runs off the right
    // and bottom edges.
    const ImagerFrame frame = greyFrame(8, 4, 0);
    // Inside the frame: a crop.
    EXPECT_EQ(ImagerHead::render(ccd, frame, viewOf(2, 1, 3, 2)), (std::vector<uint8_t>{10, 11, 18, 19}));
    // Across its corner: the rest is 0.
    EXPECT_EQ(ImagerHead::render(ccd, frame, viewOf(6, 2, 9, 4)),
              (std::vector<uint8_t>{22, 23, 0, 0, 30, 31, 0, 0, 0, 0, 0, 0}));
    // A view outside the pixel array renders nothing.
    EXPECT_TRUE(ImagerHead::render(ccd, frame, viewOf(0, 0, 640, 10)).empty());
    // A frame whose size and pixels disagree is not read.
    ImagerFrame broken = frame;
    // The height now claims 8000 pixels where the vector holds 32. The rendering still has the
    // size of the view, two pixels, but stays 0, unlike the empty result for a view the head
    // rejects.
    broken.height = 1000;
    EXPECT_EQ(ImagerHead::render(ccd, broken, viewOf(0, 0, 1, 0)), (std::vector<uint8_t>{0, 0}));
}

TEST(ImagerHeadRender, ExposureAndGainScaleAndSaturate)
{
    const ImagerHeadInfo& ccd = *ImagerHead::headByType(1);
    const ImagerFrame frame{1, 1, 1, {50}};
    // An exposure of 1000 with gain 0 leaves the value alone. Exposure scales in proportion, 50 *
    // 2000 / 1000 = 100, and gain adds its percentage on top, so 100 doubles the value. An
    // exposure of 10000 would give 500 and stops at 255 instead of wrapping.
    const struct {
        uint32_t exposure;
        uint32_t gain;
        uint8_t value;
    } cases[] = {{1000, 0, 50}, {2000, 0, 100}, {500, 0, 25}, {1000, 100, 100}, {10000, 0, 255}, {0, 0, 0}};
    for (const auto& c : cases) {
        ImagerView view = viewOf(0, 0, 0, 0);
        view.exposureUs = c.exposure;
        view.gainPercent = c.gain;
        EXPECT_EQ(ImagerHead::render(ccd, frame, view)[0], c.value) << c.exposure << " " << c.gain;
    }
}

TEST(ImagerHeadRender, ColourHeadsSeeOneChannelPerSite)
{
    const ImagerHeadInfo& micron = *ImagerHead::headByType(6);
    // Red 10, green 20, blue 30 everywhere.
    ImagerFrame frame{4, 2, 3, {}};
    // Three interleaved bytes per pixel. With the weights 0.3, 0.59 and 0.11 the grey is 3 + 11.8
    // + 3.3 = 18.1, which the last check of this test expects as 18.
    for (int i = 0; i < 8; ++i) {
        frame.pixels.insert(frame.pixels.end(), {10, 20, 30});
    }
    // The site's colour code is the start code with bit 0 flipped on odd columns and bit 1 flipped
    // on odd rows: 1 is blue, 2 is red, 0 and 3 are green. Start 0 thus gives codes 0, 1 on the
    // first row, 20 and 30, and 2, 3 on the second, 10 and 20.
    const struct {
        int32_t start;
        std::vector<uint8_t> image;
    } cases[] = {
        {0, {20, 30, 20, 30, 10, 20, 10, 20}},  // G B / R G
        {1, {30, 20, 30, 20, 20, 10, 20, 10}},  // B G / G R
        {2, {10, 20, 10, 20, 20, 30, 20, 30}},  // R G / G B
        {3, {20, 10, 20, 10, 30, 20, 30, 20}},  // G R / B G
    };
    for (const auto& c : cases) {
        ImagerView view = viewOf(0, 0, 3, 1);
        view.startColor = c.start;
        EXPECT_EQ(ImagerHead::render(micron, frame, view), c.image) << c.start;
    }
    // A grey head sees the grey of a colour frame.
    EXPECT_EQ(ImagerHead::render(*ImagerHead::headByType(1), frame, viewOf(0, 0, 0, 0))[0], 18);
}

TEST(ImagerHeadRender, TheFillFactoryBlackLevelFollowsItsDacs)
{
    const ImagerHeadInfo& grey = *ImagerHead::headByType(3);
    // Two equal pixels side by side, so that a difference between columns can come from the head
    // alone. These DAC values lift 100 to 130, and on the grey head the second column ends 5
    // lower.
    const ImagerFrame frame{2, 1, 1, {100, 100}};
    ImagerView view = viewOf(0, 0, 1, 0);
    view.dacRaw = 63;
    view.dacFine = 65;
    EXPECT_EQ(ImagerHead::render(grey, frame, view), (std::vector<uint8_t>{130, 125}));
    // The colour head has no column offset.
    EXPECT_EQ(ImagerHead::render(*ImagerHead::headByType(7), frame, view), (std::vector<uint8_t>{130, 130}));
}

TEST(ImagerHeadRender, WhiteBalanceTablesFollowTheMosaicCell)
{
    // Table k adds 10 * (k + 1).
    std::vector<uint32_t> tables(4 * 256);
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t v = 0; v < 256; ++v) {
            // The bits above the low byte are set on purpose: they must not reach the pixel.
            tables[k * 256 + v] = std::min<uint32_t>(v + 10 * (k + 1), 255) | 0xAB00;
        }
    }
    // Three columns and two rows. The table index is the column's parity plus twice the row's
    // parity, so the first row takes tables 0, 1, 0 and the second 2, 3, 2. The odd width shows
    // that the column count starts afresh on each row. The last pixel, 250 + 30, is capped at 255.
    std::vector<uint8_t> image = {100, 100, 100, 100, 100, 250};
    ImagerHead::applyWhiteBalance(image, 3, tables.data());
    EXPECT_EQ(image, (std::vector<uint8_t>{110, 120, 110, 130, 140, 255}));
}

class ImagerHeadCaptureTest : public testing::Test {
protected:
    void SetUp() override { device().reset(); }
    void TearDown() override
    {
        ImagerHead::instance().setFrameSource(nullptr);
        // The sequence fixture's view source holds a pointer to the fixture, so it must not stay
        // installed once the test object is gone.
        ImagerHead::instance().setViewSource(nullptr);
        device().reset();
    }
};

TEST_F(ImagerHeadCaptureTest, ACaptureWritesTheBufferThenRaisesCapturedAndIdle)
{
    ImagerHead& head = ImagerHead::instance();
    head.setFrameSource([] { return greyFrame(4, 2, 100); });
    head.setViewSource([] { return viewOf(0, 0, 3, 1); });
    head.install();
    EXPECT_EQ((readReg(fpga::kStatus1) >> 16) & 7, 1u);
    // The pointer counts from the start of the FPGA's SDRAM, which is why the pixels are looked
    // for at kFpgaSdramBase + 0x1000.
    writeReg(fpga::kFpgaImagePointer, 0x1000);
    writeReg(fpga::kControl1, 5);
    writeReg(fpga::kControl1, 0);
    // The capture may finish after the register write returns, hence the polling. Once bit 20 is
    // seen, bit 0 and the pixels are checked without further waiting, so both must be in place
    // before bit 20 is raised.
    ASSERT_TRUE(eventually([] { return (device().interruptPending() & (1u << 20)) != 0; }));
    EXPECT_NE(device().interruptPending() & 1u, 0u);
    const uint8_t* level0 = device().memory().host(kFpgaSdramBase + 0x1000, 8);
    EXPECT_EQ(std::vector<uint8_t>(level0, level0 + 8), (std::vector<uint8_t>{100, 101, 102, 103, 104, 105, 106, 107}));
}

TEST_F(ImagerHeadCaptureTest, AColourHeadWithWhiteBalanceOnGoesThroughTheTables)
{
    ImagerHead& head = ImagerHead::instance();
    head.setHead(6);
    head.setFrameSource([] { return greyFrame(4, 2, 100); });
    head.setViewSource([] { return viewOf(0, 0, 3, 1); });
    head.install();
    for (uint32_t i = 0; i < 4 * 256; ++i) {
        // Tables 0, 2 and 3 return their input and table 1 returns 7. It serves the odd columns of
        // even rows, so only 101 and 103 of the first row change.
        writeReg(fpga::kWhiteBalanceWindow + 4 * i, i / 256 == 1 ? 7 : i % 256);  // cell 1 gives 7
    }
    writeReg(fpga::kControl1, 1u << 28 | 5);
    // A write replaces the whole register, so bit 28 is repeated here; without it white balance
    // would be switched off.
    writeReg(fpga::kControl1, 1u << 28);
    ASSERT_TRUE(eventually([] { return (device().interruptPending() & 1u) != 0; }));
    const uint8_t* level0 = device().memory().host(kFpgaSdramBase, 8);
    EXPECT_EQ(std::vector<uint8_t>(level0, level0 + 8), (std::vector<uint8_t>{100, 7, 102, 7, 104, 105, 106, 107}));
    head.setHead(1);
}

// Captures in a row, as an idle sensor takes them: the head keeps what it
// rendered, and each capture must still show the frame, view and head of
// its own time, at level 0 and at the decimated level 1.
class ImagerHeadCaptureSequenceTest : public ImagerHeadCaptureTest {
protected:
    // Both are offsets into the SDRAM, far enough apart that the small images of these tests
    // cannot overlap.
    static constexpr uint32_t kLevel0 = 0x1000;
    static constexpr uint32_t kLevel1 = 0x80000;

    void SetUp() override
    {
        ImagerHeadCaptureTest::SetUp();
        ImagerHead& head = ImagerHead::instance();
        head.setSharedFrameSource([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return frame_;
        });
        head.setViewSource([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return view_;
        });
        head.install();
        // This register tells the head where the decimated level goes. It is written after the
        // base SetUp, whose device reset comes first.
        writeReg(fpga::kImageProcessingSourceB, kLevel1);
    }
    void TearDown() override
    {
        // The base TearDown resets the device and the sources but does not touch the head type.
        ImagerHead::instance().setHead(1);
        ImagerHeadCaptureTest::TearDown();
    }

    void show(std::shared_ptr<const ImagerFrame> frame)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frame_ = std::move(frame);
    }
    void look(const ImagerView& view)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        view_ = view;
    }
    ImagerView view() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return view_;
    }
    std::shared_ptr<const ImagerFrame> frame() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frame_;
    }

    // Captures with decimation; level 0 and level 1 as the bus holds them.
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> capture(size_t level0Bytes, size_t level1Bytes)
    {
        // Both buffers are overwritten first. A head that skipped writing because nothing had
        // changed would otherwise pass on the bytes left by the previous capture.
        std::fill_n(device().memory().host(kFpgaSdramBase + kLevel0, level0Bytes), level0Bytes, uint8_t{0xEE});
        std::fill_n(device().memory().host(kFpgaSdramBase + kLevel1, level1Bytes), level1Bytes, uint8_t{0xEE});
        // Called directly instead of through the control register, so the buffers are read as soon
        // as the call returns, with no polling.
        ImagerHead::instance().capture(CaptureRequest{5, true, kLevel0, 0});
        const uint8_t* level0 = device().memory().host(kFpgaSdramBase + kLevel0, level0Bytes);
        const uint8_t* level1 = device().memory().host(kFpgaSdramBase + kLevel1, level1Bytes);
        return {std::vector<uint8_t>(level0, level0 + level0Bytes), std::vector<uint8_t>(level1, level1 + level1Bytes)};
    }

    // What a capture must deliver now: the rendering, balanced when
    // tables are given, and its 2 x 2 mean.
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> expected(const uint32_t* tables = nullptr) const
    {
        const ImagerView now = view();
        // The static render takes head, frame and view as arguments, so this compares the capture
        // with a rendering made from the present inputs. Whether the rendering itself is right is
        // left to the ImagerHeadRender tests.
        std::vector<uint8_t> level0 = ImagerHead::render(ImagerHead::instance().head(), *frame(), now);
        const int32_t width = now.right - now.left + 1;
        const int32_t height = now.bottom - now.top + 1;
        if (tables != nullptr) {
            ImagerHead::applyWhiteBalance(level0, width, tables);
        }
        // Each side is half the rendered one, rounded down to an even number. A 12 x 6 window
        // gives 6 x 2, not 6 x 3, so its last two rows have no part in level 1. The mean is taken
        // after white balance.
        std::vector<uint8_t> level1(static_cast<size_t>(width / 4 * 2) * static_cast<size_t>(height / 4 * 2));
        engine::decimate2x2(level0.data(), static_cast<size_t>(width), level1.data(), width / 4 * 2,
                            height / 4 * 2);
        return {level0, level1};
    }

    void expectCaptureShowsTheMoment(const std::string& step, const uint32_t* tables = nullptr)
    {
        // The expectation is built first because its sizes tell capture how many bytes to clear
        // and read back.
        const auto want = expected(tables);
        const auto got = capture(want.first.size(), want.second.size());
        EXPECT_EQ(got.first, want.first) << step << ": level 0";
        EXPECT_EQ(got.second, want.second) << step << ": level 1";
    }

private:
    // Mutable because the const getters lock it too. It guards frame_ and view_, which the test
    // sets while the head reads them through its sources.
    mutable std::mutex mutex_;
    std::shared_ptr<const ImagerFrame> frame_;
    ImagerView view_;
};

std::shared_ptr<const ImagerFrame> sharedFrame(ImagerFrame frame)
{
    return std::make_shared<const ImagerFrame>(std::move(frame));
}

ImagerFrame rgbFrame(int32_t width, int32_t height)
{
    ImagerFrame frame{width, height, 3, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        // Since 251 is prime, the values repeat only after 251 bytes. The channels of a pixel
        // differ, as in 0, 7, 14 for the first, so a wrong channel shows.
        frame.pixels[i] = static_cast<uint8_t>(i * 7 % 251);
    }
    return frame;
}

TEST_F(ImagerHeadCaptureSequenceTest, EachCaptureFollowsWhatChangedBeforeIt)
{
    const auto first = sharedFrame(greyFrame(16, 8, 20));
    const auto second = sharedFrame(greyFrame(16, 8, 90));
    const auto colour = sharedFrame(rgbFrame(16, 8));
    struct Step {
        const char* name;
        std::function<void(ImagerView&)> change;
        int32_t headType = 0;  // 0: the head stays
        std::shared_ptr<const ImagerFrame> frame;
    };
    // The steps build on each other: the view carries over and a null frame keeps the current one.
    // Something kept from an earlier capture and wrongly reused therefore shows at the step that
    // made it stale. The moved window keeps its 12 columns, so its position alone tells it apart,
    // and the step back to the first settings also resets exposure and gain.
    const std::vector<Step> steps = {
        {"the first capture", [](ImagerView&) {}, 0, first},
        {"the same frame and view again", [](ImagerView&) {}, 0, nullptr},
        {"longer exposure", [](ImagerView& v) { v.exposureUs = 1700; }, 0, nullptr},
        {"more gain", [](ImagerView& v) { v.gainPercent = 40; }, 0, nullptr},
        {"the window moved", [](ImagerView& v) { v.left = 1; v.right = 12; }, 0, nullptr},
        {"the window grew", [](ImagerView& v) { v.bottom = 7; }, 0, nullptr},
        {"another frame", [](ImagerView&) {}, 0, second},
        {"the first frame again", [](ImagerView&) {}, 0, first},
        {"settings back as at first", [](ImagerView& v) { v = viewOf(0, 0, 11, 5); }, 0, nullptr},
        {"a FillFactory head", [](ImagerView&) {}, 3, nullptr},
        {"its DAC raw value", [](ImagerView& v) { v.dacRaw = 60; }, 0, nullptr},
        {"its DAC fine value", [](ImagerView& v) { v.dacFine = 75; }, 0, nullptr},
        {"a colour head and a colour frame", [](ImagerView&) {}, 6, colour},
        {"the mosaic's first colour", [](ImagerView& v) { v.startColor = 1; }, 0, nullptr},
        {"the grey head on the colour frame", [](ImagerView&) {}, 1, nullptr},
    };
    look(viewOf(0, 0, 11, 5));
    for (const Step& step : steps) {
        // The change works on a copy, which look then puts in place as a whole.
        ImagerView changed = view();
        step.change(changed);
        look(changed);
        if (step.frame) {
            show(step.frame);
        }
        if (step.headType != 0) {
            ImagerHead::instance().setHead(step.headType);
        }
        expectCaptureShowsTheMoment(step.name);
    }
}

TEST_F(ImagerHeadCaptureSequenceTest, WhiteBalanceAppliesOnceToEachCaptureWithTheTablesOfItsTime)
{
    ImagerHead::instance().setHead(6);
    show(sharedFrame(rgbFrame(8, 4)));
    look(viewOf(0, 0, 7, 3));
    std::vector<uint32_t> tables(4 * 256);
    // Writes the same entries to the device and to the local copy that expected uses. Table k adds
    // offset * (k + 1), capped at 255: offset 9 adds 9, 18, 27 and 36.
    const auto writeTables = [&tables](uint32_t offset) {
        for (uint32_t i = 0; i < tables.size(); ++i) {
            tables[i] = std::min<uint32_t>(i % 256 + offset * (i / 256 + 1), 255);
            writeReg(fpga::kWhiteBalanceWindow + 4 * i, tables[i]);
        }
    };
    writeTables(9);
    writeReg(fpga::kControl1, 1u << 28);
    expectCaptureShowsTheMoment("the first balanced capture", tables.data());
    // Balancing a kept rendering in place would add the offsets a second time here, 18 instead of
    // 9 in cell 0.
    expectCaptureShowsTheMoment("the same frame balanced again", tables.data());
    // Frame, view and head stay the same, so the new tables are the one thing that can change the
    // result.
    writeTables(30);
    expectCaptureShowsTheMoment("new tables", tables.data());
    // The tables stay loaded but must no longer count: the plain rendering is expected, free of
    // any earlier balancing.
    writeReg(fpga::kControl1, 0);
    expectCaptureShowsTheMoment("white balance off");
}

}  // namespace sensorhw::test::imager_head_test
