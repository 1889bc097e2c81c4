#pragma once
// The image buffers of logged and captured iterations: up to 20 equal
// buffers for the inspection log's image copies and one buffer for a full
// field of view, used by the capture. Allocated once by initialize and kept
// for the whole run; a user borrows a buffer until it gives it back. Spares
// the Tcl task a heap allocation per logged iteration and bounds the memory
// that queued log entries hold. Every operation holds the pool's mutex, so
// any task may call.
#include <cstdint>

#include "vxworks/semLib.h"

namespace lmsx {

class InspImgPool {
public:
    static constexpr int32_t MAX_BUFFERS = 20;

    // The pool, created on first use under m_sync_pool_singleton.
    static InspImgPool* getInstance();

    // An empty pool (not initialised); the module uses getInstance.
    InspImgPool() = default;
    ~InspImgPool();
    InspImgPool(const InspImgPool&) = delete;
    InspImgPool& operator=(const InspImgPool&) = delete;

    // Once: count buffers of width x height bytes and one full-field-of-view
    // buffer of (largest width + 1) x (largest height + 1) bytes, the largest
    // field of view being the camera facade's imager's. False, allocating
    // nothing, for a count outside 0..MAX_BUFFERS, without a facade or
    // imager, or when memory is short. A later call answers whether the
    // pool is initialised and changes nothing.
    bool initialize(int32_t count, uint32_t width, uint32_t height);
    // The first free pooled buffer in slot order, now taken; null when none
    // is free or the pool is not initialised.
    uint8_t* getImageBuffer();
    // The full-field-of-view buffer, now taken; null while it is taken or
    // before initialize.
    uint8_t* getFullFOVBuffer();
    // Frees the slot of a taken buffer of the pool with that address. False
    // when the address is none of the pool's taken buffers (the caller then
    // frees it itself) or the pool is not initialised.
    bool returnImageBuffer(const uint8_t* buffer);

private:
    struct Slot {
        int32_t inUse = 0;
        uint8_t* buffer = nullptr;
    };

    static InspImgPool* instance;
    static SEM_ID m_sync_pool_singleton;
    static SEM_ID m_sync_pool_sem;

    void release();

    int32_t m_initialized = 0;
    int32_t m_count = 0;
    Slot m_slots[MAX_BUFFERS];
    Slot m_fullFov;
};

}  // namespace lmsx
