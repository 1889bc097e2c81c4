// The facade's region statistics: a region's segments through the engine,
// which sums their pixels in two classes split at a threshold; the mean and
// the iterative adaptive threshold over those sums.
#include <cmath>
#include <cstdlib>

#include "hal/CamHal.h"
#include "hal/CamHalAssistsSupport.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/rootwork/ROIData.h"
#include "vxworks/console.h"

namespace lmsx {

using namespace assists;

namespace {

constexpr int kStatisticsPolls = 10000000;
constexpr int kStatisticsWords = 4;
constexpr int kThresholdIterations = 10;
constexpr int kEmptyFifoRoom = 255;
constexpr int kHalfFifoRoom = 127;

uint32_t fixedWord(float value) { return static_cast<uint32_t>(static_cast<int32_t>(value * 16384.0f)); }

// True when every segment of the region lies inside the width x height
// image: the engine's words carry unsigned coordinates only.
bool segmentsInside(ROIData& region, uint32_t width, uint32_t height)
{
    const float cosine = region.GetDeltaX();
    const float sine = region.GetDeltaY();
    region.ResetListPointer();
    bool inside = true;
    for (int32_t i = 0; i < region.GetNumberOfSegments() && inside; ++i) {
        const ROIData::SEGMENT_INFO* s = region.GetNextSegment();
        const float run = static_cast<float>(s->length > 0 ? s->length - 1 : 0);
        for (const float t : {0.0f, run}) {
            const float x = s->x + t * cosine;
            const float y = s->y + t * sine;
            inside = inside && x >= 0.0f && y >= 0.0f && x < static_cast<float>(width) && y < static_cast<float>(height);
        }
    }
    region.ResetListPointer();
    return inside;
}

}  // namespace

bool CamHal::loadStartPoints(ROIData& region, int& remaining, bool last)
{
    MutexHold hold(m_sync_camhal);
    int room = 0;
    if (m_cpApex->isInFifoEmpty()) {
        room = kEmptyFifoRoom;
    } else if (!m_cpApex->isInFifoHalfFull()) {
        room = kHalfFifoRoom;
    }
    const int count = std::min(remaining, room);
    if (count > 0) {
        m_cpApex->ldImageProcessingInFifo(&region, count, last);
        remaining -= count;
    }
    return room != 0;
}

// One engine pass over the region's segments; false on a time-out.
static bool regionSums(CamHal& hal, CpApex& apex, ROIData& region, uint32_t source, uint32_t pitch, int high, int low,
                       uint32_t sums[kStatisticsWords])
{
    apex.clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
    region.ResetListPointer();
    ImageProcessingParams params{};
    params.operation = kRegionStatistics;
    params.sourceB = source;
    params.lengthB = pitch;
    params.rotationDx = fixedWord(region.GetDeltaX());
    params.rotationDy = fixedWord(region.GetDeltaY());
    params.thresholdHigh = static_cast<uint32_t>(high) & 0xFF;
    params.thresholdLow = static_cast<uint32_t>(low) & 0xFF;
    apex.ldImageProcessingParams(params);
    int budget = kStatisticsPolls;
    int remaining = region.GetNumberOfSegments();
    while (remaining > 0) {
        if (hal.loadStartPoints(region, remaining, true)) {
            budget = kStatisticsPolls;
        } else if (--budget <= 0) {
            return false;
        }
    }
    for (int i = 0; i < kStatisticsWords; ++i) {
        while (!apex.checkStatusBit(kOutputReady)) {
            if (--budget <= 0) {
                return false;
            }
        }
        sums[i] = apex.image_processing_result.Read();
    }
    while (!apex.getInterruptReg(CpApex::INT_IMAGE_PROCESSING_DONE)) {
        if (--budget <= 0) {
            return false;
        }
    }
    return true;
}

int CamHal::getPixelSum(void*, ROIData& region, int first, int second, int& mean)
{
    MutexHold hold(m_sync_camhal);
    mean = -1;
    if (region.GetNumberOfSegments() <= 0) {
        return 0;
    }
    if (!segmentsInside(region, m_level[0]->width, m_level[0]->height)) {
        conPrintf("getPixelSum() ERROR - the region leaves the image\n");
        return 2;
    }
    uint32_t sums[kStatisticsWords] = {};
    if (!regionSums(*this, *m_cpApex, region, m_level[0]->address, static_cast<uint32_t>(m_width), first, second,
                    sums)) {
        conPrintf("getPixelSum() hung up.\n");
        return 2;
    }
    if (sums[3] != 0) {
        mean = static_cast<int>(sums[2] / sums[3]);
    }
    return 0;
}

int CamHal::calc_adaptive_threshold(void*, ROIData& region, int& threshold, int second, int upper, int lower, bool)
{
    MutexHold hold(m_sync_camhal);
    if (region.GetNumberOfSegments() <= 0) {
        return ADAPTIVE_THRESHOLD_CONVERGED;
    }
    if (!segmentsInside(region, m_level[0]->width, m_level[0]->height)) {
        conPrintf("calc_adaptive_threshold() ERROR - the region leaves the image\n");
        return ADAPTIVE_THRESHOLD_TIMED_OUT;
    }
    for (int iteration = 0; iteration < kThresholdIterations; ++iteration) {
        uint32_t s[kStatisticsWords] = {};
        if (!regionSums(*this, *m_cpApex, region, m_level[0]->address, static_cast<uint32_t>(m_width), threshold,
                        second, s)) {
            return ADAPTIVE_THRESHOLD_TIMED_OUT;
        }
        int t = 0;
        if (s[3] == 0 && s[1] == 0) {
            return ADAPTIVE_THRESHOLD_NO_PIXELS;  // nothing to split, and no class mean to divide out
        }
        if (s[3] == 0) {
            t = static_cast<int>(s[0] / s[1]);
            t = t == threshold ? t - 1 : t;
        } else if (s[1] == 0) {
            t = static_cast<int>(s[2] / s[3]);
            t = t == threshold ? t + 1 : t;
        } else {
            const uint32_t low = s[0] / s[1];
            const uint32_t high = s[2] / s[3];
            if (high - low <= 10) {
                return ADAPTIVE_THRESHOLD_ONE_CLASS;
            }
            t = static_cast<int>((high + low + 1) / 2);
        }
        t = t < lower ? lower : std::min(t, upper);
        if (s[1] != 0 && s[3] != 0 && std::abs(t - threshold) <= 2) {
            return ADAPTIVE_THRESHOLD_CONVERGED;
        }
        threshold = t;
    }
    return ADAPTIVE_THRESHOLD_NOT_CONVERGED;
}

}  // namespace lmsx
