// The console's image transfers: text image files (width line, height line,
// one pixel a line) between the boot host and the camera, and image files
// of either kind between a path and the FPGA image memory. The readers and
// writers of the files are the manufacturing image functions, called by name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/CamTask.h"
#include "hal/CamHal.h"
#include "hal/Imager.h"
#include "service/ImageFiles.h"
#include "service/SerCtrl.h"
#include "service/SerCtrlCommands.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

using serctrl::callByName;
using serctrl::need;
using serctrl::word;

// On the boot host's drive c:, under its remote device.
constexpr const char* kExportFolder = "host:c:/test_fdr/";
constexpr const char* kImportFolder = "host:c:/test_img/";
// Decimation levels built for getsram, and the largest level with an image.
constexpr int kDecimationLevels = 4;
constexpr int kLargestLevel = 6;
// A text image file's side is refused beyond this (bounds the allocation).
constexpr uint32_t kLargestSide = 4096;
constexpr const char* kLevelPrompt = "Input level (0 ~ 6) : ";
constexpr const char* kFilePrompt = "Input .bmp or .dat file name with full path : ";

std::string hostPath(const char* folder, const char* name)
{
    std::string path = std::string(folder) + name + ".dat";
    conPrintf("whole file name ->  %s\n", path.c_str());
    return path;
}

// Writes a text image file; false when it cannot be opened.
bool writeTextImageFile(const std::string& path, const unsigned char* pixels, uint32_t width, uint32_t height)
{
    FILE* out = ioFopen(path.c_str(), "w");
    if (out == nullptr) {
        conPrintf("The file %s was not opened.\n", path.c_str());
        return false;
    }
    writeTextImage(out, pixels, width, height);
    std::fclose(out);
    return true;
}

std::vector<unsigned char> maxImageBuffer(CamHal* hal)
{
    uint32_t width = 0;
    uint32_t height = 0;
    hal->getImager()->getMaxFov(width, height);
    return std::vector<unsigned char>(size_t{width} * height);
}

// Writes an FPGA image to the file named by its ending.
void storeImage(const char* name, unsigned char* pixels, uint32_t width, uint32_t height)
{
    const char* ending = imageFileEnding(name);
    if (std::strcmp(ending, "dat") == 0) {
        callByName("saveImageAsDat", word(name), word(pixels), width, height);
    } else if (std::strcmp(ending, "bmp") == 0) {
        callByName("saveImageAsBmp", word(name), word(pixels), width, height);
    } else {
        conPrintf("Extension name .%s is wrong.\n", ending);
    }
}

// Reads an FPGA image (read answers the pixels copied, 0 on failure) into a
// buffer of the imager's largest size and stores it under the name.
template <class Read>
void saveFpgaImage(CamHal* hal, const char* name, Read read)
{
    std::vector<unsigned char> pixels = maxImageBuffer(hal);
    uint32_t width = 0;
    uint32_t height = 0;
    if (read(pixels.data(), width, height) == 0) {
        conPuts("Can't get image from FPGA SDRAM.\n");
        conPrintf("Storing %s failed.\n", name);
        return;
    }
    storeImage(name, pixels.data(), width, height);
}

}  // namespace

void SerCtrl::copy2SRAM(char* line)
{
    ask("Input the file name (copy from) : ", line);
    const std::string path = hostPath(kImportFolder, line);
    FILE* in = ioFopen(path.c_str(), "r");
    if (in == nullptr) {
        conPrintf("The file %s was not opened.\n", path.c_str());
        return;
    }
    TextImage image;
    const bool read = readTextImage(in, kLargestSide, image);
    std::fclose(in);
    if (!read) {
        conPrintf("The file %s does not start with the image's width and height.\n", path.c_str());
        return;
    }
    if (image.values != image.pixels.size()) {
        conPuts("Length of the data file is not match its dimensions required.\n");
        return;
    }
    CamTask* cam = need(m_services.camTask, "CamTask");
    if (cam != nullptr && cam->putImage(reinterpret_cast<const char*>(image.pixels.data()), image.width, image.height)) {
        uint32_t fovWidth = 0;
        uint32_t fovHeight = 0;
        if (m_services.camHal != nullptr) {
            m_services.camHal->getImager()->getCurrentFov(fovWidth, fovHeight);
        }
        conPrintf("Current FOV size is (%lu x %lu), input image size is (%u x %u)\n",
                  static_cast<unsigned long>(fovWidth), static_cast<unsigned long>(fovHeight),
                  image.width, image.height);
    }
}

void SerCtrl::getSram(char* line)
{
    ask("Input the file name (copy to): ", line);
    const std::string path = hostPath(kExportFolder, line);
    const int level = askNumber("Input the Resolution Level (0 - 1x1, 1 - 2x2, 2 - 4x4, 3 - 8x8, 4 - 16x16): ", line);
    CamHal* hal = serctrl::hardware(*this);
    if (hal == nullptr) {
        return;
    }
    std::vector<unsigned char> pixels = maxImageBuffer(hal);
    hal->decimate(kDecimationLevels, false);
    uint32_t width = 0;
    uint32_t height = 0;
    if (level >= 0 && level <= kLargestLevel) {
        hal->getDecimateImage(level, pixels.data(), width, height);
    }
    writeTextImageFile(path, pixels.data(), width, height);
}

void SerCtrl::getCurrImage(char* line)
{
    ask("Input the file name (copy to): ", line);
    const std::string path = hostPath(kExportFolder, line);
    CamHal* hal = serctrl::hardware(*this);
    if (hal == nullptr) {
        return;
    }
    std::vector<unsigned char> pixels = maxImageBuffer(hal);
    uint32_t width = 0;
    uint32_t height = 0;
    hal->getImage(pixels.data(), width, height);
    writeTextImageFile(path, pixels.data(), width, height);
}

void SerCtrl::putFpgaImage(char* line)
{
    const int level = askNumber(kLevelPrompt, line);
    ask(kFilePrompt, line);
    const char* ending = imageFileEnding(line);
    const char* reader = std::strcmp(ending, "dat") == 0   ? "getImageFromDat"
                         : std::strcmp(ending, "bmp") == 0 ? "getImageFromBmp"
                                                           : nullptr;
    if (reader == nullptr) {
        conPrintf("Extension name .%s is wrong.\n", ending);
        return;
    }
    unsigned char* read = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    if (callByName(reader, word(line), word(&read), word(&width), word(&height)) != 0 || read == nullptr) {
        return;
    }
    MallocPixels pixels(read);
    conPrintf("image_ptr = 0x%08X, dim_x = %d, dim_y = %d\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(read)),
              static_cast<int>(width), static_cast<int>(height));
    if (CamHal* hal = serctrl::hardware(*this)) {
        hal->putFpgaImageDirectly(level, pixels.get(), width, height);
    }
}

void SerCtrl::getFpgaImage(char* line)
{
    const int level = askNumber(kLevelPrompt, line);
    ask(kFilePrompt, line);
    if (CamHal* hal = serctrl::hardware(*this)) {
        saveFpgaImage(hal, line, [&](unsigned char* pixels, uint32_t& width, uint32_t& height) {
            return level >= 0 && level <= kLargestLevel ? hal->getFpgaImage(level, pixels, width, height) : 0;
        });
    }
}

void SerCtrl::getBayerFpgaImage(char* line)
{
    ask(kFilePrompt, line);
    if (CamHal* hal = serctrl::hardware(*this)) {
        saveFpgaImage(hal, line, [&](unsigned char* pixels, uint32_t& width, uint32_t& height) {
            return hal->getBayerFpgaImage(pixels, width, height);
        });
    }
}

}  // namespace lmsx
