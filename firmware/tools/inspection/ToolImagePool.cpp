/*
 * Lends image buffers from one malloc'd arena run by a VxWorks memory partition. The first
 * getInstance call builds the singleton, which fills the static arena, partition and size; the
 * buffer calls work on these statics alone and do not create the pool themselves. One mutex guards
 * creation, the other the partition and the lent count, and deletePool takes both, creation first.
 */
#include "tools/inspection/ToolImagePool.h"

#include <cstdio>
#include <cstdlib>

#include "hal/CamHal.h"
#include "runtime/portstead/MutexHold.h"
#include "storage/LMSXImagerInfo.h"

namespace lmsx {

bool isHighResImager(LMSX_IMAGER_TYPE type)
{
    return type == FILLFACTORY_CMOS_1280_1024_IMAGER ||
           type == Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER ||
           type == FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER ||
           type == Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER;
}

uint32_t ToolImagePool::poolSize = 0;
ToolImagePool* ToolImagePool::instance = nullptr;
char* ToolImagePool::partPool = nullptr;
PART_ID ToolImagePool::toolPoolPartId = nullptr;
int ToolImagePool::lentCount = 0;
SEM_ID ToolImagePool::m_sync_pool_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
SEM_ID ToolImagePool::m_sync_pool_sem = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

uint32_t ToolImagePool::computePoolSize(uint32_t width, uint32_t height, bool highRes)
{
    uint32_t size = 0;
    // For 1280 x 1024 the levels run from 1310720 pixels down to 2 x 2, together 1747624. At four
    // bytes each plus 65535 that makes 7056031 bytes.
    for (int level = 0; level < 10; ++level) {
        if (level > 0) {
            width >>= 1;
            height >>= 1;
        }
        size += width * height * 4;
    }
    size += 0xFFFF;
    return highRes ? size : size * 2;
}

ToolImagePool::ToolImagePool(uint32_t maxWidth, uint32_t maxHeight, bool highRes, bool sized)
{
    // An unsized pool still becomes the singleton, so later getInstance calls return it and do not
    // ask for a size again until deletePool has run.
    if (!sized) {
        return;
    }
    poolSize = computePoolSize(maxWidth, maxHeight, highRes);
    partPool = static_cast<char*>(std::malloc(poolSize));
    toolPoolPartId = partPool ? memPartCreate(partPool, poolSize) : nullptr;
    if (toolPoolPartId == nullptr) {
        // Every request then answers null and the tools report their failure.
        std::printf("Tool Pool partition creation failed\n");
        // Also reached when malloc itself failed, where freeing null does nothing. poolSize keeps
        // the computed value although no arena exists.
        std::free(partPool);
        partPool = nullptr;
    }
}

ToolImagePool* ToolImagePool::create(uint32_t maxWidth, uint32_t maxHeight, bool highRes,
                                     bool sized)
{
    MutexHold lock(m_sync_pool_singleton);
    // Checked again because getInstance drops this lock before it asks the camera for its size;
    // another task may have built the pool meanwhile, and its size then stands.
    if (instance == nullptr) {
        instance = new ToolImagePool(maxWidth, maxHeight, highRes, sized);
    }
    return instance;
}

ToolImagePool* ToolImagePool::getInstance()
{
    {
        MutexHold lock(m_sync_pool_singleton);
        if (instance != nullptr) {
            return instance;
        }
    }
    CamHal* hal = CamHal::mInstance_;
    uint32_t width = 0;
    uint32_t height = 0;
    if (hal != nullptr) {
        hal->getMaxFov(width, height);
    }
    return create(width, height, hal != nullptr && isHighResImager(hal->getImagerType()),
                  hal != nullptr);
}

ToolImagePool* ToolImagePool::getInstance(uint32_t maxWidth, uint32_t maxHeight, bool highRes)
{
    return create(maxWidth, maxHeight, highRes, true);
}

void* ToolImagePool::getImageBuffer(uint32_t size)
{
    MutexHold lock(m_sync_pool_sem);
    if (toolPoolPartId == nullptr) {
        return nullptr;
    }
    // Searching and allocating under one lock keeps the largest block from shrinking between the
    // two steps.
    const int largest = memPartFindMax(toolPoolPartId);
    if (size < static_cast<uint32_t>(largest)) {
        void* block = memPartAlloc(toolPoolPartId, size);
        if (block != nullptr) {
            ++lentCount;
        }
        return block;
    }
    std::printf("Tool Image Pool too small, req = %d avail = %d\n", static_cast<int>(size),
                largest);
    return nullptr;
}

void* ToolImagePool::getAlignedImageBuffer(uint32_t alignment, uint32_t size)
{
    MutexHold lock(m_sync_pool_sem);
    if (toolPoolPartId == nullptr) {
        return nullptr;
    }
    const int largest = memPartFindMax(toolPoolPartId);
    if (size < static_cast<uint32_t>(largest)) {
        // Alignment can cost extra bytes, so this may fail even after the size check. The caller
        // then gets null without a console line, and the count stays as it was.
        void* block = memPartAlignedAlloc(toolPoolPartId, size, alignment);
        if (block != nullptr) {
            ++lentCount;
        }
        return block;
    }
    std::printf("Tool Image Pool too small, req = %d avail = %d\n", static_cast<int>(size),
                largest);
    return nullptr;
}

bool ToolImagePool::returnImageBuffer(void* buffer)
{
    MutexHold lock(m_sync_pool_sem);
    if (toolPoolPartId == nullptr) {
        return false;
    }
    // The count drops only for a block the partition accepts, since deletePool relies on it to
    // tell whether buffers are still out.
    if (memPartFree(toolPoolPartId, static_cast<char*>(buffer)) == OK) {
        --lentCount;
    }
    return true;
}

int ToolImagePool::lentBlocks()
{
    MutexHold lock(m_sync_pool_sem);
    return lentCount;
}

void ToolImagePool::printPoolStats(int level) const
{
    if (toolPoolPartId == nullptr) {
        std::printf("Tool Image Pool not yet initialized\n");
        return;
    }
    memPartShow(toolPoolPartId, level);
}

bool ToolImagePool::deletePool()
{
    getInstance();
    MutexHold creation(m_sync_pool_singleton);
    MutexHold lock(m_sync_pool_sem);
    // Lent blocks would point into freed memory.
    if (lentCount > 0) {
        std::printf("Tool Pool in use (%d blocks lent), not deleted\n", lentCount);
        return false;
    }
    ToolImagePool* old = instance;
    // Both locks are held here, so a task waiting for a buffer wakes to a null partition and gets
    // null, not a block in the freed arena. The next getInstance builds a new pool.
    instance = nullptr;
    // The platform's partitions own no memory of their own beyond the arena.
    toolPoolPartId = nullptr;
    std::free(partPool);
    partPool = nullptr;
    std::printf("Tool Pool partition deleted\n");
    delete old;
    return true;
}

}  // namespace lmsx

extern "C" void showToolPool(int level)
{
    // This builds the pool if there is none yet, so the command can itself allocate the arena.
    lmsx::ToolImagePool::getInstance()->printPoolStats(level);
}

extern "C" void deleteToolPool()
{
    lmsx::ToolImagePool::deletePool();
}
