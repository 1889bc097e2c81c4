#pragma once
// The scenes the tool tests draw: a picture of the imager's size with
// rectangles, discs and grey images pasted in (printed symbols, rendered
// text), stored as BMP files.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "hal/tests/CamHalTestSupport.h"

namespace lmsx::test::tool_shim {

constexpr int32_t kSceneWidth = 640;
constexpr int32_t kSceneHeight = 480;

// A picture of the imager's size, drawn by the test.
struct Scene {
    explicit Scene(uint8_t background = 0)
        : rgb(static_cast<size_t>(kSceneWidth) * kSceneHeight * 3, background)
    {
    }
    // Columns left..right and rows top..bottom, both included.
    Scene& rect(int left, int top, int right, int bottom, uint8_t level) { return rect(left, top, right, bottom, level, level, level); }
    Scene& rect(int left, int top, int right, int bottom, uint8_t r, uint8_t g, uint8_t b)
    {
        for (int y = std::max(top, 0); y <= std::min(bottom, kSceneHeight - 1); ++y) {
            for (int x = std::max(left, 0); x <= std::min(right, kSceneWidth - 1); ++x) {
                put(x, y, r, g, b);
            }
        }
        return *this;
    }
    Scene& disc(int cx, int cy, int radius, uint8_t level) { return disc(cx, cy, radius, level, level, level); }
    Scene& disc(int cx, int cy, int radius, uint8_t r, uint8_t g, uint8_t b)
    {
        for (int y = std::max(cy - radius, 0); y <= std::min(cy + radius, kSceneHeight - 1); ++y) {
            for (int x = std::max(cx - radius, 0); x <= std::min(cx + radius, kSceneWidth - 1); ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) {
                    put(x, y, r, g, b);
                }
            }
        }
        return *this;
    }
    // A grey image of width x height (rows top down) with its top left
    // corner at (left, top); what falls outside the scene is left out.
    Scene& paste(int left, int top, int width, int height, const uint8_t* grey)
    {
        for (int y = std::max(top, 0); y < std::min(top + height, kSceneHeight); ++y) {
            for (int x = std::max(left, 0); x < std::min(left + width, kSceneWidth); ++x) {
                const uint8_t level = grey[static_cast<size_t>(y - top) * static_cast<size_t>(width) + (x - left)];
                put(x, y, level, level, level);
            }
        }
        return *this;
    }
    camhal_support::TestPicture picture() const { return camhal_support::TestPicture{kSceneWidth, kSceneHeight, rgb}; }

    std::vector<uint8_t> rgb;

private:
    void put(int x, int y, uint8_t r, uint8_t g, uint8_t b)
    {
        uint8_t* pixel = &rgb[(static_cast<size_t>(y) * kSceneWidth + x) * 3];
        pixel[0] = r;
        pixel[1] = g;
        pixel[2] = b;
    }
};

}  // namespace lmsx::test::tool_shim
