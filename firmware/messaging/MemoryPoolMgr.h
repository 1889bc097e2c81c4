#pragma once
// MemoryPoolMgr<T, N>: a fixed pool of N blocks, each the size of one T, for
// the message classes sent often (events, images, annotations), so that the
// image and log paths allocate in bounded time and never fragment the heap.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "messaging/Semaphore.h"

#if defined(__SANITIZE_ADDRESS__)
#define LMSX_POOL_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LMSX_POOL_POISONS 1
#endif
#endif
#if defined(LMSX_POOL_POISONS)
#include <sanitizer/asan_interface.h>
#endif

namespace lmsx {

namespace pool_detail {
// Under AddressSanitizer a free block is poisoned, so that a message used
// after its delete is reported as on the heap.
#if defined(LMSX_POOL_POISONS)
inline void poison(void* at, size_t size) { ASAN_POISON_MEMORY_REGION(at, size); }
inline void unpoison(void* at, size_t size) { ASAN_UNPOISON_MEMORY_REGION(at, size); }
#else
inline void poison(void*, size_t) {}
inline void unpoison(void*, size_t) {}
#endif
}  // namespace pool_detail

template <typename T, uint32_t N>
class MemoryPoolMgr {
public:
    static constexpr uint32_t kBlocks = N;

    // The pool of T, created on first use; null when its memory cannot be had.
    static MemoryPoolMgr* instance()
    {
        MemoryPoolMgr* pool = instance_.load(std::memory_order_acquire);
        if (pool == nullptr) {
            obj_lock_.Take();
            pool = instance_.load(std::memory_order_relaxed);
            if (pool == nullptr) {
                pool = create();
                instance_.store(pool, std::memory_order_release);
            }
            obj_lock_.Give();
        }
        return pool;
    }

    // The free block of lowest index, marked in use; null when all N are.
    void* getMemoryBlock()
    {
        void* block = nullptr;
        obj_lock_.Take();
        for (uint32_t i = 0; i < N; ++i) {
            if (inUse_[i] == 0) {
                inUse_[i] = 1;
                block = storage_ + size_t{i} * sizeof(T);
                pool_detail::unpoison(block, sizeof(T));
                break;
            }
        }
        obj_lock_.Give();
        return block;
    }

    // Gives a block back. Null, and an address that is not one of this pool's
    // blocks, change nothing.
    void freeMemoryBlock(void* block)
    {
        if (block == nullptr) {
            return;
        }
        const auto* at = static_cast<unsigned char*>(block);
        if (at < storage_ || at >= storage_ + size_t{N} * sizeof(T) || (at - storage_) % sizeof(T) != 0) {
            return;
        }
        obj_lock_.Take();
        inUse_[static_cast<size_t>(at - storage_) / sizeof(T)] = 0;
        pool_detail::poison(block, sizeof(T));
        obj_lock_.Give();
    }

    // The class's operator new: a block of the pool, or null when the pool is
    // exhausted (the new-expression then yields null and builds nothing).
    static void* allocate() noexcept
    {
        MemoryPoolMgr* pool = instance();
        return pool != nullptr ? pool->getMemoryBlock() : nullptr;
    }

    // The class's operator delete.
    static void release(void* block) noexcept
    {
        MemoryPoolMgr* pool = instance_.load(std::memory_order_acquire);
        if (pool != nullptr) {
            pool->freeMemoryBlock(block);
        }
    }

    // Blocks in use now (for diagnostics and tests).
    static uint32_t blocksInUse()
    {
        MemoryPoolMgr* pool = instance();
        if (pool == nullptr) {
            return 0;
        }
        uint32_t used = 0;
        obj_lock_.Take();
        for (uint32_t i = 0; i < N; ++i) {
            used += pool->inUse_[i];
        }
        obj_lock_.Give();
        return used;
    }

    MemoryPoolMgr(const MemoryPoolMgr&) = delete;
    MemoryPoolMgr& operator=(const MemoryPoolMgr&) = delete;

private:
    MemoryPoolMgr() = default;

    static MemoryPoolMgr* create()
    {
        auto* pool = new (std::nothrow) MemoryPoolMgr;
        if (pool == nullptr) {
            return nullptr;
        }
        pool->inUse_ = new (std::nothrow) uint8_t[N]();
        pool->storage_ = static_cast<unsigned char*>(
            ::operator new(size_t{N} * sizeof(T), std::align_val_t{alignof(T)}, std::nothrow));
        if (pool->inUse_ == nullptr || pool->storage_ == nullptr) {
            delete[] pool->inUse_;
            ::operator delete(pool->storage_, std::align_val_t{alignof(T)});
            delete pool;
            return nullptr;
        }
        pool_detail::poison(pool->storage_, size_t{N} * sizeof(T));
        return pool;
    }

    unsigned char* storage_ = nullptr;
    uint8_t* inUse_ = nullptr;

    static std::atomic<MemoryPoolMgr*> instance_;
    // Guards the pool's creation and every block operation.
    static Semaphore obj_lock_;
};

template <typename T, uint32_t N>
std::atomic<MemoryPoolMgr<T, N>*> MemoryPoolMgr<T, N>::instance_{nullptr};

// Base of a class T whose objects come from a pool of N blocks: its operator
// new hands out a block, or null when all N are in use (the new-expression
// then yields null and builds nothing: every caller tests for null); its
// operator delete gives the block back.
template <typename T, uint32_t N>
class CMF_PoolAllocated {
public:
    using Pool = MemoryPoolMgr<T, N>;

    static void* operator new(size_t) noexcept { return Pool::allocate(); }
    static void operator delete(void* block) noexcept { Pool::release(block); }
};

template <typename T, uint32_t N>
Semaphore MemoryPoolMgr<T, N>::obj_lock_;

}  // namespace lmsx
