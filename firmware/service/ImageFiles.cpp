/*
 * Finds the ending of a file name and converts grey images to and from decimal text. The reader
 * checks the dimensions before it allocates, and it reports how many numbers it met, so the caller
 * decides whether a short file is acceptable.
 */
#include "service/ImageFiles.h"

#include <cstring>

namespace lmsx {

const char* imageFileEnding(const char* name)
{
    if (name == nullptr) {
        return "";
    }
    const size_t length = std::strlen(name);
    // Points into the caller's string, so it lives as long as the name: "a.bmp" gives "bmp", "ab"
    // gives "ab".
    return length < 3 ? name : name + length - 3;
}

bool writeTextImage(FILE* out, const unsigned char* pixels, uint32_t width, uint32_t height)
{
    std::fprintf(out, "%d\n%d\n", static_cast<int32_t>(width), static_cast<int32_t>(height));
    const size_t count = size_t{width} * height;
    for (size_t i = 0; i < count; ++i) {
        std::fprintf(out, "%d\n", pixels[i]);
    }
    // The stream's error flag stays set, so one check covers all the prints above.
    return std::ferror(out) == 0;
}

bool readTextImage(FILE* in, uint32_t largestSide, TextImage& image)
{
    int width = 0;
    int height = 0;
    if (std::fscanf(in, "%d %d", &width, &height) != 2 || width <= 0 || height <= 0 ||
        static_cast<uint32_t>(width) > largestSide || static_cast<uint32_t>(height) > largestSide) {
        return false;
    }
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.pixels.assign(size_t{image.width} * image.height, 0);
    image.values = 0;
    // Counts on past the last pixel without storing, and stops at the end of the file or at the
    // first text that is no number.
    for (int value = 0; std::fscanf(in, "%d", &value) == 1; ++image.values) {
        if (image.values < image.pixels.size()) {
            // Only the low byte is kept: 300 becomes 44 and -1 becomes 255.
            image.pixels[image.values] = static_cast<unsigned char>(value & 0xFF);
        }
    }
    return true;
}

}  // namespace lmsx
