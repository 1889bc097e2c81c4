// gzip decompression of one file into another over the volumes.
#include "board/gunzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/AtomicFile.h"
#include "vxworks/atomicReplace.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace {

// Read and decompressed in steps of these; allocated per call.
constexpr size_t kInputBytes = 16 * 1024;
constexpr size_t kOutputBytes = 64 * 1024;
// What every gzip member starts with (RFC 1952, 2.3.1).
constexpr unsigned char kMagic[] = {0x1f, 0x8b};

int aborting()
{
    conPrintf("*** gunzip aborting ***\n");
    return -1;
}

int zlibFailure(const char* message, int errnum)
{
    conPrintf("*** gunzip error ***  errMsg = %s, errnum = %d\n", message, errnum);
    return aborting();
}

// What zlib's reader says of a stream that ends inside a member.
int truncated() { return zlibFailure("unexpected end of file", Z_BUF_ERROR); }

int notWriteable(const char* destination)
{
    conPrintf("*** gunzip error ***  destination file '%s' not writeable\n", destination);
    return aborting();
}

// The source's bytes as inflate takes them, read in steps.
class Input {
public:
    explicit Input(int fd) : fd_(fd), bytes_(kInputBytes) {}

    // Reads more once inflate has taken everything: false on a read error
    // (errno set). At the end of the file there is simply nothing more.
    bool refill(z_stream& stream)
    {
        if (stream.avail_in > 0 || atEnd_) {
            return true;
        }
        const ssize_t got = readSome(0);
        stream.next_in = bytes_.data();
        stream.avail_in = got > 0 ? static_cast<uInt>(got) : 0;
        return got >= 0;
    }
    // Reads until at least two bytes are there or the file ends, keeping
    // what inflate has not taken: enough to tell whether a member follows.
    bool lookAhead(z_stream& stream)
    {
        while (stream.avail_in < sizeof kMagic && !atEnd_) {
            if (stream.avail_in > 0) {
                std::memmove(bytes_.data(), stream.next_in, stream.avail_in);
            }
            stream.next_in = bytes_.data();
            const ssize_t got = readSome(stream.avail_in);
            if (got < 0) {
                return false;
            }
            stream.avail_in += static_cast<uInt>(got);
        }
        return true;
    }
    bool atEnd() const { return atEnd_; }

private:
    ssize_t readSome(size_t kept)
    {
        ssize_t got = -1;
        do {
            got = read(fd_, bytes_.data() + kept, bytes_.size() - kept);
        } while (got < 0 && errno == EINTR);
        atEnd_ = got == 0;
        return got;
    }

    int fd_;
    std::vector<Bytef> bytes_;
    bool atEnd_ = false;
};

// How zlib's reader reports a failure of inflate.
int inflateFailure(const z_stream& stream, int result)
{
    switch (result) {
    case Z_MEM_ERROR:
        return zlibFailure("out of memory", Z_MEM_ERROR);
    case Z_DATA_ERROR:
        return zlibFailure(stream.msg != nullptr ? stream.msg : "compressed data error", Z_DATA_ERROR);
    default:
        return zlibFailure("internal error: inflate stream corrupt", Z_STREAM_ERROR);
    }
}

int readFailure() { return zlibFailure(std::strerror(errno), Z_ERRNO); }

bool writeAll(FILE* out, const Bytef* bytes, size_t count)
{
    return count == 0 || std::fwrite(bytes, 1, count, out) == count;
}

// Whether the next bytes start a gzip member; a lone first byte of the magic
// at the end of the file is taken for the start of a member cut short.
bool memberFollows(const z_stream& stream)
{
    return stream.avail_in > 0 && stream.next_in[0] == kMagic[0] &&
           (stream.avail_in == 1 || stream.next_in[1] == kMagic[1]);
}

// Decompresses gzip members into out until the source ends: 0 only when the
// last member reached its end and every member's trailer (CRC-32 and length)
// matched; -1 after the messages otherwise. Bytes after a member that start
// none are ignored, as zlib's reader ignores them.
int inflateMembers(z_stream& stream, Input& input, FILE* out, const char* destination)
{
    std::vector<Bytef> output(kOutputBytes);
    for (;;) {
        if (!input.refill(stream)) {
            return readFailure();
        }
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (!writeAll(out, output.data(), output.size() - stream.avail_out)) {
            return notWriteable(destination);
        }
        if (result == Z_OK) {
            continue;
        }
        // With input and room for output, inflate can always go on: no
        // progress means the source ended inside a member.
        if (result == Z_BUF_ERROR && input.atEnd()) {
            return truncated();
        }
        if (result != Z_STREAM_END) {
            return inflateFailure(stream, result);
        }
        if (!input.lookAhead(stream)) {
            return readFailure();
        }
        if (!memberFollows(stream)) {
            return 0;
        }
        if (stream.avail_in < sizeof kMagic) {
            return truncated();
        }
        inflateReset(&stream);
    }
}

// Copies what the source holds from here on unchanged.
int copyRest(z_stream& stream, Input& input, FILE* out, const char* destination)
{
    for (;;) {
        if (!writeAll(out, stream.next_in, stream.avail_in)) {
            return notWriteable(destination);
        }
        stream.avail_in = 0;
        if (!input.refill(stream)) {
            return readFailure();
        }
        if (stream.avail_in == 0) {
            return 0;
        }
    }
}

// Decompresses the source into out: 0, or -1 after the messages. A source
// that does not start with gzip's magic is copied unchanged, as zlib reads
// it. zlib's gzread takes some cuts inside a member for the stream's end
// without an error, so members are inflated here and their ends checked.
int transfer(int source, FILE* out, const char* destination)
{
    z_stream stream {};
    Input input(source);
    if (!input.lookAhead(stream)) {
        return readFailure();
    }
    if (!memberFollows(stream)) {
        return copyRest(stream, input, out, destination);
    }
    if (stream.avail_in < sizeof kMagic) {
        return truncated();
    }
    const int ready = inflateInit2(&stream, 16 + MAX_WBITS);  // +16: gzip members only
    if (ready != Z_OK) {
        return inflateFailure(stream, ready);
    }
    const int result = inflateMembers(stream, input, out, destination);
    inflateEnd(&stream);
    return result;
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

int destinationReserved(const char* destination)
{
    conPrintf("*** gunzip error ***  destination file '%s' is reserved for files being written\n", destination);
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
    // A name of the temporaries' would be taken for another write's.
    if (atomicReplaceNamesTemporary(target)) {
        close(fd);
        return destinationReserved(target);
    }
    if (namesSource(fd, target)) {
        close(fd);
        return destinationIsSource(target);
    }
    // The decompressed bytes replace the destination only once whole; until
    // then they are a temporary of this call's own, which a failure removes
    // and the next start clears after a kill. The destination keeps its permissions.
    lmsx::AtomicFile out(target, "wb");
    int result = out.isOpen() ? transfer(fd, out.stream(), target) : notWriteable(target);
    close(fd);
    if (result == 0 && !out.commit()) {
        result = notWriteable(target);
    }
    return result;
}
