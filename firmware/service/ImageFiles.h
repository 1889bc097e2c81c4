#pragma once
// What the service commands share about image files: the kind a name's
// ending gives, pixel buffers that the readers allocate with malloc, and the
// text image format (".dat": the width line, the height line, then one pixel
// a line in decimal, row by row).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace lmsx {

// The name's last three characters; the whole name when it is shorter
// (empty for null).
const char* imageFileEnding(const char* name);

struct FreePixels {
    void operator()(unsigned char* pixels) const { std::free(pixels); }
};
// Pixels in a buffer from malloc, as the image readers hand them out.
using MallocPixels = std::unique_ptr<unsigned char, FreePixels>;

// Writes a text image; false when the stream reports an error.
bool writeTextImage(FILE* out, const unsigned char* pixels, uint32_t width, uint32_t height);

// A text image as read: width x height pixels (each the low byte of its
// number, missing ones zero) and how many numbers followed the dimensions.
struct TextImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<unsigned char> pixels;
    size_t values = 0;
};

// Reads a text image to its end; false, with nothing read, unless it starts
// with two dimensions of 1 to largestSide (which bounds the allocation).
bool readTextImage(FILE* in, uint32_t largestSide, TextImage& image);

}  // namespace lmsx
