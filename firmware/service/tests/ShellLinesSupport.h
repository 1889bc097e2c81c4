#pragma once
// Runs a shell session (without login) over typed input, as an operator at
// the console types it; what the session printed, with "\n" line ends.
#include <string>

#include "vxworks/console.h"
#include "vxworks/tests/ShellLines.h"

namespace service_test {

inline std::string runShellInput(const std::string& input)
{
    ConsoleCapture capture;
    runShellLines(&capture, input);
    return capture.text();
}

}  // namespace service_test
