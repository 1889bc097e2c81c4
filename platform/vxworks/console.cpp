// Per-task console output. Each task records the console it prints to; a
// console is detached from every task before it goes away, and a write in
// progress on it is counted until it ends. Only that console's writes are
// waited for: a write that blocks on one console holds up no other.
#include "vxworks/console.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "vxworks/StdoutConsole.h"
#include "vxworks/boundedFormat.h"
#include "vxworks/kernelCore.h"

using vxk::KernelLock;

namespace {

Console* stdoutConsole()
{
    static auto* console = new StdoutConsole;
    return console;
}

// The writes under way, per console (standard output is never detached and
// not counted).
struct ConsolesInUse {
    std::mutex mutex;
    std::condition_variable ended;
    std::unordered_map<const Console*, unsigned> writes;
};

ConsolesInUse& consolesInUse()
{
    static auto* inUse = new ConsolesInUse;
    return *inUse;
}

// The calling task's console (nullptr: standard output), counted as in use
// for the scope. Taken under the kernel mutex, so that a detach that has moved
// the tasks away from a console sees every write that could still reach it.
class ConsoleUse {
public:
    ConsoleUse()
    {
        KernelLock lock;
        vxk::Tcb* t = vxk::currentTcbIfAnyLocked();
        console_ = t ? t->console : nullptr;
        if (console_ != nullptr) {
            std::lock_guard<std::mutex> count(consolesInUse().mutex);
            ++consolesInUse().writes[console_];
        }
    }
    ~ConsoleUse()
    {
        if (console_ == nullptr) {
            return;
        }
        ConsolesInUse& inUse = consolesInUse();
        std::lock_guard<std::mutex> count(inUse.mutex);
        auto it = inUse.writes.find(console_);
        if (--it->second == 0) {
            inUse.writes.erase(it);
            inUse.ended.notify_all();
        }
    }
    ConsoleUse(const ConsoleUse&) = delete;
    ConsoleUse& operator=(const ConsoleUse&) = delete;

    Console* console() const { return console_ ? console_ : stdoutConsole(); }

private:
    Console* console_;
};

// Every task printing to from prints to to (nullptr: standard output) from now
// on; returns once the writes that were already under way on from have ended.
void consoleReplace(Console* from, Console* to)
{
    {
        KernelLock lock;
        for (vxk::Tcb* t : vxk::allTcbsLocked()) {
            if (t->console == from) {
                t->console = to;
            }
        }
    }
    vxk::NoCancel noCancel;
    ConsolesInUse& inUse = consolesInUse();
    std::unique_lock<std::mutex> count(inUse.mutex);
    inUse.ended.wait(count, [&] { return inUse.writes.count(from) == 0; });
}

int consoleWrite(const char* text, size_t length)
{
    vxk::NoCancel noCancel;  // a deleted task must not leave the console counted
    ConsoleUse use;
    use.console()->write(text, length);
    return static_cast<int>(length);
}

}  // namespace

int conPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = conVprintf(format, args);
    va_end(args);
    return n;
}

int conVprintf(const char* format, va_list args)
{
    // In pieces and cut at a limit: one call never holds its whole text.
    return formatInPieces(format, args, [](const char* text, size_t length) { consoleWrite(text, length); });
}

int conPuts(const char* text) { return text ? consoleWrite(text, std::strlen(text)) : 0; }

Console* consoleGet()
{
    KernelLock lock;
    vxk::Tcb* t = vxk::currentTcbIfAnyLocked();
    return t && t->console ? t->console : stdoutConsole();
}

void consoleSet(int tid, Console* console)
{
    KernelLock lock;
    vxk::Tcb* t = tid == 0 ? vxk::currentTcbLocked() : vxk::findTcbLocked(tid);
    if (t) {
        t->console = console == stdoutConsole() ? nullptr : console;
    }
}

void consoleDetach(Console* console) { consoleReplace(console, nullptr); }

struct ConsoleCapture::State {
    mutable std::mutex mutex;
    std::string text;
};

ConsoleCapture::ConsoleCapture() : state_(new State), previous_(nullptr)
{
    KernelLock lock;
    vxk::Tcb* self = vxk::currentTcbLocked();
    previous_ = self->console;
    self->console = this;
}

ConsoleCapture::~ConsoleCapture()
{
    // The capturing task and the tasks it spawned go back to what it printed to before.
    consoleReplace(this, previous_);
    delete state_;
}

void ConsoleCapture::write(const char* text, size_t length)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->text.append(text, length);
}

std::string ConsoleCapture::text() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->text;
}
