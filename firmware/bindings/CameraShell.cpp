// The shell functions of the simulated-image runs: simTrig and tftpToRamDisk.
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/GlobISR.h"
#include "bindings/CameraShim.h"
#include "bindings/ShimCommands.h"
#include "tools/inspection/BaseTool.h"
#include "vxworks/atomicReplace.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

constexpr const char* kRamDisk = "/RamDisk0/";
// The boot host's device: the simulated sensor's stand-in for the TFTP server.
constexpr const char* kBootHost = "host:";
constexpr size_t kMaxPath = 255;

// A relative name that stays inside the folder it is appended to: no
// absolute name, no volume or drive, no backslash (also a separator on the
// sensor), no ".." component.
bool staysInside(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || std::strpbrk(name, ":\\") != nullptr) {
        return false;
    }
    const std::string text(name);
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('/', start), text.size());
        if (text.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Creates the folder of a name's directory part when it cannot be opened (one level).
void makeFolderOf(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string folder = target.substr(0, slash);
    if (DIR* dir = ioOpendir(folder.c_str())) {
        closedir(dir);
        return;
    }
    conPrintf("Making %s/\n", folder.c_str());
    ioMkdir(folder.c_str());
}

bool copyFile(const char* source, int target)
{
    const int from = ioOpen(source, O_RDONLY, 0);
    if (from < 0) {
        return false;
    }
    char chunk[4096];
    int got = 0;
    bool written = true;
    while (written && (got = ioRead(from, chunk, sizeof chunk)) > 0) {
        written = ioWrite(target, chunk, static_cast<size_t>(got)) == got;
    }
    ioClose(from);
    return written && got == 0;
}

}  // namespace

}  // namespace lmsx

extern "C" int simTrig(const char* path)
{
    using namespace lmsx;
    if (path != nullptr && std::strlen(path) < CameraShim::SIMULATED_IMAGE_SIZE) {
        std::strcpy(CameraShim::simulatedImage, path);
    } else {
        CameraShim::simulatedImage[0] = '\0';
    }
    GlobISR::Instance()->set_last_edge_timestamp(systemTimerInstance()->getTimeStamp());
    postFixedCommand(TASK_TRIGGERTASK, &CameraShim::simActiveTrigger);
    conPrintf("---- Trigger sent\n");
    return 0;
}

extern "C" int tftpToRamDisk(const char* name)
{
    using namespace lmsx;
    if (!staysInside(name) || std::strlen(kRamDisk) + std::strlen(name) > kMaxPath) {
        conPrintf("tftpToRamDisk: refused %s: the name must stay inside %s\n", name != nullptr ? name : "(null)",
                    kRamDisk);
        return -1;
    }
    if (atomicReplaceNamesTemporary(name)) {
        conPrintf("tftpToRamDisk: refused %s: the name is reserved for files being written\n", name);
        return -1;
    }
    const std::string target = std::string(kRamDisk) + name;
    if (std::strchr(name, '/') != nullptr) {
        makeFolderOf(target);
    }
    const int fd = ioCreat(target.c_str(), O_WRONLY);
    if (fd < 0) {
        conPrintf("Could not create %s for writing\n", target.c_str());
        return -1;
    }
    const std::string source = std::string(kBootHost) + name;
    const bool copied = copyFile(source.c_str(), fd);
    if (!copied) {
        conPrintf("Could not copy %s to %s\n", source.c_str(), target.c_str());
    }
    ioClose(fd);
    return copied ? 0 : -1;
}
