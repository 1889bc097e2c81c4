// The inspection log's queue and its three strategies.
#include "bindings/InspLogQueue.h"

#include <algorithm>

namespace lmsx {

// Holds the logged iterations in a vector with the oldest at the front: pop takes the first
// element and push appends. The strategies differ in what push does at capacity: FIFO refuses,
// while the two ring forms first let makeRoomAt drop an entry. Entries arrive by value, so a
// refused one is deleted when push returns.
InspLogQueue::InspLogQueue(TY_INSP_LOG_STRATEGY strategy, int32_t capacity)
    : m_strategy(strategy), m_capacity(std::max(capacity, 1))
{
    m_entries.reserve(static_cast<size_t>(m_capacity));
}

InspLogQueue::~InspLogQueue() { flush(); }

std::unique_ptr<InspLogQueue> InspLogQueue::create(int32_t strategy, int32_t capacity)
{
    switch (strategy) {
    case LOGFIFO:
        return std::make_unique<InspLogQueueFIFO>(capacity);
    case LOGRing:
        return std::make_unique<InspLogQueueRing>(capacity);
    default:
        return std::make_unique<InspLogQueueFIFORing>(capacity);
    }
}

int InspLogQueue::pop(std::unique_ptr<InspectionData>& entry)
{
    if (m_entries.empty()) {
        entry.reset();
        return -1;
    }
    entry = std::move(m_entries.front());
    m_entries.erase(m_entries.begin());
    return 0;
}

void InspLogQueue::flush() { m_entries.clear(); }

void InspLogQueue::flush(int32_t inspection)
{
    std::erase_if(m_entries, [inspection](const std::unique_ptr<InspectionData>& entry) {
        return entry->inspection_number == inspection;
    });
}

void InspLogQueue::makeRoomAt(size_t position)
{
    // The position test ends the loop when no entry lies at that index, so erase is not given an
    // iterator past the last entry.
    while (get_count() >= m_capacity && position < m_entries.size()) {
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(position));
    }
}

int InspLogQueueFIFO::push(std::unique_ptr<InspectionData> entry)
{
    if (is_full() || is_locked()) {
        return -1;
    }
    m_entries.push_back(std::move(entry));
    return 0;
}

int InspLogQueueRing::push(std::unique_ptr<InspectionData> entry)
{
    if (is_locked()) {
        return -1;
    }
    makeRoomAt(0);
    m_entries.push_back(std::move(entry));
    return 0;
}

InspLogQueueFIFORing::InspLogQueueFIFORing(int32_t capacity)
    : InspLogQueue(LOGFIFORing, capacity), m_fifo_size(static_cast<size_t>(m_capacity / 2))
{
}

int InspLogQueueFIFORing::push(std::unique_ptr<InspectionData> entry)
{
    if (is_locked()) {
        return -1;
    }
    // With capacity 10, m_fifo_size is 5: a full queue loses index 5, the oldest of the ring half,
    // and indexes 0 to 4 stay. With capacity 1 it is 0, so the single entry is replaced.
    makeRoomAt(m_fifo_size);
    m_entries.push_back(std::move(entry));
    return 0;
}

}  // namespace lmsx
