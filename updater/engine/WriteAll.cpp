/*
 * Repeats write until all bytes are taken or a write fails.
 */
#include "engine/WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace flashlane {

size_t WriteAll(int descriptor, const char* bytes, size_t length)
{
    size_t written = 0;
    while (written < length) {
        const ssize_t step = write(descriptor, bytes + written, length - written);
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            if (step == 0) {
                // A write that returns 0 sets no errno, so the caller would otherwise read a stale
                // one.
                errno = EIO;
            }
            break;
        }
        written += static_cast<size_t>(step);
    }
    return written;
}

}  // namespace flashlane
