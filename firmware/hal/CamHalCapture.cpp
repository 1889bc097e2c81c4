// The facade's capture, field of view and transfers between FPGA SDRAM and
// processor memory.
#include <algorithm>
#include <cstring>

#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "hal/CamHalAssistsSupport.h"
#include "hal/HardwareDeadline.h"
#include "hal/PPC405GPIO.h"
#include "runtime/portstead/MutexHold.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// A chunk of 0x7FFFF words is 0x1FFFFC bytes (524287 * 4 = 2097148), which is the stride below.
// The two constants change together, or dma2() would leave gaps or overlaps between chunks.
constexpr uint32_t kDmaChunkWords = 0x7FFFF;
constexpr uint32_t kDmaChunkStride = 0x1FFFFC;
// dma2() tests the FIFO's half-full state once per piece, so a piece is the most that goes in
// between two tests.
constexpr uint32_t kFifoPieceWords = 256;
constexpr TY_IMAGE_PROCESSING kCaptureSetup = 0;
constexpr TY_IMAGE_PROCESSING kCopyToCpu = 2;
constexpr TY_IMAGE_PROCESSING kFifoCopy = 0x60E;
constexpr uint32_t kCopyRotationDx = 0x08000000;
constexpr uint32_t kCopyRotationDy = 250;
// The engine's and the FIFO's longest waits, on the time base: far above
// any transfer the firmware makes.
constexpr uint32_t kEngineTimeoutMs = 1000;
// The size of the video window. setCurrentFov() switches the display to level 1 when a wide
// imager's field exceeds either side, and centres smaller pictures inside it.
constexpr int32_t kNtscWidth = 640;
constexpr int32_t kNtscHeight = 480;

// Rounds up to a multiple of 8: 13 gives 20 & ~7 = 16, while 16 stays 16 and 0 stays 0.
uint32_t captureRound8(uint32_t bytes) { return (bytes + 7) & ~7u; }

// Polls done up to polls times, and no longer than the engine's longest
// wait; its last answer.
template <class Done>
bool pollWithin(int polls, Done done)
{
    // One deadline covers the whole loop, so a large poll count cannot stretch the wait much
    // beyond kEngineTimeoutMs.
    HardwareDeadline deadline = HardwareDeadline::milliseconds(kEngineTimeoutMs);
    for (int poll = 0; poll < polls; ++poll) {
        if (done()) {
            return true;
        }
        if (deadline.expired()) {
            break;
        }
    }
    // Asks once more after the loop, so that work finished between the last poll and the expiry
    // still counts as done. With polls at 0 this is the single question asked.
    return done();
}

// Picks out the four 1280 by 1024 imager types. setCurrentFov() works out an NTSC window and a
// display level for these, and leaves the others on level 0.
bool captureIsWideImager(LMSX_IMAGER_TYPE type)
{
    return type == FILLFACTORY_CMOS_1280_1024_IMAGER || type == Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER ||
           type == FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER || type == Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER;
}

}  // namespace

// Starts a capture and returns without waiting for the picture. A result of 2 means the controller
// was not ready, and no buffer pointer has moved by then.
int CamHal::takeImage(bool keepShown)
{
    MutexHold hold(m_sync_camhal);
    if (!m_cpApex->prepareForToolExecution("takeImage")) {
        return 2;
    }
    // A gain mismatch is cured by setting the imager up again, which has to happen before the
    // capture is started.
    if (m_imager->compareGain() != 0) {
        m_imager->reinitImager();
    }
    // The toggle comes first because it may change m_fpgaImageCurrent for the displayed level, and
    // the next line publishes that address in the level's record.
    ToggleFpgaImagePtr(keepShown);
    m_level[m_ntscLevel]->address = m_fpgaImageCurrent[m_ntscLevel] | kSdramFlag;
    m_cpApex->ldCpuPtr(sysBusAddress(m_cpuImage[0]));
    if (m_decimateOnCapture) {
        // Rows go above bit 12 and half the width below it: 1280 by 1024 gives 1024 << 12 | 640 =
        // 0x400280.
        m_cpApex->ldImageProcessingLengthA(m_level[0]->height << 12 | m_level[0]->width / 2);
        m_cpApex->ldImageProcessingSourceB(m_fpgaImageCurrent[1] | assists::kDecimationFlag);
        // Records that this capture also fills level 1, as level 1's address has just been loaded
        // with the decimation flag.
        m_decimatedLevel = 1;
        // A done flag left by an earlier operation would otherwise be taken for the end of this
        // decimation.
        m_cpApex->clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
    } else {
        m_decimatedLevel = 0;
    }
    m_cpApex->ldImageProcessingControl(kCaptureSetup, true, true, false);
    m_cpApex->captureImage(m_decimateOnCapture, CAPTURE_IMAGE);
    m_imager->reloadStartY();
    return 0;
}

// Swaps the displayed level between its basic buffer and the single backup buffer. With keepShown
// the swap happens only if the current buffer is the one on screen. If the backup is both shown
// and current, the first call moves to the basic buffer, and a second call before the display
// changes stays there, so the shown picture is not overwritten.
void CamHal::ToggleFpgaImagePtr(bool keepShown)
{
    const int level = m_ntscLevel;
    if (!keepShown || m_ntscPtr == m_fpgaImageCurrent[level]) {
        m_fpgaImageCurrent[level] =
            m_fpgaImageCurrent[level] == m_fpgaImageBasic[level] ? m_fpgaImageBackup : m_fpgaImageBasic[level];
    }
    SetFpgaImagePtr();
}

// Chooses where a capture lands. A Bayer imager's raw mosaic goes to its own buffer and other
// patterns go straight to level 0. It must run again whenever m_fpgaImageCurrent[0] changes.
void CamHal::SetFpgaImagePtr()
{
    m_cpApex->ldFpgaImagePtr(getNativeImagePattern() == IMAGE_PATTERN_BAYER ? m_fpgaBayerAddr
                                                                            : m_fpgaImageCurrent[0]);
}

void CamHal::ToggleFpgaNtscPtr()
{
    // The buffer's start is kept without the row offset, because ToggleFpgaImagePtr() compares it
    // with m_fpgaImageCurrent. Storing the shifted address would make that comparison fail.
    m_ntscPtr = m_fpgaImageCurrent[m_ntscLevel];
    m_cpApex->ldFpgaNtscPtr(m_ntscPtr + m_ntscRowOffset);
}

// Points the video output at m_ntscZeroZone but leaves m_ntscPtr as it was, so the keepShown test
// still works with the last picture shown.
void CamHal::ParkNtsc() { m_cpApex->ldFpgaNtscPtr(m_ntscZeroZone); }

// Shows the current buffer, not the one saved before parking, so a capture made in between can
// change the picture that comes back.
void CamHal::UnParkNtsc() { ToggleFpgaNtscPtr(); }

// Derives the whole pyramid from m_width and m_height, which must be set before the call.
void CamHal::setLevelSizes()
{
    m_level[0]->width = static_cast<uint32_t>(m_width);
    m_level[0]->height = static_cast<uint32_t>(m_height);
    for (int level = 1; level < kLevels; ++level) {
        // Dividing by 4 and doubling gives half the size rounded down to an even number: 1280
        // gives 640, and 646 gives 161 * 2 = 322.
        uint32_t width = m_level[level - 1]->width / 4 * 2;
        uint32_t height = m_level[level - 1]->height / 4 * 2;
        // A level with one side gone is empty as a whole. The levels after it come out as 0 too,
        // since each is computed from the one before.
        if (width == 0 || height == 0) {
            width = 0;
            height = 0;
        }
        m_level[level]->width = width;
        m_level[level]->height = height;
    }
}

// Moves the imager to a new field of view and rebuilds what depends on it: level sizes, buffers,
// display level and video window. If the imager answers 2, the old geometry stays in force. Video
// is off during the change and is switched on again on both outcomes.
int CamHal::setCurrentFov(tagRECT& fov)
{
    MutexHold hold(m_sync_camhal);
    // An unchanged rectangle returns at once, without blanking the video or touching the buffers.
    if (fov.left == m_currentFov.left && fov.right == m_currentFov.right && fov.top == m_currentFov.top &&
        fov.bottom == m_currentFov.bottom) {
        return 0;
    }
    m_cpApex->disableNtsc();
    TY_NTSC_ZOOM zoom = 0;
    m_imager->getZoomFactor(zoom);
    // Zoom is taken off for the change and put back near the end, also when the imager refuses the
    // new field.
    if (zoom != 0) {
        m_cpApex->zoomNtsc(0);
    }
    const int result = m_imager->setCurrentFov(fov);
    if (result != 2) {
        m_currentFov = fov;
        // The rectangle's edges are inclusive, so left 0 and right 1279 make a width of 1280.
        m_width = fov.right - fov.left + 1;
        m_height = fov.bottom - fov.top + 1;
        // Each level returns to its basic buffer, which ends any use of the backup buffer under
        // the old layout.
        for (int level = 0; level < kLevels; ++level) {
            m_fpgaImageCurrent[level] = m_fpgaImageBasic[level];
            m_level[level]->address = m_fpgaImageCurrent[level] | kSdramFlag;
        }
        setLevelSizes();
        m_ntscLevel = 0;
        m_ntscRowOffset = 0;
        m_decimateOnCapture = false;
        if (captureIsWideImager(m_PreInitImagerType)) {
            // The NTSC window is worked out in a copy: the caller keeps the field of view.
            if (m_width > kNtscWidth || m_height > kNtscHeight) {
                m_ntscLevel = 1;
                m_decimateOnCapture = true;
            }
            // The chosen level's size is read after setLevelSizes(), so at level 1 these are the
            // halved figures. The subtractions below need signed values, as a level can be taller
            // than the window.
            const int32_t width = static_cast<int32_t>(m_level[m_ntscLevel]->width);
            const int32_t height = static_cast<int32_t>(m_level[m_ntscLevel]->height);
            tagRECT window;
            // Centres the picture: 320 by 240 gives left 160, right 479, top 120 and bottom 359.
            window.left = (kNtscWidth - width) / 2;
            window.right = window.left + width - 1;
            window.top = (kNtscHeight - height) / 2;
            window.bottom = window.top + height - 1;
            // Full 1280 by 1024 shows level 1 at 640 by 512. That is 32 rows too tall, so the
            // display starts 16 rows down, at offset 16 * 640 = 10240, and the window is cut to
            // rows 0 to 479.
            if (height > kNtscHeight) {
                m_ntscRowOffset = static_cast<uint32_t>((height - kNtscHeight) / 2 * width);
                window.top = 0;
                window.bottom = kNtscHeight - 1;
            }
            m_cpApex->ldNtscConfig(window);
        }
        SetFpgaImagePtr();
        // A Bayer capture lands in the mosaic buffer, so takeImage() must not decimate it into
        // level 1. This comes after the window is set up, and m_ntscLevel keeps its value.
        if (getNativeImagePattern() == IMAGE_PATTERN_BAYER) {
            m_decimateOnCapture = false;
        }
    }
    if (zoom != 0) {
        zoomNtsc(zoom);
    }
    // The buffers still hold rows laid out for the old width, so the output rests on the zero zone
    // until ToggleFpgaNtscPtr() or UnParkNtsc() loads a picture.
    if (result != 2) {
        m_cpApex->ldFpgaNtscPtr(m_ntscZeroZone);
    }
    m_cpApex->enableNtsc();
    return result;
}

// The level is unsigned, so one comparison also catches a negative number converted by the caller.
// A level too small to exist answers 0 with both sizes 0.
int CamHal::getDecimatedFov(uint32_t level, uint32_t& width, uint32_t& height)
{
    MutexHold hold(m_sync_camhal);
    if (level >= kLevels) {
        width = 0;
        height = 0;
        return 2;
    }
    width = m_level[level]->width;
    height = m_level[level]->height;
    return 0;
}

void CamHal::getCurrentFov(tagRECT& fov) { m_imager->getCurrentFov(fov); }

void CamHal::getCurrentFov(uint32_t& width, uint32_t& height) { m_imager->getCurrentFov(width, height); }

// The imager fills unsigned references, and a signed variable cannot bind to those, so the values
// pass through locals.
void CamHal::getCurrentFov(int32_t& width, int32_t& height)
{
    uint32_t w = 0;
    uint32_t h = 0;
    m_imager->getCurrentFov(w, h);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
}

void CamHal::getMaxFov(tagRECT& fov) const { m_imager->getMaxFov(fov); }

void CamHal::getMaxFov(uint32_t& width, uint32_t& height) const { m_imager->getMaxFov(width, height); }

void CamHal::getMinFov(uint32_t& width, uint32_t& height) const { m_imager->getMinFov(width, height); }

// Pixels are one byte and rows are packed, so the distance between rows is the level's width.
void CamHal::getRowOffset(int level, uint32_t& value)
{
    value = level >= 0 && level < kLevels ? m_level[level]->width : 0;
}

// Gives the plain SDRAM offset, without the kSdramFlag found in the level's address field. Since 0
// is also a real offset, the result alone does not reveal a bad level.
uint32_t CamHal::getFpgaImageAddr(int level) { return level >= 0 && level < kLevels ? m_fpgaImageCurrent[level] : 0; }

unsigned char* CamHal::getCpuImagePtr(int level) { return level >= 0 && level < kLevels ? m_cpuImage[level] : nullptr; }

ImagePattern CamHal::getNativeImagePattern() const { return m_imager->getNativeImagePattern(); }

BayerStartColor CamHal::getBayerStartColorForCurrentFOV() const { return m_imager->getBayerStartColorForCurrentFOV(); }

void CamHal::invalidateDataCache()
{
    MutexHold hold(m_sync_camhal);
    cacheInvalidate(DATA_CACHE, m_cpuImage[0], m_cpuImageSize);
}

void CamHal::invalidateDataCache(void* address, uint32_t length)
{
    MutexHold hold(m_sync_camhal);
    cacheInvalidate(DATA_CACHE, address, length);
}

// Brings the two copies of a level into line. The direction depends on the hardware: with hardware
// decimation SDRAM holds the master copy, otherwise the processor's copy does. Bad or empty levels
// are passed over silently.
void CamHal::syncImage(int level)
{
    MutexHold hold(m_sync_camhal);
    if (level < 0 || level >= kLevels) {
        return;
    }
    const uint32_t bytes = m_level[level]->width * m_level[level]->height;
    auto* sdram = static_cast<unsigned char*>(sysBusToHost(m_sdramStart + m_fpgaImageCurrent[level], bytes));
    if (sdram == nullptr || bytes == 0) {
        return;
    }
    if (m_hwDecimationAvailable) {
        std::memcpy(m_cpuImage[level], sdram, bytes);
    } else {
        std::memcpy(sdram, m_cpuImage[level], bytes);
    }
}

// Does not clear the source. Whoever starts the operation clears it first, as copyFromSdram()
// does, or an old flag ends the wait at once.
bool CamHal::pollInterrupt(CpApex::intSourceId source, int polls)
{
    return pollWithin(polls, [this, source] { return m_cpApex->getInterruptReg(source) != 0; });
}

bool CamHal::pollEngineStopped(int polls)
{
    return pollWithin(polls, [this] { return m_gpio->getFpgaRunningFlag() == 0; });
}

// Feeds count 32-bit words from a bus address into the engine's input FIFO, and the engine writes
// them at a byte offset in SDRAM. The result is 0, or 2 after a stall; a count of 0 succeeds
// without starting the engine. 600000 words go as chunks of 524287 and 75713, each cut into pieces
// of up to 256.
int CamHal::dma2(uint32_t destination, uint32_t source, uint32_t count)
{
    // A failed transfer's DMA can deliver its words after another engine
    // operation ended the copy they were meant for; left in the input FIFO,
    // they would stall this copy and every later one. They belong to no one.
    if (!m_cpApex->isInFifoEmpty()) {
        MutexHold hold(m_sync_camhal);
        m_cpApex->resetInputFifo();
        m_ngcParams.sourceB = 0;  // the reset drops a loaded correlation template too
    }
    for (uint32_t chunk = 0; count > 0; ++chunk) {
        const uint32_t words = std::min(count, kDmaChunkWords);
        m_cpApex->ldImageProcessingScaling(destination + chunk * kDmaChunkStride);
        m_cpApex->ldImageProcessingLengthB(words);
        // The control word follows the destination and length, so both are in place when the copy
        // begins to take words from the FIFO.
        m_cpApex->ldImageProcessingControl(kFifoCopy, true, true, false);
        for (uint32_t sent = 0; sent < words;) {
            const uint32_t piece = std::min(words - sent, kFifoPieceWords);
            // Each piece gets a fresh deadline, so a long transfer that keeps moving is not cut
            // off.
            HardwareDeadline room = HardwareDeadline::milliseconds(kEngineTimeoutMs);
            while (m_cpApex->isInFifoHalfFull()) {
                if (room.expired()) {
                    conPrintf("CamHal::dma2() hung up !!!\n");
                    m_cpApex->printStatus();
                    return 2;
                }
            }
            // A DMA that does not finish ends the transfer: the rest would land in a stuck FIFO.
            if (m_gpio->dma2(m_dmaPort, source, piece) != 0 || m_gpio->waitDmaFinish() != 0) {
                conPrintf("CamHal::dma2() hung up !!!\n");
                m_cpApex->printStatus();
                return 2;
            }
            // Lengths are in words and addresses in bytes, hence the factor of 4.
            source += piece * 4;
            sent += piece;
        }
        // The FIFO must run empty before the next chunk reloads destination and length, as the
        // words still in it belong to this chunk.
        HardwareDeadline drained = HardwareDeadline::milliseconds(kEngineTimeoutMs);
        while (!m_cpApex->isInFifoEmpty()) {
            if (drained.expired()) {
                conPrintf("CamHal::dma2() hung up !!!\n");
                m_cpApex->printStatus();
                return 2;
            }
        }
        count -= words;
    }
    return 0;
}

// Fits an image into a target of another size, anchored at the top left, cropping what is too
// large and filling the rest with zeros. It answers 0 for an exact fit and 1 if the shape changed.
// An 800 by 400 image in a 640 by 480 target keeps 640 columns and 400 rows, followed by 80 zero
// rows.
int CamHal::shapeInto(unsigned char* target, uint32_t targetWidth, uint32_t targetHeight, const unsigned char* image,
                      uint32_t width, uint32_t height)
{
    if (width == targetWidth && height == targetHeight) {
        std::memcpy(target, image, size_t{width} * height);
        return 0;
    }
    const uint32_t rows = std::min(height, targetHeight);
    const uint32_t columns = std::min(width, targetWidth);
    for (uint32_t row = 0; row < rows; ++row) {
        std::memcpy(target + size_t{row} * targetWidth, image + size_t{row} * width, columns);
        std::memset(target + size_t{row} * targetWidth + columns, 0, targetWidth - columns);
    }
    std::memset(target + size_t{rows} * targetWidth, 0, size_t{targetHeight - rows} * targetWidth);
    return 1;
}

// Sends a buffer to SDRAM by one of two routes. The engine's FIFO takes an SDRAM offset and a
// count of whole words; the plain DMA takes a full bus address, so m_sdramStart is added.
bool CamHal::sendToSdram(uint32_t offset, const unsigned char* data, uint32_t bytes)
{
    if (m_hwFilterAvailable) {
        return dma2(offset, sysBusAddress(data), bytes / 4) == 0;
    }
    // The DMA moves 8-byte units; the buffers are rounded up to them.
    return m_gpio->dmaTransfer(sysBusAddress(data), m_sdramStart + offset, captureRound8(bytes)) == 0 &&
           m_gpio->waitDmaFinish() == 0;
}

// Replaces level 0 with a caller's image, using m_cpuImage[0] as the staging buffer. It returns 2
// on failure, otherwise shapeInto()'s 0 or 1, so a nonzero result is not always an error.
int CamHal::putImageDirectly(const unsigned char* image, uint32_t width, uint32_t height, bool)
{
    MutexHold hold(m_sync_camhal);
    if (!m_cpApex->prepareForToolExecution("putImageDirectly")) {
        return 2;
    }
    if (image == nullptr) {
        return 2;
    }
    const uint32_t w = m_level[0]->width;
    const uint32_t h = m_level[0]->height;
    const int result = shapeInto(m_cpuImage[0], w, h, image, width, height);
    invalidateDataCache();
    if (!sendToSdram(m_fpgaImageCurrent[0], m_cpuImage[0], w * h)) {
        return 2;
    }
    // The smaller levels still come from the image just replaced, so the record drops to 0 before
    // level 1 is made anew.
    m_decimatedLevel = 0;
    rebuildNtscLevel();
    return result;
}

void CamHal::rebuildNtscLevel()
{
    // A wide field of view shows level 1 on the video output.
    if (m_ntscLevel == 1) {
        bool started = false;
        // The wait makes sense only if decimation really began. A failure is not reported: the
        // stored level 0 remains valid and only the display lags behind.
        if (decimateHw(1, false, started) && started) {
            waitForDecimationComplete();
        }
    }
}

// Writes one chosen level through a temporary DMA buffer, so the processor's own image copies are
// left alone. Results are as for putImageDirectly().
int CamHal::putFpgaImageDirectly(int level, const unsigned char* image, uint32_t width, uint32_t height)
{
    MutexHold hold(m_sync_camhal);
    if (!m_cpApex->prepareForToolExecution("putFpgaImageDirectly")) {
        return 2;
    }
    if (image == nullptr || level < 0 || level >= kLevels) {
        return 2;
    }
    const uint32_t w = m_level[level]->width;
    const uint32_t h = m_level[level]->height;
    // The 8 extra bytes keep the request above zero even for an empty level.
    auto* buffer = static_cast<unsigned char*>(cacheDmaMalloc(captureRound8(w * h) + 8));
    if (buffer == nullptr) {
        return 2;
    }
    const int result = shapeInto(buffer, w, h, image, width, height);
    // The pixels were written through the cache, and the DMA reads memory, so they must be flushed
    // out before the transfer.
    cacheFlush(DATA_CACHE, buffer, w * h);
    const bool sent = sendToSdram(m_fpgaImageCurrent[level], buffer, w * h) && m_gpio->waitDmaFinish() == 0;
    cacheDmaFree(buffer);
    if (!sent) {
        return 2;
    }
    m_decimatedLevel = 0;
    // Only a new level 0 calls for a rebuild. After a write to level 1, decimating again would
    // overwrite the image just stored.
    if (level == 0) {
        rebuildNtscLevel();
    }
    return result;
}

// Stores a raw mosaic of level 0's size, staged in m_cpuImage[0]. The levels in SDRAM and
// m_decimatedLevel are not touched.
int CamHal::putBayerImageDirectly(const unsigned char* image, uint32_t width, uint32_t height)
{
    MutexHold hold(m_sync_camhal);
    if (!m_cpApex->prepareForToolExecution("putBayerImageDirectly")) {
        return 2;
    }
    // A grey imager has no mosaic buffer: offset 0 is level 0's home.
    if (image == nullptr || m_fpgaBayerAddr == 0) {
        return 2;
    }
    const uint32_t w = m_level[0]->width;
    const uint32_t h = m_level[0]->height;
    const int result = shapeInto(m_cpuImage[0], w, h, image, width, height);
    invalidateDataCache();
    if (!sendToSdram(m_fpgaBayerAddr, m_cpuImage[0], w * h)) {
        return 2;
    }
    return result;
}

// Copies bytes out of SDRAM, by the engine where it can reach the destination and by the processor
// otherwise. On false the destination's contents must not be used.
bool CamHal::copyFromSdram(uint32_t offset, uint32_t lengthWordValue, unsigned char* destination, uint32_t bytes,
                           const char* hungMessage)
{
    // The engine writes bus memory only; other buffers are filled by the processor.
    if (m_hwFilterAvailable && sysBusAddress(destination) != 0) {
        // Clearing comes before the start, so the poll below can see only this copy's completion.
        m_cpApex->clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
        m_cpApex->ldImageProcessingSourceA(sysBusAddress(destination));
        m_cpApex->ldImageProcessingLengthA(0);
        m_cpApex->ldImageProcessingSourceB(offset);
        m_cpApex->ldImageProcessingLengthB(lengthWordValue);
        m_cpApex->ldImageProcessingRotationDx(kCopyRotationDx);
        m_cpApex->ldImageProcessingRotationDy(kCopyRotationDy);
        m_cpApex->ldImageProcessingControl(kCopyToCpu, true, true, false);
        if (!pollInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE, kEnginePolls)) {
            conPrintf("%s", hungMessage);
            m_cpApex->printStatus();
            return false;
        }
        // The engine wrote memory behind the processor's cache, so stale lines are dropped before
        // anyone reads the buffer.
        cacheInvalidate(DATA_CACHE, destination, bytes);
        return true;
    }
    const auto* sdram = static_cast<const unsigned char*>(sysBusToHost(m_sdramStart + offset, bytes));
    if (sdram == nullptr) {
        return false;
    }
    std::memcpy(destination, sdram, bytes);
    return true;
}

// The common tail of the image readers. Sizes are zeroed first, so a refusal, a null destination
// or a stall reports 0 by 0 and returns 0. The destination needs room for w * h bytes, which is
// not checked here. Both callers already hold m_sync_camhal.
uint32_t CamHal::copyLevelOut(uint32_t offset, uint32_t w, uint32_t h, const char* caller, const char* hungMessage,
                              unsigned char* destination, uint32_t& width, uint32_t& height)
{
    width = 0;
    height = 0;
    if (!m_cpApex->prepareForToolExecution(caller) || destination == nullptr) {
        return 0;
    }
    // An engine that does not finish leaves the destination undefined: report no image.
    if (!copyFromSdram(offset, assists::lengthWord(w, h), destination, w * h, hungMessage)) {
        return 0;
    }
    width = w;
    height = h;
    return w * h;
}

uint32_t CamHal::getFpgaImage(int level, unsigned char* destination, uint32_t& width, uint32_t& height)
{
    MutexHold hold(m_sync_camhal);
    if (level < 0 || level >= kLevels) {
        width = 0;
        height = 0;
        return 0;
    }
    return copyLevelOut(m_fpgaImageCurrent[level], m_level[level]->width, m_level[level]->height, "getFpgaImage",
                        "getFpgaImage() hung up.\n", destination, width, height);
}

uint32_t CamHal::getBayerFpgaImage(unsigned char* destination, uint32_t& width, uint32_t& height)
{
    MutexHold hold(m_sync_camhal);
    if (m_hwFilterAvailable) {
        conPrintf("m_fpgaBayerAddr = 0x%08X\n", m_fpgaBayerAddr);
    }
    return copyLevelOut(m_fpgaBayerAddr, m_level[0]->width, m_level[0]->height, "getBayerFpgaImage",
                        "getBayerFpgaImage() hung up.\n", destination, width, height);
}

// Reads the processor's copy of level 0, not SDRAM, and so does not prepare the controller first.
uint32_t CamHal::getImage(unsigned char* destination, uint32_t& width, uint32_t& height)
{
    MutexHold hold(m_sync_camhal);
    width = 0;
    height = 0;
    if (m_PreInitMemoryType != 1 || destination == nullptr) {
        return 0;
    }
    width = m_level[0]->width;
    height = m_level[0]->height;
    std::memcpy(destination, m_cpuImage[0], size_t{width} * height);
    return width * height;
}

bool CamHal::FpgaIsIdle() { return m_cpApex->CheckFpgaIsIdle(); }

bool CamHal::prepare_for_tool_execution(const char* caller) { return m_cpApex->prepareForToolExecution(caller); }

int CamHal::getDigInputStates()
{
    MutexHold hold(m_sync_camhal);
    return 0;
}

}  // namespace lmsx
