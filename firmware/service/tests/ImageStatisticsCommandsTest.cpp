#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/SysStat.h"
#include "acquisition/tests/AcquisitionTestSupport.h"
#include "acquisition/tests/TimerQueueTestSupport.h"
#include "runtime/portstead/MutexHold.h"
#include "service/ImageStatisticsCommands.h"
#include "vxworks/console.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace lmsx::test::acquisition_support {
namespace {

using camhal_support::TestPicture;
using timer_queue_support::RecorderTask;

constexpr int32_t kAutoExpStartup = 2311;
constexpr int32_t kAutoExpDark = 2313;
constexpr int32_t kAutoExpFinished = 2315;
constexpr int32_t kAutoExpUnnamed = 2400;

// The idle task's slot: records the auto exposure requests and answers each
// by setting the state it is told to.
class AutoExposureAnswer : public RecorderTask {
public:
    explicit AutoExposureAnswer(int32_t state) : RecorderTask(TASK_IDLECALC, {1011, 1293}), m_state(state) {}
    int putQueue(CMF_Command_VAR* command) override
    {
        SysStat::Instance()->SetAutoExpState(m_state);
        return RecorderTask::putQueue(command);
    }

private:
    int32_t m_state;
};

// Two halves of a picture, each of one grey or colour.
TestPicture halvesPicture(int32_t width, int32_t height, const uint8_t left[3], const uint8_t right[3])
{
    TestPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* colour = x < width / 2 ? left : right;
            std::copy(colour, colour + 3, &picture.rgb[(static_cast<size_t>(y) * width + x) * 3]);
        }
    }
    return picture;
}

class ImageStatisticsCommandsTest : public AcquisitionTest {
protected:
    void capturePicture(LMSX_IMAGER_TYPE type, const TestPicture& picture)
    {
        bringUpFacade(type);
        // The device passes pixels unchanged at its reference exposure and no gain.
        hal->setExposureTime(sensorhw::ImagerHead::kReferenceExposureUs);
        hal->setGain(0);
        addOnlyImage("picture.bmp", picture);
        newFrame();
    }

    std::string printedBy(const std::function<int32_t()>& call, int32_t expected)
    {
        ConsoleCapture capture;
        EXPECT_EQ(call(), expected);
        return capture.text();
    }
};

TEST_F(ImageStatisticsCommandsTest, GreyImagerHasGreyFiguresOnly)
{
    const uint8_t dark[3] = {50, 50, 50};
    const uint8_t bright[3] = {150, 150, 150};
    capturePicture(SONY_CCD_640_480_IMAGER, halvesPicture(640, 480, dark, bright));
    EXPECT_EQ(printedBy(ComputeGrayscaleAverage, 0), "average gray value          = 100\n");
    EXPECT_EQ(printedBy(ComputeGrayscaleStdDev, 0), "standard deviation = 50.00\n");
    EXPECT_EQ(printedBy(ComputeRgbAverages, 0), "Can't compute average colors because this is not a color camera.\n");
    EXPECT_EQ(printedBy(ComputeRgbStdDev, 0),
              "Can't compute standard deviation because this is not a color camera.\n");

    AutoExposureAnswer idleCalc(kAutoExpFinished);
    EXPECT_EQ(printedBy(RunAutoExposureColor, -1), "ERROR - This command only executes on color imagers \n");
    EXPECT_TRUE(idleCalc.ids().empty());
}

// One colour over the whole picture. The colour head's exposure is whole
// rows, so its photometry is near, not at, the reference: the channels are
// checked within a few per cent.
TEST_F(ImageStatisticsCommandsTest, ColourImagerHasFiguresPerChannel)
{
    const uint8_t colour[3] = {200, 100, 40};
    capturePicture(MICRON_CMOS_752_480_COLOR_IMAGER, halvesPicture(752, 480, colour, colour));
    int means[3] = {};
    const std::string averages = printedBy(ComputeRgbAverages, 0);
    ASSERT_EQ(std::sscanf(averages.c_str(),
                          "average red   value = %d\naverage green value = %d\naverage blue  value = %d\n", &means[0],
                          &means[1], &means[2]),
              3)
        << averages;
    float deviations[3] = {};
    const std::string spread = printedBy(ComputeRgbStdDev, 0);
    ASSERT_EQ(std::sscanf(spread.c_str(),
                          "red   standard deviation = %f\ngreen standard deviation = %f\nblue  standard deviation = %f\n",
                          &deviations[0], &deviations[1], &deviations[2]),
              3)
        << spread;
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(means[c], colour[c], colour[c] * 0.03) << averages;
        EXPECT_LT(deviations[c], 1.0f) << spread;
    }
}

// The camera task's frame step, which gives the images the size of the
// field of view, while a command reads them: each answer must be one
// still frame's. A command that reads an image outside the manager's lock
// can take one frame's size with another's pixels (the thread sanitizer
// sees the race on every run; the answers show it when the timing hits).
struct RacedImager {
    LMSX_IMAGER_TYPE imager;
    int32_t width;
    int32_t height;
    std::vector<int32_t (*)()> commands;
};

void PrintTo(const RacedImager& c, std::ostream* out) { *out << "imager " << c.imager; }

class FrameStepRace : public ImageStatisticsCommandsTest, public ::testing::WithParamInterface<RacedImager> {
protected:
    // One step: the new size and the new frame, as the camera task makes them.
    void frameStep(tagRECT fov)
    {
        MutexHold hold(ActiveImageManager::ourLock);
        ASSERT_NE(hal->setCurrentFov(fov), 2);
        ++frameNumber;
        ActiveImageManager::getInstance()->getGrayImage();
    }
};

TEST_P(FrameStepRace, FiguresAreOneFramesWhileTheSizeChanges)
{
    constexpr int kAnswers = 300;
    const RacedImager& c = GetParam();
    capturePicture(c.imager, camhal_support::makePicture(c.width, c.height, false, 7));
    const tagRECT fovs[] = {{0, 0, c.width - 1, c.height - 1}, {100, 40, 299, 139}};
    for (int32_t (*command)() : c.commands) {
        std::set<std::string> stillAnswers;
        for (const tagRECT& fov : fovs) {
            frameStep(fov);
            stillAnswers.insert(printedBy(command, 0));
        }
        std::atomic<bool> stop{false};
        std::thread camera([&] {
            for (int step = 0; !stop; ++step) {
                frameStep(fovs[step % 2]);
            }
        });
        std::set<std::string> answers;
        for (int i = 0; i < kAnswers; ++i) {
            answers.insert(printedBy(command, 0));
        }
        stop = true;
        camera.join();
        for (const std::string& answer : answers) {
            EXPECT_TRUE(stillAnswers.count(answer)) << answer;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Imagers, FrameStepRace,
    ::testing::Values(RacedImager{SONY_CCD_640_480_IMAGER, 640, 480, {ComputeGrayscaleAverage, ComputeGrayscaleStdDev}},
                      RacedImager{MICRON_CMOS_752_480_COLOR_IMAGER, 752, 480,
                                  {ComputeRgbAverages, ComputeRgbStdDev, ComputeGrayscaleAverage}}),
    [](const ::testing::TestParamInfo<RacedImager>& info) { return info.index == 0 ? "Grey" : "Colour"; });

// The imager's captures while the commands read the frame: a capture writes
// the pixels that the grey image (the Bayer image on a colour imager) views,
// from the device's thread, and the colour imager's grey image is converted
// by the engine from the capture's memory. Two pictures alternate, each
// with its own figures, so every answer must be one still frame's: a read
// beside a capture's write mixes the two (the thread sanitizer sees that
// on every run; the answers show it when the timing hits).
class CaptureRace : public ImageStatisticsCommandsTest, public ::testing::WithParamInterface<RacedImager> {
protected:
    static constexpr uint64_t kRacedCaptures = 20;

    // One capture, waited for on the device: a first capture of a new file
    // may outlast the firmware's bound while the device decodes it.
    void captureStill()
    {
        const uint64_t before = device().captures();
        {
            ConsoleCapture quiet;  // "camera hung up" of a slow capture
            hal->waitForNewImage();
        }
        EXPECT_TRUE(ktest::eventually([&] { return device().captures() > before; }));
        ++frameNumber;
    }
};

TEST_P(CaptureRace, FiguresAreOneFramesWhileTheImagerCaptures)
{
    const RacedImager& c = GetParam();
    const uint8_t firstLeft[3] = {200, 100, 40};
    const uint8_t firstRight[3] = {100, 50, 20};
    const uint8_t secondLeft[3] = {40, 200, 100};
    const uint8_t secondRight[3] = {20, 100, 50};
    capturePicture(c.imager, halvesPicture(c.width, c.height, firstLeft, firstRight));
    addImage("picture2.bmp", halvesPicture(c.width, c.height, secondLeft, secondRight));
    for (int32_t (*command)() : c.commands) {
        std::set<std::string> stillAnswers;
        for (int still = 0; still < 4; ++still) {
            captureStill();
            stillAnswers.insert(printedBy(command, 0));
        }
        ASSERT_EQ(stillAnswers.size(), 2u) << "the two pictures did not alternate";

        std::atomic<bool> stop{false};
        std::thread camera([&] {
            ConsoleCapture quiet;
            while (!stop) {
                hal->waitForNewImage();
                ++frameNumber;
            }
        });
        const uint64_t first = device().captures();
        std::set<std::string> answers;
        const bool overlapped = ktest::eventually([&] {
            answers.insert(printedBy(command, 0));
            return device().captures() >= first + kRacedCaptures;
        });
        stop = true;
        camera.join();
        EXPECT_TRUE(overlapped) << "the imager did not capture beside the commands";
        for (const std::string& answer : answers) {
            EXPECT_TRUE(stillAnswers.count(answer)) << answer;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Imagers, CaptureRace,
    ::testing::Values(RacedImager{SONY_CCD_640_480_IMAGER, 640, 480, {ComputeGrayscaleAverage, ComputeGrayscaleStdDev}},
                      RacedImager{MICRON_CMOS_752_480_COLOR_IMAGER, 752, 480,
                                  {ComputeRgbAverages, ComputeRgbStdDev, ComputeGrayscaleAverage}}),
    [](const ::testing::TestParamInfo<RacedImager>& info) { return info.index == 0 ? "Grey" : "Colour"; });

TEST_F(ImageStatisticsCommandsTest, AutoExposureReportsTheStateItEndedIn)
{
    bringUpFacade(MICRON_CMOS_752_480_COLOR_IMAGER);
    const struct {
        int32_t answer;
        std::function<int32_t()> call;
        uint32_t message;
        int32_t result;
        const char* printed;
    } cases[] = {
        {kAutoExpFinished, RunAutoExposureGrayscale, 1011, 0, "Starting Auto Exp : OK (AUTOEXP_FINISHED)\n"},
        {kAutoExpFinished, RunAutoExposureColor, 1293, 0, "Starting Color Auto Exp : OK (AUTOEXP_FINISHED)\n"},
        {kAutoExpDark, RunAutoExposureGrayscale, 1011, -1, "Starting Auto Exp : ERROR (AUTOEXP_ABORTED_DARK)\n"},
    };
    // The command polls in half seconds of ticks; they come faster here.
    ktest::FastClock clock;
    for (const auto& c : cases) {
        SysStat::Instance()->SetAutoExpState(kAutoExpStartup);
        AutoExposureAnswer idleCalc(c.answer);
        EXPECT_EQ(printedBy(c.call, c.result), c.printed);
        EXPECT_EQ(idleCalc.ids(), std::vector<uint32_t>{c.message});
    }
}

// Twenty polls of half a second, counted in ticks that come faster here.
TEST_F(ImageStatisticsCommandsTest, AutoExposureGivesUpAndStopsTheIdleJob)
{
    bringUpFacade(SONY_CCD_640_480_IMAGER);
    SysStat* status = SysStat::Instance();
    status->SetAutoExpState(kAutoExpFinished);  // a run before: not taken for this one's end
    status->SetCurrentIdleCalc(1011);
    AutoExposureAnswer idleCalc(kAutoExpUnnamed);
    ktest::FastClock clock;
    EXPECT_EQ(printedBy(RunAutoExposureGrayscale, -1), "Starting Auto Exp : ERROR (wrong state)\n");
    EXPECT_EQ(status->GetCurrentIdleCalc(), 0);
}

}  // namespace
}  // namespace lmsx::test::acquisition_support
