#pragma once
// A colour picture standing in for the acquired one, with the grey levels
// the camera would derive from it: the tests paint it, and its size is the
// field of view.
#include <cstdint>

#include "tools/inspection/ActiveImageSource.h"
#include "vision/ImageProcessing/ColorAnalysis.h"

namespace lmsx {
namespace inspection_test_support {

class ColourImageSource : public ActiveImageSource {
public:
    // All mid grey.
    ColourImageSource(int32_t width, int32_t height)
        : rgb(width, height, RGBPixel(128, 128, 128)), gray(width, height, static_cast<unsigned char>(0))
    {
    }

    Image<RGBPixel> rgb;
    Image<unsigned char> gray;
    const Image<unsigned char>* getGrayImage() override { return &gray; }
    const Image<RGBPixel>* getRGBImage() override { return &rgb; }
    bool getCurrentFov(int32_t& w, int32_t& h) override
    {
        w = rgb.width;
        h = rgb.height;
        return true;
    }
    bool putImage(const unsigned char*, int32_t, int32_t) override { return false; }

    // A new field of view, all mid grey.
    void resize(int32_t w, int32_t h)
    {
        rgb.resize(w, h);
        gray.resize(w, h);
        rgb.setAllPixels(RGBPixel(128, 128, 128));
    }
    // Paints the rectangle from (l, t) to (r, b), both included.
    void fill(int l, int t, int r, int b, RGBPixel p)
    {
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                rgb.pixels[y * rgb.width + x] = p;
    }
    // The grey levels of the painted picture.
    void makeGray()
    {
        for (int i = 0; i < rgb.width * rgb.height; ++i)
            gray.pixels[i] = computeGrayLevel(rgb.pixels[i]);
    }
};

}  // namespace inspection_test_support
}  // namespace lmsx
