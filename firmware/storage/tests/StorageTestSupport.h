#pragma once
// Files and outside tools for the storage tests: a fresh data root per test,
// host paths of sensor file names, and commands run through the shell.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "../../../platform/vxworks/tests/KernelTestSupport.h"
#include "../../../platform/vxworks/tests/TempDataRoot.h"
#include "vxworks/ioLib.h"

namespace storagetest {

inline std::string hostPath(const char* sensorName)
{
    return volumeResolve(sensorName).value_or("");
}

inline std::string readHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeHostFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool toolAvailable(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command and gives its standard output; exitCode gets its status.
using ktest::runCommand;

// A single-quoted shell word.
inline std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// What a command run through the shell gave: its standard output, its error
// text, and how it ended.
struct CommandRun {
    std::string output;
    std::string errors;
    int status = -1;  // the exit status; -1 when it did not exit by itself
    std::string end;  // "exit status 1", "killed by signal 9", ...

    bool ok() const { return status == 0; }
    // The command, its end and its error text, for a failure message.
    std::string report(const std::string& command) const { return command + ": " + end + ": " + errors; }
};

// Runs a shell command and keeps its standard output and its error text apart.
inline CommandRun runCapturing(const std::string& command)
{
    CommandRun run;
    char errorFile[] = "/tmp/lmsx-command-errors-XXXXXX";
    const int fd = mkstemp(errorFile);
    if (fd < 0) {
        run.end = "no file for its error text";
        return run;
    }
    ::close(fd);
    FILE* pipe = popen(("(" + command + ") 2>" + shellQuote(errorFile)).c_str(), "r");
    if (pipe == nullptr) {
        std::remove(errorFile);
        run.end = "not started";
        return run;
    }
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        run.output.append(chunk, n);
    }
    const int status = pclose(pipe);
    run.errors = readHostFile(errorFile);
    std::remove(errorFile);
    if (status != -1 && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
        run.end = "exit status " + std::to_string(run.status);
    } else if (status != -1 && WIFSIGNALED(status)) {
        run.end = "killed by signal " + std::to_string(WTERMSIG(status));
    } else {
        run.end = "its end unknown";
    }
    return run;
}

}  // namespace storagetest
