#pragma once
// Grey test images for the OCR engine: drawn by hand, or rendered by
// ImageMagick with a Debian font.
#include <cstdint>
#include <string>
#include <vector>

#include "../../../storage/tests/StorageTestSupport.h"
#include "tools/ocr/VessaOcr.h"

namespace ocrtest {

// One byte per pixel, row-major; the engine reads it in pixel mode -2.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;

    GreyImage() = default;
    GreyImage(int w, int h, unsigned char background = 255)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, background)
    {
    }
    void fill(int left, int top, int right, int bottom, unsigned char value = 0)
    {
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                pixels[static_cast<size_t>(y) * width + x] = value;
            }
        }
    }
    lmsx::_srect whole() const { return lmsx::_srect{0, width - 1, height - 1, 0}; }
};

// An engine set up for one-byte grey pixels of the image's row width.
inline void useImage(lmsx::VessaOcr& engine, const GreyImage& image)
{
    engine.SetRGBAccess(-2);
    engine.SetIWidth(image.width);
}

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

inline bool canRender()
{
    return storagetest::toolAvailable("convert") && std::ifstream(kFont).good();
}

// Black text on white, rendered at the left of a width x height image.
// extra: further ImageMagick operators applied to the rendered image.
inline GreyImage render(const std::string& text, int width, int height, int pointSize, const std::string& extra = "")
{
    GreyImage image;
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                " xc:white -font " + kFont + " -pointsize " + std::to_string(pointSize) +
                                " -fill black -gravity west -annotate +8+0 " + storagetest::shellQuote(text) + " " +
                                extra + " -colorspace gray -depth 8 gray:-";
    int status = -1;
    const std::string bytes = storagetest::runCommand(command, &status);
    if (status != 0 || bytes.size() != static_cast<size_t>(width) * height) {
        return image;
    }
    image.width = width;
    image.height = height;
    image.pixels.assign(bytes.begin(), bytes.end());
    return image;
}

}  // namespace ocrtest
