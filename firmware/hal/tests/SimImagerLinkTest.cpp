// The simulated imager's image folder: what it serves follows the folder
// as it is now (files removed, added, replaced), whether or not a file's
// decoding was kept, and a grey file kept as one channel renders as its
// RGB decoding does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CamHalTestSupport.h"
#include "hal/SimImagerLink.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::test::sim_imager_link_test {

using camhal_support::makePicture;
using camhal_support::TestPicture;
using camhal_support::uniformPicture;
using camhal_support::writeBmp;

// A frame as RGB, red first, whether it holds one channel or three.
std::vector<uint8_t> rgbOf(const sensorhw::ImagerFrame& frame)
{
    // Three-channel pixels are already in the wanted order; a single channel is repeated three
    // times for each pixel, so both forms of one grey picture compare equal.
    if (frame.channels == 3) {
        return frame.pixels;
    }
    std::vector<uint8_t> rgb;
    for (uint8_t value : frame.pixels) {
        rgb.insert(rgb.end(), {value, value, value});
    }
    return rgb;
}

// Returns a result with a message and not a plain bool, so that a failing EXPECT_TRUE says whether
// the frame was absent or different.
testing::AssertionResult serves(const std::shared_ptr<const sensorhw::ImagerFrame>& frame, const TestPicture& picture)
{
    if (!frame) {
        return testing::AssertionFailure() << "no frame";
    }
    // The dimensions are compared first; the expansion to RGB runs only when they agree.
    if (frame->width != picture.width || frame->height != picture.height || rgbOf(*frame) != picture.rgb) {
        return testing::AssertionFailure() << "a " << frame->width << "x" << frame->height << " frame of other pixels";
    }
    return testing::AssertionSuccess();
}

// Gives each test an empty image folder below a root of its own.
class SimImageFolderTest : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder); }

    std::string path(const std::string& name) const { return folder + "/" + name; }

    TempDataRoot root;
    // Its initializer uses root, and members are initialized in the order of declaration, so it
    // has to stay below root.
    const std::string folder = root.path() + "/images";
};

// Large enough to keep every file, and only the first file's frame (the
// others are read at every turn).
const size_t kBudgets[] = {SimImageFolder::kKeptBytes, 16 * 8 * 3};

TEST_F(SimImageFolderTest, ServesTheFilesTheFolderListsNowInNameOrder)
{
    const TestPicture a = uniformPicture(16, 8, 10);
    const TestPicture b = makePicture(16, 8, false, 2);
    const TestPicture c = makePicture(16, 8, true, 3);
    const TestPicture d = uniformPicture(16, 8, 40);
    for (size_t budget : kBudgets) {
        SCOPED_TRACE(budget);
        // Each budget starts from an empty folder, as the steps have removed and added files.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Written out of order, so that serving by creation order would not pass for name order.
        writeBmp(path("b.bmp"), b);
        writeBmp(path("a.bmp"), a);
        writeBmp(path("c.bmp"), c);
        SimImageFolder images(folder, budget);
        // Four frames of a, b, c leave the turn at index 1. With b removed the list is a, c, so
        // index 1 is c, followed by a and c again. The turn then stands at index 2, which the
        // added d fills before it wraps to a. Wrapping therefore has to use the list as it is at
        // the next call.
        const struct {
            std::function<void()> change;
            std::vector<const TestPicture*> served;
        } steps[] = {
            {[] {}, {&a, &b, &c, &a}},
            // The turn goes on from the position it had, in the new list.
            {[&] { std::filesystem::remove(path("b.bmp")); }, {&c, &a, &c}},
            {[&] { writeBmp(path("d.bmp"), d); }, {&d, &a}},
        };
        for (size_t step = 0; step < std::size(steps); ++step) {
            // The change is made between two calls on the same folder object, so what it kept from
            // earlier turns has to be checked against the disk.
            steps[step].change();
            for (size_t i = 0; i < steps[step].served.size(); ++i) {
                EXPECT_TRUE(serves(images.next(), *steps[step].served[i])) << "step " << step << ", frame " << i;
            }
        }
    }
}

TEST_F(SimImageFolderTest, AChangedFileIsReadAgain)
{
    const TestPicture before = uniformPicture(16, 8, 10);
    const TestPicture after = makePicture(16, 8, false, 5);
    const TestPicture smaller = uniformPicture(8, 4, 30);
    const std::string file = path("a.bmp");
    // The cases differ in what gives the change away: the time, the file itself, the size, or
    // content that begins to decode.
    const struct {
        const char* name;
        bool decodesBefore;
        std::function<void()> change;
        const TestPicture& expected;
    } cases[] = {
        {"rewritten in place with the same size and a later time", true,
         [&] {
             const auto time = std::filesystem::last_write_time(file);
             writeBmp(file, after);
             // The size stays the same, and a quick rewrite could fall within the clock step of
             // the file's time. Setting it two seconds later makes the change certain to be
             // visible.
             std::filesystem::last_write_time(file, time + std::chrono::seconds(2));
         },
         after},
        {"replaced by a file renamed over it", true,
         [&] {
             // Written under another name and renamed before the next call, so the folder doesn't
             // get to see a half-written or a second file.
             writeBmp(path("a.new"), after);
             std::filesystem::rename(path("a.new"), file);
         },
         after},
        {"rewritten with another size", true, [&] { writeBmp(file, smaller); }, smaller},
        {"was not a bitmap, now is one", false, [&] { writeBmp(file, after); }, after},
    };
    for (size_t budget : kBudgets) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", budget " + std::to_string(budget));
            if (c.decodesBefore) {
                writeBmp(file, before);
            } else {
                // Begins with a bitmap's two signature letters but has no valid header behind
                // them. The temporary stream closes at the end of the statement.
                std::ofstream(file) << "BM not a bitmap";
            }
            SimImageFolder images(folder, budget);
            ConsoleCapture console;
            // Two turns before the change: the second may be served from the kept decoding, which
            // is what must not outlive the change.
            for (int turn = 0; turn < 2; ++turn) {
                if (c.decodesBefore) {
                    EXPECT_TRUE(serves(images.next(), before));
                } else {
                    // With no file that decodes, next() answers null.
                    EXPECT_EQ(images.next(), nullptr);
                }
            }
            c.change();
            EXPECT_TRUE(serves(images.next(), c.expected));
            // The second frame checks what was kept from the new reading, or, with the small
            // budget, another reading.
            EXPECT_TRUE(serves(images.next(), c.expected));
            // The next case starts without this file and with a new SimImageFolder, so nothing is
            // left from this one.
            std::filesystem::remove(file);
        }
    }
}

TEST_F(SimImageFolderTest, AFileThatDoesNotDecodeIsSkippedWithALineAtEveryTurn)
{
    const TestPicture good = uniformPicture(16, 8, 50);
    // Sorts before the good file, so each turn has to pass over it to reach b.bmp.
    std::ofstream(path("a.bmp")) << "BM not a bitmap";
    writeBmp(path("b.bmp"), good);
    SimImageFolder images(folder);
    ConsoleCapture console;
    for (int turn = 0; turn < 3; ++turn) {
        EXPECT_TRUE(serves(images.next(), good)) << turn;
    }
    // The reader says why, then the folder that it skipped the file.
    const std::string text = console.text();
    // Exact text with its line end. Three turns must give three of these, so a failed decoding
    // isn't silently remembered.
    const std::string line = "SimImageFolder: a.bmp is not a readable BMP, skipped\n";
    size_t lines = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 3u) << text;
}

// Grey files are kept as one channel: every head must see them as it sees
// their RGB decoding, at every mosaic phase.
TEST_F(SimImageFolderTest, AGreyFileRendersAsItsRgbDecodingOnEveryHead)
{
    // At 9 pixels a row the data is no multiple of 4 bytes, so the rows in the BMP carry padding
    // that the reader has to skip.
    const TestPicture pictures[] = {makePicture(9, 7, true, 8), makePicture(9, 7, false, 9)};
    for (const TestPicture& picture : pictures) {
        writeBmp(path("a.bmp"), picture);
        // A new folder object for each picture, as both are written to the same name.
        SimImageFolder images(folder);
        const std::shared_ptr<const sensorhw::ImagerFrame> kept = images.next();
        // readBmp() decodes the same file without the folder's keeping, which makes it the
        // reference for the kept frame.
        const std::optional<sensorhw::ImagerFrame> decoded = SimImageFolder::readBmp(path("a.bmp"));
        // Both are dereferenced in the loop below, so the test has to stop here if either is
        // empty.
        ASSERT_TRUE(kept);
        ASSERT_TRUE(decoded);
        for (const sensorhw::ImagerHeadInfo& head : sensorhw::ImagerHead::heads()) {
            // Start colours 0 to 3 are the mosaic phases. A mistake in picking the channel could
            // cancel out at one phase and show only at another.
            for (int32_t start = 0; start < 4; ++start) {
                sensorhw::ImagerView view;
                view.left = 1;
                view.top = 1;
                view.right = 10;
                view.bottom = 8;
                view.exposureUs = 1500;
                view.startColor = start;
                EXPECT_EQ(sensorhw::ImagerHead::render(head, *kept, view),
                          sensorhw::ImagerHead::render(head, *decoded, view))
                    << head.name << ", start colour " << start;
            }
        }
    }
}

}  // namespace lmsx::test::sim_imager_link_test
