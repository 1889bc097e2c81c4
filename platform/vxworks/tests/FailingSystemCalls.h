#pragma once
// Makes chosen system calls fail for the code under test, as a full
// descriptor table, a taken port or a broken connection would make them
// fail, without touching the rest of the test program: the failures hold
// for one task of the test's own and for the tasks that task spawns (a
// seccomp filter, which new threads inherit), never for the others.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <future>
#include <vector>

#include "vxworks/taskLib.h"

namespace ktest {

// A system call (SYS_socket, SYS_bind, ...) and the error number it fails with.
struct FailingCall {
    long number;
    int error;
};

// Every write to a file fails, as on a volume that is full.
inline const std::vector<FailingCall> kFullVolume = {
    {SYS_write, ENOSPC}, {SYS_writev, ENOSPC}, {SYS_pwrite64, ENOSPC}, {SYS_pwritev, ENOSPC}};

#if defined(__x86_64__)
constexpr unsigned kFilterArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kFilterArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kFilterArch = 0;  // no filter: withFailingCalls refuses
#endif

// Runs `body` on a new task, and waits for it, on which every call of
// `calls` fails with its error and returns -1 without reaching the kernel.
// The task prints where its spawner prints (a console capture of the test
// sees it). Tasks spawned from `body` inherit the failures for their whole
// life, so a task that must outlive `body` is spawned there and deleted by
// the test. False, with body not run, when the system cannot filter calls.
inline bool withFailingCalls(const std::vector<FailingCall>& calls, const std::function<void()>& body)
{
    if (kFilterArch == 0) {
        return false;
    }
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kFilterArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const FailingCall& call : calls) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call.number), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(call.error) & 0xFFFF)));
    }
    // Nothing in a body ends the process. The sanitizers probe memory with
    // writes of their own and, when those fail, end it with status 0, which
    // would pass the program with its later tests unrun: killed instead.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(SYS_exit_group), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    struct Run {
        const sock_fprog* filter;
        const std::function<void()>* body;
        std::promise<bool> filtered;
    } run{&filter, &body, {}};
    std::future<bool> filtered = run.filtered.get_future();
    const TaskEntry1 entry = [](intptr_t argument) -> int {
        Run& run = *reinterpret_cast<Run*>(argument);
        const bool ok = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, run.filter) == 0;
        if (ok) {
            (*run.body)();
        }
        run.filtered.set_value(ok);
        return 0;
    };
    if (taskSpawn("tFailingCalls", 100, 0, 0, entry, reinterpret_cast<intptr_t>(&run)) == ERROR) {
        return false;
    }
    return filtered.get();
}

}  // namespace ktest
