// Set-up, main loop and termination of the web server, over our layer.
#include "web/WebServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "board/netIdentity.h"
#include "vxworks/ioLib.h"
#include "vxworks/taskLib.h"

namespace {

const char* const rootWeb = "web";
const char* const kDefaultPage = "index.html";
int port = 80;
const int retries = 5;
std::atomic<int> finished{0};
std::optional<uint32_t> listenAddress;

constexpr int kPoolSize = 61440;
constexpr int kSelectMs = 2000;
constexpr size_t kHostNameLength = 64;

// The password setting of the data root; empty (no password) without one.
std::string passwordSetting()
{
    std::ifstream file(volumeDataRoot() + "/" + kWebPasswordSetting);
    std::string line;
    std::getline(file, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

std::string dotted(uint32_t address)
{
    in_addr value{htonl(address)};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &value, text, sizeof text);
    return text;
}

void closeEverything()
{
    umClose();
    websCloseServer();
    websDefaultClose();
    socketClose();
    symSubClose();
    memLeaks();
    bclose();
}

}  // namespace

void webServerListenOn(uint32_t address, int newPort)
{
    listenAddress = address;
    port = newPort;
}

int initWebs()
{
    socketOpen();
    symSubOpen();
    umOpen();
    umRestore("umconfig.txt");
    // The board's identity service always has a host name (possibly empty),
    // so the set-up never fails here as a failing gethostname would make it.
    const std::string host = netHostNameGet().substr(0, kHostNameLength - 1);
    const std::string root = std::string("/Tffs0/") + "/" + rootWeb;
    websSetDefaultDir(root.c_str());
    websSetIpaddr(dotted(listenAddress.value_or(netBindAddress())).c_str());
    websSetHost(host.c_str());
    websSetDefaultPage(kDefaultPage);
    websSetPassword(passwordSetting().c_str());
    websOpenServer(port, retries);
    websUrlHandlerDefine("", nullptr, 0, websSecurityHandler, WEBS_HANDLER_FIRST);
    websUrlHandlerDefine("/form", nullptr, 0, websFormHandler, 0);
    websUrlHandlerDefine("", nullptr, 0, websDefaultHandler, WEBS_HANDLER_LAST);
    formDefineUserMgmt();
    websUrlHandlerDefine("/", nullptr, 0, websHomePageHandler, 0);
    return 0;
}

int websvxmain()
{
    bopen(nullptr, kPoolSize, B_USE_MALLOC);
    finished = 0;
    while (finished == 0) {
        if (socketReady(-1) || socketSelect(-1, kSelectMs)) {
            socketProcess(-1);
        }
        websCgiCleanup();
        emfSchedProcess();
    }
    closeEverything();
    return 0;
}

int websHomePageHandler(webs_t wp, char*, char*, int, char*, char* path, char*)
{
    if (*path == '\0' || std::strcmp(path, "/") == 0) {
        websRedirect(wp, kDefaultPage);
        return 1;
    }
    return 0;
}

void websTermSigHandler(int signal)
{
    if (signal == SIGTERM) {
        finished = 1;
    } else if (signal == SIGKILL) {
        closeEverything();
        finished = 1;
    }
}

char* websGetCgiCommName()
{
    // Created new beneath the RAM disk's volume, never through the volume
    // folder's path, which a link may have replaced; the server then only
    // opens it (without creating, nor following a link) by the host path.
    const std::string leaf = "cgi" + std::to_string(std::random_device()());
    const std::string sensorName = "/RamDisk0/" + leaf;
    const int fd = ioOpen(sensorName.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return nullptr;
    }
    ioClose(fd);
    const std::string name = volumeDataRoot() + sensorName;
    auto* copy = static_cast<char*>(balloc(name.size() + 1));
    if (copy == nullptr) {
        ioRemove(sensorName.c_str());
        return nullptr;
    }
    std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}

int websCheckCgiProc(int handle) { return taskIdVerify(handle) == OK ? 0 : 1; }

void memLeaks()
{
    const int fd = ioOpen("leak.txt", O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) {
        return;
    }
    bstats(fd, printMemStats);
    ioClose(fd);
}

void printMemStats(int handle, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length > 0) {
        ioWrite(handle, text, std::min(static_cast<size_t>(length), sizeof text - 1));
    }
}

void defaultErrorHandler(int, char*) {}

void defaultTraceHandler(int, char*) {}
