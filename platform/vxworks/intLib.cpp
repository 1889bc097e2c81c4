// The global interrupt lock and the interrupt dispatcher: one thread that runs
// the handlers of raised lines, the interval-timer routine and due watchdogs,
// each while holding the lock that intLock() and taskLock() take.
#include "vxworks/intLib.h"

#include "vxworks/kernelCore.h"

namespace {

constexpr int kLines = 256;

pthread_mutex_t gIntLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
thread_local int tlsIntDepth = 0;
thread_local bool tlsInHandler = false;

struct Line {
    VOIDFUNCPTR routine = nullptr;
    intptr_t parameter = 0;
    bool enabled = false;
    bool raised = false;
};

Line gLines[kLines];  // under the kernel mutex
int gNextLine = 0;    // round robin, so that a stuck line starves no other

struct Job {
    void (*routine)(intptr_t) = nullptr;
    intptr_t parameter = 0;
};

bool validLine(int line) { return line >= 0 && line < kLines; }

bool takeLineLocked(Job* job)
{
    for (int i = 0; i < kLines; ++i) {
        int n = (gNextLine + i) % kLines;
        const Line& line = gLines[n];
        if (line.routine && line.enabled && line.raised) {
            gNextLine = (n + 1) % kLines;
            *job = Job{line.routine, line.parameter};
            return true;
        }
    }
    return false;
}

// Next handler to run, or nothing; *wakeAtNs is when the interval timer next
// expires (-1: stopped).
bool takeJobLocked(Job* job, int64_t* wakeAtNs)
{
    *wakeAtNs = vxk::pitServiceLocked(vxk::monotonicNs());
    if (vxk::clockRoutineLocked(&job->routine, &job->parameter) && vxk::pitTakeInterruptLocked()) {
        return true;
    }
    return vxk::watchdogTakeDueLocked(&job->routine, &job->parameter) || takeLineLocked(job);
}

void* dispatcherMain(void*)
{
    for (;;) {
        Job job;
        pthread_mutex_lock(&gIntLock);
        {
            vxk::KernelLock lock;
            int64_t wakeAtNs = -1;
            if (!takeJobLocked(&job, &wakeAtNs)) {
                pthread_mutex_unlock(&gIntLock);
                vxk::waitLocked(vxk::dispatcherCond(), wakeAtNs);
                continue;
            }
        }
        tlsInHandler = true;
        job.routine(job.parameter);
        tlsInHandler = false;
        pthread_mutex_unlock(&gIntLock);
    }
    return nullptr;
}

}  // namespace

namespace vxk {

void startDispatcherThread() { startKernelThread(dispatcherMain); }

}  // namespace vxk

int intLock()
{
    vxk::enterSafe();  // a task is not deleted while it holds the lock
    pthread_mutex_lock(&gIntLock);
    return ++tlsIntDepth;
}

void intUnlock(int)
{
    if (tlsIntDepth == 0) {
        return;
    }
    --tlsIntDepth;
    pthread_mutex_unlock(&gIntLock);
    vxk::leaveSafe();
}

int vxk::intLockDepth() { return tlsIntDepth; }

void vxk::intLockRelease(int depth)
{
    while (tlsIntDepth > depth) {
        intUnlock(0);
    }
}

BOOL intContext() { return tlsInHandler ? TRUE : FALSE; }

STATUS intConnect(int line, VOIDFUNCPTR routine, intptr_t parameter)
{
    if (!validLine(line) || !routine) {
        return ERROR;
    }
    vxk::KernelLock lock;
    gLines[line].routine = routine;
    gLines[line].parameter = parameter;
    vxk::dispatcherWakeLocked();
    return OK;
}

STATUS intEnable(int line)
{
    if (!validLine(line)) {
        return ERROR;
    }
    vxk::KernelLock lock;
    gLines[line].enabled = true;
    vxk::dispatcherWakeLocked();
    return OK;
}

STATUS intDisable(int line)
{
    if (!validLine(line)) {
        return ERROR;
    }
    vxk::KernelLock lock;
    gLines[line].enabled = false;
    return OK;
}

void intLineSet(int line, bool raised)
{
    if (!validLine(line)) {
        return;
    }
    vxk::KernelLock lock;
    gLines[line].raised = raised;
    if (raised) {  // a lowered line gives the dispatcher nothing to do
        vxk::dispatcherWakeLocked();
    }
}
