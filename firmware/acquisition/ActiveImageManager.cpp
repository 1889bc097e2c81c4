// The current frame's grey, RGB and Bayer images.
#include "acquisition/ActiveImageManager.h"

#include <cstdio>

#include "acquisition/FrameNumber.h"
#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "runtime/portstead/MutexHold.h"
#include "vision/ImageProcessing/BayerConversions.h"
#include "vision/ImageProcessing/ColorAnalysis.h"
#include "vision/ImageProcessing/ImageConversions.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// The boot host's device, where the shell tests write.
constexpr const char* kHostDevice = "host:";
// Shared by the calls of saveRGB and kept only in RAM, so numbering begins at 0 again after a
// restart and earlier files of the same name are then targeted again.
int saveRGBCounter = 0;

// Traces of the steps; silent unless a developer fills it in.
void printAIMTraceMessage(const char*, ...) {}

}  // namespace

ActiveImageManager* ActiveImageManager::ourInstance = nullptr;
// Created during static initialisation, so getInstance() must not be called from another file's
// static initialiser that might run earlier. SEM_INVERSION_SAFE lifts a low-priority holder to the
// priority of the highest task waiting, which matters because a whole conversion runs under this
// lock.
SEM_ID ActiveImageManager::ourLock = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

ActiveImageManager* ActiveImageManager::getInstance()
{
    MutexHold hold(ourLock);
    // Tested under the lock, so two tasks arriving together cannot both construct. The constructor
    // takes the same lock again, which works only because the mutex is recursive.
    if (ourInstance == nullptr) {
        ourInstance = new ActiveImageManager();
    }
    return ourInstance;
}

// The facade pointer is fetched once, here. If it is null at this moment, pattern() answers -1 for
// the object's whole life, so the camera facade has to be up before the first getInstance().
ActiveImageManager::ActiveImageManager() : m_camHal(CamHal::Instance())
{
    MutexHold hold(ourLock);
    printAIMTraceMessage("ActiveImageManager: constructing\n");
    const int32_t native = pattern();
    if (native == IMAGE_PATTERN_GREY) {
        uint32_t width = 0;
        uint32_t height = 0;
        m_camHal->getDecimatedFov(0, width, height);
        // The last argument says whether the image owns its pixels: false for this borrowed camera
        // buffer, true for the RGB array allocated below.
        m_grayImage.replaceInternals(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                     m_camHal->getCpuImagePtr(0), false);
    } else if (native == IMAGE_PATTERN_BAYER) {
        uint32_t maxWidth = 0;
        uint32_t maxHeight = 0;
        m_camHal->getMaxFov(maxWidth, maxHeight);
        const size_t pixels = size_t{maxWidth} * maxHeight;
        // Room for three full colour planes, one behind the other: a 640 x 480 imager has 307200
        // pixels and gets 921600 + 16 bytes. Sizing by the maximum field of view lets smaller ones
        // reuse the buffer.
        m_planes = static_cast<unsigned char*>(cacheDmaMalloc(3 * pixels + 16));
        m_grayBuffer = static_cast<unsigned char*>(cacheDmaMalloc(pixels + 16));
        m_grayImage.replaceInternals(static_cast<int32_t>(maxWidth), static_cast<int32_t>(maxHeight), m_grayBuffer,
                                     false);
        m_rgbImage.replaceInternals(static_cast<int32_t>(maxWidth), static_cast<int32_t>(maxHeight),
                                    new RGBPixel[pixels], true);
    } else {
        printUnsupported("ActiveImageManager::resetImages");
    }
    // m_frameNumber is still -1 here, so any other current number sets the image sizes and views
    // at once.
    updateFrameNumber();
}

ActiveImageManager::~ActiveImageManager()
{
    // The views must not outlive the DMA buffers they borrow.
    m_grayImage.replaceInternals(0, 0, nullptr, false);
    // m_rgbImage owns its array and needs no step here; only the two DMA buffers are freed by
    // hand.
    if (m_planes != nullptr) {
        cacheDmaFree(m_planes);
    }
    if (m_grayBuffer != nullptr) {
        cacheDmaFree(m_grayBuffer);
    }
}

// The -1 matches neither supported pattern, so callers take their unsupported branch without a
// null check of their own.
int32_t ActiveImageManager::pattern() const
{
    return m_camHal != nullptr ? static_cast<int32_t>(m_camHal->getNativeImagePattern()) : -1;
}

void ActiveImageManager::printUnsupported(const char* where) const
{
    conPrintf("ERROR: unsupported ImagePattern (%d) in %s\n", pattern(), where);
}

bool ActiveImageManager::isGrayImageAvailable() const
{
    MutexHold hold(ourLock);
    const int32_t native = pattern();
    if (native != IMAGE_PATTERN_GREY && native != IMAGE_PATTERN_BAYER) {
        printUnsupported("ActiveImageManager isGrayImageAvailable()");
        return false;
    }
    return true;
}

// A grey imager is a supported case and gets a silent false; only an unknown pattern also prints
// the error.
bool ActiveImageManager::isRGBImageAvailable() const
{
    MutexHold hold(ourLock);
    const int32_t native = pattern();
    if (native != IMAGE_PATTERN_GREY && native != IMAGE_PATTERN_BAYER) {
        printUnsupported("ActiveImageManager isRGBImageAvailable()");
        return false;
    }
    return native == IMAGE_PATTERN_BAYER;
}

bool ActiveImageManager::isBayerImageAvailable() const
{
    MutexHold hold(ourLock);
    const int32_t native = pattern();
    if (native != IMAGE_PATTERN_GREY && native != IMAGE_PATTERN_BAYER) {
        printUnsupported("ActiveImageManager isBayerImageAvailable()");
        return false;
    }
    return native == IMAGE_PATTERN_BAYER;
}

Image<unsigned char>& ActiveImageManager::getGrayImage()
{
    MutexHold hold(ourLock);
    // Must come before the flag is tested, because a new frame clears the flag. Without it the
    // previous frame's pixels would be returned as current.
    updateFrameNumber();
    if (!m_grayConverted) {
        updateRGBAndGrayImages();
    }
    return m_grayImage;
}

// Nothing fills the RGB image on a grey imager, so callers ask isRGBImageAvailable() first, as
// testAIM and saveRGB do. On a colour imager a getGrayImage() call for the same frame has already
// done the work.
Image<RGBPixel>& ActiveImageManager::getRGBImage()
{
    MutexHold hold(ourLock);
    updateFrameNumber();
    if (!m_rgbConverted) {
        updateRGBAndGrayImages();
    }
    return m_rgbImage;
}

BayerImage& ActiveImageManager::getBayerImage()
{
    MutexHold hold(ourLock);
    updateFrameNumber();
    if (!m_bayerReady) {
        updateBayerImage();
    }
    return m_bayerImage;
}

void ActiveImageManager::updateFrameNumber()
{
    MutexHold hold(ourLock);
    const int32_t frame = currentFrameNumber();
    // An unchanged number keeps the flags and so the converted images. A changed field of view is
    // therefore picked up only with the next frame.
    if (frame == m_frameNumber) {
        return;
    }
    printAIMTraceMessage("ActiveImageManager: new frame %d\n", frame);
    // Stored before the pattern check, so an unsupported imager prints the message below once per
    // frame number, not on every call.
    m_frameNumber = frame;
    m_grayConverted = false;
    m_bayerReady = false;
    m_rgbConverted = false;
    const int32_t native = pattern();
    if (native != IMAGE_PATTERN_GREY && native != IMAGE_PATTERN_BAYER) {
        printUnsupported("ActiveImageManager::resetImages");
        return;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    m_camHal->getDecimatedFov(0, width, height);
    const auto w = static_cast<int32_t>(width);
    const auto h = static_cast<int32_t>(height);
    if (native == IMAGE_PATTERN_GREY) {
        m_grayImage.replaceInternals(w, h, m_camHal->getCpuImagePtr(0), false);
        return;
    }
    m_bayerImage.replaceInternals(w, h, m_camHal->getCpuImagePtr(0), false);
    // The colour of the first pixel depends on where the field of view begins, so it is set again
    // together with the view.
    m_bayerImage.setStartColor(m_camHal->getBayerStartColorForCurrentFOV());
    // Both sizes must be right before a conversion, since updateRGBAndGrayImages() derives its
    // pixel count and plane offsets from m_rgbImage.
    m_grayImage.redimension(w, h);
    m_rgbImage.redimension(w, h);
}

void ActiveImageManager::updateRGBAndGrayImages()
{
    MutexHold hold(ourLock);
    const int32_t native = pattern();
    if (native == IMAGE_PATTERN_BAYER) {
        printAIMTraceMessage("ActiveImageManager: converting frame %d\n", m_frameNumber);
        m_camHal->bayer2RgbgHw(m_planes, m_grayBuffer);
        // The engine writes three planes; the RGB image holds the pixels interleaved.
        const size_t pixels = size_t(m_rgbImage.width) * size_t(m_rgbImage.height);
        // The planes are packed by the current size, not the maximum: at 640 x 480 green starts at
        // byte 307200 and blue at 614400.
        const unsigned char* red = m_planes;
        const unsigned char* green = m_planes + pixels;
        const unsigned char* blue = m_planes + 2 * pixels;
        for (size_t i = 0; i < pixels; ++i) {
            m_rgbImage.pixels[i] = RGBPixel(red[i], green[i], blue[i]);
        }
    } else if (native != IMAGE_PATTERN_GREY) {
        printUnsupported("ActiveImageManager getGrayImageUnsafe()");
    }
    // Both flags are set whatever the pattern. A grey image is already a view of the camera
    // buffer, and an unsupported pattern is not tried again until the next frame.
    m_grayConverted = true;
    m_rgbConverted = true;
}

void ActiveImageManager::updateGrayImage()
{
    MutexHold hold(ourLock);
    const int32_t native = pattern();
    if (native == IMAGE_PATTERN_BAYER) {
        // getRGBImage() may itself run the FPGA pass, which also fills the grey image; the
        // software result then replaces that one.
        rgbToGray(getRGBImage(), m_grayImage, CTGWS_OPTIMAL);
    } else if (native != IMAGE_PATTERN_GREY) {
        printUnsupported("ActiveImageManager getGrayImageUnsafe()");
    }
    m_grayConverted = true;
}

// Leaves m_grayConverted alone, so a later getGrayImage() in the same frame can still run the FPGA
// pass and overwrite this RGB result.
void ActiveImageManager::updateRGBImage()
{
    MutexHold hold(ourLock);
    if (pattern() == IMAGE_PATTERN_BAYER) {
        bayerToRGB(getBayerImage(), m_rgbImage);
    } else {
        printUnsupported("ActiveImageManager getRGBImageUnsafe()");
    }
    m_rgbConverted = true;
}

// No pixels are touched: updateFrameNumber() has already pointed the image at the camera buffer.
void ActiveImageManager::updateBayerImage()
{
    MutexHold hold(ourLock);
    if (pattern() != IMAGE_PATTERN_BAYER) {
        printUnsupported("ActiveImageManager getRGBImageUnsafe()");
    }
    m_bayerReady = true;
}

extern "C" {

// Each getter checks the frame number afresh, so with the camera running the files may show
// different frames.
int testAIM()
{
    ActiveImageManager* manager = ActiveImageManager::getInstance();
    const std::string host = kHostDevice;
    if (manager->isBayerImageAvailable()) {
        BayerImage& bayer = manager->getBayerImage();
        conPrintf("got bayer image: starts on %d\n", static_cast<int>(bayer.getStartColor()));
        writeImageToFile(bayer, (host + "bayer.bmp").c_str(), IMAGE_FILE_FROM_EXTENSION);
        conPrintf("wrote bayer image\n");
    }
    if (manager->isRGBImageAvailable()) {
        Image<RGBPixel>& rgb = manager->getRGBImage();
        conPrintf("got rgb image\n");
        writeImageToFile(rgb, (host + "rgb.bmp").c_str(), IMAGE_FILE_FROM_EXTENSION);
        conPrintf("wrote rgb image\n");
    }
    if (manager->isGrayImageAvailable()) {
        Image<unsigned char>& gray = manager->getGrayImage();
        conPrintf("got gray image\n");
        writeImageToFile(gray, (host + "gray.bmp").c_str(), IMAGE_FILE_FROM_EXTENSION);
        conPrintf("wrote gray image\n");
    }
    return 0;
}

int saveRGB()
{
    char name[64];
    // Counter 7 gives "host:RGB/image_007.bmp"; three digits are a minimum, so 1000 gives
    // image_1000.
    std::snprintf(name, sizeof name, "%sRGB/image_%03d.bmp", kHostDevice, saveRGBCounter);
    // Advanced before the availability check, so a refused call uses up a number too.
    ++saveRGBCounter;
    ActiveImageManager* manager = ActiveImageManager::getInstance();
    if (!manager->isRGBImageAvailable()) {
        conPrintf("RGB Images are not available on this camera\n");
        return 0;
    }
    writeImageToFile(manager->getRGBImage(), name, IMAGE_FILE_FROM_EXTENSION);
    conPrintf("Saved: '%s'\n", name);
    return 0;
}

}  // extern "C"

}  // namespace lmsx
