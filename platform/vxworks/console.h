#pragma once
// Console output. What a task prints goes to the console it runs for: the
// process's standard output, or a shell session's connection, or a capture in
// a test. A spawned task inherits the console of the task that spawned it.
#include <cstdarg>
#include <string>

class Console {
public:
    virtual ~Console() = default;
    virtual void write(const char* text, size_t length) = 0;
};

// printf for firmware diagnostics; returns the number of characters written.
// A long text goes to the console in pieces and is cut at a limit, with a
// mark (vxworks/boundedFormat.h).
int conPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int conVprintf(const char* format, va_list args);
int conPuts(const char* text);  // no newline added

// The calling task's console (never null: standard output by default).
Console* consoleGet();
// Sets the console of a task (0 = the calling task); nullptr restores standard output.
void consoleSet(int tid, Console* console);
// Call before destroying a console: every task that prints to it goes back to
// standard output, and the call returns once the writes in progress on it
// have ended (writes on other consoles are not waited for).
void consoleDetach(Console* console);

// Collects what the calling task (and tasks it spawns) print while it lives.
class ConsoleCapture : public Console {
public:
    ConsoleCapture();
    ~ConsoleCapture() override;
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    void write(const char* text, size_t length) override;
    std::string text() const;

private:
    struct State;
    State* state_;
    Console* previous_;
};
