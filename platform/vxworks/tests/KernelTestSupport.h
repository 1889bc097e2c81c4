#pragma once
// Helpers of the kernel layer's tests: tasks running lambdas, waiting for
// events with a generous bound, and a clock driven by hand or at a faster pace.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "vxworks/kernelCore.h"
#include "vxworks/recordedMutex.h"
#include "vxworks/semLib.h"
#include "vxworks/timeBase.h"
#include "vxworks/vxWorks.h"

namespace ktest {

// Bound on anything that must happen; only a fault makes a test wait this long.
constexpr auto kPatience = std::chrono::seconds(20);
// Time given to something that must not happen before it is checked.
constexpr auto kGrace = std::chrono::milliseconds(150);

template <class Predicate>
bool eventually(Predicate predicate)
{
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return predicate();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void settle() { std::this_thread::sleep_for(kGrace); }

// Bound on a program run beside a test (a python peer, an outside tool): a
// hang guard far beyond the sum of the waits inside it, the largest being
// the EtherNet/IP scanner's (22 answers of 30 s, two dissections of 60 s).
// Only a program that hangs meets it; a slow one ends by its own checks.
constexpr int kPeerGuardSeconds = 1800;
// The shell command, ended by timeout(1) once the guard has passed.
inline std::string peerGuarded(const std::string& command)
{
    return "timeout " + std::to_string(kPeerGuardSeconds) + " " + command;
}

// Runs a shell command and gives its standard output; exitCode gets its
// status (-1 when it did not exit by itself).
inline std::string runCommand(const std::string& command, int* exitCode = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (exitCode != nullptr) {
            *exitCode = -1;
        }
        return output;
    }
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        output.append(chunk, n);
    }
    const int status = pclose(pipe);
    if (exitCode != nullptr) {
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return output;
}

// Linux id of the calling thread, for asleep().
inline pid_t threadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Whether a thread of this process is asleep in the host kernel: blocked in a
// wait or a socket call, not running.
inline bool asleep(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the command name, which is in parentheses.
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// The host's poll call; ppoll stands in where there is none.
#ifdef SYS_poll
constexpr long kPollCall = SYS_poll;
#else
constexpr long kPollCall = SYS_ppoll;
#endif

// Whether the poll array at address (count entries, on another thread's
// stack) watches fd. Read through /proc, as the sanitizers see no read there.
inline bool pollWatches(unsigned long long address, unsigned long long count, int fd)
{
    std::vector<pollfd> watched(std::min<unsigned long long>(count, 64));
    std::ifstream memory("/proc/self/mem", std::ios::binary);
    memory.seekg(static_cast<std::streamoff>(address));
    memory.read(reinterpret_cast<char*>(watched.data()),
                static_cast<std::streamsize>(watched.size() * sizeof(pollfd)));
    return memory && std::any_of(watched.begin(), watched.end(), [fd](const pollfd& p) { return p.fd == fd; });
}

// Whether a thread of this process is asleep in a system call that waits on
// fd: a read, receive or accept of it, or a poll that watches it. A server
// thread seen there has dealt with everything it took from fd before.
inline bool waitedOn(int fd)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // The call's number and first arguments; "running" while it runs.
        std::ifstream file(task.path() / "syscall");
        std::string number, first, second;
        if (!(file >> number >> first >> second) || number == "running" ||
            !asleep(static_cast<pid_t>(std::stol(task.path().filename().string())))) {
            continue;
        }
        const long call = std::stol(number);
        const unsigned long long arg = std::stoull(first, nullptr, 16);
        const bool onFd = call == SYS_read || call == SYS_recvfrom || call == SYS_recvmsg || call == SYS_accept ||
                          call == SYS_accept4;
        const bool polls = call == SYS_ppoll || call == kPollCall;
        if ((onFd && arg == static_cast<unsigned long long>(fd)) ||
            (polls && pollWatches(arg, std::stoull(second, nullptr, 16), fd))) {
            return true;
        }
    }
    return false;
}

// Bytes that came on socket fd and are still unread.
inline int unreadBytes(int fd)
{
    int count = -1;
    return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// Whether another thread takes m within the tests' patience. One that never
// does stays blocked for good: m must outlive the test.
inline bool freeForAnother(RecordedMutex& m)
{
    auto taken = std::make_shared<std::atomic<bool>>(false);
    std::thread([&m, taken] {
        std::lock_guard<RecordedMutex> hold(m);
        *taken = true;
    }).detach();
    return eventually([&] { return taken->load(); });
}

inline bool pended(int tid) { return vxk::taskIsPendedForTest(tid); }
// Whether the task waits in a take of that very semaphore.
inline bool pendedOn(int tid, SEM_ID sem) { return vxk::taskIsPendedOnSemForTest(tid, sem); }
inline bool gone(int tid) { return taskIdVerify(tid) == ERROR; }

// While it lives, every give that frees a mutex or hands it on runs action in
// the giving task before the giver goes on: a test acts there, in the gap
// between the give and what the giver does next. A give inside the action
// runs no action. Declare it after whatever the action uses.
class OnMutexGive {
public:
    explicit OnMutexGive(std::function<void(SEM_ID)> action)
    {
        {
            std::unique_lock<std::shared_mutex> lock(guard());
            current() = std::move(action);
        }
        vxk::setMutexGiveHookForTest(&run);
    }
    ~OnMutexGive()
    {
        vxk::setMutexGiveHookForTest(nullptr);
        std::unique_lock<std::shared_mutex> lock(guard());  // after the actions under way
        current() = nullptr;
    }
    OnMutexGive(const OnMutexGive&) = delete;
    OnMutexGive& operator=(const OnMutexGive&) = delete;

private:
    static void run(const semaphore* sem)
    {
        static thread_local bool acting = false;
        if (acting) {
            return;
        }
        acting = true;
        {
            std::shared_lock<std::shared_mutex> lock(guard());
            if (current()) {
                current()(const_cast<SEM_ID>(sem));
            }
        }
        acting = false;
    }
    static std::shared_mutex& guard()
    {
        static std::shared_mutex mutex;
        return mutex;
    }
    static std::function<void(SEM_ID)>& current()
    {
        static std::function<void(SEM_ID)> action;
        return action;
    }
};

// Tasks of one test; those still alive when it ends are deleted, so that none
// outlives the objects it uses. Declare it after those objects. Its tasks may
// spawn further ones through it.
class Tasks {
public:
    Tasks() = default;
    Tasks(const Tasks&) = delete;
    Tasks& operator=(const Tasks&) = delete;
    ~Tasks()
    {
        // Deleted outside the lock: a task may be waiting for it in spawn().
        std::vector<int> ids;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ids = ids_;
        }
        for (int tid : ids) {
            if (taskIdVerify(tid) == OK) {
                taskDelete(tid);
            }
        }
    }

    int spawn(std::function<void()> body, int priority = 100, const char* name = "tTest")
    {
        auto* f = new std::function<void()>(std::move(body));
        int tid = taskSpawn(name, priority, 0, 0, &run, reinterpret_cast<intptr_t>(f));
        if (tid == ERROR) {
            delete f;
        } else {
            std::lock_guard<std::mutex> lock(mutex_);
            ids_.push_back(tid);
        }
        return tid;
    }

private:
    static int run(intptr_t body)
    {
        std::unique_ptr<std::function<void()>> f(reinterpret_cast<std::function<void()>*>(body));
        (*f)();
        return 0;
    }

    std::mutex mutex_;
    std::vector<int> ids_;
};

// Semaphore owned by a test.
struct Sem {
    explicit Sem(SEM_ID sem) : id(sem) {}
    ~Sem() { semDelete(id); }
    Sem(const Sem&) = delete;
    Sem& operator=(const Sem&) = delete;
    operator SEM_ID() const { return id; }
    SEM_ID id;
};

struct Queue {
    explicit Queue(MSG_Q_ID queue) : id(queue) {}
    ~Queue() { msgQDelete(id); }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
    operator MSG_Q_ID() const { return id; }
    MSG_Q_ID id;
};

// The time base held still for a test: it moves only when the test sets it,
// so that a time stamp or a measured span can be compared exactly, however
// loaded the machine. The interval timer runs on.
class HeldTimeBase {
public:
    HeldTimeBase() { vxTimeBaseHold(true); }
    ~HeldTimeBase() { vxTimeBaseHold(false); }
    HeldTimeBase(const HeldTimeBase&) = delete;
    HeldTimeBase& operator=(const HeldTimeBase&) = delete;
};

// Takes the clock from the built-in 60 Hz thread for one test: ticks come only
// from announce().
class ManualClock {
public:
    ManualClock() { sysClkConnect(&noRoutine, 0); }
    ~ManualClock() { vxk::clockResetForTest(); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    static void announce(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            tickAnnounce();
        }
    }

private:
    static void noRoutine(intptr_t) {}
};

// Takes the clock from the built-in 60 Hz thread for one test and announces a
// tick every `period` instead: code that waits a fixed number of ticks on a
// model that answers at once need not wait them out at the sensor's rate.
// Counts of ticks stay as they are; only their pace changes.
class FastClock {
public:
    explicit FastClock(std::chrono::microseconds period = std::chrono::microseconds(50))
        : thread_([this, period] {
              while (!stop_.load()) {
                  ManualClock::announce(1);
                  std::this_thread::sleep_for(period);
              }
          })
    {
    }
    ~FastClock()
    {
        stop_.store(true);
        thread_.join();
    }
    FastClock(const FastClock&) = delete;
    FastClock& operator=(const FastClock&) = delete;

private:
    ManualClock clock_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace ktest
