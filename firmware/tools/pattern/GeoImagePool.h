#pragma once
// The memory partition from which the geometric search takes its work
// buffers at every teach and execution, so that they never fragment the
// system heap. Sized once from the imager's largest field of view; the
// partition lies in memory the FPGA engines can reach, since the gradient
// buffers are written by the filter engine. All operations are static and
// may be called from any task.
#include <cstdint>

#include "vxworks/memPartLib.h"
#include "vxworks/semLib.h"

namespace lmsx {

class GeoImagePool {
public:
    // The singleton, created on first call from the camera facade's imager.
    // Without a facade there is nothing to size it from: no partition, and
    // every request answers null.
    static GeoImagePool* getInstance();
    // Bytes for a largest field of view.
    static uint32_t computePoolSize(uint32_t maxWidth, uint32_t maxHeight, bool highRes);

    // A block, or null when the request is not strictly smaller than the
    // largest free block (with a console line) or there is no partition.
    static void* getImageBuffer(uint32_t size);
    static void* getAlignedImageBuffer(uint32_t alignment, uint32_t size);
    // True when a partition exists (the block is then given back).
    static bool returnImageBuffer(void* buffer);
    static void printPoolStats(int level);

    static GeoImagePool* instance;
    static uint32_t geoPoolSize;
    static PART_ID geoPoolPartId;
    static SEM_ID m_sync_pool_singleton;
    static SEM_ID m_sync_pool_sem;

    GeoImagePool(const GeoImagePool&) = delete;
    GeoImagePool& operator=(const GeoImagePool&) = delete;

private:
    GeoImagePool() = default;
};

// Returns after ms milliseconds of busy waiting, printing a dot per full
// second (and a newline at the end for a second or more).
void wait(int ms);

}  // namespace lmsx

extern "C" {
void showGeoPool(int level);
}
