#pragma once
// Free and used bytes of the system partition, and their changes over
// monitoring periods. A monitor belongs to its user (no locking).
#include <atomic>
#include <cstdint>

#include "vxworks/vxTypes.h"

namespace lmsx {

// The system partition's free and allocated bytes (both 0 on failure); the result of memPartInfoGet.
STATUS QueryMemoryUsage(uint32_t& bytesFree, uint32_t& bytesUsed);

class MemoryMonitor {
public:
    MemoryMonitor();
    virtual ~MemoryMonitor() = default;
    MemoryMonitor(const MemoryMonitor&) = delete;
    MemoryMonitor& operator=(const MemoryMonitor&) = delete;

    // Monitors from now with the deltas cleared.
    STATUS RestartMonitor();
    // Resumes monitoring, keeping the deltas; does nothing while monitoring.
    void StartMonitor();
    // Adds the present period to the deltas and stops.
    void StopMonitor();
    // Deltas 0; monitoring goes on from now.
    void ClearMonitor();
    // Everything but the instance id back to 0.
    void ResetMonitor();
    int32_t IsMonitoring() const { return m_Monitoring; }
    uint32_t GetInstanceID() const { return m_InstanceID; }

    STATUS GetActiveBytes(uint32_t& bytesFree, uint32_t& bytesUsed) const;
    uint32_t GetActiveBytesFree() const;
    uint32_t GetActiveBytesUsed() const;
    // The deltas of the finished periods plus, while monitoring, the present one.
    STATUS GetDeltaBytes(int32_t& deltaFree, int32_t& deltaUsed) const;
    int32_t GetDeltaBytesFree() const;
    int32_t GetDeltaBytesUsed() const;
    // Present bytes and deltas from one query.
    STATUS GetMemorySnapshot(uint32_t& bytesFree, uint32_t& bytesUsed, int32_t& deltaFree, int32_t& deltaUsed) const;

private:
    void addPeriod(uint32_t bytesFree, uint32_t bytesUsed, int32_t& deltaFree, int32_t& deltaUsed) const;

    static std::atomic<uint32_t> m_TotalInstances;

    uint32_t m_InstanceID;
    int32_t m_Monitoring = 0;
    uint32_t m_StartFree = 0;
    uint32_t m_StartUsed = 0;
    int32_t m_DeltaFree = 0;
    int32_t m_DeltaUsed = 0;
};

}  // namespace lmsx
