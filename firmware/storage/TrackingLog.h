#pragma once
// The tracking log: classed and typed trace entries printed on the console,
// each with a time stamp (by default the time since the previous entry).
// Entries are only printed, never stored. The target shell chooses which
// entries appear with the TrackingLog* commands below.
#include <atomic>
#include <cstdint>

#include "storage/TrackingTimer.h"

namespace lmsx {

enum TrackEntryType : uint32_t {
    TRACK_INFO = 1,
    TRACK_WARNING = 2,
    TRACK_FAILURE = 4,
    TRACK_TESTING = 8,
    TRACK_DEBUG = 128
};

enum TrackEntryClass : uint32_t {
    TRACK_MEMORY = 0x1,
    TRACK_COMMS = 0x2,
    TRACK_TIMING = 0x4,
    TRACK_INTERRUPT = 0x8,
    TRACK_CALLBACK = 0x10,
    TRACK_THREAD = 0x20,
    TRACK_TASK = 0x40,
    TRACK_SEMAPHORE = 0x80,
    TRACK_MUTEX = 0x100,
    TRACK_EVENT = 0x200,
    TRACK_PERSISTENCE = 0x400,
    TRACK_LOGGING = 0x800,
    TRACK_ALGORITHM = 0x1000,
    TRACK_TOOL = 0x2000,
    TRACK_PLAYBACK = 0x4000,
    TRACK_RESERVED_DEBUG = 0x80000000u
};

// One set for the whole system; written by the shell commands below. C names,
// so that the target shell finds them.
extern "C" {
extern std::atomic<uint32_t> tl_EntryTypeMask;   // types printed; WARNING and FAILURE at start
extern std::atomic<uint32_t> tl_EntryClassMask;  // classes printed; all at start
extern std::atomic<uint32_t> tl_TotalEntries;    // entries printed so far
extern std::atomic<int32_t> tl_LogEnabled;
extern std::atomic<int32_t> tl_LogDeltas;        // stamps give the time since the previous entry
extern TrackingTimer tl_AbsoluteTimer;           // time since the first entry (absolute mode)
extern TrackingTimer tl_DeltaTimer;              // time since the previous entry (delta mode)
}

// Prints an entry when the log is enabled and every bit of its class and of
// its type is enabled in the masks (class 0 and type 0 always pass). Any task,
// never waits; each entry reaches the console in one write, whole, though
// entries of several tasks may come out in any order.
void __TrackEntry(uint32_t entryClass, uint32_t entryType, const char* label, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// An entry of type DEBUG and class RESERVED_DEBUG, printed when both debug bits are enabled.
void __DebugEntry(const char* label, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "INFO", "WARNING", ...; "?????" for any other value, combinations included.
const char* TypeToText(uint32_t entryType);
const char* ClassToText(uint32_t entryClass);

// Shell commands with C names; each gives 0 and confirms with an INFO entry
// of class LOGGING.
extern "C" {
int TrackingLogEnable();
int TrackingLogDisable();
int TrackingLogHideDebug();
int TrackingLogShowDebug();
// There is no command that switches delta stamps off again.
int TrackingLogDeltas();
int TrackingLogResetTypeMask();
int TrackingLogResetClassMask();
int TrackingLogAddTypeMask(uint32_t bits);
int TrackingLogRemoveTypeMask(uint32_t bits);
int TrackingLogAddClassMask(uint32_t bits);
int TrackingLogRemoveClassMask(uint32_t bits);
}

}  // namespace lmsx
