// Tracking-log entries and the shell commands that filter them.
#include "storage/TrackingLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "vxworks/boundedFormat.h"
#include "vxworks/console.h"

namespace lmsx {

extern "C" {
// Each request to log goes through passes, which tests the enable word and both masks, and then
// printEntry, which builds the stamp, labels and message in one string and hands it to conPuts.
// The shell commands change the same atomic words that passes reads, so a change takes effect from
// the next entry on. They confirm through the same filter, so the order of changing a setting and
// confirming it decides whether the confirmation appears. With the masks set here INFO is off, so
// confirmations stay silent until that type bit is added.
std::atomic<uint32_t> tl_EntryTypeMask{TRACK_WARNING | TRACK_FAILURE};
std::atomic<uint32_t> tl_EntryClassMask{0xFFFFFFFFu};
std::atomic<uint32_t> tl_TotalEntries{0};
std::atomic<int32_t> tl_LogEnabled{1};
std::atomic<int32_t> tl_LogDeltas{1};
TrackingTimer tl_AbsoluteTimer;
TrackingTimer tl_DeltaTimer;
}

namespace {

const char kLogLabel[] = "TrackingLog";

// Bounded as every console print is: a format cannot make an entry take
// the sensor's memory.
void appendFormatted(std::string& out, const char* format, va_list args)
{
    // A null format leaves the entry with its stamp line and an empty message.
    if (format == nullptr) {
        return;
    }
    formatInPieces(format, args, [&out](const char* text, size_t length) { out.append(text, length); });
}

void appendFormatted(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendFormatted(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // A va_list argument matches the other overload exactly, and an ellipsis ranks last in
    // overload resolution, so this call does not recurse into itself.
    appendFormatted(out, format, args);
    va_end(args);
}

// One entry, printed by one console write so that entries of several tasks
// never mix within a line. Any task may be in here at once: the count and the
// timers are atomic words, and nothing waits, so a task preempted mid-entry
// holds up no other and every entry is printed.
void printEntry(uint32_t entryClass, uint32_t entryType, const char* label, const char* format, va_list args)
{
    // Read once, so that the choice of stamp and the restart at the end agree even if the setting
    // changes while the entry is being built.
    const bool deltas = tl_LogDeltas.load() != 0;
    if (label == nullptr) {
        label = "";
    }
    std::string text;
    // fetch_add gives the value before the addition, so the first entry is T0001. Entries count in
    // absolute mode too, though their stamp does not show the number.
    const uint32_t count = tl_TotalEntries.fetch_add(1) + 1;
    if (deltas) {
        uint32_t s = 0, ms = 0, us = 0;
        tl_DeltaTimer.GetValues(s, ms, us);
        appendFormatted(text, "\n[T%04u:%04u.%03u.%03u] %s {%s} %s\n  ", count, s, ms, us, TypeToText(entryType),
                        ClassToText(entryClass), label);
    } else {
        uint32_t d = 0, h = 0, m = 0, s = 0, us = 0;
        tl_AbsoluteTimer.GetValues(d, h, m, s, us);
        // The first entry shows zero and starts the clock.
        if (tl_AbsoluteTimer.IsRecording() == 0) {
            tl_AbsoluteTimer.RestartTimer();
        }
        appendFormatted(text, "\n[%ud:%02uh:%02um:%02us.%06u] %s {%s} %s\n  ", d, h, m, s, us,
                        TypeToText(entryType), ClassToText(entryClass), label);
    }
    appendFormatted(text, format, args);
    text += '\n';
    conPuts(text.c_str());
    // Restarted only after the console write, so the next delta leaves out the time this entry
    // took to print. Entries in absolute mode do not touch this timer.
    if (deltas) {
        tl_DeltaTimer.RestartTimer();
    }
}

// Every requested bit must be set in the mask, not just one of them. With type mask 6, type 6
// passes, but 0x84 gives 0x84 & 6 = 4, which differs from 0x84, and is dropped.
bool passes(uint32_t entryClass, uint32_t entryType)
{
    return tl_LogEnabled.load() != 0 && (entryClass & tl_EntryClassMask.load()) == entryClass &&
           (entryType & tl_EntryTypeMask.load()) == entryType;
}

// Goes through the same filter as other entries, so a command can succeed and print nothing.
void confirm(const char* format, ...) __attribute__((format(printf, 1, 2)));
void confirm(const char* format, ...)
{
    if (!passes(TRACK_LOGGING, TRACK_INFO)) {
        return;
    }
    va_list args;
    va_start(args, format);
    printEntry(TRACK_LOGGING, TRACK_INFO, kLogLabel, format, args);
    va_end(args);
}

// Sets or clears bits of a mask, then confirms with the new mask.
int changeMask(std::atomic<uint32_t>& mask, uint32_t bits, bool add, const char* which)
{
    // The fetch operations give the old mask, so the same change is applied again to get the new
    // one without a second load that could pick up another task's change. Adding 0x80 to 6 gives
    // 0x86.
    uint32_t now = add ? (mask.fetch_or(bits) | bits) : (mask.fetch_and(~bits) & ~bits);
    confirm("The Entry %s Mask Was %s {Mask=0x%08X}", which, add ? "Added" : "Removed", now);
    return 0;
}

}  // namespace

void __TrackEntry(uint32_t entryClass, uint32_t entryType, const char* label, const char* format, ...)
{
    if (!passes(entryClass, entryType)) {
        return;
    }
    va_list args;
    va_start(args, format);
    printEntry(entryClass, entryType, label, format, args);
    va_end(args);
}

void __DebugEntry(const char* label, const char* format, ...)
{
    // Tested before the arguments are touched, so a filtered debug entry costs three atomic loads
    // and no formatting.
    if (!passes(TRACK_RESERVED_DEBUG, TRACK_DEBUG)) {
        return;
    }
    va_list args;
    va_start(args, format);
    printEntry(TRACK_RESERVED_DEBUG, TRACK_DEBUG, label, format, args);
    va_end(args);
}

const char* TypeToText(uint32_t entryType)
{
    switch (entryType) {
    case TRACK_INFO: return "INFO";
    case TRACK_WARNING: return "WARNING";
    case TRACK_FAILURE: return "FAILURE";
    case TRACK_TESTING: return "TESTING";
    case TRACK_DEBUG: return "DEBUG";
    default: return "?????";
    }
}

const char* ClassToText(uint32_t entryClass)
{
    switch (entryClass) {
    case TRACK_MEMORY: return "MEMORY";
    case TRACK_COMMS: return "COMMS";
    case TRACK_TIMING: return "TIMING";
    case TRACK_INTERRUPT: return "INTERRUPT";
    case TRACK_CALLBACK: return "CALLBACK";
    case TRACK_THREAD: return "THREAD";
    case TRACK_TASK: return "TASK";
    case TRACK_SEMAPHORE: return "SEMAPHORE";
    case TRACK_MUTEX: return "MUTEX";
    case TRACK_EVENT: return "EVENT";
    case TRACK_PERSISTENCE: return "PERSISTENCE";
    case TRACK_LOGGING: return "LOGGING";
    case TRACK_ALGORITHM: return "ALGORITHM";
    case TRACK_TOOL: return "TOOL";
    case TRACK_PLAYBACK: return "PLAYBACK";
    case TRACK_RESERVED_DEBUG: return "RESERVED_DEBUG";
    default: return "?????";
    }
}

extern "C" {

int TrackingLogEnable()
{
    if (tl_LogEnabled.load() == 0) {
        // Set before confirming, since passes drops everything while the log is off.
        tl_LogEnabled = 1;
        confirm("The Log Is Now Enabled");
    }
    return 0;
}

int TrackingLogDisable()
{
    if (tl_LogEnabled.load() != 0) {
        // Confirmed while the log is still on; after the store the entry would be filtered out.
        confirm("The Log Has Been Disabled");
        tl_LogEnabled = 0;
    }
    return 0;
}

int TrackingLogHideDebug()
{
    tl_EntryClassMask &= ~static_cast<uint32_t>(TRACK_RESERVED_DEBUG);
    // Clearing the type bit also hides DEBUG entries of other classes, such as MEMORY, not only
    // those of __DebugEntry.
    tl_EntryTypeMask &= ~static_cast<uint32_t>(TRACK_DEBUG);
    confirm("All Debug Entries Disabled");
    return 0;
}

int TrackingLogShowDebug()
{
    tl_EntryClassMask |= TRACK_RESERVED_DEBUG;
    tl_EntryTypeMask |= TRACK_DEBUG;
    confirm("All Debug Entries Enabled");
    return 0;
}

int TrackingLogDeltas()
{
    if (tl_LogDeltas.load() == 0) {
        tl_LogDeltas = 1;
        // If this prints, its delta runs from the last entry printed in delta mode, because
        // entries in absolute mode did not restart that timer.
        confirm("Delta Log Times Are Now Enabled");
    }
    return 0;
}

int TrackingLogResetTypeMask()
{
    // Confirmed first, because a zero mask lets only type 0 through and would drop this INFO
    // entry. Types must then be added back one by one or as combined bits.
    confirm("The Entry Type Mask Was Reset");
    tl_EntryTypeMask = 0;
    return 0;
}

int TrackingLogResetClassMask()
{
    confirm("The Entry Class Mask Was Reset");
    tl_EntryClassMask = 0;
    return 0;
}

int TrackingLogAddTypeMask(uint32_t bits)
{
    return changeMask(tl_EntryTypeMask, bits, true, "Type");
}

int TrackingLogRemoveTypeMask(uint32_t bits)
{
    // Removing INFO takes effect before the confirmation, which is then dropped; removing LOGGING
    // from the class mask does the same.
    return changeMask(tl_EntryTypeMask, bits, false, "Type");
}

int TrackingLogAddClassMask(uint32_t bits)
{
    return changeMask(tl_EntryClassMask, bits, true, "Class");
}

int TrackingLogRemoveClassMask(uint32_t bits)
{
    return changeMask(tl_EntryClassMask, bits, false, "Class");
}

}  // extern "C"

}  // namespace lmsx
