/*
 * Moves images between the camera hardware layer, FPGA image memory and files. Commands check
 * their arguments first, then fetch pixels into a malloc buffer held by MallocPixels and pass them
 * to a writer, or let a reader allocate the buffer and hand it to the FPGA. The file name's ending
 * picks between text and BMP where both are offered. The four file functions at the end print
 * their own failures, so commands pass their -1 on without another message.
 */
#include "service/ImageFileTransfer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "hal/CamHal.h"
#include "service/ImageFiles.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

using namespace lmsx;

namespace {

constexpr uint32_t kLargestHostLevel = 4;
constexpr uint32_t kLargestFpgaLevel = 5;
constexpr uint32_t kLargestDatSide = 4096;
// Applies to the whole path: the folder takes 17 characters and ".dat" 4, which leaves 94 for the
// name.
constexpr size_t kLongestHostPath = 115;
constexpr const char* kHostFolder = "host:c:/test_fdr/";
constexpr const char* kRamDiskImage = "/RamDisk0/currImg.bmp";

// A buffer for the largest image the imager delivers.
MallocPixels largestImageBuffer(CamHal* hal)
{
    uint32_t width = 0;
    uint32_t height = 0;
    hal->getImager()->getMaxFov(width, height);
    // One byte a pixel. Widening the width first makes the product a size_t, and malloc matches
    // the free() that MallocPixels calls.
    return MallocPixels(static_cast<unsigned char*>(std::malloc(size_t{width} * height)));
}

// Answers true when the level is refused, after printing why, so callers just return. The level is
// unsigned: -1 typed at the shell arrives as 4294967295 and fails the single comparison, and the
// cast prints it as -1 again.
bool refusedLevel(uint32_t level, uint32_t largest)
{
    if (level <= largest) {
        return false;
    }
    conPrintf("ERROR - invalid decimation level (%d) \n", static_cast<int32_t>(level));
    return true;
}

}  // namespace

int32_t CopyImageToHardDisk(const char* fn, uint32_t declevel)
{
    if (fn == nullptr) {
        conPrintf("ERROR - invalid file name \n");
        return -1;
    }
    if (refusedLevel(declevel, kLargestHostLevel)) {
        return -1;
    }
    const std::string path = std::string(kHostFolder) + fn + ".dat";
    // Tested before any image work, so a refused name costs no decimation.
    if (path.size() > kLongestHostPath) {
        conPrintf("ERROR - file name too long \n");
        return -1;
    }
    conPrintf("Saving image to %s \n", path.c_str());
    CamHal* hal = CamHal::Instance();
    MallocPixels buffer = largestImageBuffer(hal);
    uint32_t width = 0;
    uint32_t height = 0;
    // Decimation is asked for up to the largest level allowed here, not just declevel, and must
    // come before the fetch of the wanted level.
    hal->decimate(kLargestHostLevel, false);
    hal->getDecimateImage(static_cast<int>(declevel), buffer.get(), width, height);
    FILE* out = ioFopen(path.c_str(), "w");
    if (out == nullptr) {
        conPrintf("The file %s was not opened.\n", path.c_str());
        return 0;
    }
    writeTextImage(out, buffer.get(), width, height);
    std::fclose(out);
    return 0;
}

int32_t SaveCpuImageRamdisk()
{
    CamHal* hal = CamHal::Instance();
    MallocPixels buffer = largestImageBuffer(hal);
    uint32_t width = 640;
    uint32_t height = 480;
    // Zero means failure here, the opposite of this file's own functions. Width and height go in
    // as 640 x 480, and the BMP is written with the values they hold after the call.
    if (hal->getImage(buffer.get(), width, height) == 0) {
        conPrintf("ERROR - Can't get CPU image from HAL. Unable to store image to Ramdisk. \n");
        return -1;
    }
    return saveImageAsBmp(kRamDiskImage, buffer.get(), width, height);
}

int32_t PutImageFpgaSdram(uint32_t declev, const char* fn)
{
    if (refusedLevel(declev, kLargestFpgaLevel)) {
        return -1;
    }
    if (fn == nullptr) {
        conPrintf("ERROR - NULL filename \n");
        return -1;
    }
    // The ending comes without its dot: "img.bmp" gives "bmp".
    const char* ending = imageFileEnding(fn);
    unsigned char* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t read = -1;
    if (std::strcmp(ending, "dat") == 0) {
        read = getImageFromDat(fn, &pixels, &width, &height);
    } else if (std::strcmp(ending, "bmp") == 0) {
        read = getImageFromBmp(fn, &pixels, &width, &height);
    } else {
        conPrintf("Error - extension name .%s is wrong.\n", ending);
        return -1;
    }
    // The reader has printed the reason and left pixels null, so there is nothing to free.
    if (read != 0) {
        return -1;
    }
    // Takes ownership of the reader's malloc buffer, which is then freed on both the failure and
    // the success return.
    MallocPixels image(pixels);
    // 2: the FPGA was busy or a transfer failed; a cropped or padded image (1) is written.
    if (CamHal::Instance()->putFpgaImageDirectly(static_cast<int>(declev), image.get(), width, height) == 2) {
        conPrintf("ERROR - Can't put the image into FPGA SDRAM. \n");
        return -1;
    }
    return 0;
}

// Fetches the FPGA image first and looks at the ending afterwards, so a wrong ending is reported
// only once the fetch has succeeded. The buffer is sized for the imager's full field of view,
// whatever the level.
int32_t SaveFpgaImageFlash(uint32_t declev, const char* fn)
{
    if (refusedLevel(declev, kLargestFpgaLevel)) {
        return -1;
    }
    if (fn == nullptr) {
        conPrintf("ERROR - NULL filename \n");
        return -1;
    }
    CamHal* hal = CamHal::Instance();
    MallocPixels buffer = largestImageBuffer(hal);
    uint32_t width = 0;
    uint32_t height = 0;
    if (hal->getFpgaImage(static_cast<int>(declev), buffer.get(), width, height) == 0) {
        conPrintf("ERROR - Can't get FPGA image from HAL. Unable to store image to flash. \n");
        return -1;
    }
    const char* ending = imageFileEnding(fn);
    if (std::strcmp(ending, "dat") == 0) {
        return saveImageAsDat(fn, buffer.get(), width, height);
    }
    if (std::strcmp(ending, "bmp") == 0) {
        return saveImageAsBmp(fn, buffer.get(), width, height);
    }
    conPrintf("Error - extension name .%s is wrong.\n", ending);
    return -1;
}

int32_t getImageFromDat(const char* path, unsigned char** pixels, uint32_t* width, uint32_t* height)
{
    FILE* in = ioFopen(path, "r");
    if (in == nullptr) {
        conPrintf("The file %s can't be opened.\n", path);
        return -1;
    }
    TextImage image;
    const bool read = readTextImage(in, kLargestDatSide, image);
    // Closed before the result is judged, so no return below leaves the file open.
    std::fclose(in);
    if (!read) {
        conPrintf("The file %s has no valid image dimensions.\n", path);
        return -1;
    }
    const size_t count = image.pixels.size();
    // Too few numbers are refused, surplus ones accepted: a 2 x 3 image needs 6, so 5 fail and 7
    // pass with the last ignored.
    if (image.values < count) {
        conPrintf("The file %s holds %zu of its %zu pixels.\n", path, image.values, count);
        return -1;
    }
    // The vector frees its own memory on return, so the caller gets a malloc copy that it can
    // release with free().
    auto* copy = static_cast<unsigned char*>(std::malloc(count));
    std::memcpy(copy, image.pixels.data(), count);
    *pixels = copy;
    *width = image.width;
    *height = image.height;
    return 0;
}

int32_t getImageFromBmp(const char* path, unsigned char** pixels, uint32_t* width, uint32_t* height)
{
    Image<unsigned char> image;
    // The extension of the path chooses the decoder; PutImageFpgaSdram calls this only for names
    // ending in "bmp".
    if (readImageFromFile(image, path, IMAGE_FILE_FROM_EXTENSION) != IMAGE_IO_OK) {
        conPrintf("The file %s can't be read as a BMP image.\n", path);
        return -1;
    }
    // The copy assumes one byte a pixel and rows that follow each other without padding.
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    auto* copy = static_cast<unsigned char*>(std::malloc(count));
    std::memcpy(copy, image.pixels, count);
    *pixels = copy;
    *width = static_cast<uint32_t>(image.width);
    *height = static_cast<uint32_t>(image.height);
    return 0;
}

int32_t saveImageAsDat(const char* path, const unsigned char* pixels, uint32_t width, uint32_t height)
{
    FILE* out = ioFopen(path, "w");
    if (out == nullptr) {
        conPrintf("The file %s was not opened.\n", path);
        return -1;
    }
    const bool written = writeTextImage(out, pixels, width, height);
    // fclose flushes what is still buffered, so a full disk may show up only there. It stands
    // first in the condition so that the file is closed even when writing has already failed.
    if (std::fclose(out) != 0 || !written) {
        conPrintf("Storing %s failed.\n", path);
        return -1;
    }
    conPrintf("Storing %s successed.\n", path);
    return 0;
}

int32_t saveImageAsBmp(const char* path, unsigned char* pixels, uint32_t width, uint32_t height)
{
    // A view of the caller's pixels: nothing is copied.
    const Image<unsigned char> image(static_cast<int32_t>(width), static_cast<int32_t>(height), pixels, false);
    // The format is fixed to BMP whatever the path ends in. The caller still owns the pixels and
    // must keep them until this returns.
    if (writeImageToFile(image, path, IMAGE_FILE_BMP) != IMAGE_IO_OK) {
        conPrintf("Storing %s failed.\n", path);
        return -1;
    }
    conPrintf("Storing %s successed.\n", path);
    return 0;
}
