#pragma once
// The inspection log's queue of logged iterations, oldest first, with its
// three strategies for a full queue:
//   InspLogQueueFIFO      refuses new entries while full
//   InspLogQueueRing      drops the oldest entry for the new one
//   InspLogQueueFIFORing  keeps the first half (the entries logged first
//                         since the queue was last emptied) and treats the
//                         other half as a ring
// Every queue refuses entries while it is locked. The queue owns its
// entries: a refused or displaced entry is deleted, pop hands one to the
// caller. No lock of its own: the log control guards it with its queue mutex.
#include <cstdint>
#include <memory>
#include <vector>

#include "inspection/InspectionData.h"
#include "storage/LMSXFileIOTypes.h"

namespace lmsx {

using TY_INSP_LOG_STRATEGY = TY_FILEIO_INSP_LOG_STRATEGY;

class InspLogQueue {
public:
    // A capacity below 1 is taken as 1.
    InspLogQueue(TY_INSP_LOG_STRATEGY strategy, int32_t capacity);
    virtual ~InspLogQueue();
    InspLogQueue(const InspLogQueue&) = delete;
    InspLogQueue& operator=(const InspLogQueue&) = delete;

    // The oldest entry, now the caller's: 0; -1 and null when empty.
    virtual int pop(std::unique_ptr<InspectionData>& entry);
    // 0 when the entry was kept; -1 when it was refused (and deleted).
    virtual int push(std::unique_ptr<InspectionData> entry) = 0;
    // Deletes every entry.
    virtual void flush();
    // Deletes the entries of one inspection number; the others keep their order.
    virtual void flush(int32_t inspection);
    // Whether a push would be refused for want of room.
    virtual bool is_full() const { return false; }

    int32_t get_count() const { return static_cast<int32_t>(m_entries.size()); }
    bool is_empty() const { return m_entries.empty(); }
    TY_INSP_LOG_STRATEGY get_strategy() const { return m_strategy; }
    void lock_queue() { m_locked = true; }
    void unlock_queue() { m_locked = false; }
    bool is_locked() const { return m_locked; }

    // A new empty queue: 0 FIFO, 1 Ring, any other value FIFORing.
    static std::unique_ptr<InspLogQueue> create(int32_t strategy, int32_t capacity);

protected:
    // Drops the entry at that position (oldest is 0) until there is room.
    void makeRoomAt(size_t position);

    TY_INSP_LOG_STRATEGY m_strategy;
    int32_t m_capacity;
    std::vector<std::unique_ptr<InspectionData>> m_entries;
    bool m_locked = false;
};

class InspLogQueueFIFO : public InspLogQueue {
public:
    explicit InspLogQueueFIFO(int32_t capacity) : InspLogQueue(LOGFIFO, capacity) {}
    int push(std::unique_ptr<InspectionData> entry) override;
    bool is_full() const override { return get_count() >= m_capacity; }
};

class InspLogQueueRing : public InspLogQueue {
public:
    explicit InspLogQueueRing(int32_t capacity) : InspLogQueue(LOGRing, capacity) {}
    int push(std::unique_ptr<InspectionData> entry) override;
};

class InspLogQueueFIFORing : public InspLogQueue {
public:
    explicit InspLogQueueFIFORing(int32_t capacity);
    int push(std::unique_ptr<InspectionData> entry) override;

private:
    // The entries that stay: half the capacity, rounded down.
    size_t m_fifo_size;
};

}  // namespace lmsx
