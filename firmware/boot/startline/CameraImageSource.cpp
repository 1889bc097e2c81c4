// The tools' image source over the active image manager and the camera task.
#include "boot/startline/CameraImageSource.h"

#include "acquisition/ActiveImageManager.h"
#include "acquisition/CamTask.h"
#include "acquisition/FrameNumber.h"
#include "boot/startline/StartupObjects.h"
#include "hal/CamHal.h"

namespace lmsx::startline {

// Returns the address of the manager's own image, not a copy, so the caller must not delete it.
// Null means no camera hardware or no gray image available.
const Image<unsigned char>* CameraImageSource::getGrayImage()
{
    if (camhal_ptr == nullptr) {
        return nullptr;
    }
    ActiveImageManager* images = ActiveImageManager::getInstance();
    return images->isGrayImageAvailable() ? &images->getGrayImage() : nullptr;
}

const Image<RGBPixel>* CameraImageSource::getRGBImage()
{
    if (camhal_ptr == nullptr) {
        return nullptr;
    }
    // Reached only once camhal_ptr is set; availability is asked before the image is fetched.
    ActiveImageManager* images = ActiveImageManager::getInstance();
    return images->isRGBImageAvailable() ? &images->getRGBImage() : nullptr;
}

const BayerImage* CameraImageSource::getBayerImage()
{
    if (camhal_ptr == nullptr) {
        return nullptr;
    }
    ActiveImageManager* images = ActiveImageManager::getInstance();
    return images->isBayerImageAvailable() ? &images->getBayerImage() : nullptr;
}

// Without camera hardware, width and height keep the caller's values. Otherwise both must be above
// 0: 640 by 0 answers false, though the outputs may have changed.
bool CameraImageSource::getCurrentFov(int32_t& width, int32_t& height)
{
    if (camhal_ptr == nullptr) {
        return false;
    }
    camhal_ptr->getCurrentFov(width, height);
    return width > 0 && height > 0;
}

bool CameraImageSource::putImage(const unsigned char* bayer, int32_t width, int32_t height)
{
    // Depends on the camera task, not on camhal_ptr as the getters do. Sizes are checked while
    // still signed, since a width of -1 would become 4294967295 in the cast below.
    if (cam_task_ptr == nullptr || bayer == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    // The camera task writes it as its current frame: true means it failed.
    return !cam_task_ptr->putImage(reinterpret_cast<const char*>(bayer), static_cast<unsigned int>(width),
                                   static_cast<unsigned int>(height));
}

// Checks neither camhal_ptr nor cam_task_ptr, so a number alone does not mean an image is
// available.
uint32_t CameraImageSource::getFrameNumber() { return static_cast<uint32_t>(currentFrameNumber()); }

}  // namespace lmsx::startline
