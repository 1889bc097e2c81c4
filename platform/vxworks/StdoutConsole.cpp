#include "vxworks/StdoutConsole.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "vxworks/ttyDev.h"

namespace {

std::atomic<uint64_t> droppedBytes{0};

// Reopening through /proc gives a new open file description of the same pipe
// or terminal, so O_NONBLOCK changes nothing for the processes that share the
// old one.
void ownNonBlockingDescription(int fd)
{
    struct stat st{};
    if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
        return;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) != 0) {
        return;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int own = open(path.c_str(), (flags & O_ACCMODE) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own < 0) {
        return;
    }
    dup2(own, fd);
    close(own);
}

// Writes what the descriptor takes now; returns how many bytes it did not.
size_t writeWhatFits(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return length;
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

void StdoutConsole::write(const char* text, size_t length)
{
    flockfile(stdout);
    fflush_unlocked(stdout);
    droppedBytes += writeWhatFits(STDOUT_FILENO, text, length);
    funlockfile(stdout);
    ttyConsoleCopy(text, length);
}

void stdStreamsNeverBlock()
{
    ownNonBlockingDescription(STDOUT_FILENO);
    ownNonBlockingDescription(STDERR_FILENO);
}

uint64_t stdoutDroppedBytes() { return droppedBytes.load(); }
