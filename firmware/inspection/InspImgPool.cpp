// The inspection image pool.
#include "inspection/InspImgPool.h"

#include <new>

#include "hal/CamHal.h"
#include "hal/Imager.h"
#include "runtime/portstead/MutexHold.h"

namespace lmsx {

// Lends out image buffers that are allocated once, so borrowing and returning only change an
// in-use mark. initialize has to succeed first; until then the getters answer null and returns are
// refused. A borrowed buffer is recognised again by its address alone. One mutex guards the
// creation of the pool and another its slots.
InspImgPool* InspImgPool::instance = nullptr;
SEM_ID InspImgPool::m_sync_pool_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
SEM_ID InspImgPool::m_sync_pool_sem = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

InspImgPool* InspImgPool::getInstance()
{
    MutexHold hold(m_sync_pool_singleton);
    if (instance == nullptr) {
        instance = new InspImgPool();
    }
    return instance;
}

InspImgPool::~InspImgPool() { release(); }

// Takes no lock itself: initialize calls it with the pool mutex held. Deleting a null buffer does
// nothing, so a half-filled pool can be released too.
void InspImgPool::release()
{
    for (Slot& slot : m_slots) {
        delete[] slot.buffer;
        slot = Slot{};
    }
    delete[] m_fullFov.buffer;
    m_fullFov = Slot{};
    m_count = 0;
    m_initialized = 0;
}

bool InspImgPool::initialize(int32_t count, uint32_t width, uint32_t height)
{
    MutexHold hold(m_sync_pool_sem);
    if (m_initialized != 0) {
        return true;
    }
    if (count < 0 || count > MAX_BUFFERS) {
        return false;
    }
    CamHal* hal = CamHal::Instance();
    if (hal == nullptr || hal->getImager() == nullptr) {
        return false;
    }
    uint32_t maxWidth = 0;
    uint32_t maxHeight = 0;
    hal->getMaxFov(maxWidth, maxHeight);

    const size_t bufferSize = static_cast<size_t>(width) * height;
    // The largest coordinates are inclusive, hence the + 1: 127 and 99 give 128 * 100 = 12800
    // bytes.
    const size_t fullFovSize = (static_cast<size_t>(maxWidth) + 1) * (static_cast<size_t>(maxHeight) + 1);
    m_fullFov.buffer = new (std::nothrow) uint8_t[fullFovSize];
    bool allocated = m_fullFov.buffer != nullptr;
    // Stops at the first failed allocation; release then frees what was obtained before it.
    for (int32_t i = 0; allocated && i < count; ++i) {
        m_slots[i].buffer = new (std::nothrow) uint8_t[bufferSize];
        allocated = m_slots[i].buffer != nullptr;
    }
    if (!allocated) {
        release();
        return false;
    }
    // Reached only with every buffer in place. A failed call leaves the flag at 0, so a later call
    // may try again.
    m_count = count;
    m_initialized = 1;
    return true;
}

uint8_t* InspImgPool::getImageBuffer()
{
    MutexHold hold(m_sync_pool_sem);
    for (int32_t i = 0; m_initialized != 0 && i < m_count; ++i) {
        if (m_slots[i].inUse == 0) {
            m_slots[i].inUse = 1;
            return m_slots[i].buffer;
        }
    }
    return nullptr;
}

uint8_t* InspImgPool::getFullFOVBuffer()
{
    MutexHold hold(m_sync_pool_sem);
    if (m_initialized == 0 || m_fullFov.inUse != 0) {
        return nullptr;
    }
    m_fullFov.inUse = 1;
    return m_fullFov.buffer;
}

bool InspImgPool::returnImageBuffer(const uint8_t* buffer)
{
    MutexHold hold(m_sync_pool_sem);
    if (m_initialized == 0 || buffer == nullptr) {
        return false;
    }
    bool freed = false;
    for (int32_t i = 0; i < m_count; ++i) {
        // The mark must be set as well: giving the same buffer back twice answers false the second
        // time.
        if (m_slots[i].inUse != 0 && m_slots[i].buffer == buffer) {
            m_slots[i].inUse = 0;
            freed = true;
            break;
        }
    }
    if (m_fullFov.inUse != 0 && m_fullFov.buffer == buffer) {
        m_fullFov.inUse = 0;
        freed = true;
    }
    return freed;
}

}  // namespace lmsx
