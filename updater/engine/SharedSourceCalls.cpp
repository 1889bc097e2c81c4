// The platform calls made by the firmware sources the updater compiles (the
// INI document, the stored-inspection container, the script model and the
// camera file, with the board's atomic file replacement): on the PC they
// reach local files by their own paths. Hidden, so that a program that also holds the sensor's
// platform layer keeps both.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "script/ScriptHost.h"
#include "vxworks/VolumeTemporaryRecord.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/semLib.h"

#define FLASHLANE_LOCAL __attribute__((visibility("hidden")))

FLASHLANE_LOCAL FILE* ioFopen(const char* name, const char* mode)
{
    return std::fopen(name, mode);
}

FLASHLANE_LOCAL int conPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int written = std::vfprintf(stderr, format, args);
    va_end(args);
    return written;
}

FLASHLANE_LOCAL int ioRemove(const char* name)
{
    return std::remove(name);
}

FLASHLANE_LOCAL int ioRename(const char* from, const char* to)
{
    return std::rename(from, to);
}

FLASHLANE_LOCAL int ioOpen(const char* name, int flags, int mode)
{
    return open(name, flags | O_CLOEXEC, mode);
}

FLASHLANE_LOCAL int ioOpenFolderOf(const char* name, std::string* leaf)
{
    const std::filesystem::path path(name);
    const std::filesystem::path folder = path.parent_path();
    if (leaf != nullptr) {
        *leaf = path.filename().string();
    }
    return open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Local names are taken as spelt.
FLASHLANE_LOCAL std::string ioNameIn(int, const std::string& component)
{
    return component;
}

// The PC's temporaries are not recorded: the record and the clean-up at a
// start are the sensor's.
FLASHLANE_LOCAL bool temporaryRecordReserve(const std::string&)
{
    return true;
}

FLASHLANE_LOCAL bool temporaryRecordAdd(const std::string&, const struct stat&)
{
    return true;
}

FLASHLANE_LOCAL void temporaryRecordDrop(const std::string&) {}

FLASHLANE_LOCAL bool temporaryRecordAddPlaceholder(const std::string&, const struct stat&)
{
    return true;
}

FLASHLANE_LOCAL void temporaryRecordDropPlaceholder(const std::string&, const struct stat&) {}

FLASHLANE_LOCAL void temporaryRecordRemoveLeftovers(const std::function<bool(const std::string&)>&) {}

namespace lmsx::scripthost {

FLASHLANE_LOCAL FILE* openForReading(const char* name)
{
    return name != nullptr ? std::fopen(name, "r") : nullptr;
}

FLASHLANE_LOCAL bool fileExists(const char* name)
{
    struct stat status {};
    return name != nullptr && stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

FLASHLANE_LOCAL void print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

}  // namespace lmsx::scripthost

// The camera file's two locks: recursive mutexes, as the sensor's are. The
// engine reads and writes camera files on its interface thread only.
struct semaphore {
    std::recursive_mutex mutex;
};

FLASHLANE_LOCAL SEM_ID semMCreate(int)
{
    return new semaphore;
}

FLASHLANE_LOCAL STATUS semTake(SEM_ID sem, int)
{
    if (sem == nullptr) {
        return ERROR;
    }
    sem->mutex.lock();
    return OK;
}

FLASHLANE_LOCAL STATUS semGive(SEM_ID sem)
{
    if (sem == nullptr) {
        return ERROR;
    }
    sem->mutex.unlock();
    return OK;
}

// Sources compile in unity batches: the macro ends with this file.
#undef FLASHLANE_LOCAL
