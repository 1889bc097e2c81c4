/*
 * Serves the search's work buffers from one memory partition, built on the first getInstance call
 * that finds a camera facade. Until then requests return null and returns answer false. One mutex
 * guards creation, the other each allocation and release.
 */
#include "tools/pattern/GeoImagePool.h"

#include <chrono>

#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "runtime/portstead/MutexHold.h"
#include "vxworks/console.h"

namespace lmsx {

GeoImagePool* GeoImagePool::instance = nullptr;
uint32_t GeoImagePool::geoPoolSize = 0;
PART_ID GeoImagePool::geoPoolPartId = nullptr;
SEM_ID GeoImagePool::m_sync_pool_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
SEM_ID GeoImagePool::m_sync_pool_sem = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

uint32_t GeoImagePool::computePoolSize(uint32_t maxWidth, uint32_t maxHeight, bool highRes)
{
    // Eight bytes per pixel, with the pixel count rounded up to a multiple of four, plus 2048. For
    // 1280 by 1024 that is 10485760 + 2048 = 10487808 bytes. Smaller imagers get double: 640 by
    // 480 gives 2459648 * 2 = 4919296.
    const uint32_t size = (((maxWidth * maxHeight + 3) * 8) & ~31u) + 2048;
    return highRes ? size : size * 2;
}

GeoImagePool* GeoImagePool::getInstance()
{
    MutexHold lock(m_sync_pool_singleton);
    if (instance == nullptr) {
        instance = new GeoImagePool();
    }
    // Without a facade there is no imager to size the partition from; a
    // later call with one builds it.
    CamHal* hal = CamHal::mInstance_;
    if (geoPoolPartId != nullptr || hal == nullptr) {
        return instance;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    hal->getMaxFov(width, height);
    geoPoolSize = computePoolSize(width, height, width >= 1280);
    void* memory = cacheDmaMalloc(geoPoolSize);
    geoPoolPartId = memory != nullptr ? memPartCreate(static_cast<char*>(memory), geoPoolSize) : nullptr;
    if (geoPoolPartId == nullptr) {
        // Requests then answer null and the tool reports its failure; the
        // caller is not suspended.
        conPrintf("Tool Pool partition creation failed\n");
        if (memory != nullptr) {
            cacheDmaFree(memory);
        }
        return instance;
    }
    return instance;
}

void* GeoImagePool::getImageBuffer(uint32_t size)
{
    MutexHold lock(m_sync_pool_sem);
    if (geoPoolPartId == nullptr) {
        return nullptr;
    }
    // The largest block is looked up and taken under one lock, so no other request through this
    // pool can claim it in between.
    const int largest = memPartFindMax(geoPoolPartId);
    if (size < static_cast<uint32_t>(largest)) {
        return memPartAlloc(geoPoolPartId, size);
    }
    conPrintf("GEO Image Pool too small, req = %d avail = %d\n", static_cast<int>(size), largest);
    return nullptr;
}

void* GeoImagePool::getAlignedImageBuffer(uint32_t alignment, uint32_t size)
{
    MutexHold lock(m_sync_pool_sem);
    if (geoPoolPartId == nullptr) {
        return nullptr;
    }
    const int largest = memPartFindMax(geoPoolPartId);
    // The test covers the size alone and not the padding that alignment may need, so the
    // allocation can still return null and callers must check.
    if (size < static_cast<uint32_t>(largest)) {
        return memPartAlignedAlloc(geoPoolPartId, size, alignment);
    }
    conPrintf("GEO Image Pool too small, req = %d avail = %d\n", static_cast<int>(size), largest);
    return nullptr;
}

bool GeoImagePool::returnImageBuffer(void* buffer)
{
    MutexHold lock(m_sync_pool_sem);
    if (geoPoolPartId == nullptr) {
        return false;
    }
    // A null buffer is skipped but still answers true, so a caller can return buffers it never
    // got.
    if (buffer != nullptr) {
        memPartFree(geoPoolPartId, static_cast<char*>(buffer));
    }
    return true;
}

void GeoImagePool::printPoolStats(int level)
{
    if (geoPoolPartId == nullptr) {
        conPrintf("Geo Image Pool not created yet\n");
        return;
    }
    memPartShow(geoPoolPartId, level);
}

void wait(int ms)
{
    const auto start = std::chrono::steady_clock::now();
    int64_t seconds = 0;
    for (;;) {
        const int64_t elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // A loop and not a single test, so that a task held up for several seconds still prints a
        // dot for each. It runs before the exit test, so the last full second counts too: 2000 ms
        // gives two dots.
        while (elapsed / 1000 > seconds) {
            ++seconds;
            conPrintf(".");
        }
        if (elapsed >= ms) {
            break;
        }
    }
    if (ms >= 1000) {
        conPrintf("\n");
    }
}

}  // namespace lmsx

extern "C" void showGeoPool(int level) { lmsx::GeoImagePool::printPoolStats(level); }
