// gzip decompression of one file into another over the volumes.
#include "vxworks/gunzip.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string_view>

#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace {

constexpr unsigned kTransferBytes = 1024;

int aborting()
{
    conPrintf("*** gunzip aborting ***\n");
    return -1;
}

// zlib's text of the stream's error, without the "<fd:N>: " by which a
// stream opened on a descriptor names itself.
std::string_view zlibMessage(gzFile stream, int* errnum)
{
    std::string_view message = gzerror(stream, errnum);
    const size_t named = message.find(">: ");
    if (message.starts_with("<fd:") && named != std::string_view::npos) {
        message.remove_prefix(named + 3);
    }
    return message;
}

int zlibFailure(gzFile stream)
{
    int errnum = Z_OK;
    const std::string_view message = zlibMessage(stream, &errnum);
    conPrintf("*** gunzip error ***  errMsg = %.*s, errnum = %d\n", static_cast<int>(message.size()), message.data(),
              errnum);
    return aborting();
}

int notWriteable(const char* destination)
{
    conPrintf("*** gunzip error ***  destination file '%s' not writeable\n", destination);
    return aborting();
}

// Decompresses stream into out until its end: 0, or -1 after the messages.
// A truncated member reads as an end with the error left behind, so the end
// is checked too.
int transfer(gzFile stream, FILE* out, const char* destination)
{
    char buffer[kTransferBytes];
    for (;;) {
        const int n = gzread(stream, buffer, kTransferBytes);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            return zlibFailure(stream);
        }
        if (std::fwrite(buffer, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
            return notWriteable(destination);
        }
    }
    int errnum = Z_OK;
    gzerror(stream, &errnum);
    return errnum == Z_OK ? 0 : zlibFailure(stream);
}

}  // namespace

extern "C" int gunzip(const char* source, const char* destination)
{
    const int fd = source != nullptr ? ioOpen(source, O_RDONLY, 0) : -1;
    if (fd < 0) {
        conPrintf("*** gunzip error ***  source file '%s' not found\n", source != nullptr ? source : "");
        return aborting();
    }
    gzFile stream = gzdopen(fd, "rb");
    if (stream == nullptr) {
        close(fd);
        conPrintf("*** gunzip error ***  source file '%s' not found\n", source);
        return aborting();
    }
    FILE* out = destination != nullptr ? ioFopen(destination, "wb") : nullptr;
    if (out == nullptr) {
        gzclose(stream);
        return notWriteable(destination != nullptr ? destination : "");
    }
    int result = transfer(stream, out, destination);
    gzclose(stream);
    if (std::fclose(out) != 0 && result == 0) {
        result = notWriteable(destination);
    }
    // A damaged source leaves what was decompressed before the damage: only
    // the result tells a whole file from a partial one.
    return result;
}
