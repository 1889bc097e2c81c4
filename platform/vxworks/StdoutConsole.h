#pragma once
// The process's standard output as a console: the console of every task that
// has no other. Its writes never block the firmware: what the output cannot
// take at once (a pipe nobody drains, a stopped terminal) is dropped and
// counted.
#include <cstddef>
#include <cstdint>

#include "vxworks/console.h"

class StdoutConsole : public Console {
public:
    // Writes after what the C library's stdout still holds, and copies the
    // text to the serial console.
    void write(const char* text, size_t length) override;
};

// Gives standard output and standard error open file descriptions of this
// process's own that never block, where they are pipes or terminals; the
// descriptions shared with other processes are left as they were. A regular
// file never blocks and is kept; a socket cannot be reopened and is kept as
// it is (blocking: the stop deadline ends a stop stuck on it).
// Call at the start of the process, before any thread; the children it
// starts inherit the non-blocking descriptions.
void stdStreamsNeverBlock();

// Bytes of console output dropped so far because standard output was full.
uint64_t stdoutDroppedBytes();
