#pragma once
// Grey test images for the OCR engine: drawn by hand, or rendered by
// ImageMagick with a Debian font.
#include <cstdint>
#include <fstream>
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
    // Why a rendered image is empty: the command, how it ended and its error text.
    std::string problem;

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

// A face of the Debian package fonts-dejavu-core, by its file name.
inline std::string dejavu(const char* face)
{
    return std::string("/usr/share/fonts/truetype/dejavu/") + face + ".ttf";
}

inline bool canRender(const std::string& font = kFont)
{
    return storagetest::toolAvailable("convert") && std::ifstream(font).good();
}

inline GreyImage greyFrom(const std::string& command, int width, int height)
{
    GreyImage image;
    const storagetest::CommandRun run = storagetest::runCapturing(command);
    const size_t expected = static_cast<size_t>(width) * height;
    if (!run.ok() || run.output.size() != expected) {
        image.problem = run.report(command) + (run.ok() ? " (" + std::to_string(run.output.size()) + " bytes of " +
                                                              std::to_string(expected) + ")"
                                                        : std::string());
        return image;
    }
    image.width = width;
    image.height = height;
    image.pixels.assign(run.output.begin(), run.output.end());
    return image;
}

inline std::string canvas(int width, int height, int pointSize, const std::string& font, int kerning = 0)
{
    return "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:white -font " +
           storagetest::shellQuote(font) + " -pointsize " + std::to_string(pointSize) + " -kerning " +
           std::to_string(kerning) + " -fill black -gravity west";
}

// Black text on white, rendered at the left of a width x height image.
// extra: further ImageMagick operators applied to the rendered image;
// kerning: pixels added between characters.
inline GreyImage render(const std::string& text, int width, int height, int pointSize, const std::string& extra = "",
                        const std::string& font = kFont, int kerning = 0)
{
    return greyFrom(canvas(width, height, pointSize, font, kerning) + " -annotate +8+0 " +
                        storagetest::shellQuote(text) + " " + extra + " -colorspace gray -depth 8 gray:-",
                    width, height);
}

// Each character of chars alone in its own cell of cellWidth x height, left to right.
inline GreyImage renderCells(const std::string& chars, int cellWidth, int height, int pointSize,
                             const std::string& font)
{
    const int width = cellWidth * static_cast<int>(chars.size());
    std::string command = canvas(width, height, pointSize, font);
    for (size_t k = 0; k < chars.size(); ++k) {
        command += " -annotate +" + std::to_string(8 + static_cast<int>(k) * cellWidth) + "+0 " +
                   storagetest::shellQuote(std::string(1, chars[k]));
    }
    return greyFrom(command + " -colorspace gray -depth 8 gray:-", width, height);
}

// Trains every character of chars from its cell of renderCells (ink 0..128).
inline bool trainCells(lmsx::VessaOcr& engine, const GreyImage& cells, const std::string& chars, int cellWidth)
{
    if (cells.width != cellWidth * static_cast<int>(chars.size())) {
        return false;
    }
    useImage(engine, cells);
    for (size_t k = 0; k < chars.size(); ++k) {
        const int left = static_cast<int>(k) * cellWidth;
        const lmsx::_srect cell{left, left + cellWidth - 1, cells.height - 1, 0};
        engine.OcrTrainChar(static_cast<unsigned char>(chars[k]), 0, cells.pixels.data(), cell, 0, 128, 0);
        if (engine.AddToOcrList() != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace ocrtest
