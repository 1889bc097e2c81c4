#pragma once
// Runs shell lines in the calling task as an operator types them, without a
// login, until they end or a call logs the session out. What the session and
// the functions it calls print goes to out (and to the calling task's console).
#include <algorithm>
#include <cstring>
#include <string>

#include "vxworks/console.h"
#include "vxworks/shellLib.h"

inline void runShellLines(Console* out, const std::string& input)
{
    size_t offset = 0;
    ShellSession session(out, [&](char* buffer, size_t size) {
        const size_t n = std::min(size, input.size() - offset);
        std::memcpy(buffer, input.data() + offset, n);
        offset += n;
        return static_cast<int>(n);
    }, nullptr);
    session.run();
}
