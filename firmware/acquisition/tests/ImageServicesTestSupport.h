#pragma once
// Helpers of the image-buffer, image-move, auto-exposure and focus tests: the
// acquisition fixture that also drops those singletons (they hold the
// facade), captures at the photometry's reference setting, and the current
// level 0 as the test sees it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "AcquisitionTestSupport.h"
#include "acquisition/AutoExposure.h"
#include "acquisition/Focus.h"
#include "acquisition/ImageBuffer.h"
#include "acquisition/ImgMove.h"

namespace lmsx::test::image_services_support {

struct Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<unsigned char> pixels;

    unsigned char at(uint32_t x, uint32_t y) const { return pixels[size_t{y} * width + x]; }
};

class ImageServicesTest : public acquisition_support::AcquisitionTest {
protected:
    void TearDown() override
    {
        ImageBuffer::registerCamera(nullptr);
        delete ImageBuffer::m_image_buffer_ptr;
        ImageBuffer::m_image_buffer_ptr = nullptr;
        delete ImgMove::mInstance_;
        ImgMove::mInstance_ = nullptr;
        delete AutoExposure::mInstance_;
        AutoExposure::mInstance_ = nullptr;
        delete Focus::mInstance_;
        Focus::mInstance_ = nullptr;
        AcquisitionTest::TearDown();
    }

    // Exposure 1000 us at gain 0: the image files pass unchanged.
    void referenceSettings()
    {
        hal->getImager()->setExposureTime(1000);
        hal->getImager()->setGain(0);
    }

    // The native pyramid's level of the current frame, copied.
    static Frame level(uint32_t index)
    {
        Frame frame;
        Decimator* pyramid = Decimator::getNativeInstance();
        const unsigned char* pixels = pyramid->getDecimatedImage(index, frame.width, frame.height);
        if (pixels != nullptr) {
            frame.pixels.assign(pixels, pixels + size_t{frame.width} * frame.height);
        }
        return frame;
    }
};

}  // namespace lmsx::test::image_services_support
