// lmsx-sensor: the simulated sensor. By default the process is a launcher
// that runs the sensor in a child process and starts it again whenever it
// exits with the reboot code; "--once" runs the sensor itself. "ctl" sends
// one command to the control socket of the sensor running on the data root
// and prints its reply (exit status 0 ok, 1 error reply, 2 no sensor, 64 a
// usage error). Once its platform is up the sensor boots the firmware its
// flash holds, through the module loader "/Tffs0/Modloader.gz".
//
//   lmsx-sensor [--data-root <dir>] [--once]
//   lmsx-sensor [--data-root <dir>] ctl <command> [<argument>...]
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "board/AtomicFile.h"
#include "board/SaveInProgress.h"
#include "board/boardModel.h"
#include "board/boardShellCommands.h"
#include "board/netIdentity.h"
#include "board/sysLib.h"
#include "sensorhw/ControlServer.h"
#include "sensorhw/ImagerHead.h"
#include "vxworks/StdoutConsole.h"
#include "vxworks/console.h"
#include "vxworks/ftpServer.h"
#include "board/gunzip.h"
#include "vxworks/ioLib.h"
#include "vxworks/moduleLib.h"
#include "vxworks/reboot.h"
#include "vxworks/shellLib.h"
#include "vxworks/sockLib.h"
#include "vxworks/symLib.h"
#include "vxworks/taskLib.h"
#include "vxworks/timeBase.h"
#include "vxworks/ttyDev.h"

namespace {

// Distinct from the control client's statuses, so that a script tells a
// mistyped command line from a sensor that is not there (EX_USAGE).
constexpr int kUsageError = 64;
// What ps, top and pgrep show for the sensor, which runs as /proc/self/exe.
constexpr const char* kProcessName = "lmsx-sensor";
// The module loader on flash, and where the boot decompresses it to load it.
constexpr const char* kLoaderOnFlash = "/Tffs0/Modloader.gz";
constexpr const char* kLoaderFile = "/RamDisk0/Modloader.out";
// The start-up entry sets its own priorities; the boot task only begins it.
constexpr int kBootPriority = 100;
constexpr int kBootStackSize = 64 * 1024;

struct Options {
    std::string dataRoot = "var/sensor";
    bool once = false;
    bool control = false;
    std::string command;  // of "ctl", its words joined by blanks
};

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--data-root" && i + 1 < argc) {
            options.dataRoot = argv[++i];
        } else if (arg == "--once") {
            options.once = true;
        } else if (arg == "ctl" && i + 1 < argc) {
            options.control = true;
            for (++i; i < argc; ++i) {
                options.command += options.command.empty() ? "" : " ";
                options.command += argv[i];
            }
        } else {
            return false;
        }
    }
    return !(options.control && options.once);
}

// The target shell: telnet at the sensor's own address (every address when
// the settings open it), and the console when the settings give it the serial line.
void startShell()
{
    boardShellCommandsAdd();
    ShellSettings settings = shellSettingsLoad();
    uint32_t address = settings.listenOnAll ? INADDR_ANY : netBindAddress();
    int port = shellTelnetStart(address, settings.port, settings);
    if (port < 0) {
        std::fprintf(stderr, "lmsx-sensor: no telnet shell: %s\n", std::strerror(errno));
    } else {
        std::printf("lmsx-sensor: telnet shell on port %d\n", port);
    }
    if (settings.onConsole && shellConsoleStart() != OK) {
        std::fprintf(stderr, "lmsx-sensor: no shell on the console\n");
    }
}

int control(const Options& options)
{
    std::string reply;
    int status = sensorhw::controlClient(sensorhw::controlSocketPath(options.dataRoot), options.command, &reply);
    std::fprintf(status == 0 ? stdout : stderr, "%s\n", reply.c_str());
    return status;
}

// Signals arrive on a pipe, so that whichever thread takes one, the main thread sees it.
int signalPipe[2] = {-1, -1};

void onSignal(int signal)
{
    int saved = errno;
    char byte = static_cast<char>(signal);
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool catchSignals(std::initializer_list<int> signals, void (*handler)(int) = onSignal)
{
    if (pipe2(signalPipe, O_CLOEXEC) != 0) {
        return false;
    }
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : signals) {
        sigaction(signal, &action, nullptr);
    }
    return true;
}

int nextSignal()
{
    // Waits in poll() before it reads: the thread sanitizer holds a signal
    // back from a thread blocked in read() until the read returns, which
    // would be never.
    pollfd ready{signalPipe[0], POLLIN, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
    char byte = 0;
    while (read(signalPipe[0], &byte, 1) != 1) {
        if (errno != EINTR) {
            return 0;
        }
    }
    return byte;
}

// The serial links point at pseudo-terminals that end with this process and
// that other programs get later: a stopped sensor leaves none behind.
void removeSerialLinks()
{
    for (int channel : {0, 1}) {
        unlink(ttyPeerPath(channel).c_str());
    }
}

// A stop ends the process within this time even when its clean shutdown
// cannot finish, or the main thread never gets to it: a lock that a faulting
// shell call left held, a standard output that never takes its text. The
// time runs from the stop signal; the serial links and the control socket
// are removed on the way out.
constexpr unsigned kStopDeadlineSeconds = 3;
constexpr int kStopOverdueExit = 1;
char leftBehind[3][PATH_MAX];

void onStopOverdue(int)
{
    for (const char* path : leftBehind) {
        unlink(path);
    }
    static const char kText[] = "lmsx-sensor: the stop did not finish in time; ending now\n";
    // Standard error may be a full socket, which stays blocking: the stop
    // may be stuck on it, and this line must not be.
    if (send(STDERR_FILENO, kText, sizeof kText - 1, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == ENOTSOCK) {
        [[maybe_unused]] ssize_t n = write(STDERR_FILENO, kText, sizeof kText - 1);
    }
    _exit(kStopOverdueExit);
}

// Only the first stop signal arms the deadline, and none once the stop is
// done: Ctrl-C at a terminal reaches the sensor twice (directly and as the
// launcher's SIGTERM), the second maybe while the process already ends.
enum StopState : int { kRunning, kStopping, kStopDone };
std::atomic<int> stopState{kRunning};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void onStopSignal(int signal)
{
    int running = kRunning;
    if (stopState.compare_exchange_strong(running, kStopping)) {
        ::alarm(kStopDeadlineSeconds);
    }
    onSignal(signal);
}

// The stop is over once what it printed is out (an output that takes nothing
// holds it here, within the deadline). What runs at exit afterwards (static
// destructors, the leak scan of a sanitized build) is no part of it and may
// take longer than the deadline.
void stopDone()
{
    std::fflush(nullptr);
    stopState.store(kStopDone);
    ::alarm(0);
}

// Before the stop signals are caught: what the overdue stop removes.
void prepareStopDeadline(const std::string& controlSocket)
{
    const std::string paths[] = {controlSocket, ttyPeerPath(0), ttyPeerPath(1)};
    for (size_t i = 0; i < std::size(paths); ++i) {
        std::snprintf(leftBehind[i], sizeof leftBehind[i], "%s", paths[i].c_str());
    }
    struct sigaction action{};
    action.sa_handler = onStopOverdue;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
}

// Why the start-up entry stopped before starting the tasks, when the firmware
// on flash tells: its result cannot. Null when it started them.
const char* startupStopReason()
{
    char* value = nullptr;
    SYM_TYPE type = 0;
    if (symFindByName(sysSymTbl, "lmsxStartupStopped", &value, &type) != OK || value == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const char* (*)()>(value)();
}

// The kernel's start-up script: the module loader from flash, whose
// smartLoader loads the product and firmware modules and calls the start-up
// entry. Runs on its own task, as the firmware's calls expect.
int bootFromFlash()
{
    MODULE_ID loader = nullptr;
    if (gunzip(kLoaderOnFlash, kLoaderFile) == 0) {
        int fd = ioOpen(kLoaderFile, O_RDONLY, 0);
        loader = fd >= 0 ? loadModule(fd, LOAD_ALL_SYMBOLS) : nullptr;
        if (fd >= 0) {
            ioClose(fd);
        }
    }
    ioRemove(kLoaderFile);
    char* entry = nullptr;
    SYM_TYPE type = 0;
    if (loader == nullptr || symFindByName(sysSymTbl, "smartLoader", &entry, &type) != OK) {
        conPrintf("lmsx-sensor: the module loader %s could not be loaded; the firmware is not started\n",
                  kLoaderOnFlash);
        return -1;
    }
    int result = reinterpret_cast<int (*)()>(entry)();
    const char* stopped = result == 0 ? startupStopReason() : nullptr;
    if (stopped != nullptr) {
        conPrintf("lmsx-sensor: the boot stopped (the start-up stopped: %s); no firmware task runs; "
                  "the platform keeps running\n",
                  stopped);
    } else if (result == 0) {
        conPrintf("lmsx-sensor: firmware started\n");
    } else {
        conPrintf("lmsx-sensor: the boot stopped (smartLoader returned %d; the lines above say why); "
                  "the platform keeps running\n",
                  result);
    }
    return result;
}

// True when a boot was started: the flash holds the module loader.
bool startFirmware()
{
    struct stat st{};
    if (ioStat(kLoaderOnFlash, &st) != 0) {
        // On the console too, as every other word of the boot.
        conPrintf("lmsx-sensor: no firmware on flash (%s); the platform runs without it\n", kLoaderOnFlash);
        return false;
    }
    if (taskSpawn("tBoot", kBootPriority, 0, kBootStackSize, bootFromFlash) == ERROR) {
        std::fprintf(stderr, "lmsx-sensor: the boot task could not be started\n");
        return false;
    }
    return true;
}

// The FTP server over the volumes, at the sensor's own address (every
// address when its settings open it).
void startFtp(FtpServer& server)
{
    FtpSettings settings = ftpSettingsLoad();
    uint32_t address = settings.listenOnAll ? INADDR_ANY : netBindAddress();
    int port = server.start(address, settings.port, settings);
    if (port < 0) {
        std::fprintf(stderr, "lmsx-sensor: no FTP server: %s\n", std::strerror(errno));
    } else {
        std::printf("lmsx-sensor: FTP server on port %d\n", port);
    }
}

// The stop line, with the console output that standard output could not take.
void sayStopping(int signal)
{
    const uint64_t dropped = stdoutDroppedBytes();
    if (dropped == 0) {
        std::printf("lmsx-sensor: stopping (%s)\n", strsignal(signal));
    } else {
        std::printf("lmsx-sensor: stopping (%s); %llu bytes of console output were dropped: standard output was "
                    "full\n", strsignal(signal), static_cast<unsigned long long>(dropped));
    }
    // Out now: an overdue stop ends the process without flushing anything.
    std::fflush(stdout);
}

// A save that has begun finishes, so that the stop leaves its file whole and
// no temporary behind; the stop deadline bounds the wait.
void finishSaves()
{
    lmsx::SaveInProgress::finishAllForStop([](int saves) {
        std::printf("lmsx-sensor: stopping once %d file write%s in progress %s finished\n", saves,
                    saves == 1 ? "" : "s", saves == 1 ? "has" : "have");
        std::fflush(stdout);
    });
}

// Tests stand in for a slow end of the process after its stop (a long leak
// scan) with this many seconds of waiting.
constexpr const char* kExitDelaySetting = "LMSX_SIM_EXIT_DELAY";
constexpr unsigned kMaxExitDelaySeconds = 600;

void delayExitForTests()
{
    const char* value = std::getenv(kExitDelaySetting);
    if (value == nullptr) {
        return;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long seconds = std::strtoul(value, &end, 10);
    if (end == value || *end != '\0' || errno != 0 || seconds > kMaxExitDelaySeconds) {
        std::fprintf(stderr, "lmsx-sensor: %s=%s is no number of seconds up to %u; ignored\n", kExitDelaySetting,
                     value, kMaxExitDelaySeconds);
        return;
    }
    std::printf("lmsx-sensor: the stop is done; the process ends in %lu s (%s)\n", seconds, kExitDelaySetting);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

int runSensor(const Options& options)
{
    prctl(PR_SET_NAME, kProcessName, 0, 0, 0);
    stdStreamsNeverBlock();
    // The time base counts from the sensor's start, as from the board's power-on.
    vxTimeBaseSet(0, 0);
    volumeSetDataRoot(options.dataRoot);
    const std::string& root = volumeDataRoot();
    if (!volumeLockDataRoot()) {
        std::fprintf(stderr, "lmsx-sensor: another sensor is running on the data root %s\n", root.c_str());
        return 1;
    }
    prepareStopDeadline(sensorhw::controlSocketPath(root));
    if (!catchSignals({SIGINT, SIGTERM}, onStopSignal)) {
        std::perror("lmsx-sensor: pipe");
        return 1;
    }
    volumeClearRamDisk();
    // Writes cut short by a kill leave their temporaries on the volumes, and
    // the record of what they made.
    lmsx::removeStaleTemporaries();
    sensorhw::ImagerHead& head = sensorhw::ImagerHead::instance();
    if (!head.loadSetting(root)) {
        std::fprintf(stderr, "lmsx-sensor: %s/%s names no imager head; the 640x480 CCD is fitted\n", root.c_str(),
                     sensorhw::ImagerHead::kSettingFile);
    }
    head.install();
    std::printf("lmsx-sensor: imager head %s (imager type %d); images from %s/images\n", head.head().name,
                head.head().type, root.c_str());
    if (!boardModelSettingValid()) {
        std::fprintf(stderr, "lmsx-sensor: %s/%s names no board; the ppc405 board is fitted\n", root.c_str(),
                     kBoardSettingFile);
    }
    std::printf("lmsx-sensor: board %s\n", boardModelName(boardModel()));
    shellOlderDosFsLabels(boardModel() == BoardModel::Ppc860);
    // The boot line and Ethernet address live in the data root's NVRAM.
    if (boardInit() != OK) {
        std::fprintf(stderr, "lmsx-sensor: the board's NVRAM under %s could not be read\n", root.c_str());
    }
    std::string addressError;
    if (!netIdentityLoad(root, &addressError)) {
        std::fprintf(stderr, "lmsx-sensor: %s; the sensor uses 127.0.0.1\n", addressError.c_str());
    }
    if (netBootLineAgree() != OK) {
        std::fprintf(stderr, "lmsx-sensor: the boot line does not name the sensor's address\n");
    }
    netHostNameSet(sysBootParams.targetName);
    if (ttyDevsCreate() != OK) {
        std::fprintf(stderr, "lmsx-sensor: the serial devices could not be created under %s\n", root.c_str());
    }
    ttyConsoleCopyEnable(true);
    std::printf("lmsx-sensor: platform layer up, data root %s\n", root.c_str());
    in_addr bound{htonl(netBindAddress())};
    std::printf("lmsx-sensor: the sensor's servers bind %s\n", inet_ntoa(bound));
    // The firmware opens these once it runs, so name them where a newcomer first looks.
    std::printf("lmsx-sensor: once the firmware runs: web server on port 80 (%d where the process may not bind 80), "
                "command port 24000\n", 80 + kUnprivilegedPortOffset);
    std::printf("lmsx-sensor: serial devices /tyCo/0 and /tyCo/1 are reached at %s and %s\n", ttyPeerPath(0).c_str(),
                ttyPeerPath(1).c_str());
    startShell();
    FtpServer ftpServer;
    startFtp(ftpServer);
    sensorhw::ControlServer controlServer;
    std::string error;
    if (controlServer.start(sensorhw::controlSocketPath(root), &error)) {
        std::printf("lmsx-sensor: control socket at %s (lmsx-sensor ctl help)\n",
                    sensorhw::controlSocketPath(root).c_str());
    } else {
        std::fprintf(stderr, "lmsx-sensor: no control socket: %s\n", error.c_str());
    }
    std::printf("lmsx-sensor: running; Ctrl-C or SIGTERM stops it\n");
    std::fflush(stdout);
    bool booting = startFirmware();

    int signal = nextSignal();
    removeSerialLinks();
    sayStopping(signal);
    controlServer.stop();
    ftpServer.stop();
    finishSaves();
    stopDone();
    delayExitForTests();
    if (booting) {
        // Firmware tasks run on in the process and use the firmware's static
        // objects: the process ends as the sensor is switched off, without
        // running destructors under them.
        std::_Exit(0);
    }
    return 0;
}

// In the child before it becomes the sensor: the sensor is stopped as by
// SIGTERM when the launcher dies, so that it never runs on unsupervised
// holding the data root. A launcher that died before this was set is seen
// as a new parent.
void endWithLauncher(pid_t launcher)
{
    if (prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0) != 0 || getppid() != launcher) {
        _exit(1);
    }
}

// A sensor that dies by a signal has crashed, as a device whose watchdog
// fires, and is started again; one that keeps dying this soon after its start
// this many times in a row is left stopped, as restarting it is no use.
constexpr auto kQuickCrashWindow = std::chrono::seconds(60);
constexpr int kQuickCrashesToGiveUp = 3;
// In the data root: the launcher's own lines, kept across runs.
constexpr const char* kLauncherLogName = "launcher.log";

// A line on the launcher's console (its standard output) and in its log.
void sayAndLog(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    char stamp[32] = "";
    const time_t now = time(nullptr);
    struct tm local{};
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", localtime_r(&now, &local));
    const std::string logPath = volumeDataRoot() + "/" + kLauncherLogName;
    const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    const std::string text = stamp + line + "\n";
    [[maybe_unused]] ssize_t n = write(fd, text.data(), text.size());
    close(fd);
}

// What a crashed sensor leaves: its serial links and control socket, which
// name things that ended with it.
void removeCrashedSensorsLinks()
{
    removeSerialLinks();
    unlink(sensorhw::controlSocketPath(volumeDataRoot()).c_str());
}

// Waits for the sensor to end and returns its wait status. A stop signal is
// passed on to it and sets stopping.
int waitForSensor(pid_t child, bool& stopping)
{
    int status = 0;
    for (;;) {
        int signal = nextSignal();
        if (signal == SIGINT || signal == SIGTERM) {
            stopping = true;
            kill(child, SIGTERM);
        } else if (signal == 0) {
            waitpid(child, &status, 0);
            return status;
        } else if (waitpid(child, &status, WNOHANG) == child) {
            return status;
        }
    }
}

// Runs the sensor as a child of this process until it exits with anything but
// the reboot code or dies by a signal it was not stopped with, which it takes
// for a crash. A stop signal is passed on to the sensor, which is then not
// restarted; the sensor ends when this process does. The child empties the RAM
// disk at its start, after a reboot and a crash alike.
int launch(const Options& options, char** argv)
{
    stdStreamsNeverBlock();
    if (!catchSignals({SIGINT, SIGTERM, SIGCHLD})) {
        std::perror("lmsx-sensor: pipe");
        return 1;
    }
    volumeSetDataRoot(options.dataRoot);
    std::vector<char*> childArgs;
    for (char** arg = argv; *arg != nullptr; ++arg) {
        childArgs.push_back(*arg);
    }
    std::string once = "--once";
    childArgs.push_back(once.data());
    childArgs.push_back(nullptr);

    bool stopping = false;
    int quickCrashes = 0;
    const pid_t launcher = getpid();
    for (;;) {
        std::fflush(nullptr);
        const auto started = std::chrono::steady_clock::now();
        pid_t child = fork();
        if (child < 0) {
            std::perror("lmsx-sensor: fork");
            return 1;
        }
        if (child == 0) {
            endWithLauncher(launcher);
            execv("/proc/self/exe", childArgs.data());
            _exit(127);
        }
        const int status = waitForSensor(child, stopping);
        if (WIFEXITED(status) && WEXITSTATUS(status) == LMSX_REBOOT_EXIT_CODE && !stopping) {
            std::printf("lmsx-sensor: the sensor rebooted; starting it again\n");
            quickCrashes = 0;
            continue;
        }
        if (!WIFSIGNALED(status)) {
            return WEXITSTATUS(status);
        }
        const std::string ended = std::string("lmsx-sensor: the sensor ended by ") + strsignal(WTERMSIG(status));
        if (stopping) {
            std::fprintf(stderr, "%s\n", ended.c_str());
            return 128 + WTERMSIG(status);
        }
        removeCrashedSensorsLinks();
        const bool quick = std::chrono::steady_clock::now() - started < kQuickCrashWindow;
        quickCrashes = quick ? quickCrashes + 1 : 0;
        if (quickCrashes >= kQuickCrashesToGiveUp) {
            sayAndLog(ended + ", " + std::to_string(quickCrashes) + " times in a row within " +
                      std::to_string(kQuickCrashWindow.count()) + " s of its start; not starting it again");
            return 128 + WTERMSIG(status);
        }
        sayAndLog(ended + "; starting it again");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: lmsx-sensor [--data-root <dir>] [--once]\n"
                     "       lmsx-sensor [--data-root <dir>] ctl <command> [<argument>...]\n");
        return kUsageError;
    }
    if (options.control) {
        return control(options);
    }
    return options.once ? runSensor(options) : launch(options, argv);
}
