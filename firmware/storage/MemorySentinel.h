#pragma once
// A named memory monitor that reports changes of the used bytes through the
// tracking log (class MEMORY, type DEBUG), and the shell's own sentinel.
#include <cstdint>

#include "storage/MemoryMonitor.h"

namespace lmsx {

class MemorySentinel : public MemoryMonitor {
public:
    // name is kept as given (not copied): it must outlive the sentinel.
    MemorySentinel(const char* name, bool reportAtDestruction);
    // Reports the status with the place "Destructor" when asked to at construction.
    ~MemorySentinel() override;

    // Monitors from now; the used bytes now become the last reported ones.
    void Reset();
    // Reports when forced, or when the used bytes changed since the last report.
    void ShowDeltas(const char* place, bool force);
    // The same with the place "Index=<index>".
    void ShowDeltas(int32_t index, bool force);

private:
    const char* m_Name;
    uint32_t m_LastUsed = 0;
    bool m_ReportAtDestruction;
};

// The sentinel named "Shell", reset when the module is loaded.
extern MemorySentinel ShellMemorySentinel;

// Shell commands with C names; each gives 0.
extern "C" {
int MMReset();
// Enables MEMORY and DEBUG entries, then reports the shell sentinel's status.
int MMInfo();
}

}  // namespace lmsx
