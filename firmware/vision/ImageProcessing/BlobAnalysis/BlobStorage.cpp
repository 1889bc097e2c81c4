#include "vision/ImageProcessing/BlobAnalysis/BlobStorage.h"

#include <sanitizer/asan_interface.h>

#include <cassert>
#include <cstdlib>
#include <new>

namespace lmsx::detail {

namespace {

constexpr size_t kHeaderBytes = 64;
// Larger blocks are given back to the system rather than kept as the spare.
constexpr size_t kLargestSpare = size_t{256} << 20;

std::atomic<BlobStorage*> gSpare{nullptr};

size_t roundUp(size_t v, size_t alignment) { return (v + alignment - 1) & ~(alignment - 1); }

}  // namespace

BlobStorage* BlobStorage::create(size_t bytes)
{
    bytes = roundUp(bytes, kHeaderBytes);
    BlobStorage* spare = gSpare.exchange(nullptr, std::memory_order_acquire);
    if (spare != nullptr && spare->myCapacity >= bytes) {
        spare->myReferences.store(1, std::memory_order_relaxed);
        spare->myUsed = 0;
        ASAN_UNPOISON_MEMORY_REGION(spare->base(), spare->myCapacity);
        return spare;
    }
    if (spare != nullptr) {
        spare->~BlobStorage();
        std::free(spare);
    }
    // Some headroom, so that an image with a few more blobs than the last
    // one still fits the spare.
    const size_t capacity = roundUp(bytes + bytes / 8, kHeaderBytes);
    void* memory = std::aligned_alloc(kHeaderBytes, kHeaderBytes + capacity);
    if (memory == nullptr)
        throw std::bad_alloc();
    static_assert(sizeof(BlobStorage) <= kHeaderBytes);
    return new (memory) BlobStorage(capacity);
}

unsigned char* BlobStorage::base() { return reinterpret_cast<unsigned char*>(this) + kHeaderBytes; }

void* BlobStorage::allocate(size_t bytes, size_t alignment)
{
    const size_t at = roundUp(myUsed, alignment);
    assert(at + bytes <= myCapacity);
    myUsed = at + bytes;
    return base() + at;
}

void BlobStorage::release()
{
    if (myReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
        recycle();
}

void BlobStorage::forget(void* memory, size_t bytes) { ASAN_POISON_MEMORY_REGION(memory, bytes); }

void BlobStorage::recycle()
{
    if (myCapacity > kLargestSpare) {
        this->~BlobStorage();
        std::free(this);
        return;
    }
    ASAN_POISON_MEMORY_REGION(base(), myCapacity);
    // Of this block and the one it displaces, the larger stays spare.
    BlobStorage* other = gSpare.exchange(this, std::memory_order_acq_rel);
    if (other != nullptr && other->myCapacity > myCapacity)
        other = gSpare.exchange(other, std::memory_order_acq_rel);
    if (other != nullptr) {
        other->~BlobStorage();
        std::free(other);
    }
}

}  // namespace lmsx::detail
