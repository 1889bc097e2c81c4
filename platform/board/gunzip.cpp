// gzip decompression of one file into another over the volumes.
#include "board/gunzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "board/AtomicFile.h"
#include "board/atomicReplace.h"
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

// Whether destination names the file open on source, by another spelling,
// case or a link: writing it would destroy what is being read.
bool namesSource(int source, const char* destination)
{
    struct stat opened {};
    struct stat named {};
    return fstat(source, &opened) == 0 && ioStat(destination, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

int destinationIsSource(const char* destination)
{
    conPrintf("*** gunzip error ***  destination file '%s' is the source file\n", destination);
    return aborting();
}

// The output is written under the destination's temporary name first, so a
// source of that name would be replaced while it is read.
bool sourceIsTemporaryOf(int source, const std::string& destination)
{
    return namesSource(source, atomicReplaceTemporary(destination).c_str());
}

int sourceIsTemporary(const char* source, const char* destination)
{
    conPrintf("*** gunzip error ***  source file '%s' is the temporary of destination file '%s'\n", source,
              destination);
    return aborting();
}

}  // namespace

extern "C" int gunzip(const char* source, const char* destination)
{
    const int fd = source != nullptr ? ioOpen(source, O_RDONLY, 0) : -1;
    if (fd < 0) {
        conPrintf("*** gunzip error ***  source file '%s' not found\n", source != nullptr ? source : "");
        return aborting();
    }
    const char* target = destination != nullptr ? destination : "";
    if (namesSource(fd, target)) {
        close(fd);
        return destinationIsSource(target);
    }
    if (sourceIsTemporaryOf(fd, target)) {
        close(fd);
        return sourceIsTemporary(source, target);
    }
    gzFile stream = gzdopen(fd, "rb");
    if (stream == nullptr) {
        close(fd);
        conPrintf("*** gunzip error ***  source file '%s' not found\n", source);
        return aborting();
    }
    // The decompressed bytes replace the destination only once whole; until
    // then they are a temporary that a failure removes and the next start
    // clears after a kill.
    lmsx::AtomicFile out(target, "wb");
    int result = out.isOpen() ? transfer(stream, out.stream(), target) : notWriteable(target);
    gzclose(stream);
    if (result == 0 && !out.commit()) {
        result = notWriteable(target);
    }
    return result;
}
