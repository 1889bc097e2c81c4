// The kernel mutex, cancellation control, blocking with tick time-outs and the
// registry of live kernel objects.
#include "vxworks/kernelCore.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <unordered_set>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>

// The C library's older per-thread cleanup list, which its unwinder works
// through as a forced unwind leaves each frame.
extern "C" void _pthread_cleanup_push(_pthread_cleanup_buffer* buffer, void (*routine)(void*), void* arg);
extern "C" void _pthread_cleanup_pop(_pthread_cleanup_buffer* buffer, int execute);
#endif
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace vxk {
namespace {

pthread_mutex_t gKernelMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t gStartOnce = PTHREAD_ONCE_INIT;
std::atomic<uint32_t> gTicks{0};

// The thread sanitizer stops seeing a thread's locks once the thread is
// cancelled inside one of the calls it treats as blocking (poll, sleeps,
// epoll_wait): the call's bookkeeping is never undone. A task deleted there
// still takes the kernel mutex as it unwinds, to leave the task table; so
// every hold of the mutex is also stated to the sanitizer directly, which it
// sees whatever state the thread is in.
#if defined(__SANITIZE_THREAD__)
void sanitizerAcquired() { __tsan_acquire(&gKernelMutex); }
void sanitizerReleasing() { __tsan_release(&gKernelMutex); }
#else
void sanitizerAcquired() {}
void sanitizerReleasing() {}
#endif

// Wakes handed over while the thread held the kernel mutex, carried out as it
// gives the mutex back. A word may belong to a waiter that has gone by then
// (woken by a deletion meanwhile): a futex wake reads nothing, and whoever
// sleeps on that address again takes a spurious wake-up for what it is.
constexpr size_t kMaxDeferredWakes = 8;
thread_local std::atomic<uint32_t>* tlsWakes[kMaxDeferredWakes];
thread_local size_t tlsWakeCount = 0;

void futexWake(std::atomic<uint32_t>* word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void futexWait(std::atomic<uint32_t>* word, uint32_t seen)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void deferWake(std::atomic<uint32_t>* word)
{
    if (tlsWakeCount < kMaxDeferredWakes) {
        tlsWakes[tlsWakeCount++] = word;
    } else {
        futexWake(word);  // woken at once: later than never
    }
}

void flushWakes()
{
    const size_t count = tlsWakeCount;
    tlsWakeCount = 0;
    for (size_t i = 0; i < count; ++i) {
        futexWake(tlsWakes[i]);
    }
}

void lockKernelMutex()
{
    pthread_mutex_lock(&gKernelMutex);
    sanitizerAcquired();
}

// Gives the kernel mutex back, then wakes what was handed over under it.
void unlockKernelMutex()
{
    sanitizerReleasing();
    pthread_mutex_unlock(&gKernelMutex);
    flushWakes();
}

thread_local int tlsSafe = 0;      // taskSafe, intLock and delete-safe mutexes
thread_local int tlsInternal = 0;  // kernel-internal sections of this thread

// The internal locks the thread holds, oldest first (holdRecord). Holds nest
// a few deep at most; a deeper one is not recorded (and then not released by
// a guard) rather than refused.
struct Hold {
    void* lock = nullptr;
    void (*release)(void*) = nullptr;
};
constexpr size_t kMaxHolds = 16;
thread_local Hold tlsHolds[kMaxHolds];
thread_local size_t tlsHoldCount = 0;

// The cancellation state this layer last set on the thread. Every kernel call
// enters and leaves an internal section; only a change of state costs a call.
// Threads start with cancellation enabled.
thread_local bool tlsCancelOff = false;

void setCancelOff(bool off)
{
    if (off != tlsCancelOff) {
        pthread_setcancelstate(off ? PTHREAD_CANCEL_DISABLE : PTHREAD_CANCEL_ENABLE, nullptr);
        tlsCancelOff = off;
    }
}

void applyCancelState() { setCancelOff(tlsSafe > 0 || tlsInternal > 0); }

void enterInternal()
{
    ++tlsInternal;
    setCancelOff(true);
}

void leaveInternal()
{
    --tlsInternal;
    applyCancelState();
}

// A deleted task unwinds from here; inside a kernel wait its KernelLock
// releases the kernel mutex on the way out.
void unwindIfDeleted(Tcb* self)
{
    if (self->deleteRequested) {
        setCancelOff(false);
        pthread_testcancel();
    }
}

#if defined(__SANITIZE_ADDRESS__)
void clearStackMarks(void* tcb)
{
    auto* t = static_cast<Tcb*>(tcb);
    __asan_unpoison_memory_region(t->stackLow, t->stackSize);
}

// The unwinder runs a list entry once the unwinding leaves the frame that
// holds the entry's buffer: a buffer below the whole stack (on the heap) is
// left with the very first frame, before any landing pad. Whichever way the
// unwind begins (a cancelled system call, pthread_testcancel, pthread_exit),
// this is the one place that sees it begin. A longjmp over all our frames
// drops the entry unrun: only the false reports would come back then.
void hookUnwindStart(Tcb* t)
{
    auto buffer = reinterpret_cast<uintptr_t>(&t->unwindStart);
    if (t->stackLow && buffer < reinterpret_cast<uintptr_t>(t->stackLow)) {
        _pthread_cleanup_push(&t->unwindStart, clearStackMarks, t);
        t->unwindStartSet = true;
    }
}

void unhookUnwindStart(Tcb* t)
{
    if (t->unwindStartSet) {
        _pthread_cleanup_pop(&t->unwindStart, 0);
        t->unwindStartSet = false;
    }
}
#else
void hookUnwindStart(Tcb*) {}
void unhookUnwindStart(Tcb*) {}
#endif

// Set once the kernel's threads run: every kernel call after the first then
// skips pthread_once.
std::atomic<bool> gStarted{false};

void startThreads()
{
    startDispatcherThread();
    startClockThread();
    gStarted.store(true, std::memory_order_release);
}

std::vector<Waiter*>& timedWaiters()
{
    static auto* waiters = new std::vector<Waiter*>;
    return *waiters;
}

std::unordered_set<const void*>& liveObjects()
{
    static auto* objects = new std::unordered_set<const void*>;
    return *objects;
}

void eraseOne(std::vector<Waiter*>& list, Waiter* w)
{
    auto it = std::find(list.begin(), list.end(), w);
    if (it != list.end()) {
        list.erase(it);
    }
}

// Takes w off its queue and the time-out list.
void detachLocked(Waiter& w)
{
    if (w.queue) {
        w.queue->remove(&w);
    }
    if (w.timed) {
        eraseOne(timedWaiters(), &w);
        w.timed = false;
    }
}

}  // namespace

namespace {

// The bodies of holdRecord() and holdForget(), here so that every KernelLock
// has them inlined rather than called through the library's symbol table.
void recordHold(void* lock, void (*release)(void* lock))
{
    if (tlsHoldCount < kMaxHolds) {
        tlsHolds[tlsHoldCount] = Hold{lock, release};
    }
    ++tlsHoldCount;
}

void forgetHold(void* lock)
{
    if (tlsHoldCount == 0) {
        return;
    }
    const size_t recorded = std::min(tlsHoldCount, kMaxHolds);
    --tlsHoldCount;
    for (size_t i = recorded; i-- > 0;) {
        if (tlsHolds[i].lock == lock) {
            // Mostly the newest hold: then there is nothing to move.
            if (i + 1 < recorded) {
                std::copy(tlsHolds + i + 1, tlsHolds + recorded, tlsHolds + i);
            }
            // The slot freed at the top stands for a deeper hold never recorded, if any.
            tlsHolds[recorded - 1] = Hold{};
            return;
        }
    }
}

// A kernel mutex hold given back by a guard: the internal section it opened
// is closed by the guard's internalDepthRestore.
void releaseKernelMutex(void*) { unlockKernelMutex(); }

}  // namespace

KernelLock::KernelLock()
{
    enterInternal();
    if (!gStarted.load(std::memory_order_acquire)) {
        pthread_once(&gStartOnce, startThreads);
    }
    lockKernelMutex();
    recordHold(&gKernelMutex, releaseKernelMutex);
}

KernelLock::~KernelLock()
{
    forgetHold(&gKernelMutex);
    unlockKernelMutex();
    leaveInternal();
}

void holdRecord(void* lock, void (*release)(void* lock)) { recordHold(lock, release); }

void holdForget(void* lock) { forgetHold(lock); }

size_t holdCount() { return tlsHoldCount; }

void holdReleaseSince(size_t count)
{
    while (tlsHoldCount > count) {
        --tlsHoldCount;
        if (tlsHoldCount < kMaxHolds && tlsHolds[tlsHoldCount].release != nullptr) {
            const Hold& hold = tlsHolds[tlsHoldCount];
            hold.release(hold.lock);
        }
    }
}

namespace {

constexpr size_t kPageSize = 4096;

}  // namespace

void touchForRead(const void* address, size_t size)
{
    const auto* bytes = static_cast<const volatile char*>(address);
    for (size_t at = 0; at < size; at += kPageSize) {
        (void)bytes[at];
    }
    if (size > 0) {
        (void)bytes[size - 1];
    }
}

void touchForWrite(void* address, size_t size)
{
    auto* bytes = static_cast<volatile char*>(address);
    auto touch = [bytes](size_t at) { bytes[at] = bytes[at]; };
    for (size_t at = 0; at < size; at += kPageSize) {
        touch(at);
    }
    if (size > 0) {
        touch(size - 1);
    }
}

int internalDepth() { return tlsInternal; }

void internalDepthRestore(int depth)
{
    tlsInternal = depth;
    applyCancelState();
}

NoCancel::NoCancel() { enterInternal(); }

NoCancel::~NoCancel() { leaveInternal(); }

void bindThread(Tcb* t)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) {
        return;
    }
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) {
        t->stackLow = static_cast<char*>(low);
        t->stackSize = size;
    }
    pthread_attr_destroy(&attr);
    hookUnwindStart(t);
}

void unbindThread(Tcb* t) { unhookUnwindStart(t); }

void enterSafe()
{
    ++tlsSafe;
    applyCancelState();
}

void leaveSafe()
{
    if (tlsSafe > 0) {
        --tlsSafe;
    }
    applyCancelState();
}

void deletionPointLocked()
{
    Tcb* self = currentTcbIfAnyLocked();
    if (self && tlsSafe == 0 && tlsInternal == 1) {
        unwindIfDeleted(self);
    }
}

void deletionPoint()
{
    Tcb* self = currentTcbIfAnyLocked();  // the caller's own record: no lock needed
    if (self && tlsSafe == 0 && tlsInternal == 0) {
        unwindIfDeleted(self);
    }
}

// Whether a wait of this thread may act on its deletion: only the KernelLock
// of the wait may be open, since any other internal section holds something
// a deletion would leak.
namespace {
bool deletableWait(const Tcb* self) { return self != nullptr && tlsSafe == 0 && tlsInternal == 1; }
}  // namespace

void waitLocked(pthread_cond_t& cond, int64_t deadlineNs, bool mayDelete)
{
    Tcb* self = currentTcbIfAnyLocked();
    const bool deletable = mayDelete && deletableWait(self);
    if (deletable) {
        unwindIfDeleted(self);
    }
    if (self) {
        self->waitingOn = &cond;
    }
    // The wait gives the mutex back without this thread running again first.
    flushWakes();
    sanitizerReleasing();
    if (deadlineNs < 0) {
        pthread_cond_wait(&cond, &gKernelMutex);
    } else {
        timespec until{static_cast<time_t>(deadlineNs / 1000000000), static_cast<long>(deadlineNs % 1000000000)};
        pthread_cond_timedwait(&cond, &gKernelMutex, &until);
    }
    sanitizerAcquired();
    if (self) {
        self->waitingOn = nullptr;
    }
    if (deletable) {
        unwindIfDeleted(self);
    }
}

void interruptWaitLocked(Tcb* t)
{
    if (t->waitingOn) {
        pthread_cond_broadcast(t->waitingOn);
    }
    if (t->parkedOn) {
        t->parkedOn->fetch_add(1);
        futexWake(t->parkedOn);
    }
    if (t->wakeFd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(t->wakeFd, &one, sizeof one);
    }
}

int pollDeletable(pollfd* fds, nfds_t count, int wakeFd)
{
    Tcb* self = nullptr;
    {
        KernelLock lock;
        // A deletion requested before the registration wrote to no descriptor: it acts here.
        deletionPointLocked();
        self = currentTcbIfAnyLocked();
        if (self) {
            self->wakeFd = wakeFd;
        }
    }
    int ready = -1;
    {
        NoCancel noCancel;
        while ((ready = poll(fds, count, -1)) < 0 && errno == EINTR) {
        }
    }
    KernelLock lock;
    if (self) {
        self->wakeFd = -1;
    }
    deletionPointLocked();
    return ready;
}

namespace {

// A condition whose timed waits run on the monotonic clock.
pthread_cond_t* newMonotonicCond()
{
    auto* c = new pthread_cond_t;
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(c, &attr);
    pthread_condattr_destroy(&attr);
    return c;
}

}  // namespace

pthread_cond_t& kernelCond()
{
    static pthread_cond_t* cond = newMonotonicCond();
    return *cond;
}

void kernelBroadcastLocked() { pthread_cond_broadcast(&kernelCond()); }

pthread_cond_t& dispatcherCond()
{
    static pthread_cond_t* cond = newMonotonicCond();
    return *cond;
}

void dispatcherWakeLocked() { pthread_cond_signal(&dispatcherCond()); }

void WaitQueue::insert(Waiter* w)
{
    auto at = waiters_.end();
    if (byPriority_) {
        at = std::find_if(waiters_.begin(), waiters_.end(), [w](Waiter* o) { return o->priority > w->priority; });
    }
    waiters_.insert(at, w);
    w->queue = this;
}

void WaitQueue::remove(Waiter* w)
{
    eraseOne(waiters_, w);
    w->queue = nullptr;
}

Waiter::Waiter() = default;

Waiter::~Waiter()
{
    if (state == State::Waiting) {
        detachLocked(*this);  // the caller was deleted while blocked
    } else if (state == State::Granted && !consumed && undo) {
        undo(*this, object);  // ... after the hand-over reached it
    }
    if (tcb) {
        tcb->pended = false;
        tcb->pendedOn = nullptr;
    }
}

namespace {

// One sleep of a blocked caller, with the kernel mutex given back as a
// condition wait would; a deletion acts before and after it as in waitLocked().
void parkLocked(Waiter& w)
{
    Tcb* self = w.tcb;
    const bool deletable = deletableWait(self);
    if (deletable) {
        unwindIfDeleted(self);
    }
    const uint32_t seen = w.wakes.load();
    self->parkedOn = &w.wakes;
    unlockKernelMutex();
    futexWait(&w.wakes, seen);
    lockKernelMutex();
    self->parkedOn = nullptr;
    if (deletable) {
        unwindIfDeleted(self);
    }
}

}  // namespace

Waiter::State blockLocked(Waiter& w, WaitQueue* q, int timeout)
{
    w.tcb = currentTcbLocked();
    w.priority = w.tcb->priority;
    w.state = Waiter::State::Waiting;
    if (timeout == NO_WAIT) {
        w.state = Waiter::State::TimedOut;
        return w.state;
    }
    if (q) {
        q->insert(&w);
    }
    if (timeout > 0) {
        w.deadline = gTicks.load() + static_cast<uint32_t>(timeout);
        w.timed = true;
        timedWaiters().push_back(&w);
    }
    w.tcb->pended = true;
    w.tcb->pendedOn = q;
    while (w.state == Waiter::State::Waiting) {
        parkLocked(w);
    }
    w.tcb->pended = false;
    w.tcb->pendedOn = nullptr;
    return w.state;
}

void wakeLocked(Waiter& w, Waiter::State state)
{
    detachLocked(w);
    w.state = state;
    w.wakes.fetch_add(1);
    deferWake(&w.wakes);
}

void objectAddLocked(const void* object) { liveObjects().insert(object); }

void objectRemoveLocked(const void* object) { liveObjects().erase(object); }

bool objectLiveLocked(const void* object) { return object && liveObjects().count(object) != 0; }

uint32_t ticksLocked() { return gTicks.load(); }

void tickAdvanceLocked()
{
    uint32_t now = gTicks.load() + 1;
    gTicks.store(now);
    std::vector<Waiter*> due;
    for (Waiter* w : timedWaiters()) {
        if (static_cast<int32_t>(now - w->deadline) >= 0) {
            due.push_back(w);
        }
    }
    for (Waiter* w : due) {
        wakeLocked(*w, Waiter::State::TimedOut);
    }
    if (watchdogDueLocked()) {
        dispatcherWakeLocked();
    }
}

void startKernelThread(void* (*body)(void*))
{
    pthread_t thread;
    if (pthread_create(&thread, nullptr, body, nullptr) == 0) {
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_FIFO);
        pthread_setschedparam(thread, SCHED_FIFO, &param);
        pthread_detach(thread);
    }
}

int64_t monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace vxk
