// Recovery from a fault of a shell call: per-thread recovery points, and
// handlers on an alternate signal stack (a call that overflows its stack faults
// too) that jump back to the innermost point of the faulting thread. A C++
// exception thrown by the call is caught at the same point.
#include "vxworks/shellGuard.h"

#include <cxxabi.h>
#include <setjmp.h>
#include <signal.h>

#include <cinttypes>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vxworks/console.h"
#include "vxworks/kernelCore.h"
#include "vxworks/taskLib.h"

namespace {

struct Recovery {
    sigjmp_buf jump;
    int signal = 0;
    int code = 0;
    void* address = nullptr;
};

thread_local Recovery* recoveryOfThread = nullptr;
thread_local bool taskDeletedInCall = false;

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE};
struct sigaction previousActions[std::size(kFaultSignals)];

constexpr size_t kAltStackSize = 64 * 1024;

// The thread's own alternate signal stack, made only where none is set up
// (the address sanitizer gives its threads one).
struct AltStack {
    std::unique_ptr<char[]> memory;
    ~AltStack()
    {
        if (memory) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
    }
};
thread_local AltStack altStackOfThread;

// A signal a process sent (kill, sigqueue, tgkill) rather than a fault of an
// instruction: there is no instruction to run again and no call to blame.
bool sentByAProcess(const siginfo_t* info) { return info->si_code <= 0; }

// Ends the process by the signal's default action, raised again so that it
// acts as soon as this handler returns, whether or not an instruction faults
// again: the process never goes on with the guard switched off.
void takeDefaultAction(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

// A fault no guarded call made goes where it went before the guard existed.
void passOn(int signal, siginfo_t* info, void* context)
{
    for (size_t i = 0; i < std::size(kFaultSignals); ++i) {
        if (kFaultSignals[i] != signal) {
            continue;
        }
        const struct sigaction& previous = previousActions[i];
        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
        if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signal);
            return;
        }
    }
    takeDefaultAction(signal);
}

void onFault(int signal, siginfo_t* info, void* context)
{
    if (sentByAProcess(info)) {
        takeDefaultAction(signal);
        return;
    }
    Recovery* recovery = recoveryOfThread;
    if (recovery == nullptr) {
        passOn(signal, info, context);
        return;
    }
    recoveryOfThread = nullptr;  // a fault while recovering takes its usual course
    recovery->signal = signal;
    recovery->code = info->si_code;
    recovery->address = info->si_addr;
    siglongjmp(recovery->jump, 1);
}

void installHandlers()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (size_t i = 0; i < std::size(kFaultSignals); ++i) {
            struct sigaction action {};
            action.sa_sigaction = onFault;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            sigaction(kFaultSignals[i], &action, &previousActions[i]);
        }
    });
}

void ensureAltStack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
        return;
    }
    altStackOfThread.memory = std::make_unique<char[]>(kAltStackSize);
    stack_t stack{};
    stack.ss_sp = altStackOfThread.memory.get();
    stack.ss_size = kAltStackSize;
    sigaltstack(&stack, nullptr);
}

const char* faultKind(const Recovery& recovery)
{
    switch (recovery.signal) {
    case SIGSEGV: return "data access";
    case SIGBUS: return recovery.code == BUS_ADRALN ? "alignment" : "bus error";
    case SIGFPE: return recovery.code == FPE_INTDIV ? "divide by zero" : "arithmetic";
    default: return "unknown";
    }
}

// The calling task as the reports name it: "Task: 0x<id> \"<name>\"", with what follows.
void reportTask(const char* after = "")
{
    const int task = taskIdSelf();
    const char* taskText = taskName(task);
    conPrintf("Task: 0x%x \"%s\"%s\n", static_cast<unsigned>(task), taskText != nullptr ? taskText : "", after);
}

void report(const char* name, const Recovery& recovery)
{
    conPrintf("\n%s exception in %s\nException address: 0x%" PRIxPTR "\n", faultKind(recovery),
              name != nullptr ? name : "?", reinterpret_cast<uintptr_t>(recovery.address));
    reportTask();
}

void reportException(const char* name, const std::string& thrown)
{
    conPrintf("\nC++ exception in %s: %s\n", name != nullptr ? name : "?", thrown.c_str());
    reportTask();
}

// Runs the call; what it threw, or nothing when it returned.
std::optional<std::string> callCatching(void (*body)(void*), void* context, Recovery* outer, vxk::EndPoint* end)
{
    try {
        body(context);
    } catch (abi::__forced_unwind&) {
        // The task is being deleted: its unwinding must reach the thread's end.
        recoveryOfThread = outer;
        vxk::endPointLeave(end);
        throw;
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("not a std::exception");
    }
    return std::nullopt;
}

void reportDeleted(const char* name)
{
    conPuts("\n");
    reportTask((std::string(" deleted itself in ") + (name != nullptr ? name : "?")).c_str());
}

}  // namespace

bool shellCallGuarded(const char* name, void (*body)(void*), void* context)
{
    installHandlers();
    ensureAltStack();
    Recovery recovery;
    Recovery* const outer = recoveryOfThread;
    const vxk::HeldMark held = vxk::heldMarkTake();
    vxk::EndPoint end{&recovery.jump, held};
    const int jumped = sigsetjmp(recovery.jump, 1);
    if (jumped == 0) {
        recoveryOfThread = &recovery;
        vxk::endPointEnter(&end);
        const std::optional<std::string> thrown = callCatching(body, context, outer, &end);
        vxk::endPointLeave(&end);
        recoveryOfThread = outer;
        if (!thrown) {
            return true;
        }
        vxk::heldReleaseSince(held);
        reportException(name, *thrown);
        return false;
    }
    recoveryOfThread = outer;
    vxk::endPointLeave(&end);
    if (jumped == vxk::kEndPointDeleted) {
        // The deletion gave back what the call held before it jumped here.
        taskDeletedInCall = true;
        reportDeleted(name);
        return false;
    }
    vxk::heldReleaseSince(held);
    report(name, recovery);
    return false;
}

bool shellTaskDeleted() { return taskDeletedInCall; }
