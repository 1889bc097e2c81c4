#pragma once
// One private memory partition from which tools borrow their short-lived
// image buffers (decimated images, sampled regions, decoder images) for one
// execution, so that these large blocks never fragment the system heap. The
// partition is sized from the imager's largest field of view: a full
// ten-level pyramid at four bytes per pixel plus 65535, doubled for products
// without a high-resolution imager. All buffer operations are static and may
// be called from any task.
#include <cstdint>

#include "storage/LMSXImagerInfo.h"
#include "vxworks/memPartLib.h"
#include "vxworks/semLib.h"

namespace lmsx {

// The 1280 x 1024 imagers.
bool isHighResImager(LMSX_IMAGER_TYPE type);

class ToolImagePool {
public:
    // The singleton, created on first call from the camera facade's imager.
    // Without a camera facade there is nothing to size the pool from: the
    // pool then has no partition and every request answers null.
    static ToolImagePool* getInstance();
    // The same, sized from the given largest field of view on first call.
    static ToolImagePool* getInstance(uint32_t maxWidth, uint32_t maxHeight, bool highRes);

    // Bytes for a largest field of view.
    static uint32_t computePoolSize(uint32_t maxWidth, uint32_t maxHeight, bool highRes);

    // A block of at least `size` bytes, or null: when the request is not
    // strictly smaller than the largest free block (with a console line), or
    // when there is no partition. A null answer is the calling tool's failure
    // to report in its own status; the caller is never suspended.
    static void* getImageBuffer(uint32_t size);
    // The same, aligned (a power of two).
    static void* getAlignedImageBuffer(uint32_t alignment, uint32_t size);
    // Gives a block back; true when a partition exists.
    static bool returnImageBuffer(void* buffer);

    // Blocks handed out and not yet returned.
    static int lentBlocks();

    // Prints the partition report, or that the pool has none.
    void printPoolStats(int level) const;

    // Deletes the partition and the singleton, unless blocks are still lent:
    // then nothing changes and the answer is false.
    static bool deletePool();

    static uint32_t poolSize;

    ToolImagePool(const ToolImagePool&) = delete;
    ToolImagePool& operator=(const ToolImagePool&) = delete;

private:
    ToolImagePool(uint32_t maxWidth, uint32_t maxHeight, bool highRes, bool sized);
    ~ToolImagePool() = default;
    static ToolImagePool* create(uint32_t maxWidth, uint32_t maxHeight, bool highRes, bool sized);

    static ToolImagePool* instance;
    static char* partPool;
    static PART_ID toolPoolPartId;
    static int lentCount;
    static SEM_ID m_sync_pool_singleton;
    static SEM_ID m_sync_pool_sem;
};

}  // namespace lmsx

// Service console commands.
extern "C" {
void showToolPool(int level);
void deleteToolPool();
}
