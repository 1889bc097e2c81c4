/*
 * Checks the tracking log through its printed text: how entries are stamped, which masks let them
 * through, what the shell commands change, and what happens when several tasks write at once. The
 * settings are process-wide globals, so the fixture resets them around each test, puts a
 * hand-moved clock in place of the time base and captures the console. Table-driven tests make a
 * further state and capture per row, so that rows do not affect each other. The concurrency tests
 * spawn tasks that report back through atomics, polled with a bounded wait.
 */
#include "storage/TrackingLog.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FakeTimeBase.h"
#include "TrackingLogState.h"
#include "vxworks/console.h"
#include "vxworks/semLib.h"
#include "vxworks/taskLib.h"

using namespace lmsx;

namespace {

// Members are destroyed in reverse order: the capture ends first, then the fake clock, and the
// settings are reset last.
class TrackingLogTest : public ::testing::Test {
protected:
    TrackingLogState state;
    FakeTimeBase clock{1000};
    ConsoleCapture console;

    // Searches everything captured since the test began, so a negative check also covers entries
    // made earlier.
    bool printed(const std::string& text) const { return console.text().find(text) != std::string::npos; }
};

TEST_F(TrackingLogTest, DeltaStampsGiveTheTimeSinceThePreviousEntry)
{
    __TrackEntry(TRACK_PERSISTENCE, TRACK_FAILURE, "Load", "bad value %d", 7);
    // The first entry has no previous one to measure from, so its delta is zero although the clock
    // stands at 1000. The stamp reads count, seconds, milliseconds, microseconds.
    EXPECT_EQ(console.text(), "\n[T0001:0000.000.000] FAILURE {PERSISTENCE} Load\n  bad value 7\n");
    clock.advance(2 * S + 5 * MS + 3 * US);
    __TrackEntry(TRACK_PERSISTENCE, TRACK_WARNING, "Load", "default %s", "used");
    // Only this 1 ms shows in the third stamp, 0000.001.000, and not the 2.006.003 since the first
    // entry.
    clock.advance(MS);
    __TrackEntry(TRACK_TIMING, TRACK_FAILURE, "Stq", "late");
    EXPECT_EQ(console.text(),
              "\n[T0001:0000.000.000] FAILURE {PERSISTENCE} Load\n  bad value 7\n"
              "\n[T0002:0002.005.003] WARNING {PERSISTENCE} Load\n  default used\n"
              "\n[T0003:0000.001.000] FAILURE {TIMING} Stq\n  late\n");
    EXPECT_EQ(tl_TotalEntries, 3u);
}

TEST_F(TrackingLogTest, AbsoluteStampsStartAtTheFirstEntry)
{
    tl_LogDeltas = 0;
    // These 5 s pass before any entry and must not show: the first stamp is still zero.
    clock.advance(5 * S);
    __TrackEntry(TRACK_TOOL, TRACK_FAILURE, "Barcode", "init");
    // 86400 s make the day, 3600 s the hour, 2 * 60 s the minutes and 3 s the seconds; with 4 us
    // the stamp is 1d:01h:02m:03s.000004.
    clock.advance((86400 + 3600 + 2 * 60 + 3) * S + 4 * US);
    __TrackEntry(TRACK_TOOL, TRACK_FAILURE, "Barcode", "init");
    EXPECT_EQ(console.text(),
              "\n[0d:00h:00m:00s.000000] FAILURE {TOOL} Barcode\n  init\n"
              "\n[1d:01h:02m:03s.000004] FAILURE {TOOL} Barcode\n  init\n");
}

struct FilterCase {
    const char* what;
    std::function<void()> setup;
    uint32_t entryClass;
    uint32_t entryType;
    const char* header;  // null: nothing printed
};

TEST_F(TrackingLogTest, EntriesPassOnlyWithAllTheirBitsEnabled)
{
    const std::vector<FilterCase> cases = {
        {"INFO is off at start", [] {}, TRACK_COMMS, TRACK_INFO, nullptr},
        {"INFO once added", [] { tl_EntryTypeMask |= TRACK_INFO; }, TRACK_COMMS, TRACK_INFO, "INFO {COMMS}"},
        {"two classes together", [] {}, TRACK_MEMORY | TRACK_COMMS, TRACK_WARNING, "WARNING {?????}"},
        {"one of two classes off", [] { tl_EntryClassMask &= ~uint32_t{TRACK_COMMS}; }, TRACK_MEMORY | TRACK_COMMS,
         TRACK_WARNING, nullptr},
        {"two types together", [] {}, TRACK_TASK, TRACK_WARNING | TRACK_FAILURE, "????? {TASK}"},
        {"class 0 passes a cleared mask", [] { tl_EntryClassMask = 0; }, 0, TRACK_FAILURE, "FAILURE {?????}"},
        {"type 0 passes a cleared mask", [] { tl_EntryTypeMask = 0; }, TRACK_TASK, 0, "????? {TASK}"},
        {"class mask cleared", [] { tl_EntryClassMask = 0; }, TRACK_TASK, TRACK_FAILURE, nullptr},
        {"log disabled", [] { tl_LogEnabled = 0; }, TRACK_TASK, TRACK_FAILURE, nullptr},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Built before the row's setup runs, so each row changes the start-up settings and counts
        // from zero.
        TrackingLogState fresh;
        ConsoleCapture capture;
        c.setup();
        __TrackEntry(c.entryClass, c.entryType, "Label", "message");
        if (c.header == nullptr) {
            EXPECT_EQ(capture.text(), "");
            // A rejected entry must not use up a number either.
            EXPECT_EQ(tl_TotalEntries, 0u);
        } else {
            EXPECT_NE(capture.text().find(std::string("] ") + c.header + " Label\n  message\n"), std::string::npos)
                << capture.text();
            EXPECT_EQ(tl_TotalEntries, 1u);
        }
    }
}

struct CommandCase {
    const char* what;
    std::function<void()> setup;
    std::function<int()> command;
    const char* confirmation;  // null: nothing printed
    uint32_t typeMask;
    uint32_t classMask;
    int32_t enabled;
};

const uint32_t kAll = 0xFFFFFFFFu;

// Confirmations are themselves INFO entries of class LOGGING, so they obey the very masks being
// changed. The start-up type mask 6 hides them; adding type 1 gives 7, which is why that command
// shows its own confirmation. Resetting a mask or disabling the log has to confirm before the
// change, as the entry would be filtered out after it; enabling has to confirm afterwards.
TEST_F(TrackingLogTest, ShellCommandsChangeTheMasksAndConfirm)
{
    auto info = [] { tl_EntryTypeMask |= TRACK_INFO; };
    // Removing class bits 0x80000001 from 0xFFFFFFFF leaves 0x7FFFFFFE. Debug has a bit in each
    // mask, 128 for the type and 0x80000000 for the class, so hiding it takes 7 | 128 back to 7
    // and 0xFFFFFFFF to 0x7FFFFFFF.
    const std::vector<CommandCase> cases = {
        {"add type", [] {}, [] { return TrackingLogAddTypeMask(1); },
         "INFO {LOGGING} TrackingLog\n  The Entry Type Mask Was Added {Mask=0x00000007}", 7, kAll, 1},
        {"remove type", info, [] { return TrackingLogRemoveTypeMask(2); },
         "The Entry Type Mask Was Removed {Mask=0x00000005}", 5, kAll, 1},
        {"remove class", info, [] { return TrackingLogRemoveClassMask(0x80000001u); },
         "The Entry Class Mask Was Removed {Mask=0x7FFFFFFE}", 7, 0x7FFFFFFE, 1},
        {"add class", [] { tl_EntryClassMask = TRACK_LOGGING; tl_EntryTypeMask = 7; },
         [] { return TrackingLogAddClassMask(0x1); }, "The Entry Class Mask Was Added {Mask=0x00000801}", 7, 0x801, 1},
        {"reset type confirms first", info, TrackingLogResetTypeMask, "The Entry Type Mask Was Reset", 0, kAll, 1},
        {"reset class confirms first", info, TrackingLogResetClassMask, "The Entry Class Mask Was Reset", 7, 0, 1},
        {"confirmation hidden without INFO", [] {}, TrackingLogShowDebug, nullptr, 6 | 128, kAll, 1},
        {"show debug", info, TrackingLogShowDebug, "All Debug Entries Enabled", 7 | 128, kAll, 1},
        {"hide debug", [] { tl_EntryTypeMask = 7 | 128; }, TrackingLogHideDebug, "All Debug Entries Disabled", 7,
         0x7FFFFFFF, 1},
        {"disable confirms first", info, TrackingLogDisable, "The Log Has Been Disabled", 7, kAll, 0},
        {"disable when disabled", [] { tl_EntryTypeMask = 7; tl_LogEnabled = 0; }, TrackingLogDisable, nullptr, 7,
         kAll, 0},
        {"enable then confirm", [] { tl_EntryTypeMask = 7; tl_LogEnabled = 0; }, TrackingLogEnable,
         "The Log Is Now Enabled", 7, kAll, 1},
        {"enable when enabled", info, TrackingLogEnable, nullptr, 7, kAll, 1},
        {"deltas when off", [] { tl_EntryTypeMask = 7; tl_LogDeltas = 0; }, TrackingLogDeltas,
         "Delta Log Times Are Now Enabled", 7, kAll, 1},
        {"deltas when on", info, TrackingLogDeltas, nullptr, 7, kAll, 1},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        TrackingLogState fresh;
        ConsoleCapture capture;
        c.setup();
        EXPECT_EQ(c.command(), 0);
        if (c.confirmation == nullptr) {
            EXPECT_EQ(capture.text(), "");
        } else {
            EXPECT_NE(capture.text().find(c.confirmation), std::string::npos) << capture.text();
        }
        EXPECT_EQ(tl_EntryTypeMask, c.typeMask);
        EXPECT_EQ(tl_EntryClassMask, c.classMask);
        EXPECT_EQ(tl_LogEnabled, c.enabled);
        // Holds for the whole table: the one row that turns deltas off has a command that turns
        // them on again.
        EXPECT_EQ(tl_LogDeltas, 1);
    }
}

// At start-up the type mask 6 lacks the debug bit, so the first entry is hidden by its type. Debug
// is shown again before the log is disabled, so that the last entry is stopped by the switch and
// not by a mask.
TEST_F(TrackingLogTest, DebugEntriesFollowBothDebugBits)
{
    __DebugEntry("Probe", "hidden %d", 1);
    EXPECT_EQ(console.text(), "");
    TrackingLogShowDebug();
    __DebugEntry("Probe", "shown %d", 2);
    EXPECT_TRUE(printed("] DEBUG {RESERVED_DEBUG} Probe\n  shown 2\n"));
    TrackingLogHideDebug();
    __DebugEntry("Probe", "hidden %d", 3);
    EXPECT_FALSE(printed("hidden"));
    TrackingLogShowDebug();
    tl_LogEnabled = 0;
    __DebugEntry("Probe", "hidden %d", 4);
    EXPECT_FALSE(printed("hidden"));
}

TEST_F(TrackingLogTest, ResetClassMaskSilencesClassedEntries)
{
    TrackingLogResetClassMask();
    __TrackEntry(TRACK_PERSISTENCE, TRACK_FAILURE, "Load", "gone");
    // Class 0 needs no class bit, so this entry proves that the log still prints and only classed
    // entries are silenced.
    __TrackEntry(0, TRACK_FAILURE, "Load", "kept");
    EXPECT_FALSE(printed("gone"));
    EXPECT_TRUE(printed("kept"));
}

// Waits until done holds, at most bound (a guard against a hang, not a timing).
bool waitFor(const std::function<bool()>& done, std::chrono::seconds bound)
{
    // Real time, not the fake time base, so the bound runs out even while a test holds its clock
    // still.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Sleeping gives up the core. wakeUrgentTask depends on this, as it waits for a task
        // pinned to its own core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Several tasks writing at once, as the firmware's tasks do: every entry is
// printed, whole, with its own count.
namespace manyWriters {

// 4 * 5000 = 20000 entries, so counts grow past four digits and the pattern allows for more. It
// reads the writer's number as one digit, which limits kWriters to 10.
const int kWriters = 4;
const int kEntries = 5000;
std::atomic<int> finished{0};

int writerTask(intptr_t writer)
{
    for (int i = 0; i < kEntries; ++i) {
        __TrackEntry(TRACK_TASK, TRACK_FAILURE, "Writer", "%d entry %d", static_cast<int>(writer), i);
    }
    // Raised after the last __TrackEntry has returned, so the test reads the console only when the
    // writers are through.
    ++finished;
    return 0;
}

}  // namespace manyWriters

TEST_F(TrackingLogTest, EveryEntryOfSeveralTasksIsPrintedWhole)
{
    using namespace manyWriters;
    finished = 0;
    for (int w = 0; w < kWriters; ++w) {
        ASSERT_NE(taskSpawn("tWriter", 100, 0, 0, writerTask, w), ERROR);
    }
    ASSERT_TRUE(waitFor([] { return finished == kWriters; }, std::chrono::seconds(120)));

    const std::string text = console.text();
    const std::regex entry(R"(\n\[T(\d{4,}):\d{4}\.\d{3}\.\d{3}\] FAILURE \{TASK\} Writer\n  (\d) entry (\d+)\n)");
    std::set<unsigned long> counts;
    std::set<std::pair<int, int>> entries;
    auto at = text.cbegin();
    std::smatch m;
    // match_continuous makes each match begin exactly where the last one ended, so torn, mixed or
    // stray text stops the loop and leaves at short of the end.
    while (at != text.cend() && std::regex_search(at, text.cend(), m, entry, std::regex_constants::match_continuous)) {
        counts.insert(std::stoul(m[1]));
        entries.insert({std::stoi(m[2]), std::stoi(m[3])});
        at = m[0].second;
    }
    EXPECT_EQ(at, text.cend()) << "not an entry: " << std::string(at, std::min(at + 200, text.cend()));
    // Sets drop duplicates: a lost entry leaves entries short, and two entries given the same
    // number leave counts short of 20000.
    const size_t all = size_t{kWriters} * kEntries;
    EXPECT_EQ(entries.size(), all);
    EXPECT_EQ(counts.size(), all);
    EXPECT_EQ(counts.empty() ? 0 : *counts.rbegin(), all);
    EXPECT_EQ(tl_TotalEntries, all);
}

// Two tasks on one core: the urgent one is woken while the other is in the
// middle of an entry (reading the clock), and the other then waits, bounded,
// for it, so the urgent task's entries run in the middle of the other's
// whatever the priorities (under real-time priorities it preempts there at
// once). Every entry of both must be printed, the urgent task's without
// waiting for the entry it interrupted.
namespace oneCore {

const int kUrgentEntries = 20;
const int kLowEntries = 3;
int cpu = -1;
SEM_ID wakeUrgent = nullptr;
// One flag per thread, set in the low task alone, so clock reads for the urgent task's entries
// pass through the hook without effect.
thread_local bool wakeUrgentOnClockRead = false;
std::atomic<bool> urgentWaiting{false};
std::atomic<bool> urgentDone{false};
std::atomic<bool> lowDone{false};
std::atomic<bool> finishedMidEntry{false};

void pinToTheCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// In the low task, mid-entry: lets the urgent task write all its entries.
void wakeUrgentTask()
{
    if (wakeUrgentOnClockRead) {
        // Cleared first, so the low task's later clock reads do not wake and wait again.
        wakeUrgentOnClockRead = false;
        semGive(wakeUrgent);
        // If the urgent task needed something the interrupted entry holds, it could not finish and
        // this would become false after 30 s.
        finishedMidEntry = waitFor([] { return urgentDone.load(); }, std::chrono::seconds(30));
    }
}

int urgentTask()
{
    pinToTheCore();
    // Set just before the wait. A give arriving in between is not lost, since a binary semaphore
    // stays full until taken.
    urgentWaiting = true;
    semTake(wakeUrgent, WAIT_FOREVER);
    for (int i = 0; i < kUrgentEntries; ++i) {
        __TrackEntry(TRACK_TASK, TRACK_FAILURE, "Urgent", "entry %d", i);
    }
    urgentDone = true;
    return 0;
}

int lowTask()
{
    pinToTheCore();
    wakeUrgentOnClockRead = true;
    for (int i = 0; i < kLowEntries; ++i) {
        __TrackEntry(TRACK_TASK, TRACK_FAILURE, "Low", "entry %d", i);
    }
    lowDone = true;
    return 0;
}

}  // namespace oneCore

TEST_F(TrackingLogTest, PreemptedEntryDoesNotStopAMoreUrgentTask)
{
    using namespace oneCore;
    urgentWaiting = false;
    urgentDone = false;
    lowDone = false;
    finishedMidEntry = false;
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // The last match wins, so both tasks share the highest-numbered core in the allowed set.
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &allowed)) {
            cpu = i;
        }
    }
    wakeUrgent = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    ASSERT_NE(wakeUrgent, nullptr);
    clock.onRead(wakeUrgentTask);

    const int urgent = taskSpawn("tUrgent", 50, 0, 0, urgentTask);
    ASSERT_NE(urgent, ERROR);
    // The low task starts only once the urgent one has reached its semaphore, so the wake-up falls
    // inside an entry and not in the urgent task's start-up.
    ASSERT_TRUE(waitFor([] { return urgentWaiting.load(); }, std::chrono::seconds(10)));
    ASSERT_NE(taskSpawn("tLow", 150, 0, 0, lowTask), ERROR);
    // Longer than the hook's 30 s, so both tasks may still finish after a failed wait there. That
    // is why finishedMidEntry is checked as well as finished.
    const bool finished = waitFor([] { return urgentDone && lowDone; }, std::chrono::seconds(60));
    // In VxWorks 255 is the least urgent priority, below the low task's 150.
    if (!finished) {
        // Let the preempted task run again, so that neither is left behind.
        taskPrioritySet(urgent, 255);
        waitFor([] { return urgentDone && lowDone; }, std::chrono::seconds(30));
    }
    clock.onRead(nullptr);
    // urgentDone is set before the task returns, so its id is polled until the task is gone, and
    // only then is the semaphore deleted.
    waitFor([urgent] { return taskIdVerify(urgent) != OK; }, std::chrono::seconds(10));
    semDelete(wakeUrgent);
    EXPECT_TRUE(finished && finishedMidEntry) << "an urgent task's entries waited for a preempted task on the same core";
    // The newline in the searched text keeps "entry 1" from matching "entry 10".
    for (int i = 0; i < kUrgentEntries; ++i) {
        EXPECT_TRUE(printed("Urgent\n  entry " + std::to_string(i) + "\n")) << "urgent entry " << i << " dropped";
    }
    for (int i = 0; i < kLowEntries; ++i) {
        EXPECT_TRUE(printed("Low\n  entry " + std::to_string(i) + "\n")) << "low entry " << i;
    }
}

}  // namespace
