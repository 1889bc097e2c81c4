/*
 * Prints colour and grey statistics of the current camera frame and runs auto exposure from the
 * shell. The statistics work on private copies taken under the image manager's lock, so the
 * computing itself runs without holding it. Auto exposure is not done here: a message is posted to
 * the idle calculation task, and the state it leaves in SysStat is polled until it reaches an end
 * state or the polls run out.
 */
#include "service/ImageStatisticsCommands.h"

#include <memory>

#include "acquisition/ActiveImageManager.h"
#include "acquisition/SysStat.h"
#include "board/sysBus.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/rootwork/CommandPost.h"
#include "runtime/rootwork/TaskList.h"
#include "service/CameraMessageIds.h"
#include "vision/ImageProcessing/ImageStatistics.h"
#include "vxworks/console.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

using namespace lmsx;

namespace {

// With about half a second between polls, the command waits roughly ten seconds at most.
constexpr int kAutoExposurePolls = 20;
// End states run from 2312 to 2315: the three aborts, then finished. Startup (2311) lies below the
// range, increase (2316) and decrease (2317) above it, so these keep the polling going.
constexpr int32_t kFirstEndState = 2312;
constexpr int32_t kFinished = 2315;
constexpr int32_t kFirstNamedState = 2310;
constexpr uint16_t kNoIdleCalc = 0;

// The table must stay in the numeric order of the states, as the name is found by offset: 2313 -
// 2310 = 3 gives "AUTOEXP_ABORTED_DARK". A state below 2310 makes the signed index negative and,
// like one above 2317, yields "wrong state".
const char* autoExposureStateName(int32_t state)
{
    static const char* const kNames[] = {"AUTOEXP_NONE",          "AUTOEXP_STARTUP",       "AUTOEXP_ABORTED_UNSTABLE",
                                         "AUTOEXP_ABORTED_DARK",  "AUTOEXP_ABORTED_BRIGHT", "AUTOEXP_FINISHED",
                                         "AUTOEXP_INCREASE",      "AUTOEXP_DECREASE"};
    const int32_t index = state - kFirstNamedState;
    if (index < 0 || index >= static_cast<int32_t>(sizeof kNames / sizeof kNames[0])) {
        return "wrong state";
    }
    return kNames[index];
}

bool isEndState(int32_t state) { return state >= kFirstEndState && state <= kFinished; }

size_t pixelsOf(const Image<unsigned char>& image)
{
    return static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
}

// Copies of the current frame's images, taken under the manager's lock: the
// camera task's frame step resizes the images and refills their pixels under
// it. The imager's next capture may meanwhile write the pixels of an image
// that views its memory (the grey one, or the Bayer one of a colour imager):
// the bus's frame copy waits for that write. So a figure is one frame's.
std::unique_ptr<Image<unsigned char>> grayFrame()
{
    // Held until the function returns, so the size and the pixels belong together: a resize
    // between reading the dimensions and copying would make the copy run over the wrong length.
    MutexHold hold(ActiveImageManager::ourLock);
    const Image<unsigned char>& image = ActiveImageManager::getInstance()->getGrayImage();
    auto copy = std::make_unique<Image<unsigned char>>(image.width, image.height);
    sysBusCopyFrame(copy->pixels, image.pixels, pixelsOf(*copy));
    return copy;
}

std::unique_ptr<BayerImage> bayerFrame()
{
    MutexHold hold(ActiveImageManager::ourLock);
    const BayerImage& image = ActiveImageManager::getInstance()->getBayerImage();
    // The start colour goes along because it tells which colour each pixel position of the mosaic
    // holds; without it the channels would be mixed up.
    auto copy = std::make_unique<BayerImage>(image.getStartColor(), image.width, image.height);
    sysBusCopyFrame(copy->pixels, image.pixels, pixelsOf(*copy));
    return copy;
}

}  // namespace

int32_t ComputeRgbAverages()
{
    ActiveImageManager* images = ActiveImageManager::getInstance();
    if (!images->isBayerImageAvailable()) {
        conPrintf("Can't compute average colors because this is not a color camera.\n");
        return 0;
    }
    RGBPixel means;
    // The temporary copy lives until the call ends, then frees itself.
    computeMeanValues(*bayerFrame(), means);
    conPrintf("average red   value = %3d\n", means.red);
    conPrintf("average green value = %3d\n", means.green);
    conPrintf("average blue  value = %3d\n", means.blue);
    return 0;
}

int32_t ComputeRgbStdDev()
{
    ActiveImageManager* images = ActiveImageManager::getInstance();
    if (!images->isBayerImageAvailable()) {
        conPrintf("Can't compute standard deviation because this is not a color camera.\n");
        return 0;
    }
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    computeStandardDeviations(*bayerFrame(), red, green, blue);
    conPrintf("red   standard deviation = %.2f\n", red);
    conPrintf("green standard deviation = %.2f\n", green);
    conPrintf("blue  standard deviation = %.2f\n", blue);
    return 0;
}

int32_t ComputeGrayscaleAverage()
{
    unsigned char mean = 0;
    computeMeanValue(*grayFrame(), mean);
    conPrintf("average gray value          = %d\n", mean);
    return 0;
}

int32_t ComputeGrayscaleStdDev()
{
    ActiveImageManager* images = ActiveImageManager::getInstance();
    if (!images->isGrayImageAvailable()) {
        conPrintf("Can't compute standard deviation because no gray image is available.\n");
        return 0;
    }
    float sigma = 0.0f;
    computeStandardDeviation(*grayFrame(), sigma);
    conPrintf("standard deviation = %.2f\n", sigma);
    return 0;
}

// Posts the message, then blocks the calling task while polling. Answers 0 only for the finished
// state; an abort ends the wait early but still gives -1, as does running out of polls. The start
// text has no line break, so the outcome joins it: "Starting Auto Exp : OK (AUTOEXP_FINISHED)".
int32_t RunAutoExposure(uint32_t message)
{
    if (message == kColourAutoExposure) {
        if (!ActiveImageManager::getInstance()->isBayerImageAvailable()) {
            conPrintf("ERROR - This command only executes on color imagers \n");
            return -1;
        }
        conPrintf("Starting Color Auto Exp : ");
    } else {
        conPrintf("Starting Auto Exp : ");
    }
    // Without the idle task nothing runs, and the polls below report the state as it stays.
    if (BaseTask* idleCalc = TaskList::Instance()->GetTask(TASK_IDLECALC)) {
        postNewCommand(idleCalc, message);
    }
    SysStat* status = SysStat::Instance();
    int32_t state = status->GetAutoExpState();
    bool ended = false;
    for (int poll = 0; poll < kAutoExposurePolls && !ended; ++poll) {
        // Half a second in ticks, plus one so that the delay cannot round down to zero: at 60
        // ticks a second it is 31. Waiting before the read gives the idle task time to act on the
        // message.
        taskDelay(sysClkRateGet() / 2 + 1);
        state = status->GetAutoExpState();
        ended = isEndState(state);
    }
    // Out of polls, so auto exposure is replaced as the current idle calculation: by focus when
    // the GUI flag is set, otherwise by none. After an end state the setting is left alone.
    if (!ended) {
        status->SetCurrentIdleCalc(status->IsGUI() ? SysStat::kIdleCalcFocus : kNoIdleCalc);
    }
    const bool finished = state == kFinished;
    conPrintf(finished ? "OK " : "ERROR ");
    conPrintf("(%s)\n", autoExposureStateName(state));
    return finished ? 0 : -1;
}

// Shell entries without an argument; each fixes the message, and the colour one alone is refused
// when there is no Bayer image.
int32_t RunAutoExposureGrayscale() { return RunAutoExposure(kGreyAutoExposure); }
int32_t RunAutoExposureColor() { return RunAutoExposure(kColourAutoExposure); }
