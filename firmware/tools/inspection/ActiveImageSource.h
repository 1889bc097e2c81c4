#pragma once
// Where the image tools find the current acquired image and the imager's
// current field of view. Acquisition registers its provider once; until
// then (and in one-shot tests) nothing is registered and the tools report
// that their region does not fit a field of view.
#include <cstdint>

#include "vision/ImageProcessing/BayerImage.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"

namespace lmsx {

class ActiveImageSource {
public:
    virtual ~ActiveImageSource() = default;
    // The current grey image; null when there is none.
    virtual const Image<unsigned char>* getGrayImage() = 0;
    // The current colour image; null on a grey imager or when there is none.
    virtual const Image<RGBPixel>* getRGBImage() = 0;
    // The current raw colour mosaic (a view, valid until the next image);
    // null on a grey imager or when there is none.
    virtual const BayerImage* getBayerImage() { return nullptr; }
    // Width and height of the current field of view; false when unknown.
    virtual bool getCurrentFov(int32_t& width, int32_t& height) = 0;
    // Makes a Bayer mosaic (width x height bytes) the current image, as a
    // stored reference image replaces the camera's; false when refused.
    virtual bool putImage(const unsigned char* bayer, int32_t width, int32_t height) = 0;
    // The frame number of the current image, which annotations are filed
    // under; 0 where the provider keeps none.
    virtual uint32_t getFrameNumber() { return 0; }

    // The registered provider, or null. Registration is made before the
    // tools run (start-up); the pointer is not guarded.
    static ActiveImageSource* current();
    static void setCurrent(ActiveImageSource* source);
};

}  // namespace lmsx
