/*
 * Decides whether a media file can be read whole, and answers with a phrase naming what is wrong
 * or with an empty string. MediaFileFault checks kind and size first, then uses the name and the
 * first four bytes to pick the gzip or the ZIP test; a file of another kind passes on its size
 * alone. No state outlives a call.
 */
#include "engine/MediaCheck.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/TextCase.h"
#include "engine/ZipArchive.h"

namespace flashlane {

namespace {

constexpr size_t kChunk = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The first bytes of the file (fewer for a short file).
std::string Leading(const std::string& path, size_t count)
{
    std::string bytes(count, '\0');
    const File file(std::fopen(path.c_str(), "rb"));
    // A file that cannot be opened yields an empty string, which matches neither magic, so the
    // choice of test then rests on the name.
    bytes.resize(file ? std::fread(bytes.data(), 1, count, file.get()) : 0);
    return bytes;
}

// Inflates every gzip member of the file to its end; zlib checks each
// member's CRC-32 and length against its trailer.
std::string GzipFault(const std::string& path)
{
    const File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return "cannot be read";
    }
    z_stream stream{};
    // The added 16 makes zlib expect a gzip header and trailer instead of its own wrapper.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return "cannot be decompressed here";
    }
    std::vector<unsigned char> in(kChunk), out(kChunk);
    bool memberEnded = false;
    bool started = false;
    std::string fault;
    while (fault.empty()) {
        const size_t read = std::fread(in.data(), 1, in.size(), file.get());
        if (read == 0) {
            break;
        }
        started = true;
        stream.next_in = in.data();
        stream.avail_in = static_cast<uInt>(read);
        while (fault.empty() && stream.avail_in > 0) {
            // The reset waits until more input is there. A file that ends exactly at a member's
            // trailer therefore leaves memberEnded true and passes.
            if (memberEnded) {
                // Bytes after a member must be another whole member.
                inflateReset(&stream);
                memberEnded = false;
            }
            // Each round overwrites the same buffer, because only inflate's verdict counts.
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                memberEnded = true;
            } else if (result != Z_OK) {
                fault = std::string("does not decompress whole (") +
                        (stream.msg != nullptr ? stream.msg : "damaged data") + ")";
            }
        }
    }
    inflateEnd(&stream);
    // A read of 0 bytes ends the loop both at the end of the file and on an error; only ferror
    // tells them apart.
    if (fault.empty() && std::ferror(file.get())) {
        fault = "cannot be read";
    }
    if (fault.empty() && (!started || !memberEnded)) {
        fault = "ends before its compressed data does";
    }
    return fault;
}

std::string ZipFault(const std::string& path)
{
    ZipReader archive;
    if (!archive.Open(path)) {
        return "is no readable ZIP archive";
    }
    for (bool more = archive.First(); more; more = archive.Next()) {
        if (!archive.TestCurrent()) {
            return "holds the damaged member " + archive.Name();
        }
    }
    return "";
}

}  // namespace

std::string MediaFileFault(const std::string& localPath, int64_t listedSize)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(localPath, error)) {
        return "is missing or no file";
    }
    const auto size = std::filesystem::file_size(localPath, error);
    if (error) {
        return "cannot be read";
    }
    if (static_cast<int64_t>(size) != listedSize) {
        return "changed while the update read the media (" + std::to_string(size) + " bytes, listed with " +
               std::to_string(listedSize) + ")";
    }
    const std::string magic = Leading(localPath, 4);
    // Either sign is enough: a ".gz" file whose first bytes are damaged still goes to the gzip
    // test and fails there, instead of passing as an unknown kind.
    if (EndsWithNoCase(localPath, ".gz") || magic.rfind("\x1f\x8b", 0) == 0) {
        return GzipFault(localPath);
    }
    if (EndsWithNoCase(localPath, ".zip") || magic == std::string("PK\x03\x04", 4)) {
        return ZipFault(localPath);
    }
    return "";
}

}  // namespace flashlane
