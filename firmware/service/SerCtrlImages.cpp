// The console's image commands: image statistics and auto exposure, the
// LVDS test pattern, white balance, the imager quality test and the image
// transfers (SerCtrlTransfers.cpp).
#include <cstdint>
#include <cstdlib>

#include "acquisition/CamTask.h"
#include "acquisition/FileOps.h"
#include "hal/CamHal.h"
#include "hal/CpApex.h"
#include "hal/Imager.h"
#include "service/CameraMessageIds.h"
#include "service/ImagerQualityTest.h"
#include "service/SerCtrl.h"
#include "service/SerCtrlCommands.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

using serctrl::callByName;
using serctrl::Command;
using serctrl::need;

// Matches a console line against one table of image words and runs the action of the row that
// fits. The action receives the same line buffer, which then takes the answers to its prompts, so
// the command word is gone after the first question. Some rows call shell functions by name, some
// forward to the console's own transfer methods, and the rest work on services or hardware reached
// through the console. When one of these is not available, a message is printed and the step that
// needs it is skipped.
constexpr unsigned kLargestThreshold = 255;
// Sizes both the question table and the array handed to testCameraImager, so the two stay in step.
constexpr int kThresholds = 10;

// Loads an image file as the file operations' current image and puts it
// into the camera as the current frame.
void copyImage(SerCtrl& c, char* line)
{
    c.ask("Input path and file name : ", line);
    // Both services are looked up before either is tested, so one run names each one that is not
    // available.
    FileOps* files = need(c.services().fileOps, "FileOps");
    CamTask* cam = need(c.services().camTask, "CamTask");
    if (files == nullptr || cam == nullptr) {
        return;
    }
    if (!files->loadSpecifiedImage(line)) {
        conPuts("failed to open file!\n");
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    // The size belongs to the image just loaded, so it is read only after the load has succeeded.
    files->getCurrentImageSize(width, height);
    cam->putImage(reinterpret_cast<const char*>(files->getCurrentImageInfo()), static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
}

void lvdsTest(SerCtrl& c, bool on)
{
    CamHal* hal = serctrl::hardware(c);
    if (hal == nullptr) {
        return;
    }
    on ? hal->enableLvdsTest() : hal->disableLvdsTest();
}

void manualWhiteBalance(SerCtrl& c, char* line)
{
    uint32_t values[3];
    values[0] = static_cast<uint32_t>(c.askNumber("Red   (0 - 255) : ", line));
    values[1] = static_cast<uint32_t>(c.askNumber("Green (0 - 255) : ", line));
    values[2] = static_cast<uint32_t>(c.askNumber("Blue  (0 - 255) : ", line));
    // Without the camera file only the storing is skipped; the message to the camera queue is
    // still posted.
    if (LMSXFileIO* file = need(c.services().fileIO, "The camera file")) {
        file->SetWhiteBalanceValues(values);
    }
    c.postArray(c.services().cameraQueue, kSetWhiteBalance, values, 3);
}

// The ten thresholds in the order configure takes them; those that are
// shades of grey or a border width are asked again until they fit a byte.
void testImager(SerCtrl& c, char* line)
{
    // The byte flag marks an answer that may not exceed kLargestThreshold; the others are taken as
    // entered.
    struct Question {
        const char* prompt;
        bool byte;
    };
    // A question's position is the index of its threshold, so reordering the rows changes the
    // meaning of the values passed on.
    static const Question kQuestions[kThresholds] = {
        {"  Enter the row/col threshold (shades of grey per pixel): ", true},
        {"  Enter the row/col threshold for the border rows and columns: ", true},
        {"  Enter pixel local delta threshold (shades of grey): ", true},
        {"  Enter the maximum number of bad pixels (local delta): ", false},
        {"  Enter pixel global delta threshold (shades of grey): ", true},
        {"  Enter the maximum number of bad pixels (global delta): ", false},
        {"  Enter the number of rows or columns to treat as part of the border: ", true},
        {"  Enter pixel local delta threshold for pixels in the border: ", true},
        {"  Enter the size of the largest allowable cluster of bad pixels: ", false},
        {"  Enter the total number of clusters allowed: ", false},
    };
    unsigned int thresholds[kThresholds] = {};
    for (int i = 0; i < kThresholds; ++i) {
        // Asks at least once. For a byte question 300 is asked again and 255 is accepted; an
        // answer without digits reads as 0 and is accepted too.
        do {
            c.ask(kQuestions[i].prompt, line);
            thresholds[i] = static_cast<unsigned int>(std::strtoul(line, nullptr, 10));
        } while (kQuestions[i].byte && thresholds[i] > kLargestThreshold);
    }
    testCameraImager(thresholds);
}

// No row has help text, so none would appear in a help list. Lambdas without captures are used
// because an action is a plain function pointer. The words copy2 and getsram run the same method.
const Command kImageCommands[] = {
    {"copy", nullptr, copyImage},
    {"savebmp", nullptr, [](SerCtrl&, char*) { callByName("SaveCpuImageRamdisk"); }},
    {"colorag", nullptr, [](SerCtrl&, char*) { callByName("ComputeRgbAverages"); }},
    {"simpleag", nullptr, [](SerCtrl&, char*) { callByName("ComputeGrayscaleAverage"); }},
    {"simplesd", nullptr, [](SerCtrl&, char*) { callByName("ComputeGrayscaleStdDev"); }},
    {"colorsd", nullptr, [](SerCtrl&, char*) { callByName("ComputeRgbStdDev"); }},
    {"startae", nullptr, [](SerCtrl&, char*) { callByName("RunAutoExposure", kGreyAutoExposure); }},
    {"startcolorae", nullptr, [](SerCtrl&, char*) { callByName("RunAutoExposure", kColourAutoExposure); }},
    {"putfpgaimage", nullptr, [](SerCtrl& c, char* line) { c.putFpgaImage(line); }},
    {"getfpgaimage", nullptr, [](SerCtrl& c, char* line) { c.getFpgaImage(line); }},
    {"getbayerfpgaimage", nullptr, [](SerCtrl& c, char* line) { c.getBayerFpgaImage(line); }},
    {"enablelvdstest", nullptr, [](SerCtrl& c, char*) { lvdsTest(c, true); }},
    {"disablelvdstest", nullptr, [](SerCtrl& c, char*) { lvdsTest(c, false); }},
    {"manualwb", nullptr, manualWhiteBalance},
    {"copy1", nullptr, [](SerCtrl& c, char* line) { c.copy2SRAM(line); }},
    {"copy2", nullptr, [](SerCtrl& c, char* line) { c.getSram(line); }},
    {"getsram", nullptr, [](SerCtrl& c, char* line) { c.getSram(line); }},
    {"getcurrimage", nullptr, [](SerCtrl& c, char* line) { c.getCurrImage(line); }},
    {"testImager", nullptr, testImager},
};

}  // namespace

int SerCtrl::image_commands(char* line)
{
    return serctrl::runCommand(*this, kImageCommands, line);
}

}  // namespace lmsx
