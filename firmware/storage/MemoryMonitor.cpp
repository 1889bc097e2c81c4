// Snapshots of the system partition and their differences.
#include "storage/MemoryMonitor.h"

#include "vxworks/memPartLib.h"

namespace lmsx {

namespace {

// Byte counts wrap at 32 bits, as the partition's own counters do.
int32_t wrappingSum(int32_t a, uint32_t b)
{
    // Adding as unsigned keeps the overflow defined; a difference such as 0xFFFFFFF0 thus acts as
    // -16, and 100 becomes 84.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + b);
}

}  // namespace

// Constant-initialised, so a monitor that is itself a global in another file can take its id
// whatever the initialisation order.
std::atomic<uint32_t> MemoryMonitor::m_TotalInstances{0};

STATUS QueryMemoryUsage(uint32_t& bytesFree, uint32_t& bytesUsed)
{
    bytesFree = 0;
    bytesUsed = 0;
    MEM_PART_STATS stats{};
    STATUS status = memPartInfoGet(memSysPartId, &stats);
    if (status == OK) {
        bytesFree = stats.numBytesFree;
        bytesUsed = stats.numBytesAlloc;
    }
    return status;
}

MemoryMonitor::MemoryMonitor()
    : m_InstanceID(m_TotalInstances.fetch_add(1))
{
}

STATUS MemoryMonitor::RestartMonitor()
{
    // Monitoring starts even if the query fails; the baseline is then 0, and only the returned
    // status tells.
    STATUS status = QueryMemoryUsage(m_StartFree, m_StartUsed);
    m_DeltaFree = 0;
    m_DeltaUsed = 0;
    m_Monitoring = 1;
    return status;
}

void MemoryMonitor::StartMonitor()
{
    // Taking a new baseline while monitoring would drop the changes of the present period.
    if (m_Monitoring == 0) {
        QueryMemoryUsage(m_StartFree, m_StartUsed);
        m_Monitoring = 1;
    }
}

void MemoryMonitor::StopMonitor()
{
    if (m_Monitoring == 0) {
        return;
    }
    uint32_t bytesFree = 0;
    uint32_t bytesUsed = 0;
    QueryMemoryUsage(bytesFree, bytesUsed);
    // The period must be added before the baseline is cleared: used bytes going from 1000 to 1400
    // add 400.
    addPeriod(bytesFree, bytesUsed, m_DeltaFree, m_DeltaUsed);
    m_Monitoring = 0;
    m_StartFree = 0;
    m_StartUsed = 0;
}

void MemoryMonitor::ClearMonitor()
{
    m_DeltaFree = 0;
    m_DeltaUsed = 0;
    // A stopped monitor needs no baseline here, since StartMonitor takes a fresh one.
    if (m_Monitoring != 0) {
        QueryMemoryUsage(m_StartFree, m_StartUsed);
    }
}

void MemoryMonitor::ResetMonitor()
{
    m_Monitoring = 0;
    m_StartFree = 0;
    m_StartUsed = 0;
    m_DeltaFree = 0;
    m_DeltaUsed = 0;
}

STATUS MemoryMonitor::GetActiveBytes(uint32_t& bytesFree, uint32_t& bytesUsed) const
{
    return QueryMemoryUsage(bytesFree, bytesUsed);
}

uint32_t MemoryMonitor::GetActiveBytesFree() const
{
    uint32_t bytesFree = 0;
    uint32_t bytesUsed = 0;
    // The status is dropped, so a failed query reads as 0 bytes.
    GetActiveBytes(bytesFree, bytesUsed);
    return bytesFree;
}

uint32_t MemoryMonitor::GetActiveBytesUsed() const
{
    uint32_t bytesFree = 0;
    uint32_t bytesUsed = 0;
    GetActiveBytes(bytesFree, bytesUsed);
    return bytesUsed;
}

void MemoryMonitor::addPeriod(uint32_t bytesFree, uint32_t bytesUsed, int32_t& deltaFree, int32_t& deltaUsed) const
{
    // The unsigned difference may wrap: free bytes falling from 5000 to 4200 give 0xFFFFFCE0,
    // which wrappingSum adds as -800.
    deltaFree = wrappingSum(deltaFree, bytesFree - m_StartFree);
    deltaUsed = wrappingSum(deltaUsed, bytesUsed - m_StartUsed);
}

STATUS MemoryMonitor::GetDeltaBytes(int32_t& deltaFree, int32_t& deltaUsed) const
{
    uint32_t bytesFree = 0;
    uint32_t bytesUsed = 0;
    return GetMemorySnapshot(bytesFree, bytesUsed, deltaFree, deltaUsed);
}

int32_t MemoryMonitor::GetDeltaBytesFree() const
{
    int32_t deltas[2] = {};
    GetDeltaBytes(deltas[0], deltas[1]);
    return deltas[0];
}

int32_t MemoryMonitor::GetDeltaBytesUsed() const
{
    int32_t deltas[2] = {};
    GetDeltaBytes(deltas[0], deltas[1]);
    return deltas[1];
}

STATUS MemoryMonitor::GetMemorySnapshot(uint32_t& bytesFree, uint32_t& bytesUsed, int32_t& deltaFree,
                                        int32_t& deltaUsed) const
{
    STATUS status = QueryMemoryUsage(bytesFree, bytesUsed);
    // The finished periods' totals are copied and the present period is added to the copies only,
    // so repeated snapshots do not pile up: 400 stored and 100 since the baseline give 500.
    deltaFree = m_DeltaFree;
    deltaUsed = m_DeltaUsed;
    if (m_Monitoring != 0) {
        addPeriod(bytesFree, bytesUsed, deltaFree, deltaUsed);
    }
    return status;
}

}  // namespace lmsx
