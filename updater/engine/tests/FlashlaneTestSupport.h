#pragma once
// What the engine's tests share: a fresh temporary folder per test, removed
// with everything in it, and the python stand-in of the sensor's shell.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace flashlane_test {

class EngineTempFolder {
public:
    EngineTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "flashlane-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        path_ = made != nullptr ? made : "";
    }
    ~EngineTempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    EngineTempFolder(const EngineTempFolder&) = delete;
    EngineTempFolder& operator=(const EngineTempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string file = File(name);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::string path_;
};

// The python stand-in of the sensor's shell, started per test and ended with it.
class ShellStandIn {
public:
    // Another python peer that prints "PORT <n>" when ready can be started the same way.
    explicit ShellStandIn(const std::vector<std::string>& arguments,
                          const std::string& script = LMSX_SOURCE_DIR "/updater/engine/tests/peers/shell_standin.py")
    {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        std::vector<std::string> words{"python3", script};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        port_ = ReadPort(out[0]);
        close(out[0]);
    }
    ~ShellStandIn()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    ShellStandIn(const ShellStandIn&) = delete;
    ShellStandIn& operator=(const ShellStandIn&) = delete;
    int port() const { return port_; }

private:
    static int ReadPort(int fd)
    {
        std::string line;
        char c = 0;
        while (line.find('\n') == std::string::npos) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 20000) != 1 || read(fd, &c, 1) != 1) {
                return -1;
            }
            line += c;
        }
        int port = -1;
        return std::sscanf(line.c_str(), "PORT %d", &port) == 1 ? port : -1;
    }
    pid_t pid_ = -1;
    int port_ = -1;
};

}  // namespace flashlane_test
