#pragma once
// One block of memory for the blobs a finder hands out together with their
// run and boundary-pixel lists (internal to the blob finder). Every blob in
// the block holds a reference; when the last is deleted the block becomes
// the spare that the next finder reuses, so an image's blobs cost no heap
// traffic per blob and no fresh pages per image.
//
// The references are atomic: the blobs of one hand-out may be deleted by
// another task than the one that found them.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace lmsx::detail {

class BlobStorage {
public:
    // A block with room for `bytes` bytes (the spare when it is large
    // enough). The caller holds one reference.
    static BlobStorage* create(size_t bytes);

    BlobStorage(const BlobStorage&) = delete;
    BlobStorage& operator=(const BlobStorage&) = delete;

    // `bytes` bytes at a multiple of `alignment` (a power of two up to 64).
    // The block must have been created with room for every allocation.
    void* allocate(size_t bytes, size_t alignment);

    void addReferences(uint32_t count) { myReferences.fetch_add(count, std::memory_order_relaxed); }
    // Drops one reference; the last one gives the block up.
    void release();
    // Marks `bytes` bytes at `memory` as given back: only a checked build
    // notices later use.
    void forget(void* memory, size_t bytes);
    // forget, then release.
    void releaseRoom(void* memory, size_t bytes)
    {
        forget(memory, bytes);
        release();
    }

private:
    explicit BlobStorage(size_t capacity) : myCapacity(capacity) {}
    unsigned char* base();
    void recycle();

    std::atomic<uint32_t> myReferences{1};
    size_t myCapacity;
    size_t myUsed = 0;
};

}  // namespace lmsx::detail
