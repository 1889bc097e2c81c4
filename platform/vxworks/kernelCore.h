#pragma once
// Internals shared by the kernel layer's sources, and the hooks its tests use.
// Not for firmware use.
//
// One kernel mutex guards every kernel object, the task table, the tick count,
// the watchdogs, the interrupt lines and the interval timer. It is only ever
// taken after the global interrupt lock (intLock), never before it. Threads
// holding it are not cancelled by the system: a task deleted while blocked in a
// kernel wait is woken and unwinds from waitLocked(), where the waiting object
// can still be put right (see Waiter).
#include <poll.h>
#include <pthread.h>
#include <setjmp.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vxworks/vxTypes.h"

class Console;
struct semaphore;

namespace vxk {

// Holds the kernel mutex with cancellation disabled for the scope.
class KernelLock {
public:
    KernelLock();
    ~KernelLock();
    KernelLock(const KernelLock&) = delete;
    KernelLock& operator=(const KernelLock&) = delete;
};

// The internal locks of the platform (the kernel mutex, the symbol table's,
// the memory partitions') and the firmware's recorded mutexes
// (recordedMutex.h) are recorded on the thread while it holds them, so
// that a guarded shell call that faults under one gives it back: the guard
// releases, newest first, every hold recorded since its mark. Platform calls
// copy what their caller's pointers name before they take such a lock, so a
// fault should never find one of theirs held; the record is what makes a
// missed case a report instead of a hung sensor.
void holdRecord(void* lock, void (*release)(void* lock));
// Forgets the newest hold of lock, as it is given back: locks need not be
// given back in the order they were taken.
void holdForget(void* lock);
size_t holdCount();
void holdReleaseSince(size_t count);

// Touch every page of a caller's buffer, so that a bad pointer from a shell
// call faults here: before the call takes a lock, allocates, or changes a
// kernel object, none of which the fault's unwinding would undo.
void touchForRead(const void* address, size_t size);
void touchForWrite(void* address, size_t size);

// A recorded hold of a mutex of the standard library's kind, for a scope.
template <typename Mutex>
class RecordedLock {
public:
    explicit RecordedLock(Mutex& mutex) : mutex_(mutex)
    {
        mutex_.lock();
        holdRecord(&mutex_, [](void* lock) { static_cast<Mutex*>(lock)->unlock(); });
    }
    ~RecordedLock()
    {
        holdForget(&mutex_);
        mutex_.unlock();
    }
    RecordedLock(const RecordedLock&) = delete;
    RecordedLock& operator=(const RecordedLock&) = delete;

private:
    Mutex& mutex_;
};

// Disables cancellation for a scope without taking the kernel mutex.
class NoCancel {
public:
    NoCancel();
    ~NoCancel();
    NoCancel(const NoCancel&) = delete;
    NoCancel& operator=(const NoCancel&) = delete;
};

// Deletion protection of the calling thread (taskSafe, intLock, delete-safe
// mutexes nest here). Leaving the last level never acts by itself, as it may
// be a guard's destructor, which cannot be unwound: a pending deletion acts at
// the caller's next blocking kernel call or cancellation point.
void enterSafe();
void leaveSafe();
// Blocking calls that need not wait in waitLocked() (taskDelay(0), a task
// suspending itself, whose suspension a deletion ends) end a deleted caller
// here unless it is protected from deletion; the Locked form is for callers
// holding nothing but their KernelLock.
void deletionPoint();
void deletionPointLocked();

// Waits on cond with the kernel mutex held (KernelLock), until deadlineNs on
// the monotonic clock when given (kernelCond() and dispatcherCond() only). With mayDelete, a
// deletion of the caller acts here, unless it is protected from deletion or
// inside another internal section. taskDelete() wakes the wait either way.
void waitLocked(pthread_cond_t& cond, int64_t deadlineNs = -1, bool mayDelete = true);

// Process-wide condition of the kernel mutex, broadcast when a task ends or
// is resumed.
pthread_cond_t& kernelCond();
void kernelBroadcastLocked();
// The interrupt dispatcher's own condition, woken only by what may give it
// work: a line raised, enabled or connected, the interval timer set or its
// interrupt enabled, the clock routine connected, a watchdog falling due.
// Every other wake-up of an idle dispatcher is a wasted task switch, and
// those are dear on virtual machines.
pthread_cond_t& dispatcherCond();
void dispatcherWakeLocked();

// Tasks.

constexpr int kNoInheritance = 256;

class WaitQueue;

struct Tcb {
    int id = 0;
    std::string name;
    int basePriority = 100;
    int inheritedPriority = kNoInheritance;  // from waiters on its inversion-safe mutexes
    int priority = 100;                      // effective: the more urgent of the two
    int inversionSafeHeld = 0;               // inversion-safe mutexes owned
    bool suspended = false;
    bool pended = false;  // blocked in a kernel wait
    const WaitQueue* pendedOn = nullptr;  // ... on this object's queue, if any
    bool spawned = false;
    std::atomic<bool> deleteRequested{false};
    pthread_cond_t* waitingOn = nullptr;  // while in waitLocked()
    std::atomic<uint32_t>* parkedOn = nullptr;  // while blocked in blockLocked()
    int wakeFd = -1;                      // while in pollDeletable()
    pthread_t thread{};
    char* stackLow = nullptr;  // the thread's stack
    size_t stackSize = 0;
    _pthread_cleanup_buffer unwindStart{};  // see bindThread()
    bool unwindStartSet = false;
    Console* console = nullptr;  // nullptr: standard output
    std::vector<semaphore*> mutexesOwned;  // in the order taken
};

// Wakes t if it waits in waitLocked(), blockLocked() or pollDeletable(), so
// that its deletion acts or its suspension ends.
void interruptWaitLocked(Tcb* t);

// Waits in poll() for fds, of which wakeFd (an eventfd the caller owns, never
// read here) is one, with no time-out. A deletion of the calling task wakes
// the poll through wakeFd and acts when it has returned, unless the caller is
// protected from deletion; the poll itself is never cancelled. (A thread
// cancelled inside poll() leaves the thread sanitizer blind to its locks for
// the rest of its unwinding.) Returns poll()'s result; a woken caller sees
// wakeFd readable.
int pollDeletable(pollfd* fds, nfds_t count, int wakeFd);
// Makes t the calling thread's task: records its stack and, in builds with the
// address sanitizer, clears the sanitizer's marks of that stack as soon as a
// forced unwind of the thread begins (its deletion acting in a kernel wait or a
// system call, pthread_exit), before any cleanup runs. Unwinding leaves the
// marks of the frames it passes behind, and the sanitizer then reports the
// cleanups' own use of that stack, or its own stack probe, as an overflow.
// unbindThread() undoes the binding before t is freed.
void bindThread(Tcb* t);
void unbindThread(Tcb* t);

// The calling thread's task, created on first use for threads not spawned here.
Tcb* currentTcbLocked();
// The calling thread's task if it has one.
Tcb* currentTcbIfAnyLocked();
Tcb* findTcbLocked(int tid);
std::vector<Tcb*> allTcbsLocked();
// Recomputes t->priority and applies it to its thread where real-time
// priorities are permitted.
void applyPriorityLocked(Tcb* t);
// A suspended task stops here until it is resumed, or until it is deleted:
// it then goes on to its next blocking call, where the deletion acts. Takes,
// gives, sends, receives and delays pass it, before they know whether they
// wait.
void suspendPointLocked();

// Waiting.

struct Waiter;

// Tasks blocked on one kernel object, in priority or arrival order.
class WaitQueue {
public:
    explicit WaitQueue(bool byPriority) : byPriority_(byPriority) {}
    void insert(Waiter* w);
    void remove(Waiter* w);
    Waiter* first() const { return waiters_.empty() ? nullptr : waiters_.front(); }
    bool empty() const { return waiters_.empty(); }

private:
    bool byPriority_;
    std::vector<Waiter*> waiters_;
};

// One blocked caller. Lives on the caller's stack; only touched under the kernel
// mutex. When the caller is deleted while blocked, the destructor takes it off
// its queue, and undoes a hand-over that reached it too late.
struct Waiter {
    enum class State { Waiting, Granted, Released, Failed, TimedOut };

    Waiter();
    ~Waiter();
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // Bumped at every wake; the blocked caller sleeps on it (a futex) with the
    // kernel mutex given back.
    std::atomic<uint32_t> wakes{0};
    State state = State::Waiting;
    WaitQueue* queue = nullptr;
    bool timed = false;
    uint32_t deadline = 0;
    int priority = 255;
    Tcb* tcb = nullptr;  // the blocked task; valid while it waits
    // Hand-over payload: the message a sender waits to post or a receiver gets.
    std::string message;
    bool urgent = false;
    // Called instead of a normal return when a granted waiter is deleted first.
    void (*undo)(Waiter&, void* object) = nullptr;
    void* object = nullptr;
    bool consumed = false;
};

// Blocks the caller on q (may be null: time-out only) for timeout ticks or
// WAIT_FOREVER. Returns the state that ended the wait.
Waiter::State blockLocked(Waiter& w, WaitQueue* q, int timeout);
// Ends w's wait with state and wakes it. The wake itself is carried out as
// the caller gives the kernel mutex back: a more urgent waiter woken while the
// mutex is still held would run only to wait for the mutex, two task switches
// for nothing.
void wakeLocked(Waiter& w, Waiter::State state);

// What the calling task holds, so that a call of it that ends by a fault
// gives back what it took: the kernel mutexes it owns and its interrupt-lock
// depth.
struct HeldMark {
    size_t mutexes = 0;
    int intDepth = 0;
    size_t holds = 0;     // recorded internal locks (holdRecord)
    int internalDepth = 0;  // the kernel's internal sections (cancellation off)
};
HeldMark heldMarkTake();
// Gives up, whole, every mutex taken and interrupt-lock level entered since mark.
void heldReleaseSince(const HeldMark& mark);
// The calling thread's depth of internal sections (KernelLock, NoCancel);
// internalDepthRestore puts it back to depth after an unwound call.
int internalDepth();
void internalDepthRestore(int depth);
// The calling thread's interrupt-lock depth; intLockRelease leaves it at depth.
int intLockDepth();
void intLockRelease(int depth);

// Where a spawned task that deletes itself ends: the innermost of its entry
// and the guarded shell calls it is in. Its frames are left, not unwound, as
// on the target: a forced unwinding may not pass a destructor. Whoever makes
// an end point sets jump (sigsetjmp) and runs the code it covers between
// endPointEnter() and endPointLeave(); the task's deletion of itself gives
// back what it took since held (heldReleaseSince), then jumps there with
// kEndPointDeleted.
struct EndPoint {
    sigjmp_buf* jump;
    HeldMark held;
    EndPoint* outer = nullptr;
};
constexpr int kEndPointDeleted = 2;
void endPointEnter(EndPoint* point);
// The end point around point is the innermost again: call it once the code
// point covers has ended, whether it returned or was jumped out of.
void endPointLeave(EndPoint* point);

// Kernel objects.

// Semaphores, queues and watchdogs are registered while they live, so that a
// call with a deleted or bogus id fails instead of touching freed memory.
void objectAddLocked(const void* object);
void objectRemoveLocked(const void* object);
bool objectLiveLocked(const void* object);

// Clock and interrupts.

uint32_t ticksLocked();
// Counts one tick, times out the waits that are due and wakes the dispatcher.
void tickAdvanceLocked();
// The routine of sysClkConnect(), if one is connected.
bool clockRoutineLocked(void (**routine)(intptr_t), intptr_t* arg);
// Watchdog due at the current tick, disarmed before it is returned.
bool watchdogTakeDueLocked(void (**routine)(intptr_t), intptr_t* param);
// Whether a watchdog is due at the current tick.
bool watchdogDueLocked();
// Interval-timer service: expires the PIT when due and reports the monotonic
// time (ns) of its next expiry, or -1 when stopped.
int64_t pitServiceLocked(int64_t nowNs);
// Takes a pending PIT interrupt (status and enable set), acknowledging it first
// as the board's clock interrupt wrapper does.
bool pitTakeInterruptLocked();
int64_t monotonicNs();
// Stops the interval timer and clears its registers.
void pitResetLocked();
// Start the interrupt dispatcher and the 60 Hz clock thread; done once, by
// the first KernelLock.
void startDispatcherThread();
void startClockThread();
// Starts one of the kernel's own threads, above every task where real-time
// priorities are permitted, as interrupts are.
void startKernelThread(void* (*body)(void*));

// Test support.

// Disconnects the clock routine, stops the interval timer, clears its registers
// and lets the 60 Hz thread announce ticks again.
void clockResetForTest();
// Whether a task is blocked in a kernel wait (semaphore, queue, delay).
bool taskIsPendedForTest(int tid);
// Whether a task is blocked in a take of sem (in semLib).
bool taskIsPendedOnSemForTest(int tid, const semaphore* sem);
// Called in the giving task right after a give has freed a mutex or handed it
// to its next owner, outside the kernel lock, before the giver goes on: a
// test acts there, in the gap between a give and what the giver does next.
// nullptr (the default): none.
using MutexGiveHook = void (*)(const semaphore* sem);
void setMutexGiveHookForTest(MutexGiveHook hook);
bool taskIsSuspendedForTest(int tid);
// Whether taskDelete has been called for a task that has not gone yet.
bool taskIsDeletionPendingForTest(int tid);

}  // namespace vxk
