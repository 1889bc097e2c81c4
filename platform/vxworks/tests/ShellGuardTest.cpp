// The shell calls' fault guard against fault signals that no instruction of a
// guarded call raised: each ends the process by that signal at once, as the
// default action would, instead of passing once and leaving the next faulting
// call to end the process without its report. Each case runs in a child
// process, a fresh run of this program (a plain fork would copy the locks the
// kernel layer's threads hold just then), with the guard installed over the
// default actions, as in the sensor.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "vxworks/shellGuard.h"

namespace shell_guard_test {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE};

// The guard as the sensor has it: installed over the default actions (in a
// sanitized build the sanitizer's handlers would stand behind it), with no
// core file left by the cases that end the process.
void installGuardOverDefaults()
{
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    for (int signal : kFaultSignals) {
        ::signal(signal, SIG_DFL);
    }
    shellCallGuarded("shellGuardTestNothing", [] {});
}

// The end of a child the signal did not end.
[[noreturn]] void wentOn()
{
    std::fputs("the process went on after the signal\n", stderr);
    std::_Exit(3);
}

enum class Send { Kill, Queue };

// Another process sends the signal to this one and ends. The kernel gives a
// signal sent to the process to its first thread, the one that runs a death
// test's body, when that thread waits with the signal unblocked: the signal
// has been handled here by the time the wait returns.
void sendFromAnotherProcess(int signal, Send how)
{
    const pid_t target = getpid();
    const pid_t sender = fork();
    if (sender == 0) {
        if (how == Send::Queue) {
            sigqueue(target, signal, sigval{});
        } else {
            kill(target, signal);
        }
        _exit(0);
    }
    while (waitpid(sender, nullptr, 0) < 0 && errno == EINTR) {
    }
}

TEST(ShellGuardDeathTest, AFaultSignalAProcessSendsEndsTheProcessByThatSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* what;
        int signal;
        Send how;
        bool duringACall;
    } cases[] = {
        {"kill -SEGV after a call", SIGSEGV, Send::Kill, false},
        {"kill -BUS after a call", SIGBUS, Send::Kill, false},
        {"kill -FPE after a call", SIGFPE, Send::Kill, false},
        {"SIGSEGV queued after a call", SIGSEGV, Send::Queue, false},
        // Not the call's fault: no report, no call that goes on.
        {"kill -SEGV during a call", SIGSEGV, Send::Kill, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                installGuardOverDefaults();
                if (c.duringACall) {
                    shellCallGuarded("shellGuardTestWaiting", [&] { sendFromAnotherProcess(c.signal, c.how); });
                } else {
                    sendFromAnotherProcess(c.signal, c.how);
                }
                wentOn();
            },
            testing::KilledBySignal(c.signal), "");
    }
}

// The signal of a fault, with the kernel's code for it, for the calling
// thread, but with no instruction that faults again when run again.
void raiseAsAFault(int signal, int code)
{
    siginfo_t info{};
    info.si_signo = signal;
    info.si_code = code;
    syscall(SYS_rt_tgsigqueueinfo, getpid(), gettid(), signal, &info);
}

// Not inlined: the compiler would otherwise see, and warn of, the read of 0.
[[gnu::noinline]] int readAddress(intptr_t address) { return *reinterpret_cast<volatile const int*>(address); }

// Outside a guarded call a fault ends the process as it would without the
// guard, even when its instruction would not fault a second time: the process
// never goes on with the guard switched off.
TEST(ShellGuardDeathTest, AFaultOutsideAGuardedCallEndsTheProcessByItsSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* what;
        int signal;
        int code;  // 0: a read of a bad address
    } cases[] = {
        {"data access", SIGSEGV, SEGV_MAPERR},
        {"bus error", SIGBUS, BUS_ADRERR},
        {"divide by zero", SIGFPE, FPE_INTDIV},
        {"a read of a bad address", SIGSEGV, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                installGuardOverDefaults();
                if (c.code != 0) {
                    raiseAsAFault(c.signal, c.code);
                } else {
                    readAddress(8);
                }
                wentOn();
            },
            testing::KilledBySignal(c.signal), "");
    }
}

}  // namespace shell_guard_test
