// The facade's line and arc sampling: a region's sample grid stored once in
// the template area, then sampled by the engine under a point transform.
#include <cmath>
#include <cstring>
#include <vector>

#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "hal/CamHalAssistsSupport.h"
#include "runtime/portstead/MutexHold.h"
#include "vision/ImageProcessing/ROI/PathROI.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vision/Math/PointTransform.h"
#include "vxworks/console.h"

namespace lmsx {

using namespace assists;

namespace {

constexpr TY_IMAGE_PROCESSING kLoadPointList = 15;
constexpr uint32_t kChunkWords = 504;
constexpr float kMaxCoordinate = 4096.0f;  // x * 16 in 16 bits

// A point as the two words of a stored list: unsigned with 4 fraction bits.
// false for a point those words cannot hold (anything else would wrap).
bool packPoint(const FloatCartesianPoint& p, uint16_t* words)
{
    if (!(p.x >= 0.0f && p.y >= 0.0f && p.x < kMaxCoordinate && p.y < kMaxCoordinate)) {
        return false;
    }
    words[0] = static_cast<uint16_t>(p.x * 16.0f);
    words[1] = static_cast<uint16_t>(p.y * 16.0f);
    return true;
}

uint32_t signedWord(float value) { return static_cast<uint32_t>(static_cast<int16_t>(static_cast<int32_t>(std::floor(value + 0.5f)))) & 0xFFFF; }

}  // namespace

uint32_t CamHal::loadArcline(const uint16_t* words, uint32_t count)
{
    MutexHold hold(m_sync_camhal);
    const uint32_t even = count + (count & 1);
    const uint32_t bytes = even * 2;
    if (bytes > m_template_current - m_template_top) {
        return 0;
    }
    auto* at = static_cast<uint16_t*>(sysBusToHost(m_template_current - bytes, bytes));
    if (at == nullptr) {
        return 0;
    }
    m_template_current -= bytes;
    std::memcpy(at, words, count * 2);
    if (even != count) {
        at[count] = 0;
    }
    return m_template_current;
}

uint32_t CamHal::LoadLineToolHwAssist(const PathROI& region, uint16_t* buffer)
{
    const int samples = region.getWidth();
    const int paths = region.getHeight();
    size_t k = 0;
    for (int path = 0; path < paths; ++path) {
        for (int sample = 0; sample < samples; ++sample) {
            if (!packPoint(region.GetPoint(path, sample), buffer + k)) {
                conPrintf("CamHal::LoadLineToolHwAssist() ERROR - grid point outside the image\n");
                return 0;
            }
            k += 2;
        }
    }
    return loadArcline(buffer, static_cast<uint32_t>(k));
}

uint32_t CamHal::LoadRectangularRoiHwAssist(const RectangularROI& region, int& words, bool bottomUp, bool rightToLeft,
                                            int skewDegrees, BoundingBox& box)
{
    std::vector<FloatCartesianPoint> grid;
    region.computeRotatedGrid(bottomUp, rightToLeft, skewDegrees, grid, box);
    words = static_cast<int>(grid.size() * 2);
    std::vector<uint16_t> packed(grid.size() * 2);
    for (size_t i = 0; i < grid.size(); ++i) {
        if (!packPoint(grid[i], packed.data() + 2 * i)) {
            conPrintf("CamHal::LoadRectangularRoiHwAssist() ERROR - grid point outside the image\n");
            return 0;
        }
    }
    return packed.empty() ? 0 : loadArcline(packed.data(), static_cast<uint32_t>(packed.size()));
}

int CamHal::RunLineToolHwAssist(uint32_t address, uint32_t count, const PointTransform& transform,
                                Image<unsigned char>& image)
{
    MutexHold hold(m_sync_camhal);
    if (address == 0 || count == 0) {
        conPrintf("CamHal::RunLineToolHwAssist() ERROR - FPGA SDRAM ROI not initialized \n");
        return 2;
    }
    const uint64_t pixels = image.width < 0 || image.height < 0 || image.pixels == nullptr
                                ? 0
                                : static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
    if (pixels != count / 2) {
        conPrintf("CamHal::RunLineToolHwAssist() Warning - Mismatch between ROI size and allocated image memory size \n");
        // The engine writes count / 2 bytes: a smaller image would be overrun.
        if (pixels < count / 2) {
            return 2;
        }
    }
    // The engine writes only memory it can reach.
    auto* bounce = static_cast<unsigned char*>(cacheDmaMalloc(count / 2 + 4));
    if (bounce == nullptr) {
        return 2;
    }
    const int result = getArclineHw(address, count, 0, transform.myTrans.x, transform.myTrans.y, transform.myRotOrig.x,
                                    transform.myRotOrig.y, transform.myCos, transform.mySin, bounce);
    if (result == 0) {
        std::memcpy(image.pixels, bounce, count / 2);
    }
    cacheDmaFree(bounce);
    return result;
}

int CamHal::getArclineHw(uint32_t address, uint32_t count, int level, float tx, float ty, float ox, float oy, float c,
                         float s, unsigned char* output)
{
    if (level < 0 || level > kTopLevel || sysBusAddress(output) == 0) {
        return 2;
    }
    cacheInvalidate(DATA_CACHE, output, count / 2);
    const float u = (tx - ox) * c - (ty - oy) * s + ox;
    const float v = (tx - ox) * s + (ty - oy) * c + oy;
    const unsigned int transformWords[4] = {signedWord(c * 4096.0f), signedWord(s * 4096.0f), signedWord(u * 16.0f),
                                            signedWord(v * 16.0f)};
    uint32_t list = address;
    unsigned char* out = output;
    for (uint32_t remaining = count; remaining > 0;) {
        const uint32_t chunk = remaining < kChunkWords + 1 ? remaining : kChunkWords;
        m_cpApex->clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
        m_cpApex->ldImageProcessingSourceB(list);
        m_cpApex->ldImageProcessingLengthB(chunk);
        m_cpApex->ldImageProcessingInFifo(transformWords, 4);
        m_cpApex->ldImageProcessingControl(kLoadPointList, true, true, false);
        if (!pollInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE, kEnginePolls)) {
            conPrintf("CamHal::getArclineHw() 1 - INT_IMAGE_PROCESSING_COMPLETE hung up.\n");
            m_cpApex->printStatus();
            return 2;
        }
        m_cpApex->clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
        m_cpApex->ldImageProcessingSourceA(sysBusAddress(out));
        m_cpApex->ldImageProcessingSourceB(m_level[level]->address);
        m_cpApex->ldImageProcessingLengthB(m_level[level]->width);
        m_cpApex->ldImageProcessingControl(kRotate, true, true, false);
        if (!pollInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE, kEnginePolls)) {
            conPrintf("CamHal::getArclineHw() 2 - INT_IMAGE_PROCESSING_COMPLETE hung up.\n");
            m_cpApex->printStatus();
            return 2;
        }
        list += chunk * 2;
        out += chunk / 2;
        remaining -= chunk;
    }
    return 0;
}

}  // namespace lmsx
