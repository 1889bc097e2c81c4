// The platform calls made by the firmware sources the updater compiles (the
// INI document): on the PC they reach local files by their own paths. Hidden,
// so that a program that also holds the sensor's platform layer keeps both.
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>

#include "board/AtomicFile.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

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

namespace lmsx {

FLASHLANE_LOCAL bool writeFileAtomically(const char* sensorName, const std::string& bytes)
{
    const std::string temporary = std::string(sensorName) + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        std::remove(temporary.c_str());
        return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, sensorName, error);
    if (error) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace lmsx
