#pragma once
// Runs a Tcl script in Debian's tclsh8.6, the interpreter that reads the
// inspection scripts this module writes: the script text goes to a
// temporary file, which is removed again.
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../storage/tests/StorageTestSupport.h"

namespace tclsh_runner {

inline bool tclshAvailable()
{
    return storagetest::toolAvailable("tclsh8.6");
}

// The output of the Tcl program file run with the arguments; exitCode gets
// tclsh's exit status. A run that takes over five minutes is stopped (124).
inline std::string runTclProgram(const std::string& program, const std::vector<std::string>& arguments,
                                 int* exitCode = nullptr)
{
    std::string command = "timeout 300 tclsh8.6 " + storagetest::shellQuote(program);
    for (const std::string& argument : arguments) {
        command += ' ';
        command += storagetest::shellQuote(argument);
    }
    return storagetest::runCommand(command + " 2>&1", exitCode);
}

// The script's standard output; exitCode gets tclsh's exit status.
inline std::string runTclScript(const std::string& script, int* exitCode = nullptr)
{
    char path[] = "/tmp/lmsx-tcl-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        if (exitCode != nullptr) {
            *exitCode = -1;
        }
        return {};
    }
    close(fd);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(script.data(), static_cast<std::streamsize>(script.size()));
    }
    std::string output = runTclProgram(path, {}, exitCode);
    unlink(path);
    return output;
}

}  // namespace tclsh_runner
