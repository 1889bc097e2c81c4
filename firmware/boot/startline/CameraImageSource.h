#pragma once
// The tools' image source on the sensor: the active image manager's images of
// the camera task's current frame, the facade's field of view, and stored
// reference images written in through the camera task. Start-up registers
// the one instance once the camera hardware and the camera task exist.
#include "tools/inspection/ActiveImageSource.h"

namespace lmsx::startline {

class CameraImageSource : public ActiveImageSource {
public:
    const Image<unsigned char>* getGrayImage() override;
    const Image<RGBPixel>* getRGBImage() override;
    const BayerImage* getBayerImage() override;
    bool getCurrentFov(int32_t& width, int32_t& height) override;
    bool putImage(const unsigned char* bayer, int32_t width, int32_t height) override;
    // The camera task's frame number, read without its lock.
    uint32_t getFrameNumber() override;
};

}  // namespace lmsx::startline
