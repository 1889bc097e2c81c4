// The sensor's definitions of the script model's host calls: the platform's
// volume mapping and the calling task's console.
#include "script/ScriptHost.h"

#include <sys/stat.h>

#include <cstdarg>

#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx::scripthost {

FILE* openForReading(const char* name)
{
    return name != nullptr ? ioFopen(name, "r") : nullptr;
}

bool fileExists(const char* name)
{
    struct stat st{};
    return name != nullptr && ioStat(name, &st) == 0 && S_ISREG(st.st_mode);
}

void print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    conVprintf(format, args);
    va_end(args);
}

}  // namespace lmsx::scripthost
