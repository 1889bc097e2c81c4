// The boot: the loader's decompression (the platform's gunzip of every
// module file of the flash image, each into the RAM disk's temporary module
// file) beside `gzip -dc` of the same files, and the time from starting
// lmsx-sensor on a freshly installed data root to "firmware started", as
// the median of five boots. `gzip -dc` runs as one process over all files,
// so its time includes one process start.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchRunLength.h"
#include "board/gunzip.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr auto kBootPatience = std::chrono::seconds(120);

std::vector<fs::path> flashModules()
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(LMSX_FLASH_DIR)) {
        if (entry.path().extension() == ".gz") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_FlashGunzip_Ours(benchmark::State& state)
{
    TempDataRoot root;
    std::vector<std::string> sources;
    for (const fs::path& file : flashModules()) {
        fs::copy_file(file, root.path() + "/Tffs0/" + file.filename().string());
        sources.push_back("/Tffs0/" + file.filename().string());
    }
    // Both sides give the same bytes, checked once before timing.
    const std::string ours = root.path() + "/RamDisk0/mod.out";
    const std::string theirs = root.path() + "/RamDisk0/gzip.out";
    for (const std::string& source : sources) {
        const std::string reference = "gzip -dc " + quoted(root.path() + source) + " > " + quoted(theirs);
        if (gunzip(source.c_str(), "/RamDisk0/mod.out") != 0 || std::system(reference.c_str()) != 0 ||
            readAll(ours) != readAll(theirs)) {
            state.SkipWithError(("gunzip and gzip -dc differ on " + source).c_str());
            return;
        }
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& source : sources) {
            if (gunzip(source.c_str(), "/RamDisk0/mod.out") != 0) {
                state.SkipWithError("gunzip failed");
                return;
            }
            bytes += static_cast<int64_t>(fs::file_size(ours));
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["files"] = static_cast<double>(sources.size());
}
// Both sides in real time: gzip works in a child process, which CPU time misses.
BENCHMARK(BM_FlashGunzip_Ours)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FlashGunzip_GzipDc(benchmark::State& state)
{
    TempDataRoot root;
    std::string command = "gzip -dc";
    for (const fs::path& file : flashModules()) {
        command.append(" ").append(quoted(file.string()));
    }
    const std::string output = root.path() + "/RamDisk0/mod.out";
    command.append(" > ").append(quoted(output));
    int64_t bytes = 0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gzip -dc failed");
            return;
        }
        bytes += static_cast<int64_t>(fs::file_size(output));
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FlashGunzip_GzipDc)->UseRealTime()->Unit(benchmark::kMillisecond);

// Starts the sensor with its output on a pipe; -1 when it cannot be started.
pid_t startSensor(const std::string& dataRoot, int* output)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    std::string program = LMSX_SENSOR_PROGRAM;
    std::string rootOption = "--data-root";
    std::string root = dataRoot;
    std::string once = "--once";
    char* argv[] = {program.data(), rootOption.data(), root.data(), once.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    *output = pipeEnds[0];
    return pid;
}

// Reads the sensor's output until it says the firmware started; false when
// it ends, says the boot stopped, or takes longer than kBootPatience.
bool awaitFirmwareStarted(int output)
{
    const auto deadline = std::chrono::steady_clock::now() + kBootPatience;
    std::string text;
    char buffer[4096];
    while (text.find("lmsx-sensor: firmware started") == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{output, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        ssize_t n = read(output, buffer, sizeof buffer);
        if (n <= 0 || text.find("the boot stopped") != std::string::npos) {
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

void BM_BootToFirmwareStarted_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        char pattern[] = "/tmp/lmsx-boot-bench-XXXXXX";
        const std::string root = mkdtemp(pattern) != nullptr ? pattern : "";
        const std::string install = quoted(LMSX_INSTALL_FLASH) + " " + quoted(LMSX_BUILD_DIR) + " " + quoted(root) +
                                    " > /dev/null";
        bool installed = !root.empty() && std::system(install.c_str()) == 0;
        int output = -1;
        const auto start = std::chrono::steady_clock::now();
        pid_t sensor = installed ? startSensor(root, &output) : -1;
        bool started = sensor > 0 && awaitFirmwareStarted(output);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (sensor > 0) {
            kill(sensor, SIGTERM);
            waitpid(sensor, nullptr, 0);
        }
        if (output >= 0) {
            close(output);
        }
        std::error_code ignored;
        fs::remove_all(root, ignored);
        if (!started) {
            state.SkipWithError("the sensor did not report \"firmware started\"");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}
BENCHMARK(BM_BootToFirmwareStarted_Ours)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(lmsx::bench::repetitions(5))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
