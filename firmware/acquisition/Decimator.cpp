// The decimation pyramid.
#include "acquisition/Decimator.h"

#include <cstdio>
#include <cstring>

#include "acquisition/ActiveImageManager.h"
#include "acquisition/FrameNumber.h"
#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "runtime/portstead/MutexHold.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vision/ImageProcessing/ImageResampling.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Builds and caches halved copies of the current camera image, level by level, in the FPGA or in
// software. There is one pyramid per pixel pattern, created on first use, and all of them share
// one mutex. A request first compares frame numbers and discards levels of an older frame, then
// builds the missing levels from the highest finished one upwards. Levels made in hardware stay in
// the FPGA until one is asked for by getDecimatedImage(), which copies just that level into local
// memory. Level 0 is the camera image itself and has no buffer here.
constexpr const char* kDecimatorHostDevice = "host:";
constexpr const char* kRule = "==============================================================\n";

const char* trueFalse(bool value) { return value ? "True  " : "False "; }

}  // namespace

Decimator* Decimator::ourGrayInstance = nullptr;
Decimator* Decimator::ourBayerInstance = nullptr;
// A VxWorks mutex may be taken again by the task that holds it. The methods rely on this, since
// they lock and then call others that lock too.
SEM_ID Decimator::ourMutex = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

// Level 0 allocated nothing, so only the higher levels have a buffer to free.
Decimator::DecimatedImage::~DecimatedImage()
{
    if (level > 0 && pixels != nullptr) {
        cacheDmaFree(pixels);
    }
}

void Decimator::DecimatedImage::initialize(uint32_t levelNumber, uint32_t width, uint32_t height)
{
    level = levelNumber;
    allocatedWidth = width;
    allocatedHeight = height;
    // The engine copies levels into these buffers, so they lie in DMA-able memory.
    if (level > 0) {
        pixels = static_cast<unsigned char*>(cacheDmaMalloc(size_t{width} * height + 1));
    }
}

// Gives writable pixels, hence the refusal for level 0: that image belongs to ActiveImageManager
// and must not be overwritten by a decimation result.
unsigned char* Decimator::DecimatedImage::getData()
{
    if (level == 0) {
        conPrintf("ERROR: call to non-const getData for a level zero image.\n");
        return nullptr;
    }
    return pixels;
}

// For level 0 the image is asked for on each call and no pointer is stored, so the result follows
// the active image.
const unsigned char* Decimator::DecimatedImage::getConstData() const
{
    if (level > 0) {
        return pixels;
    }
    if (pattern == IMAGE_PATTERN_GREY) {
        return ActiveImageManager::getInstance()->getGrayImage().pixels;
    }
    if (pattern == IMAGE_PATTERN_BAYER) {
        return ActiveImageManager::getInstance()->getBayerImage().pixels;
    }
    conPrintf("ERROR: call to DecimatedImage::getData() with unknown pattern\n");
    return nullptr;
}

// The lock keeps two tasks from each creating a pyramid on first use. A camera without grayscale
// images only causes a message; the instance is created all the same.
Decimator* Decimator::getGrayInstance()
{
    MutexHold hold(ourMutex);
    if (ourGrayInstance == nullptr) {
        if (!isGrayInstanceAvailable()) {
            conPrintf("ERROR: Attempt to use grayscale Decimator on a camera that doesn't support grayscale images.\n");
        }
        ourGrayInstance = new Decimator(IMAGE_PATTERN_GREY);
    }
    return ourGrayInstance;
}

Decimator* Decimator::getBayerInstance()
{
    MutexHold hold(ourMutex);
    if (ourBayerInstance == nullptr) {
        if (!isBayerInstanceAvailable()) {
            conPrintf("ERROR: Using Bayer pattern Decimator on a grayscale camera\n");
        }
        ourBayerInstance = new Decimator(IMAGE_PATTERN_BAYER);
    }
    return ourBayerInstance;
}

// Without a camera HAL the pattern becomes -1, which matches neither case, so the result is null
// after a message.
Decimator* Decimator::getNativeInstance()
{
    CamHal* hal = CamHal::Instance();
    const int32_t pattern = hal != nullptr ? static_cast<int32_t>(hal->getNativeImagePattern()) : -1;
    if (pattern == IMAGE_PATTERN_GREY) {
        return getGrayInstance();
    }
    if (pattern == IMAGE_PATTERN_BAYER) {
        return getBayerInstance();
    }
    conPrintf("ERROR: unsupported ImagePattern (%d) in Decimator::getNativeInstance\n", pattern);
    return nullptr;
}

bool Decimator::isGrayInstanceAvailable() { return ActiveImageManager::getInstance()->isGrayImageAvailable(); }

bool Decimator::isBayerInstanceAvailable() { return ActiveImageManager::getInstance()->isBayerImageAvailable(); }

// Lets a caller keep the pyramid unchanged over several calls. Each take needs one
// unlockDecimator() from the same task.
void Decimator::lockDecimator() { semTake(ourMutex, WAIT_FOREVER); }

void Decimator::unlockDecimator() { semGive(ourMutex); }

// Buffers are sized once for the largest field of view, so smaller ones need no new allocation.
// Every level takes half the size plus one: 752 x 480 gives 377 x 241 and then 189 x 121. Hardware
// is used for the grayscale pattern only.
Decimator::Decimator(ImagePattern pattern)
    : m_pattern(pattern), m_levels(new DecimatedImage[kMaxLevel + 1]), m_camHal(CamHal::Instance())
{
    uint32_t width = 0;
    uint32_t height = 0;
    if (m_camHal != nullptr) {
        m_camHal->getMaxFov(width, height);
        m_hwAssist = pattern == IMAGE_PATTERN_GREY && m_camHal->isHwDecimationAvailable();
    }
    m_levels[0].initialize(0, width, height);
    m_levels[0].localCopy = true;
    m_levels[0].pattern = pattern;
    for (uint32_t level = 1; level <= kMaxLevel; ++level) {
        width = width / 2 + 1;
        height = height / 2 + 1;
        m_levels[level].initialize(level, width, height);
        m_levels[level].pattern = pattern;
    }
}

Decimator::~Decimator() { delete[] m_levels; }

// Does nothing while the frame number is unchanged, which is what makes the cached levels usable.
// On a new frame every level above 0 is marked as not built; the buffers themselves stay.
void Decimator::checkFrameNumber()
{
    MutexHold hold(ourMutex);
    const auto frame = static_cast<uint32_t>(currentFrameNumber());
    if (frame == m_frameNumber) {
        return;
    }
    m_frameNumber = frame;
    m_highestLevel = 0;
    // A request left pending by the last frame would keep the FPGA from
    // starting any level of this one.
    m_requestPending = false;
    DecimatedImage& base = m_levels[0];
    base.populatedWidth = 0;
    base.populatedHeight = 0;
    if (m_camHal != nullptr) {
        m_camHal->getDecimatedFov(0, base.populatedWidth, base.populatedHeight);
    }
    // Level 0 is marked as present and finished, so the methods that test these flags need no
    // special case for it.
    base.localCopy = true;
    base.hwStarted = true;
    base.hwFinished = true;
    base.pattern = m_pattern;
    for (uint32_t level = 1; level <= kMaxLevel; ++level) {
        DecimatedImage& image = m_levels[level];
        image.populatedWidth = 0;
        image.populatedHeight = 0;
        image.localCopy = false;
        image.hwStarted = false;
        image.hwFinished = false;
        image.pattern = m_pattern;
    }
}

// The frame check comes first, so a level reached for an earlier frame is not reported for this
// one.
uint32_t Decimator::getHighestCurrentLevel()
{
    MutexHold hold(ourMutex);
    checkFrameNumber();
    return m_highestLevel;
}

// Gives the size a level would have without building it; both values are zero if there is no HAL.
void Decimator::getDecimatedFOV(uint32_t level, uint32_t& width, uint32_t& height)
{
    width = 0;
    height = 0;
    if (m_camHal == nullptr) {
        return;
    }
    if (m_pattern == IMAGE_PATTERN_GREY || level == 0) {
        m_camHal->getDecimatedFov(level, width, height);
        return;
    }
    // Bayer sizes are halved and rounded down to even numbers, so that the 2 x 2 colour cells stay
    // whole. From 94 x 60 the next level is 46 x 30, because 47 is odd.
    m_camHal->getDecimatedFov(0, width, height);
    for (uint32_t i = 0; i < level && i < kMaxLevel; ++i) {
        width = (width / 2) & ~1u;
        height = (height / 2) & ~1u;
    }
}

// Makes sure that all levels up to the given one exist for the current frame, without copying
// hardware levels to local memory. With level 1 done and level 3 requested, it builds 2 and then
// 3. A level that is already there costs only the frame check.
bool Decimator::decimateWithoutFetching(uint32_t level)
{
    MutexHold hold(ourMutex);
    if (level > m_maxLevel) {
        conPrintf("ERROR: Decimator::decimateWithoutFetching:\n");
        conPrintf("\targLevel (%d) is greater than max (%d)\n", static_cast<int>(level), static_cast<int>(m_maxLevel));
        return false;
    }
    checkFrameNumber();
    if (m_camHal == nullptr) {
        return level == 0;
    }
    for (uint32_t i = m_highestLevel + 1; i <= level; ++i) {
        DecimatedImage& image = m_levels[i];
        m_camHal->getDecimatedFov(i, image.populatedWidth, image.populatedHeight);
        if (m_hwAssist) {
            // initiateDecimation() may have started this very level already; then only the wait is
            // left.
            if (!m_requestPending) {
                startHWDecimation(i);
            }
            if (!finishHWDecimation(i)) {
                return false;
            }
        } else {
            decimateSW(i - 1, i);
        }
        // Raised only after the level is finished. If the hardware fails, the count stays at the
        // level below and the next call tries the failed one again.
        m_highestLevel = i;
    }
    return true;
}

// Only one request can be outstanding, so a call during another one returns without effect.
void Decimator::startHWDecimation(uint32_t level)
{
    MutexHold hold(ourMutex);
    if (m_requestPending) {
        return;
    }
    m_requestPending = true;
    m_levels[level].hwStarted = true;
    // The flag is passed as the output that tells whether the engine was started. If it comes back
    // false there is nothing to wait for, and the level is marked finished at once.
    m_camHal->decimateHw(static_cast<int>(level), false, m_requestPending);
    if (!m_requestPending) {
        m_levels[level].hwFinished = true;
    }
}

// Waits for the outstanding request and returns true if the level is complete. With no request
// pending it just reports the finished flag, which covers levels that needed no engine run.
bool Decimator::finishHWDecimation(uint32_t level)
{
    MutexHold hold(ourMutex);
    DecimatedImage& image = m_levels[level];
    if (!m_requestPending) {
        return image.hwFinished;
    }
    // The pending request must be for this level. Waiting for another one would mark the wrong
    // level as finished.
    if (!image.hwStarted) {
        conPrintf("Decimator::finishHWDecimation: attempt to retrieve\n");
        conPrintf("    level %d from FPGA before it was\n", static_cast<int>(level));
        conPrintf("    ever started in hardware.\n");
        printSummary();
        return false;
    }
    if (!image.hwFinished) {
        // The request ends either way; a level the FPGA did not finish holds stale pixels.
        m_requestPending = false;
        if (m_camHal->waitForDecimationComplete() != 0) {
            conPrintf("Decimator::finishHWDecimation: level %d timed out in hardware.\n", static_cast<int>(level));
            return false;
        }
        image.hwFinished = true;
    }
    m_requestPending = false;
    return true;
}

// Copies a finished level from the FPGA into the level's own buffer. The finished flag is required
// first, since earlier the FPGA may still be writing the pixels.
void Decimator::retrieveHWDecimation(uint32_t level)
{
    MutexHold hold(ourMutex);
    DecimatedImage& image = m_levels[level];
    if (!image.hwFinished) {
        conPrintf("Decimator::retrieveHWDecimation: attempt to get data for\n");
        conPrintf("    level %d from FPGA before that level was\n", static_cast<int>(level));
        conPrintf("    known to be finished in hardware.\n");
        printSummary();
        return;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    // A zero result for a level that should have pixels leaves localCopy false, and
    // getDecimatedImage() then returns null.
    if (m_camHal->getFpgaImage(static_cast<int>(level), image.getData(), width, height) == 0 &&
        size_t{image.populatedWidth} * image.populatedHeight != 0) {
        return;
    }
    // The size reported with the data replaces the one worked out beforehand, so the dimensions
    // match the copied pixels.
    image.populatedWidth = width;
    image.populatedHeight = height;
    image.localCopy = true;
}

// Makes one level from the one directly below it, so the source must have been built already;
// decimateWithoutFetching() ensures this by going upwards.
void Decimator::decimateSW(uint32_t source, uint32_t target)
{
    MutexHold hold(ourMutex);
    DecimatedImage& from = m_levels[source];
    DecimatedImage& to = m_levels[target];
    int32_t result = 0;
    if (m_pattern == IMAGE_PATTERN_GREY) {
        Image<unsigned char> ownSource(static_cast<int32_t>(from.populatedWidth),
                                       static_cast<int32_t>(from.populatedHeight), from.pixels, false);
        const Image<unsigned char>& input =
            source == 0 ? ActiveImageManager::getInstance()->getGrayImage() : ownSource;
        Image<unsigned char> output(getDecimatedWidth(input), getDecimatedHeight(input), to.pixels, false);
        result = decimateImage(input, output);
        // The size actually produced replaces the one the HAL gave, since later steps and readers
        // take their dimensions from here.
        to.populatedWidth = static_cast<uint32_t>(output.width);
        to.populatedHeight = static_cast<uint32_t>(output.height);
    } else if (m_pattern == IMAGE_PATTERN_BAYER) {
        const BayerStartColor start = m_camHal->getBayerStartColorForCurrentFOV();
        BayerImage ownSource(start, static_cast<int32_t>(from.populatedWidth), static_cast<int32_t>(from.populatedHeight),
                             from.pixels, false);
        const BayerImage& input = source == 0 ? ActiveImageManager::getInstance()->getBayerImage() : ownSource;
        // The output carries the same start colour as the input, so each smaller level can serve
        // as the Bayer source for the next.
        BayerImage output(start, getDecimatedWidth(input), getDecimatedHeight(input), to.pixels, false);
        result = decimateImage(input, output);
        to.populatedWidth = static_cast<uint32_t>(output.width);
        to.populatedHeight = static_cast<uint32_t>(output.height);
    } else {
        conPrintf("ERROR: unsupported ImagePattern (%d) in Decimator::decimateSW\n", static_cast<int>(m_pattern));
        return;
    }
    to.localCopy = true;
    if (result != 0) {
        conPrintf("ERROR: an error (%d) occurred during software decimation\n", static_cast<int>(result));
    }
}

// Builds the level if needed and returns a pointer into the cache, not a copy. The lock ends with
// this call and a later frame reuses the buffer, so a caller that reads the pixels for longer
// should hold lockDecimator() around it. On failure the result is null and both sizes are zero.
const unsigned char* Decimator::getDecimatedImage(uint32_t level, uint32_t& width, uint32_t& height)
{
    MutexHold hold(ourMutex);
    width = 0;
    height = 0;
    if (!decimateWithoutFetching(level)) {
        return nullptr;
    }
    DecimatedImage& image = m_levels[level];
    // Software levels are local from the start. A hardware level is fetched on first use in a
    // frame, and the levels passed on the way to it stay in the FPGA.
    if (m_hwAssist && !image.localCopy) {
        retrieveHWDecimation(level);
    }
    if (!image.localCopy) {
        return nullptr;
    }
    width = image.populatedWidth;
    height = image.populatedHeight;
    return image.getConstData();
}

// Holds the lock from building to copying, so another task cannot start rebuilding the level in
// between. The destination must have room for width times height bytes. With a null destination
// the result is false, but the level is built and its size is still returned.
bool Decimator::copyDecimatedImageInto(uint32_t level, unsigned char* destination, uint32_t& width,
                                       uint32_t& height)
{
    MutexHold hold(ourMutex);
    const unsigned char* pixels = getDecimatedImage(level, width, height);
    if (pixels == nullptr || destination == nullptr) {
        return false;
    }
    std::memcpy(destination, pixels, size_t{width} * height);
    return true;
}

// Starts a level in the background and returns without waiting; the next decimateWithoutFetching()
// finds the request pending and collects it. A software pyramid has no engine to run ahead, so
// nothing happens.
void Decimator::initiateDecimation(uint32_t level)
{
    MutexHold hold(ourMutex);
    if (!m_hwAssist) {
        return;
    }
    checkFrameNumber();
    const uint32_t next = m_highestLevel + 1;
    if (level > next && next <= kMaxLevel) {
        startHWDecimation(next);
    }
}

// Prints the state as it stands, without a frame check, so that calls from the error paths show
// the flags that led to the error.
void Decimator::printSummary()
{
    MutexHold hold(ourMutex);
    conPrintf("%s", kRule);
    conPrintf("Decimator Summary\n");
    conPrintf("%s", kRule);
    conPrintf("Image type             : %s\n", m_pattern == IMAGE_PATTERN_GREY ? "Grayscale" : "Bayer Pattern");
    conPrintf("HW assist enabled      : %s\n", m_hwAssist ? "true" : "false");
    conPrintf("HW request pending     : %s\n", m_requestPending ? "true" : "false");
    conPrintf("Max allowed level      : %d\n", static_cast<int>(m_maxLevel));
    conPrintf("Current frame #        : %lu\n", static_cast<unsigned long>(m_frameNumber));
    conPrintf("Highest level decimated: %d\n", static_cast<int>(m_highestLevel));
    conPrintf("\n");
    conPrintf("Lvl  Popul Dim  Alloc Dim  Img Loc   HW Str  HW Fin  Local Copy Current\n");
    conPrintf("---  ---------  ---------  --------  ------  ------  ---------- -------\n");
    for (uint32_t level = 0; level <= kMaxLevel; ++level) {
        const DecimatedImage& image = m_levels[level];
        // Only the low 32 bits of the address fit the column, as on the sensor.
        const auto address = static_cast<unsigned int>(reinterpret_cast<uintptr_t>(image.pixels));
        conPrintf(" %d   %04d/%04d  %04d/%04d  %08x  %s  %s   %s", static_cast<int>(level),
                  static_cast<int>(image.populatedWidth), static_cast<int>(image.populatedHeight),
                  static_cast<int>(image.allocatedWidth), static_cast<int>(image.allocatedHeight), address,
                  trueFalse(image.hwStarted), trueFalse(image.hwFinished), trueFalse(image.localCopy));
        conPrintf(level == m_highestLevel ? "<-- Highest\n" : "\n");
    }
    conPrintf("%s", kRule);
}

// Writes the level as it is now and does not build it. A level not yet requested for this frame
// has a populated size of zero, so getDecimatedImage() has to come first.
void Decimator::saveDebugImage(uint32_t level, const char* fileName)
{
    MutexHold hold(ourMutex);
    if (level > kMaxLevel) {
        conPrintf("Attempt to save a debug image of the decimation process\n");
        conPrintf("at an invalid level.\n");
        return;
    }
    const DecimatedImage& image = m_levels[level];
    // The view classes take a writable pointer, while the level is only read here, so the const is
    // cast away.
    auto* pixels = const_cast<unsigned char*>(image.getConstData());
    const auto width = static_cast<int32_t>(image.populatedWidth);
    const auto height = static_cast<int32_t>(image.populatedHeight);
    int32_t result = 0;
    if (m_pattern == IMAGE_PATTERN_GREY) {
        const Image<unsigned char> view(width, height, pixels, false);
        result = writeImageToFile(view, fileName, IMAGE_FILE_BMP);
    } else if (m_pattern == IMAGE_PATTERN_BAYER) {
        const BayerImage view(m_camHal->getBayerStartColorForCurrentFOV(), width, height, pixels, false);
        result = writeImageToFile(view, fileName, IMAGE_FILE_BMP);
    } else {
        conPrintf("ERROR: unsupported ImagePattern (%d) in Decimator::getNativeInstance\n", static_cast<int>(m_pattern));
        return;
    }
    if (result != 0) {
        conPrintf("Storing %s, FAILED.\n", fileName);
    }
}

// Fetches and saves levels 0 to 2 of each pyramid the camera supports, with names such as
// "host:native_1.bmp". The native pyramid is also one of the other two, so its levels are saved
// under both names.
extern "C" int testDecimator()
{
    auto run = [](Decimator* pyramid, const char* stem) {
        if (pyramid == nullptr) {
            return;
        }
        for (uint32_t level = 0; level <= 2; ++level) {
            uint32_t width = 0;
            uint32_t height = 0;
            // Called only to build and fetch the level; the size is not used, because
            // saveDebugImage() reads it from the pyramid.
            pyramid->getDecimatedImage(level, width, height);
            char name[64];
            std::snprintf(name, sizeof name, "%s%s_%d.bmp", kDecimatorHostDevice, stem, static_cast<int>(level));
            pyramid->saveDebugImage(level, name);
        }
    };
    run(Decimator::getNativeInstance(), "native");
    if (Decimator::isBayerInstanceAvailable()) {
        run(Decimator::getBayerInstance(), "bayer");
    }
    if (Decimator::isGrayInstanceAvailable()) {
        run(Decimator::getGrayInstance(), "gray");
    }
    return 0;
}

}  // namespace lmsx
