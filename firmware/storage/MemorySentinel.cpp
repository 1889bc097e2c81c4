// Memory sentinels and their shell commands.
#include "storage/MemorySentinel.h"

#include <cstdio>

#include "storage/TrackingLog.h"

namespace lmsx {

// Logs how the used bytes of the system partition change between calls, on top of MemoryMonitor.
// Reset sets the baseline and the last used count; ShowDeltas takes one snapshot and, unless
// forced, stays silent when the used bytes are unchanged. The shell commands share one global
// sentinel, which reports once more when destroyed.
MemorySentinel ShellMemorySentinel("Shell", true);

MemorySentinel::MemorySentinel(const char* name, bool reportAtDestruction)
    : m_Name(name), m_ReportAtDestruction(reportAtDestruction)
{
    Reset();
}

MemorySentinel::~MemorySentinel()
{
    if (m_ReportAtDestruction) {
        ShowDeltas("Destructor", true);
    }
}

void MemorySentinel::Reset()
{
    RestartMonitor();
    m_LastUsed = GetActiveBytesUsed();
}

void MemorySentinel::ShowDeltas(const char* place, bool force)
{
    uint32_t bytesFree = 0;
    uint32_t bytesUsed = 0;
    int32_t deltaFree = 0;
    int32_t deltaUsed = 0;
    GetMemorySnapshot(bytesFree, bytesUsed, deltaFree, deltaUsed);
    // Only the total is compared, so an allocation and a free of equal size in between go
    // unnoticed.
    if (!force && bytesUsed == m_LastUsed) {
        return;
    }
    const char* name = m_Name != nullptr ? m_Name : "";
    const char* at = place != nullptr ? place : "";
    char label[256];
    if (force) {
        std::snprintf(label, sizeof label, "Sentinel(%s @ %s) MEMORY STATUS", name, at);
    } else {
        std::snprintf(label, sizeof label, "Sentinel(%s @ %s) DETECTED MEMORY CHANGE", name, at);
    }
    // DeltaUsed counts from the baseline, LastDelta from the previous entry or Reset: baseline
    // 1000, last 1400 and now 1300 give 300 and -100.
    __TrackEntry(TRACK_MEMORY, TRACK_DEBUG, label, "Free<%08u> Used<%08u> DeltaUsed<%08d> LastDelta<%08d>", bytesFree,
                 bytesUsed, deltaUsed, static_cast<int32_t>(bytesUsed - m_LastUsed));
    m_LastUsed = bytesUsed;
}

void MemorySentinel::ShowDeltas(int32_t index, bool force)
{
    char place[32];
    std::snprintf(place, sizeof place, "Index=%d", static_cast<int>(index));
    ShowDeltas(place, force);
}

extern "C" {

int MMReset()
{
    ShellMemorySentinel.Reset();
    return 0;
}

int MMInfo()
{
    // The masks are added first so that they already apply to the entry made below.
    TrackingLogAddClassMask(TRACK_MEMORY);
    TrackingLogAddTypeMask(TRACK_DEBUG);
    ShellMemorySentinel.ShowDeltas("Prompt", true);
    return 0;
}

}  // extern "C"

}  // namespace lmsx
