#pragma once
// The most heap bytes the process held at once, over the bytes it held when
// counting began: counted by the sanitizer allocator's malloc and free hooks,
// which see every task's allocations. A build without a sanitizer allocator
// has no hooks: available() is false there.
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LMSX_ALLOCATION_HOOKS 1
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace lmsx::test {

class AllocationHighWater {
public:
    static bool available()
    {
#ifdef LMSX_ALLOCATION_HOOKS
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
        return installed;
#else
        return false;
#endif
    }

    // Counting starts from zero now.
    static void start()
    {
        held() = 0;
        peak() = 0;
        counting() = available();
    }
    // Counting stops; the highest count it reached.
    static int64_t stop()
    {
        counting() = false;
        return peak().load();
    }

private:
    static std::atomic<bool>& counting()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static std::atomic<int64_t>& held()
    {
        static std::atomic<int64_t> bytes{0};
        return bytes;
    }
    static std::atomic<int64_t>& peak()
    {
        static std::atomic<int64_t> bytes{0};
        return bytes;
    }
#ifdef LMSX_ALLOCATION_HOOKS
    static void onMalloc(const volatile void*, size_t size)
    {
        if (!counting()) {
            return;
        }
        const int64_t now = held().fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
        int64_t high = peak().load();
        while (now > high && !peak().compare_exchange_weak(high, now)) {
        }
    }
    static void onFree(const volatile void* p)
    {
        if (counting() && p != nullptr) {
            held().fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(p)));
        }
    }
#endif
};

}  // namespace lmsx::test
