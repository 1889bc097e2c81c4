#pragma once
// Runs a shell session (without login) over typed input, as an operator at
// the console types it; what the session printed, with "\n" line ends.
#include <algorithm>
#include <cstring>
#include <string>

#include "vxworks/console.h"
#include "vxworks/shellLib.h"

namespace service_test {

inline std::string runShellInput(const std::string& input)
{
    ConsoleCapture capture;
    size_t offset = 0;
    ShellSession session(&capture, [&](char* buffer, size_t size) {
        size_t n = std::min(size, input.size() - offset);
        std::memcpy(buffer, input.data() + offset, n);
        offset += n;
        return static_cast<int>(n);
    }, nullptr);
    session.run();
    return capture.text();
}

}  // namespace service_test
