#pragma once
// A grey image standing in for the acquired one: the tests paint it, and
// its size is the field of view.
#include "tools/inspection/ActiveImageSource.h"

namespace lmsx {
namespace inspection_test_support {

class GreyImageSource : public ActiveImageSource {
public:
    GreyImageSource(int32_t width, int32_t height) : gray(width, height, 255) {}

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
