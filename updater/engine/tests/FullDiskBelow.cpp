// The test program's own statvfs takes the place of the C library's for
// every caller in the process (the dynamic linker binds the executable's
// definition first) and forwards to it, changing only the free blocks.
#include "FullDiskBelow.h"

#include <dlfcn.h>
#include <sys/statvfs.h>

#include <mutex>

namespace full_disk_below {

std::mutex g_lock;
std::string g_fullFolder;  // empty: no disk is full

using StatVfs = int (*)(const char*, struct statvfs*);

StatVfs libraryStatVfs()
{
    static const auto real = reinterpret_cast<StatVfs>(dlsym(RTLD_NEXT, "statvfs"));
    return real;
}

bool inFullFolder(const char* path)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return !g_fullFolder.empty() && std::string(path).rfind(g_fullFolder, 0) == 0;
}

}  // namespace full_disk_below

using namespace full_disk_below;

extern "C" int statvfs(const char* path, struct statvfs* out) noexcept
{
    const StatVfs real = libraryStatVfs();
    const int result = real != nullptr ? real(path, out) : -1;
    if (result == 0 && inFullFolder(path)) {
        out->f_bfree = 0;
        out->f_bavail = 0;
    }
    return result;
}

namespace flashlane_test {

FullDiskBelow::FullDiskBelow(const std::string& folder)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_fullFolder = folder;
}

FullDiskBelow::~FullDiskBelow()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_fullFolder.clear();
}

}  // namespace flashlane_test
