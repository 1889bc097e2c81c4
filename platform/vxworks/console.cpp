// Per-task console output. Each task records the console it prints to; a
// console is detached from every task before it goes away, and a write in
// progress holds it (shared) until it ends.
#include "vxworks/console.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "vxworks/StdoutConsole.h"
#include "vxworks/kernelCore.h"

using vxk::KernelLock;

namespace {

Console* stdoutConsole()
{
    static auto* console = new StdoutConsole;
    return console;
}

std::shared_mutex& consolesInUse()
{
    static auto* lock = new std::shared_mutex;
    return *lock;
}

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
    std::unique_lock<std::shared_mutex> drain(consolesInUse());
}

int consoleWrite(const char* text, size_t length)
{
    vxk::NoCancel noCancel;  // a deleted task must not leave the console held
    std::shared_lock<std::shared_mutex> use(consolesInUse());
    Console* console = nullptr;
    {
        KernelLock lock;
        if (vxk::Tcb* t = vxk::currentTcbIfAnyLocked()) {
            console = t->console;
        }
    }
    (console ? console : stdoutConsole())->write(text, length);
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
    char small[512];
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    if (n < 0) {
        va_end(again);
        return n;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(again);
        return consoleWrite(small, static_cast<size_t>(n));
    }
    std::string large(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    return consoleWrite(large.data(), static_cast<size_t>(n));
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
