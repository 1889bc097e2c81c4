#pragma once
// ActiveImageManager: the current frame as image objects for the tools and
// the service commands. On a grey imager the grey image is a view of the
// facade's level-0 buffer; on a colour imager the Bayer image is that view,
// and the RGB and grey images are made from it by the FPGA's colour
// conversion, at most once per frame, into buffers of the imager's maximum
// size that live for the run.
//
// A new frame is noticed by comparing the camera task's frame number, read
// without the camera task's lock (FrameNumber.h), with the held one. So the
// camera task may call in while it holds its own locks, and this class never
// waits for them while it holds ourLock.
//
// ourLock (recursive) guards creation and every operation. Returned images
// stay valid; their pixels change when the next frame is converted.
#include <cstdint>

#include "hal/Imager.h"
#include "vision/ImageProcessing/BayerImage.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CamHal;

class ActiveImageManager {
public:
    static ActiveImageManager* ourInstance;
    static SEM_ID ourLock;
    static ActiveImageManager* getInstance();

    ActiveImageManager();
    ~ActiveImageManager();
    ActiveImageManager(const ActiveImageManager&) = delete;
    ActiveImageManager& operator=(const ActiveImageManager&) = delete;

    bool isGrayImageAvailable() const;
    bool isRGBImageAvailable() const;
    bool isBayerImageAvailable() const;
    Image<unsigned char>& getGrayImage();
    Image<RGBPixel>& getRGBImage();
    BayerImage& getBayerImage();

    void updateFrameNumber();
    // One FPGA pass fills both the RGB and the grey image (colour imagers).
    void updateRGBAndGrayImages();
    // Software alternatives, not used on the normal path.
    void updateGrayImage();
    void updateRGBImage();
    void updateBayerImage();

private:
    // The imager's native pattern; -1 without a facade.
    int32_t pattern() const;
    void printUnsupported(const char* where) const;

    CamHal* m_camHal;
    int32_t m_frameNumber = -1;
    bool m_grayConverted = false;
    bool m_bayerReady = false;
    bool m_rgbConverted = false;
    Image<unsigned char> m_grayImage;
    Image<RGBPixel> m_rgbImage;
    BayerImage m_bayerImage{DEFAULT_BAYER_START_COLOR};
    // Colour imagers: the engine's outputs, in DMA-able memory (the grey one
    // is m_grayImage's buffer; the colour planes are interleaved into
    // m_rgbImage after each conversion).
    unsigned char* m_planes = nullptr;
    unsigned char* m_grayBuffer = nullptr;
};

// Shell tests: write the available images to the boot host.
extern "C" {
int testAIM();
int saveRGB();
}

}  // namespace lmsx
