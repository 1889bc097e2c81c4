// The facade's pyramid decimation, rotated sampling and level-0 copies.
#include <algorithm>
#include <cstring>
#include <vector>

#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "hal/CamHalAssistsSupport.h"
#include "hal/HardwareDeadline.h"
#include "runtime/portstead/MutexHold.h"
#include "sensorhw/ImageEngine.h"
#include "vxworks/console.h"

namespace lmsx {

using namespace assists;

namespace {

constexpr int kFirstFifoBatch = 255;
constexpr int kLaterFifoBatch = 127;
constexpr uint32_t kMaxLineSamples = 0x1FFF;  // 13 bits in the FIFO words
constexpr int kRowsPerTimeCheck = 10;

// True when every sample of a line, with its right and lower neighbours,
// lies inside a width x height image. The samples lie on a segment, so its
// two ends decide.
bool lineInside(double x, double y, unsigned int count, double dx, double dy, uint32_t width, uint32_t height)
{
    if (count == 0) {
        return true;
    }
    const double last = static_cast<double>(count - 1);
    for (const double px : {x, x + last * dx}) {
        if (!(px >= 0.0) || std::floor(px) + 1 >= width) {
            return false;
        }
    }
    for (const double py : {y, y + last * dy}) {
        if (!(py >= 0.0) || std::floor(py) + 1 >= height) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool CamHal::decimateHw(int level, bool flag, bool& mustWait)
{
    MutexHold hold(m_sync_camhal);
    mustWait = false;
    if (level <= m_decimatedLevel) {
        return true;
    }
    if (level > kTopLevel) {
        return false;
    }
    mustWait = true;
    const PyramidLevel& from = *m_level[level - 1];
    m_cpApex->clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
    m_cpApex->ldImageProcessingSourceA(m_fpgaImageCurrent[level - 1] | kDecimationFlag);
    m_cpApex->ldImageProcessingLengthA(((from.height << 12) & ~0x3FFFu) | ((from.width / 2) & ~1u));
    m_cpApex->ldImageProcessingSourceB(m_fpgaImageCurrent[level] | kDecimationFlag);
    m_cpApex->ldImageProcessingLengthB((from.width % 4) / 2);
    m_cpApex->ldImageProcessingControl(kDecimate, true, true, flag);
    m_decimatedLevel = level;
    return true;
}

void CamHal::decimateSw(int level)
{
    MutexHold hold(m_sync_camhal);
    if (level < 1 || level > kTopLevel) {
        return;
    }
    sensorhw::engine::decimate2x2(m_cpuImage[level - 1], m_level[level - 1]->width, m_cpuImage[level],
                                  static_cast<int32_t>(m_level[level]->width),
                                  static_cast<int32_t>(m_level[level]->height));
}

bool CamHal::decimate(int levels, bool flag)
{
    MutexHold hold(m_sync_camhal);
    if (levels > kTopLevel) {
        return false;
    }
    for (int level = 1; level <= levels; ++level) {
        if (m_hwDecimationAvailable) {
            bool mustWait = false;
            decimateHw(level, flag, mustWait);
            if (mustWait && waitForDecimationComplete() == 2) {
                break;
            }
        } else {
            decimateSw(level);
        }
    }
    return true;
}

bool CamHal::decimateOneLevel(int level)
{
    if (level > kTopLevel) {
        return false;
    }
    if (m_hwDecimationAvailable) {
        bool mustWait = false;
        decimateHw(level, false, mustWait);
        return true;
    }
    decimateSw(level);
    return false;
}

int CamHal::waitForDecimationComplete()
{
    MutexHold hold(m_sync_camhal);
    if (!m_hwDecimationAvailable) {
        return 0;
    }
    if (!pollInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE, kEnginePolls)) {
        conPrintf("INT_IMAGE_PROCESSING_COMPLETE - waitForDecimationComplete() - hung up.\n");
        m_cpApex->printStatus();
        return 2;
    }
    return 0;
}

int CamHal::getDecimateImage(int level, unsigned char* destination, uint32_t& width, uint32_t& height)
{
    MutexHold hold(m_sync_camhal);
    width = 0;
    height = 0;
    if (level < 0 || level > kTopLevel || destination == nullptr) {
        return 2;
    }
    if (m_hwDecimationAvailable) {
        return getFpgaImage(level, destination, width, height) == 0 ? 2 : 0;
    }
    width = m_level[level]->width;
    height = m_level[level]->height;
    std::memcpy(destination, m_cpuImage[level], static_cast<size_t>(width) * height);
    return 0;
}

int CamHal::getRotatedImage(const double* xs, const double* ys, const unsigned int* counts, double dx, double dy,
                            int lines, uint32_t* output, uint32_t size, uint32_t& words, int level, bool pattern)
{
    MutexHold hold(m_sync_camhal);
    return getRotatedImageHw(xs, ys, counts, dx, dy, lines, output, size, words, level, pattern);
}

int CamHal::getRotatedPattern(const double* xs, const double* ys, const unsigned int* counts, double dx, double dy,
                              int lines, uint32_t* output, uint32_t size, uint32_t& words, int level)
{
    return getRotatedImageHw(xs, ys, counts, dx, dy, lines, output, size, words, level, true);
}

int CamHal::getRotatedImageHw(const double* xs, const double* ys, const unsigned int* counts, double dx, double dy,
                              int lines, uint32_t* output, uint32_t size, uint32_t& words, int level, bool pattern)
{
    MutexHold hold(m_sync_camhal);
    words = 0;
    if (level < 0 || level > kTopLevel || lines < 0 || output == nullptr || size == 0) {
        return 2;
    }
    // The engine writes wherever its lines lead: every line is checked
    // against the output and the level before one word is loaded.
    const PyramidLevel& source = *m_level[level];
    uint64_t total = 0;
    std::vector<uint32_t> fifo;
    fifo.reserve(2 * static_cast<size_t>(lines));
    int32_t stepX = 0;
    int32_t stepY = 0;
    const uint32_t outputAddress = sysBusAddress(output);
    bool fits = signedFixed(dx, stepX) && signedFixed(dy, stepY) && outputAddress != 0;
    for (int i = 0; i < lines && fits; ++i) {
        uint32_t x = 0;
        uint32_t y = 0;
        total += counts[i];
        fits = counts[i] <= kMaxLineSamples && lineInside(xs[i], ys[i], counts[i], dx, dy, source.width, source.height) &&
               unsignedFixed(xs[i], 25, x) && unsignedFixed(ys[i], 24, y);
        fifo.push_back(((counts[i] >> 7) & 0x3F) << 25 | x | (i == lines - 1 ? 0x80000000u : 0));
        fifo.push_back((counts[i] & 0x7F) << 25 | y);
    }
    if (!fits || total > 4 * static_cast<uint64_t>(size)) {
        conPrintf("CamHal::getRotatedImageHw() ERROR - lines leave the level or the output\n");
        return 2;
    }
    if (lines == 0) {
        return 0;
    }
    m_cpApex->clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
    output[size - 1] = 0;
    cacheInvalidate(DATA_CACHE, output, size * 4);
    m_cpApex->ldImageProcessingSourceA(outputAddress);
    m_cpApex->ldImageProcessingRotationDx(static_cast<uint32_t>(stepX));
    m_cpApex->ldImageProcessingRotationDy(static_cast<uint32_t>(stepY));
    m_cpApex->ldImageProcessingSourceB(source.address);
    m_cpApex->ldImageProcessingLengthB(source.width);
    m_cpApex->ldImageProcessingControl(pattern ? kRotatePattern : kRotate, true, true, false);
    int sent = 0;
    while (sent < lines) {
        const int batch = std::min(lines - sent, sent == 0 ? kFirstFifoBatch : kLaterFifoBatch);
        for (int i = sent; i < sent + batch; ++i) {
            m_cpApex->image_processing_in_fifo.Write(fifo[2 * i]);
            m_cpApex->image_processing_in_fifo.Write(fifo[2 * i + 1]);
        }
        sent += batch;
        if (sent < lines) {
            int polls = 0;
            while (m_cpApex->isInFifoHalfFull() && ++polls < kEnginePolls) {
            }
            if (polls >= kEnginePolls) {
                conPrintf("getRotatedImageHw() hung up.\n");
                return 2;
            }
        }
    }
    if (!pollInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE, kEnginePolls)) {
        conPrintf("CamHal::getRotatedImageHw(%d) - INT_IMAGE_PROCESSING_COMPLETE hung up.\n", pattern ? 1 : 0);
        m_cpApex->printStatus();
        return 2;
    }
    words = static_cast<uint32_t>(total / 4);
    return 0;
}

int CamHal::getRotatedImageSw(const double* xs, const double* ys, const unsigned int* counts, double dx, double dy,
                              int lines, uint32_t* output, uint32_t size, uint32_t& words, int level, bool masked)
{
    MutexHold hold(m_sync_camhal);
    words = 0;
    int32_t stepX = 0;
    int32_t stepY = 0;
    if (level < 0 || level > kTopLevel || lines < 0 || output == nullptr || !signedFixed(dx, stepX) ||
        !signedFixed(dy, stepY)) {
        return 2;
    }
    const PyramidLevel& source = *m_level[level];
    for (int i = 0; i < lines; ++i) {
        uint32_t x = 0;
        uint32_t y = 0;
        if (!lineInside(xs[i], ys[i], counts[i], dx, dy, source.width, source.height) || !unsignedFixed(xs[i], 25, x) ||
            !unsignedFixed(ys[i], 24, y)) {
            conPrintf("CamHal::getRotatedImageSw() ERROR - a line leaves the level\n");
            return 2;
        }
    }
    auto* out = reinterpret_cast<uint8_t*>(output);
    const uint64_t capacity = 4 * static_cast<uint64_t>(size);
    uint64_t produced = 0;
    int result = 0;
    for (int i = 0; i < lines; ++i) {
        if (produced + counts[i] > capacity) {
            result = 2;
            break;
        }
        sensorhw::engine::sampleLine(m_cpuImage[level], source.width, static_cast<int32_t>(source.width),
                                     static_cast<int32_t>(source.height), static_cast<int32_t>(xs[i] * 16384.0),
                                     static_cast<int32_t>(ys[i] * 16384.0), stepX, stepY, counts[i], masked,
                                     out + produced);
        produced += counts[i];
    }
    words = static_cast<uint32_t>(produced / 4);
    return result;
}

int CamHal::waitForImageProcessingIdle()
{
    for (int poll = 0; poll < kEnginePolls; ++poll) {
        if (m_cpApex->isImageProcessingIdle()) {
            return 0;
        }
    }
    m_cpApex->printStatus();
    return 2;
}

int CamHal::getRectImage(const int* xs, const int* ys, const int* counts, int segments, bool horizontal,
                         unsigned char* destination, uint32_t length, uint32_t& copied)
{
    MutexHold hold(m_sync_camhal);
    copied = 0;
    const int64_t width = m_level[0]->width;
    const int64_t height = m_level[0]->height;
    for (int k = 0; k < segments; ++k) {
        const int64_t x = xs[k];
        const int64_t y = ys[k];
        const int64_t count = counts[k];
        const int64_t endX = horizontal ? x + count : x + 1;
        const int64_t endY = horizontal ? y + 1 : y + count;
        if (count < 0 || x < 0 || y < 0 || endX > width || endY > height || copied + count > length) {
            return 2;
        }
        const unsigned char* from = m_cpuImage[0] + y * width + x;
        for (int64_t i = 0; i < count; ++i) {
            destination[copied + i] = horizontal ? from[i] : from[i * width];
        }
        copied += static_cast<uint32_t>(count);
    }
    return 0;
}

int CamHal::getRectImage(tagRECT rect, unsigned char* destination, uint32_t length, uint32_t& copied)
{
    bool timedOut = false;
    return getRectImage(rect, destination, length, copied, 0, timedOut);
}

int CamHal::getRectImage(tagRECT rect, unsigned char* destination, uint32_t length, uint32_t& copied,
                         uint32_t limitMs, bool& timedOut)
{
    timedOut = false;
    HardwareDeadline deadline = HardwareDeadline::milliseconds(limitMs);
    MutexHold hold(m_sync_camhal);
    copied = 0;
    const int64_t W = m_level[0]->width;
    const int64_t H = m_level[0]->height;
    if (rect.left < 0 || rect.top < 0 || rect.left >= W || rect.top >= H || rect.right < rect.left ||
        rect.bottom < rect.top) {
        return 2;
    }
    const bool clipped = rect.right >= W || rect.bottom >= H;
    const int64_t width = rect.right < W ? rect.right - rect.left + 1 : W - rect.left;
    const int64_t height = rect.bottom < H ? rect.bottom - rect.top + 1 : H - rect.top;
    if (static_cast<uint64_t>(width * height) > length) {
        return 2;
    }
    for (int64_t row = 0; row < height; ++row) {
        std::memcpy(destination + row * width, m_cpuImage[0] + (rect.top + row) * W + rect.left,
                    static_cast<size_t>(width));
        if (limitMs != 0 && row % kRowsPerTimeCheck == 0 && deadline.expired()) {
            timedOut = true;
            copied = static_cast<uint32_t>(width * height);
            return 2;
        }
    }
    copied = static_cast<uint32_t>(width * height);
    return clipped ? 1 : 0;
}

}  // namespace lmsx
