#pragma once
// A grey image standing in for the acquired one: the tests paint it, and
// its size is the field of view.
#include <cstdint>
#include <vector>

#include "tools/inspection/ActiveImageSource.h"

namespace lmsx {
namespace inspection_test_support {

class GreyImageSource : public ActiveImageSource {
public:
    // Owns its pixels, all `fill`.
    GreyImageSource(int32_t width, int32_t height, unsigned char fill = 255) : gray(width, height, fill) {}
    // Shows the caller's width x height pixels, which must outlive it.
    GreyImageSource(int32_t width, int32_t height, std::vector<uint8_t>& pixels)
        : gray(width, height, pixels.data(), false)
    {
    }

    Image<unsigned char> gray;
    const Image<unsigned char>* getGrayImage() override { return &gray; }
    const Image<RGBPixel>* getRGBImage() override { return nullptr; }
    bool getCurrentFov(int32_t& w, int32_t& h) override
    {
        w = gray.width;
        h = gray.height;
        return true;
    }
    bool putImage(const unsigned char*, int32_t, int32_t) override { return false; }
};

}  // namespace inspection_test_support
}  // namespace lmsx
