// Binary, counting and mutex semaphores. A give hands the semaphore straight
// to the first waiter, so waiters are served in queue order.
#include "vxworks/semLib.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <iterator>

#include "vxworks/intLib.h"
#include "vxworks/kernelCore.h"

using vxk::KernelLock;
using vxk::Tcb;
using vxk::Waiter;

struct semaphore {
    enum class Kind { Binary, Counting, Mutex };

    semaphore(Kind k, int opts, int initial)
        : kind(k), options(opts), count(initial), waiters((opts & SEM_Q_PRIORITY) != 0)
    {
    }

    bool has(int option) const { return (options & option) != 0; }

    Kind kind;
    int options;
    int count;         // binary and counting
    int ownerId = 0;   // mutex
    int depth = 0;     // mutex: the owner's nested takes
    vxk::WaitQueue waiters;
};

namespace {

std::atomic<vxk::MutexGiveHook> mutexGiveHook{nullptr};

SEM_ID create(semaphore::Kind kind, int options, int count)
{
    auto* sem = new semaphore(kind, options, count);
    KernelLock lock;
    vxk::objectAddLocked(sem);
    return sem;
}

// The owner's record, nullptr once it has gone. Where the caller knows the
// owner (itself, or the waiter it hands the mutex to) it passes the record
// instead: the task table's lookup is dear on every give.
Tcb* ownerLocked(const semaphore* sem) { return vxk::findTcbLocked(sem->ownerId); }

// The owner runs at least as urgently as the tasks waiting for it.
void raiseOwnerLocked(semaphore* sem, Tcb* owner, int priority)
{
    if (sem->has(SEM_INVERSION_SAFE) && owner && priority < owner->priority) {
        owner->inheritedPriority = std::min(owner->inheritedPriority, priority);
        vxk::applyPriorityLocked(owner);
    }
}

void ownLocked(semaphore* sem, Tcb* owner)
{
    sem->ownerId = owner->id;
    sem->depth = 1;
    owner->mutexesOwned.push_back(sem);
    if (sem->has(SEM_INVERSION_SAFE)) {
        ++owner->inversionSafeHeld;
    }
}

// The owner drops its claim; it falls back to its own priority once it owns no
// inversion-safe mutex.
void disownLocked(semaphore* sem, Tcb* owner)
{
    if (owner) {
        // Searched from the newest: mutexes are mostly given back in the
        // reverse order of taking.
        auto& owned = owner->mutexesOwned;
        owned.erase(std::next(std::find(owned.rbegin(), owned.rend(), sem)).base());
    }
    if (owner && sem->has(SEM_INVERSION_SAFE) && --owner->inversionSafeHeld == 0) {
        owner->inheritedPriority = vxk::kNoInheritance;
        vxk::applyPriorityLocked(owner);
    }
    sem->ownerId = 0;
    sem->depth = 0;
}

// The owner gives the mutex up: to the first waiter, or free.
void releaseMutexLocked(semaphore* sem, Tcb* owner)
{
    disownLocked(sem, owner);
    if (Waiter* next = sem->waiters.first()) {
        Tcb* heir = next->tcb;
        ownLocked(sem, heir);
        vxk::wakeLocked(*next, Waiter::State::Granted);
        if (Waiter* after = sem->waiters.first()) {
            raiseOwnerLocked(sem, heir, after->priority);
        }
    }
}

// A binary or counting semaphore gains one unit: the first waiter takes it.
STATUS giveUnitLocked(semaphore* sem)
{
    if (Waiter* next = sem->waiters.first()) {
        vxk::wakeLocked(*next, Waiter::State::Granted);
    } else if (sem->kind == semaphore::Kind::Binary) {
        sem->count = 1;
    } else if (sem->count == INT_MAX) {
        return ERROR;
    } else {
        ++sem->count;
    }
    return OK;
}

// A waiter deleted after the semaphore was handed to it passes it on.
void undoTake(Waiter& w, void* object)
{
    auto* sem = static_cast<semaphore*>(object);
    if (!vxk::objectLiveLocked(sem)) {
        return;
    }
    if (sem->kind == semaphore::Kind::Mutex) {
        releaseMutexLocked(sem, w.tcb);
    } else {
        giveUnitLocked(sem);
    }
}

// Returns OK when taken; deleteSafe tells the caller to protect itself.
STATUS takeLocked(semaphore* sem, int timeout, bool* deleteSafe)
{
    Tcb* self = vxk::currentTcbLocked();
    bool mutex = sem->kind == semaphore::Kind::Mutex;
    if (mutex && sem->ownerId == self->id) {
        ++sem->depth;
        return OK;
    }
    if (mutex && sem->ownerId == 0) {
        ownLocked(sem, self);
        *deleteSafe = sem->has(SEM_DELETE_SAFE);
        return OK;
    }
    if (!mutex && sem->count > 0) {
        --sem->count;
        return OK;
    }
    if (timeout == NO_WAIT) {
        return ERROR;
    }
    Waiter w;
    w.undo = undoTake;
    w.object = sem;
    if (mutex) {
        raiseOwnerLocked(sem, ownerLocked(sem), self->priority);
    }
    Waiter::State state = vxk::blockLocked(w, &sem->waiters, timeout);
    w.consumed = true;
    if (state == Waiter::State::Granted) {
        *deleteSafe = mutex && sem->has(SEM_DELETE_SAFE);
        return OK;
    }
    return state == Waiter::State::Released ? OK : ERROR;
}

}  // namespace

SEM_ID semBCreate(int options, SEM_B_STATE initialState)
{
    if (initialState != SEM_EMPTY && initialState != SEM_FULL) {
        return nullptr;
    }
    return create(semaphore::Kind::Binary, options, initialState == SEM_FULL ? 1 : 0);
}

SEM_ID semCCreate(int options, int initialCount)
{
    if (initialCount < 0) {
        return nullptr;
    }
    return create(semaphore::Kind::Counting, options, initialCount);
}

SEM_ID semMCreate(int options) { return create(semaphore::Kind::Mutex, options, 0); }

STATUS semTake(SEM_ID sem, int timeout)
{
    if (intContext()) {
        return ERROR;  // a handler must not block
    }
    KernelLock lock;
    if (!vxk::objectLiveLocked(sem)) {
        return ERROR;
    }
    vxk::suspendPointLocked();
    bool deleteSafe = false;
    STATUS status = takeLocked(sem, timeout, &deleteSafe);
    if (deleteSafe) {
        vxk::enterSafe();
    }
    return status;
}

STATUS semGive(SEM_ID sem)
{
    bool leaveSafe = false;
    {
        KernelLock lock;
        if (!vxk::objectLiveLocked(sem)) {
            return ERROR;
        }
        vxk::suspendPointLocked();
        if (sem->kind != semaphore::Kind::Mutex) {
            return giveUnitLocked(sem);
        }
        Tcb* self = vxk::currentTcbIfAnyLocked();
        if (!self || sem->ownerId != self->id || intContext()) {
            return ERROR;
        }
        if (--sem->depth > 0) {
            return OK;
        }
        leaveSafe = sem->has(SEM_DELETE_SAFE);
        releaseMutexLocked(sem, self);
    }
    if (leaveSafe) {
        vxk::leaveSafe();
    }
    if (const vxk::MutexGiveHook hook = mutexGiveHook.load(std::memory_order_acquire)) [[unlikely]] {
        hook(sem);
    }
    return OK;
}

STATUS semFlush(SEM_ID sem)
{
    KernelLock lock;
    if (!vxk::objectLiveLocked(sem) || sem->kind == semaphore::Kind::Mutex) {
        return ERROR;
    }
    while (Waiter* w = sem->waiters.first()) {
        vxk::wakeLocked(*w, Waiter::State::Released);
    }
    return OK;
}

STATUS semDelete(SEM_ID sem)
{
    KernelLock lock;
    if (!vxk::objectLiveLocked(sem)) {
        return ERROR;
    }
    while (Waiter* w = sem->waiters.first()) {
        vxk::wakeLocked(*w, Waiter::State::Failed);
    }
    if (sem->kind == semaphore::Kind::Mutex) {
        disownLocked(sem, ownerLocked(sem));
    }
    vxk::objectRemoveLocked(sem);
    delete sem;
    return OK;
}

namespace vxk {

HeldMark heldMarkTake()
{
    HeldMark mark;
    mark.intDepth = intLockDepth();
    mark.holds = holdCount();
    mark.internalDepth = internalDepth();
    KernelLock lock;
    if (Tcb* self = currentTcbIfAnyLocked()) {
        mark.mutexes = self->mutexesOwned.size();
    }
    return mark;
}

void heldReleaseSince(const HeldMark& mark)
{
    // The platform's internal locks first: the kernel mutex may be among them.
    holdReleaseSince(mark.holds);
    internalDepthRestore(mark.internalDepth);
    int safeLevels = 0;
    {
        KernelLock lock;
        Tcb* self = currentTcbIfAnyLocked();
        while (self != nullptr && self->mutexesOwned.size() > mark.mutexes) {
            semaphore* sem = self->mutexesOwned.back();
            safeLevels += sem->has(SEM_DELETE_SAFE) ? 1 : 0;
            releaseMutexLocked(sem, self);
        }
    }
    for (; safeLevels > 0; --safeLevels) {
        leaveSafe();
    }
    intLockRelease(mark.intDepth);
}

void setMutexGiveHookForTest(MutexGiveHook hook) { mutexGiveHook.store(hook, std::memory_order_release); }

bool taskIsPendedOnSemForTest(int tid, const semaphore* sem)
{
    KernelLock lock;
    Tcb* t = findTcbLocked(tid);
    return t && t->pended && objectLiveLocked(sem) && t->pendedOn == &sem->waiters;
}

}  // namespace vxk
