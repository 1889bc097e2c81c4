// The firmware's console for the sources shared with the updater.
#include "messaging/SharedConsole.h"

#include <cstdarg>

#include "vxworks/console.h"

namespace lmsx {

int sharedPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int written = conVprintf(format, args);
    va_end(args);
    return written;
}

}  // namespace lmsx
