// Tasks as POSIX threads, registered by id. Deletion acts where the task
// blocks: a kernel wait or a serial device's wait is woken and unwinds from
// there, a system call (accept, recv, ...) is cancelled; never inside the
// kernel's own critical sections, and never where a task merely leaves its
// protection from deletion.
#include "vxworks/taskInfo.h"
#include "vxworks/taskLib.h"

#include <sched.h>
#include <setjmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "vxworks/intLib.h"
#include "vxworks/kernelCore.h"

using vxk::KernelLock;
using vxk::Tcb;

namespace {

constexpr int kFirstId = 0x10000;
constexpr int kLowestPriority = 255;
constexpr int kDefaultPriority = 100;  // threads not spawned here

struct TaskStart {
    Tcb* tcb;
    std::function<int()> body;
};

std::map<int, Tcb*>& tasks()
{
    static auto* table = new std::map<int, Tcb*>;
    return *table;
}

int gNextId = kFirstId;
bool gRealTime = true;  // until the system refuses SCHED_FIFO
thread_local Tcb* tlsTcb = nullptr;
thread_local vxk::EndPoint* tlsEndPoint = nullptr;

bool validPriority(int priority) { return priority >= 0 && priority <= kLowestPriority; }

// Priority 0 is the most urgent; the kernel's own threads run above every task.
int realTimePriority(int priority) { return 98 - priority * 96 / kLowestPriority; }

void registerLocked(Tcb* t)
{
    t->id = gNextId;
    gNextId = gNextId == INT32_MAX ? kFirstId : gNextId + 1;
    tasks()[t->id] = t;
    if (t->name.empty()) {
        // Formatted, then moved in: GCC 12 takes "t" + std::to_string() for
        // an overlapping copy.
        char name[16];
        std::snprintf(name, sizeof name, "t%d", t->id);
        t->name = std::string(name);
    }
}

void unregisterLocked(Tcb* t)
{
    tasks().erase(t->id);
    vxk::kernelBroadcastLocked();  // taskDelete waits for this
}

// Ends a task's registration however its thread ends: return or deletion.
struct TaskEnd {
    Tcb* tcb;
    ~TaskEnd()
    {
        {
            KernelLock lock;
            unregisterLocked(tcb);
            tlsTcb = nullptr;
            vxk::unbindThread(tcb);
            delete tcb;
        }
        // A deletion still pending (the task returned first) must not act in
        // what runs after the entry: thread-local destructors cannot unwind.
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    }
};

// Registration of a thread that was not spawned here, dropped when it ends.
struct AdoptedTask {
    Tcb* tcb = nullptr;
    ~AdoptedTask()
    {
        if (tcb) {
            TaskEnd end{tcb};
        }
    }
};
thread_local AdoptedTask tlsAdopted;

// Runs the task's entry, which ends here too when the task deletes itself
// outside every guarded call. It holds nothing before its entry runs.
void runEntry(TaskStart& start)
{
    sigjmp_buf jump;
    vxk::EndPoint point{&jump, vxk::HeldMark{}};
    if (sigsetjmp(jump, 0) == 0) {
        vxk::endPointEnter(&point);
        start.body();
    }
    vxk::endPointLeave(&point);
}

void* taskMain(void* arg)
{
    std::unique_ptr<TaskStart> start(static_cast<TaskStart*>(arg));
    {
        KernelLock lock;  // the spawner holds it until the task is registered
        tlsTcb = start->tcb;
        vxk::bindThread(tlsTcb);
    }
    TaskEnd end{start->tcb};
    runEntry(*start);
    return nullptr;
}

// A spawned task deleting itself stops where it is, as on the target: it
// gives back what it took since its innermost end point and jumps there. A
// forced unwinding instead would end the process at the first destructor it
// passes (CMF_Task's destructor deletes its own task). A thread not spawned
// here has no end point and exits.
[[noreturn]] void endCallingTask()
{
    vxk::EndPoint* point = tlsEndPoint;
    if (point == nullptr || tlsTcb == nullptr || !tlsTcb->spawned) {
        pthread_exit(nullptr);
    }
    tlsEndPoint = point->outer;
    vxk::heldReleaseSince(point->held);
    siglongjmp(*point->jump, vxk::kEndPointDeleted);
}

int createThreadLocked(Tcb* t, TaskStart* start, int stackSize)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    size_t defaultStack = 0;
    pthread_attr_getstacksize(&attr, &defaultStack);
    // The sensor's stack sizes are far too small for a 64-bit, sanitized build:
    // they only ever enlarge the default.
    if (stackSize > 0 && static_cast<size_t>(stackSize) > defaultStack) {
        pthread_attr_setstacksize(&attr, (static_cast<size_t>(stackSize) + 4095) & ~size_t{4095});
    }
    int rc = EPERM;
    if (gRealTime) {
        sched_param param{};
        param.sched_priority = realTimePriority(t->priority);
        pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
        pthread_attr_setschedparam(&attr, &param);
        rc = pthread_create(&t->thread, &attr, taskMain, start);
        if (rc == EPERM) {
            gRealTime = false;  // priorities stay hints
            pthread_attr_setinheritsched(&attr, PTHREAD_INHERIT_SCHED);
        }
    }
    if (rc == EPERM) {
        rc = pthread_create(&t->thread, &attr, taskMain, start);
    }
    pthread_attr_destroy(&attr);
    return rc;
}

int spawnTask(const char* name, int priority, int stackSize, std::function<int()> body)
{
    if (!validPriority(priority)) {
        return ERROR;
    }
    auto* t = new Tcb;
    t->name = name ? name : "";
    t->basePriority = t->priority = priority;
    t->spawned = true;
    auto* start = new TaskStart{t, std::move(body)};
    KernelLock lock;
    if (Tcb* parent = vxk::currentTcbIfAnyLocked()) {
        t->console = parent->console;
    }
    registerLocked(t);
    if (createThreadLocked(t, start, stackSize) != 0) {
        tasks().erase(t->id);
        delete start;
        delete t;
        return ERROR;
    }
    return t->id;
}

// Task of tid, 0 meaning the caller.
Tcb* targetLocked(int tid) { return tid == 0 ? vxk::currentTcbLocked() : vxk::findTcbLocked(tid); }

}  // namespace

namespace vxk {

Tcb* currentTcbIfAnyLocked() { return tlsTcb; }

void endPointEnter(EndPoint* point)
{
    point->outer = tlsEndPoint;
    tlsEndPoint = point;
}

void endPointLeave(EndPoint* point) { tlsEndPoint = point->outer; }

Tcb* currentTcbLocked()
{
    if (!tlsTcb) {
        auto* t = new Tcb;
        t->basePriority = t->priority = kDefaultPriority;
        t->thread = pthread_self();
        bindThread(t);
        registerLocked(t);
        tlsTcb = t;
        tlsAdopted.tcb = t;
    }
    return tlsTcb;
}

Tcb* findTcbLocked(int tid)
{
    auto it = tasks().find(tid);
    return it == tasks().end() ? nullptr : it->second;
}

std::vector<Tcb*> allTcbsLocked()
{
    std::vector<Tcb*> all;
    for (auto& entry : tasks()) {
        all.push_back(entry.second);
    }
    return all;
}

void applyPriorityLocked(Tcb* t)
{
    const int priority = std::min(t->basePriority, t->inheritedPriority);
    // The thread runs at t->priority since its spawn or the last change: a
    // mutex given back without inheritance costs no system call.
    if (priority == t->priority) {
        return;
    }
    t->priority = priority;
    // Threads not spawned here keep the scheduling they were started with.
    if (t->spawned && gRealTime) {
        sched_param param{};
        param.sched_priority = realTimePriority(t->priority);
        pthread_setschedparam(t->thread, SCHED_FIFO, &param);
    }
}

void suspendPointLocked()
{
    Tcb* t = tlsTcb;
    // Suspension is rare: ask about the interrupt level only then.
    if (!t || !t->suspended || intContext()) {
        return;
    }
    while (t->suspended && !t->deleteRequested) {
        waitLocked(kernelCond(), -1, false);
    }
}

bool taskIsPendedForTest(int tid)
{
    KernelLock lock;
    Tcb* t = findTcbLocked(tid);
    return t && t->pended;
}

bool taskIsSuspendedForTest(int tid)
{
    KernelLock lock;
    Tcb* t = findTcbLocked(tid);
    return t && t->suspended;
}

bool taskIsDeletionPendingForTest(int tid)
{
    KernelLock lock;
    Tcb* t = findTcbLocked(tid);
    return t && t->deleteRequested;
}

}  // namespace vxk

int taskSpawn(const char* name, int priority, int, int stackSize, FUNCPTR entry, intptr_t a1, intptr_t a2,
              intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10)
{
    if (!entry) {
        return ERROR;
    }
    return spawnTask(name, priority, stackSize, [=] { return entry(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10); });
}

int taskSpawn(const char* name, int priority, int, int stackSize, TaskEntry0 entry)
{
    if (!entry) {
        return ERROR;
    }
    return spawnTask(name, priority, stackSize, [=] { return entry(); });
}

int taskSpawn(const char* name, int priority, int, int stackSize, TaskEntry1 entry, intptr_t a1)
{
    if (!entry) {
        return ERROR;
    }
    return spawnTask(name, priority, stackSize, [=] { return entry(a1); });
}

int taskSpawn(const char* name, int priority, int, int stackSize, TaskEntry2 entry, intptr_t a1, intptr_t a2)
{
    if (!entry) {
        return ERROR;
    }
    return spawnTask(name, priority, stackSize, [=] { return entry(a1, a2); });
}

STATUS taskDelete(int tid)
{
    if (intContext()) {
        return ERROR;  // a handler is no task: it must not end the dispatcher
    }
    {
        KernelLock lock;
        Tcb* self = vxk::currentTcbIfAnyLocked();
        bool itself = tid == 0 || (self && self->id == tid);
        if (!itself) {
            Tcb* t = vxk::findTcbLocked(tid);
            if (!t) {
                return ERROR;
            }
            // Deletion acts where the task waits: in a kernel or serial device's
            // wait once woken, in a system call (accept, recv, ...) by the
            // thread's cancellation. A protected task, or one running, goes at
            // its next such wait.
            t->deleteRequested = true;
            vxk::interruptWaitLocked(t);
            pthread_cancel(t->thread);
            // Returns once the task is gone, deleted or returned from its entry:
            // after that nothing it used is touched again.
            while (vxk::findTcbLocked(tid)) {
                vxk::waitLocked(vxk::kernelCond());
            }
            return OK;
        }
    }
    endCallingTask();
}

int taskIdSelf()
{
    KernelLock lock;
    return vxk::currentTcbLocked()->id;
}

STATUS taskIdVerify(int tid)
{
    KernelLock lock;
    return tid != 0 && vxk::findTcbLocked(tid) ? OK : ERROR;
}

int taskNameToId(const char* name)
{
    if (!name) {
        return ERROR;
    }
    // Read before the lock: a bad pointer from the shell faults with nothing held.
    const std::string wanted = name;
    KernelLock lock;
    for (auto& entry : tasks()) {
        if (entry.second->name == wanted) {
            return entry.first;
        }
    }
    return ERROR;
}

int taskIdListGet(int ids[], int maxTasks)
{
    if (maxTasks > 0) {
        vxk::touchForWrite(ids, static_cast<size_t>(maxTasks) * sizeof ids[0]);
    }
    KernelLock lock;
    int count = 0;
    for (auto& entry : tasks()) {
        if (count >= maxTasks) {
            break;
        }
        ids[count++] = entry.first;
    }
    return count;
}

const char* taskName(int tid)
{
    KernelLock lock;
    Tcb* t = targetLocked(tid);
    return t ? t->name.c_str() : nullptr;
}

STATUS taskSuspend(int tid)
{
    KernelLock lock;
    Tcb* t = targetLocked(tid);
    if (!t) {
        return ERROR;
    }
    t->suspended = true;
    if (t == vxk::currentTcbIfAnyLocked()) {
        vxk::suspendPointLocked();
        vxk::deletionPointLocked();
    }
    return OK;
}

STATUS taskResume(int tid)
{
    KernelLock lock;
    Tcb* t = vxk::findTcbLocked(tid);
    if (!t) {
        return ERROR;
    }
    t->suspended = false;
    vxk::kernelBroadcastLocked();
    return OK;
}

STATUS taskPrioritySet(int tid, int newPriority)
{
    if (!validPriority(newPriority)) {
        return ERROR;
    }
    KernelLock lock;
    Tcb* t = targetLocked(tid);
    if (!t) {
        return ERROR;
    }
    t->basePriority = newPriority;
    vxk::applyPriorityLocked(t);
    return OK;
}

STATUS taskPriorityGet(int tid, int* priority)
{
    int found = 0;
    {
        KernelLock lock;
        Tcb* t = targetLocked(tid);
        if (!t || !priority) {
            return ERROR;
        }
        found = t->priority;
    }
    *priority = found;
    return OK;
}

STATUS taskSafe()
{
    vxk::enterSafe();
    return OK;
}

STATUS taskUnsafe()
{
    vxk::leaveSafe();
    return OK;
}

STATUS taskDelay(int ticks)
{
    if (ticks < 0 || intContext()) {
        return ERROR;
    }
    if (ticks == 0) {
        {
            KernelLock lock;
            vxk::suspendPointLocked();
        }
        sched_yield();
        vxk::deletionPoint();  // a polling loop stays deletable
        return OK;
    }
    KernelLock lock;
    vxk::suspendPointLocked();
    vxk::Waiter w;
    vxk::blockLocked(w, nullptr, ticks);  // a deletion acts as it waits
    return OK;
}

STATUS taskLock()
{
    intLock();
    return OK;
}

STATUS taskUnlock()
{
    intUnlock(0);
    return OK;
}
