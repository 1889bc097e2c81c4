// PPP by pppd, its standard input and output bridged to a serial device.
#include "vxworks/pppLib.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace {

constexpr useconds_t kCancelRetryMicroseconds = 10 * 1000;
constexpr int kPppOptionsDescriptor = 3;

std::mutex pppMutex;
std::string daemonPath = kPppDaemonPath;

// The running unit 0: pppd, the socket to its line, the device and the bridge.
struct PppUnit {
    pid_t daemon = -1;
    int line = -1;
    int device = -1;
    std::thread bridge;
    std::atomic<bool> stopping{false};
    std::atomic<bool> bridged{false};  // the bridge has ended
};
PppUnit unit0;

int pppSerialChannel(const char* devName)
{
    if (devName == nullptr) {
        return -1;
    }
    if (std::strcmp(devName, "/tyCo/0") == 0) {
        return 0;
    }
    return std::strcmp(devName, "/tyCo/1") == 0 ? 1 : -1;
}

// Device to pppd's line on this thread; pppd's line to the device on another.
// Both end when either side closes or the device read is cancelled.
void bridge(PppUnit* unit, int line, int device)
{
    std::thread toDevice([line, device] {
        char buffer[512];
        ssize_t got = 0;
        while ((got = read(line, buffer, sizeof buffer)) > 0) {
            if (ioWrite(device, buffer, static_cast<size_t>(got)) < 0) {
                break;
            }
        }
    });
    char buffer[512];
    int got = 0;
    while (!unit->stopping && (got = ioRead(device, buffer, sizeof buffer)) > 0) {
        if (write(line, buffer, static_cast<size_t>(got)) < 0) {
            break;
        }
    }
    shutdown(line, SHUT_RDWR);
    toDevice.join();
    unit->bridged = true;
}

// pppd on its line, with the options file (when options is not -1) as its descriptor 3.
pid_t startDaemon(const std::string& program, const std::vector<std::string>& arguments, int line, int options)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int moved = options >= 0 ? fcntl(options, F_DUPFD, kPppOptionsDescriptor + 1) : -1;
        dup2(line, STDIN_FILENO);
        dup2(line, STDOUT_FILENO);
        if (moved >= 0) {
            dup2(moved, kPppOptionsDescriptor);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

void stopUnit(PppUnit& unit)
{
    if (unit.daemon > 0) {
        kill(unit.daemon, SIGTERM);
        waitpid(unit.daemon, nullptr, 0);
    }
    unit.stopping = true;
    if (unit.line >= 0) {
        shutdown(unit.line, SHUT_RDWR);
    }
    // A cancel ends only a read in progress: repeat it until the bridge,
    // which may not have reached its read yet, has ended.
    while (unit.bridge.joinable() && !unit.bridged) {
        ioIoctl(unit.device, VX_FIOCANCEL, 0);
        usleep(kCancelRetryMicroseconds);
    }
    if (unit.bridge.joinable()) {
        unit.bridge.join();
    }
    if (unit.device >= 0) {
        ioClose(unit.device);
    }
    if (unit.line >= 0) {
        close(unit.line);
    }
    unit.daemon = -1;
    unit.line = -1;
    unit.device = -1;
    unit.stopping = false;
    unit.bridged = false;
}

}  // namespace

STATUS pppInit(int unit, const char* devName, const char* localAddr, const char* remoteAddr, int baud,
               const void* pOptions, const char* fOptions)
{
    std::lock_guard<std::mutex> lock(pppMutex);
    if (access(daemonPath.c_str(), X_OK) != 0) {
        conPrintf("pppInit: %s is not installed: PPP is unavailable\n", daemonPath.c_str());
        return ERROR;
    }
    if (unit != 0 || pppSerialChannel(devName) < 0 || pOptions != nullptr || localAddr == nullptr ||
        remoteAddr == nullptr || unit0.daemon > 0) {
        conPrintf("pppInit: unit %d on %s cannot be started\n", unit, devName != nullptr ? devName : "(none)");
        return ERROR;
    }
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return ERROR;
    }
    // pppd runs on its standard input and output ("notty") and stays in the
    // foreground, so that pppDelete ends it; the line is the serial device.
    std::vector<std::string> arguments = {"notty", "nodetach", "noauth", "local", std::to_string(baud),
                                          std::string(localAddr) + ":" + remoteAddr};
    // pppd reads the options file as opened beneath its volume, not by a
    // name it would look up again.
    const int options = fOptions != nullptr ? ioOpen(fOptions, O_RDONLY, 0) : -1;
    if (options >= 0) {
        arguments.insert(arguments.end(), {"file", "/dev/fd/" + std::to_string(kPppOptionsDescriptor)});
    }
    unit0.device = ioOpen(devName, O_RDWR, 0);
    unit0.daemon = unit0.device >= 0 ? startDaemon(daemonPath, arguments, pair[1], options) : -1;
    close(pair[1]);
    if (options >= 0) {
        close(options);
    }
    unit0.line = pair[0];
    if (unit0.daemon < 0) {
        stopUnit(unit0);
        conPrintf("pppInit: pppd could not be started on %s\n", devName);
        return ERROR;
    }
    unit0.bridge = std::thread(bridge, &unit0, unit0.line, unit0.device);
    return OK;
}

STATUS pppDelete(int unit)
{
    if (unit != 0) {
        return ERROR;
    }
    std::lock_guard<std::mutex> lock(pppMutex);
    stopUnit(unit0);
    return OK;
}

void pppSetDaemon(const std::string& path)
{
    std::lock_guard<std::mutex> lock(pppMutex);
    daemonPath = path.empty() ? kPppDaemonPath : path;
}
