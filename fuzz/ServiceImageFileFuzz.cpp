// Image files the manufacturing commands read into the FPGA image memory:
// the text image file (".dat") and the grey BMP file. The input is written as
// both and given to both readers; an image read must hold width x height
// pixels, and the text writer's file of it must read back the same.
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzHarness.h"
#include "service/ImageFileTransfer.h"
#include "vxworks/console.h"

namespace {

constexpr const char* kFuzzDatPath = "/RamDisk0/fuzz.dat";
constexpr const char* kFuzzBmpPath = "/RamDisk0/fuzz.bmp";
constexpr const char* kFuzzAgainPath = "/RamDisk0/again.dat";
// Larger images are read but not written again, to keep runs quick.
constexpr size_t kFuzzRoundTripPixels = 4096;

struct ReadPixels {
    unsigned char* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    ~ReadPixels() { std::free(pixels); }
};

using ImageReader = int32_t (*)(const char*, unsigned char**, uint32_t*, uint32_t*);

void readAndCheck(ImageReader reader, const char* path)
{
    ReadPixels image;
    if (reader(path, &image.pixels, &image.width, &image.height) != 0) {
        fuzz::check(image.pixels == nullptr && image.width == 0 && image.height == 0,
                    "a refused file leaves the outputs alone");
        return;
    }
    fuzz::check(image.pixels != nullptr && image.width > 0 && image.height > 0, "an image read has pixels");
    const size_t count = size_t{image.width} * image.height;
    if (count > kFuzzRoundTripPixels) {
        return;
    }
    // Touches every pixel, so that the sanitizer sees a short buffer.
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += image.pixels[i];
    }
    (void)sum;
    fuzz::check(saveImageAsDat(kFuzzAgainPath, image.pixels, image.width, image.height) == 0, "an image read writes");
    ReadPixels again;
    fuzz::check(getImageFromDat(kFuzzAgainPath, &again.pixels, &again.width, &again.height) == 0,
                "a written image reads");
    fuzz::check(again.width == image.width && again.height == image.height, "dimensions kept");
    fuzz::check(std::memcmp(again.pixels, image.pixels, count) == 0, "pixels kept");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::dataRoot();
    ConsoleCapture quiet;
    const std::string bytes = fuzz::bytesOf(data, size);
    storagetest::writeHostFile(storagetest::hostPath(kFuzzDatPath), bytes);
    storagetest::writeHostFile(storagetest::hostPath(kFuzzBmpPath), bytes);
    readAndCheck(getImageFromDat, kFuzzDatPath);
    readAndCheck(getImageFromBmp, kFuzzBmpPath);
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    dataRoot();
    ConsoleCapture quiet;
    const auto add = [&](const char* name, const std::string& path, unsigned char* pixels, uint32_t width,
                         uint32_t height) {
        const bool saved = path.ends_with("dat") ? saveImageAsDat(path.c_str(), pixels, width, height) == 0
                                                 : saveImageAsBmp(path.c_str(), pixels, width, height) == 0;
        check(saved, "seed image saved");
        seeds.add(name, storagetest::readHostFile(storagetest::hostPath(path.c_str())));
    };
    // Widths that leave BMP row padding; pixels that differ, so that a wrong
    // row order shows.
    unsigned char pattern[15];
    for (unsigned i = 0; i < sizeof pattern; ++i) {
        pattern[i] = static_cast<unsigned char>(i * 17);
    }
    add("grey-5x3.dat", "/RamDisk0/seed.dat", pattern, 5, 3);
    add("grey-5x3.bmp", "/RamDisk0/seed.bmp", pattern, 5, 3);
    unsigned char single = 200;
    add("grey-1x1.dat", "/RamDisk0/seed.dat", &single, 1, 1);
    add("grey-1x1.bmp", "/RamDisk0/seed.bmp", &single, 1, 1);
    // Forms the text reader takes from other writers: both sizes on a line,
    // values beyond the low eight bits, values past the image.
    seeds.add("one-line-sizes.dat", "2 1\n300\n-1\n");
    seeds.add("extra-values.dat", "1\n1\n7\n8\n");
    seeds.add("short.dat", "2\n2\n1\n2\n3\n");
}
