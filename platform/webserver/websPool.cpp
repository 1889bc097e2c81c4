// The buffer pool of the web layer: heap blocks, counted so that the
// program's memory statistics show what the server holds.
#include <malloc.h>

#include <atomic>
#include <cstdlib>

#include "webserver/webs.h"

namespace {

std::atomic<long> blocksInUse{0};
std::atomic<long> bytesInUse{0};
std::atomic<long> peakBytes{0};

}  // namespace

int bopen(void*, int, int) { return 0; }

void bclose() {}

void* balloc(size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        return nullptr;
    }
    ++blocksInUse;
    const long now = bytesInUse += static_cast<long>(malloc_usable_size(block));
    long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void bfree(void* block)
{
    if (block == nullptr) {
        return;
    }
    --blocksInUse;
    bytesInUse -= static_cast<long>(malloc_usable_size(block));
    std::free(block);
}

void bstats(int handle, void (*writer)(int handle, const char* format, ...))
{
    writer(handle, "Memory pool: %ld blocks in use, %ld bytes in use, %ld bytes at most\n", blocksInUse.load(),
           bytesInUse.load(), peakBytes.load());
}
