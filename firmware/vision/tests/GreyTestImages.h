#pragma once
// Small grey and colour images written out as tables in the image tests.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx::greytest {

// A w x h image from row-major values.
template <class T = unsigned char>
Image<T> imageOf(int32_t w, int32_t h, const std::vector<int>& values)
{
    Image<T> image(w, h);
    for (size_t i = 0; i < values.size() && i < static_cast<size_t>(w) * h; ++i)
        image.pixels[i] = static_cast<T>(values[i]);
    return image;
}

// The pixels of an image, row-major.
template <class T>
std::vector<T> pixelsOf(const Image<T>& image)
{
    return std::vector<T>(image.pixels, image.pixels + static_cast<size_t>(image.width) * image.height);
}

template <class T>
std::vector<int> valuesOf(const Image<T>& image)
{
    return std::vector<int>(image.pixels, image.pixels + static_cast<size_t>(image.width) * image.height);
}

// The values of the interior (border of one pixel dropped), row-major.
template <class T>
std::vector<int> interiorOf(const Image<T>& image)
{
    std::vector<int> values;
    for (int32_t y = 1; y < image.height - 1; ++y)
        for (int32_t x = 1; x < image.width - 1; ++x)
            values.push_back(image.pixels[y * image.width + x]);
    return values;
}

// The upright rectangle of pixels (x0, y0) to (x1, y1), both inclusive.
inline RectangularROI rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return RectangularROI(FloatCartesianPoint(static_cast<float>(x0), static_cast<float>(y0)),
                          FloatCartesianPoint(static_cast<float>(x1), static_cast<float>(y1)));
}

}  // namespace lmsx::greytest
