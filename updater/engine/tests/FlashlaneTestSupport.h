#pragma once
// What the engine's tests share: the engine's shortened waits, a fresh
// temporary folder per test, removed with everything in it, the keyed file
// digest as md5sum computes it, and the python stand-ins of the sensor's
// shell and FTP server.
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/EngineWaits.h"
#include "engine/LocalPath.h"
#include "engine/TemporaryNames.h"

extern char** environ;

namespace flashlane_test {

// The engine's waits as the tests against scripted sensors use them: each
// the product's divided by this, so that countdowns and pauses keep their
// proportions, with a floor for the time-outs (below).
constexpr int kWaitDivisor = 20;
constexpr int kShortestTimeoutMs = 10000;

// The engine's time-outs for what a sensor sends: its prompts, the
// connection's confirmation and its replies.
inline std::array<int*, 11> AnswerTimeouts(flashlane::EngineWaits& waits)
{
    return {&waits.loginPromptMs, &waits.passwordPromptMs, &waits.shellPromptMs, &waits.connectConfirmMs,
            &waits.replyMs,       &waits.bootRomReplyMs,   &waits.mkdirReplyMs,  &waits.fileKeyReplyMs,
            &waits.taskListReplyMs, &waits.longReplyMs,    &waits.rebootAnswerMs};
}

inline flashlane::EngineWaits ShortWaits()
{
    flashlane::EngineWaits waits = flashlane::EngineWaits().DividedBy(kWaitDivisor);
    // A python stand-in on a loaded machine can take longer than a twentieth
    // of a time-out to answer, and on a busy CI machine more than two seconds:
    // the time-outs keep ten seconds at least. A test that lets a time-out
    // run out on purpose shortens that one (ExpiringWaits).
    for (int* timeout : AnswerTimeouts(waits)) {
        *timeout = std::max(*timeout, kShortestTimeoutMs);
    }
    return waits;
}

// The short waits, but for the time-outs the test's stand-in lets run out on
// purpose (a prompt or reply it never sends), which end after two seconds.
// Whatever else the stand-in is asked under the same time-out gets no more.
constexpr int kExpiringTimeoutMs = 2000;
inline flashlane::EngineWaits ExpiringWaits(std::initializer_list<int flashlane::EngineWaits::*> expiring)
{
    flashlane::EngineWaits waits = ShortWaits();
    for (int flashlane::EngineWaits::*timeout : expiring) {
        waits.*timeout = kExpiringTimeoutMs;
    }
    return waits;
}

// The engine's waits against a booted simulated sensor: the product's but
// for two that are only the engine's own, how often a wait looks for the
// shell's reply and the pause after a logout, and for the time-outs of the
// sensor's answers. The sensor keeps its pace: its reboot and restart get
// the product's countdown and probes. A simulated sensor on a busy machine
// answers slower than the product, though: its prompts and replies get
// three times the product's time-outs, which only a sensor that does not
// answer meets.
constexpr int kSensorAnswerFactor = 3;
inline flashlane::EngineWaits SensorWaits()
{
    flashlane::EngineWaits waits;
    waits.shellPollMs = 10;
    waits.logoutMs = 100;
    for (int* timeout : AnswerTimeouts(waits)) {
        *timeout *= kSensorAnswerFactor;
    }
    return waits;
}

// The same for an engine that cannot cut its restart countdown short once
// the booted sensor is back (a page's): its second is halved too. The
// countdown and the probes after it still give an R8 sensor 30 s to restart,
// more than twice what the simulated sensor takes.
inline flashlane::EngineWaits UnpacedSensorWaits()
{
    flashlane::EngineWaits waits = SensorWaits();
    waits.secondMs = 500;
    return waits;
}

// A TCP socket bound to a free port of the loopback address: its
// descriptor, with the port in port.
inline int BoundLoopbackSocket(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    port = ntohs(local.sin_port);
    return fd;
}

// A port on which nothing listens: bound for a moment, then released.
inline int UnusedTcpPort()
{
    int port = 0;
    close(BoundLoopbackSocket(port));
    return port;
}

// A TCP listener on the loopback address at a free port: its descriptor,
// with the port in port.
inline int LoopbackListener(int backlog, int& port)
{
    const int fd = BoundLoopbackSocket(port);
    listen(fd, backlog);
    return fd;
}

// The process's umask for as long as it lives: the mode new files get.
class Umask {
public:
    explicit Umask(mode_t mask) : before_(umask(mask)) {}
    ~Umask() { umask(before_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t before_;
};

// The permission bits of the file; 0 when there is none.
inline mode_t FileMode(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// While it lives, this process can write no file beyond the size: a write
// past it fails with EFBIG, as a full disk fails one with ENOSPC. (The
// signal that would end the process instead is ignored meanwhile.)
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before_);
        signal_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &before_);
        signal(SIGXFSZ, signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    sighandler_t signal_ = SIG_DFL;
};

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

// While it lives, the no-replace rename meets a file system without the flag
// and without hard links (exFAT through FUSE) when on.
class RenameWithoutLinks {
public:
    explicit RenameWithoutLinks(bool on) { flashlane::SimulateRenameWithoutLinksForTest(on); }
    ~RenameWithoutLinks() { flashlane::SimulateRenameWithoutLinksForTest(false); }
    RenameWithoutLinks(const RenameWithoutLinks&) = delete;
    RenameWithoutLinks& operator=(const RenameWithoutLinks&) = delete;
};

// An environment variable set, or unset when value is null, while it lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        const char* before = std::getenv(name);
        had_ = before != nullptr;
        before_ = had_ ? before : "";
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable()
    {
        if (had_) {
            setenv(name_, before_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string before_;
};

// The user's state and cache folders (XDG_STATE_HOME, XDG_CACHE_HOME) in a
// fresh temporary folder while it lives: the record of the temporaries we
// make and the private work folders are the test's own, never the user's.
class TempUserFolders : public EngineTempFolder {
public:
    TempUserFolders()
        : state_("XDG_STATE_HOME", File("state").c_str()), cache_("XDG_CACHE_HOME", File("cache").c_str())
    {
    }

private:
    ScopedVariable state_;
    ScopedVariable cache_;
};

// Runs work in a child process that is then killed (SIGKILL), as a
// Flashlane killed in the middle of an operation: what work made stays as
// it was (make it with new: no destructor runs), and its holds are given
// back. The lines work returns (the paths it made, say); none when the child
// did not get that far.
template <typename Work>
std::vector<std::string> RunAndKill(Work work)
{
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        std::string told;
        for (const std::string& line : work()) {
            told += line + "\n";
        }
        for (size_t sent = 0; sent < told.size();) {
            const ssize_t put = write(out[1], told.data() + sent, told.size() - sent);
            sent += put > 0 ? static_cast<size_t>(put) : told.size();
        }
        raise(SIGKILL);
        _exit(1);
    }
    close(out[1]);
    std::string told;
    char buffer[4096];
    for (ssize_t got = 0; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
        told.append(buffer, static_cast<size_t>(got));
    }
    close(out[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
        return {};
    }
    std::vector<std::string> lines;
    for (size_t start = 0, end = 0; (end = told.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(told.substr(start, end - start));
    }
    return lines;
}

// Writes into the folder the user's own files, folders (with what they
// hold) and links that are named like the temporaries and work folders of
// ours, or nearly so: a clean-up must leave every one of them as it was.
// False when a link could not be made.
inline bool WriteLookAlikeTemporaries(const EngineTempFolder& folder, const std::string& under)
{
    for (const char* name : {"photos.tmp-2026ab/trip", "temp_deleteMe4711", "sensor.bk.tmp-Qw3rTy"}) {
        std::filesystem::create_directories(folder.File(under + name));
    }
    for (const char* name : {"notes.tmp", "notes.tmp-backup", "report.pdf.tmp-final1", "Q4.tmp-2026ab",
                             "old.bk.tmp-AbC123", "old.bk.tmp-X1y2Z3.tmp-q9W8e7", "old.bk.tmp-mine",
                             ".lmsx~0123456789abcdef.tmp", "photos.tmp-2026ab/a.jpg", "photos.tmp-2026ab/trip/b.jpg",
                             "temp_deleteMe4711/LMSX.CAM", "sensor.bk.tmp-Qw3rTy/Config.ini"}) {
        folder.Write(under + name, std::string("the user's ") + name);
    }
    return symlink("notes.tmp", folder.File(under + "link.tmp-Abc123").c_str()) == 0 &&
           symlink("photos.tmp-2026ab", folder.File(under + "album.tmp-Abc123").c_str()) == 0;
}

// What a folder holds, each entry below it with its kind and content: a
// file's bytes, a link's target, a folder.
inline std::map<std::string, std::string> FolderSnapshot(const std::string& folder)
{
    std::map<std::string, std::string> snapshot;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = item.path().lexically_relative(folder).string();
        if (item.is_symlink()) {
            snapshot[name] = "link to " + std::filesystem::read_symlink(item.path()).string();
        } else if (item.is_directory()) {
            snapshot[name] = "folder";
        } else {
            std::ifstream in(item.path(), std::ios::binary);
            snapshot[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return snapshot;
}

// The keyed digest as md5sum computes it: the file, then the mixing text.
inline std::string Md5sumKey(const std::string& path)
{
    const std::string command = "(cat '" + path + "'; printf %s lmsx.keyed.digest.mix.2011) | md5sum";
    FILE* pipe = popen(command.c_str(), "r");
    char digest[33] = {};
    const bool read = pipe != nullptr && std::fread(digest, 1, 32, pipe) == 32;
    if (pipe != nullptr) {
        pclose(pipe);
    }
    std::string key = read ? digest : "";
    for (char& c : key) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return key;
}

// The whole content of a file; empty when it cannot be read.
inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the text gzip-compressed by GNU gzip (the peer of the media check)
// as the named file of the folder; the file's path.
inline std::string WriteGzipped(const EngineTempFolder& folder, const std::string& name, const std::string& text)
{
    const std::string plain = folder.Write(name + ".plain", text);
    const std::string gzipped = folder.File(name);
    std::system(("gzip -cn '" + plain + "' > '" + gzipped + "'").c_str());
    std::filesystem::remove(plain);
    return gzipped;
}

// A temporary folder that stands as the PC's drive while it lives.
class TempLocalDrive : public EngineTempFolder {
public:
    TempLocalDrive() : savedRoot_(flashlane::LocalDriveRoot()) { flashlane::SetLocalDriveRoot(path()); }
    ~TempLocalDrive() { flashlane::SetLocalDriveRoot(savedRoot_); }

private:
    std::string savedRoot_;
};

// A python peer of the engine's tests (a script of tests/peers that prints
// "PORT <n>" once it listens), started per test and ended with it. Debian's
// interpreter: it has the packaged modules and starts without a wrapper.
class PythonPeer {
public:
    PythonPeer(const std::string& script, const std::vector<std::string>& arguments)
    {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        std::vector<std::string> words{kInterpreter, LMSX_SOURCE_DIR "/updater/engine/tests/peers/" + script};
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
        if (posix_spawn(&pid_, kInterpreter, &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        port_ = ReadPort(out[0]);
        close(out[0]);
    }
    ~PythonPeer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;
    int port() const { return port_; }

private:
    static constexpr const char* kInterpreter = "/usr/bin/python3";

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

// The sensor's shell, played by shell_standin.py.
class ShellStandIn : public PythonPeer {
public:
    explicit ShellStandIn(const std::vector<std::string>& arguments) : PythonPeer("shell_standin.py", arguments)
    {
    }
};

// Replies of the shell stand-in: a command line and the texts it answers in turn.
using ShellReplies = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The stand-in's JSON reply table (strings escaped for JSON).
inline std::string ShellRepliesJson(const ShellReplies& replies)
{
    const auto quoted = [](const std::string& text) {
        std::string json = "\"";
        for (char c : text) {
            switch (c) {
            case '"': json += "\\\""; break;
            case '\\': json += "\\\\"; break;
            case '\r': json += "\\r"; break;
            case '\n': json += "\\n"; break;
            default: json += c;
            }
        }
        return json + "\"";
    };
    std::string json = "{";
    for (const auto& [command, texts] : replies) {
        json += (json.size() > 1 ? ", " : "") + quoted(command) + ": [";
        for (size_t i = 0; i < texts.size(); ++i) {
            json += (i > 0 ? ", " : "") + quoted(texts[i]);
        }
        json += "]";
    }
    return json + "}";
}

// A shell stand-in with a reply table (JSON text, or replies in turn), which
// logs the command lines it receives.
class ScriptedShell : public ShellStandIn {
public:
    ScriptedShell(const EngineTempFolder& folder, const std::string& json)
        : ShellStandIn({"normal", "target", "quillmark", folder.Write("shell.json", json)}),
          log_(folder.File("shell.json") + ".log")
    {
    }
    ScriptedShell(const EngineTempFolder& folder, const ShellReplies& replies)
        : ScriptedShell(folder, ShellRepliesJson(replies))
    {
    }
    // The command lines received so far, in order.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::string> Received() const { return Lines(); }
    bool Received(const std::string& line) const
    {
        const std::vector<std::string> lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

private:
    std::string log_;
};

// The sensor's FTP server over a folder, played by pyftpdlib.
class FtpStandIn : public PythonPeer {
public:
    FtpStandIn(const std::string& mode, const std::string& root, const std::string& password = "quillmark")
        : PythonPeer("ftp_standin.py", {mode, root, password})
    {
    }
};

}  // namespace flashlane_test
