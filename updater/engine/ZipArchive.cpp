/*
 * Writes and reads zip archives through minizip. The writer deflates each file itself with one
 * zlib state that is reset between members, and passes minizip the packed bytes, size and CRC; a
 * key, when asked for, is digested from the same plain bytes in that one pass. Its first failure
 * sticks until the next Create, and Close reports it. The reader takes a file or bytes in memory
 * and walks the members with First and Next, which load the name and declared size that the
 * reading methods rely on, so one of them must succeed before a member is read.
 */
#include "engine/ZipArchive.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "boot/product/OneWayKeyGenerator.h"
#include "engine/SensorListing.h"

namespace flashlane {

namespace {

constexpr size_t kCopyBuffer = 64 * 1024;
// The members' deflate settings: minizip's own for a deflated member at the
// default level (a raw window, memory level 8, the default strategy).
constexpr int kLevel = Z_DEFAULT_COMPRESSION;
constexpr int kMemoryLevel = 8;

zipFile AsZip(void* handle)
{
    return static_cast<zipFile>(handle);
}

unzFile AsUnzip(void* handle)
{
    return static_cast<unzFile>(handle);
}

// Streams the open member into the sink (nowhere for null); false on any
// read error or refused piece, and as soon as more than limit bytes arrive.
bool CopyMemberTo(unzFile archive, const std::function<bool(const char*, size_t)>& sink, uint64_t limit)
{
    std::vector<char> buffer(kCopyBuffer);
    uint64_t copied = 0;
    for (;;) {
        const int read = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (read < 0) {
            return false;
        }
        if (read == 0) {
            return true;
        }
        // The limit is tested before the sink is called, so the piece that exceeds it is not
        // passed on.
        copied += static_cast<uint64_t>(read);
        if (copied > limit || (sink && !sink(buffer.data(), static_cast<size_t>(read)))) {
            return false;
        }
    }
}

// The member's time stamp: the local file's modification time.
zip_fileinfo InfoOf(FILE* file)
{
    // minizip counts months from 0 as tm does but wants the full year, hence the 1900 below. When
    // the time cannot be had, info stays all zero.
    zip_fileinfo info{};
    struct stat status {};
    std::tm local{};
    if (fstat(fileno(file), &status) == 0 && localtime_r(&status.st_mtime, &local) != nullptr) {
        info.tmz_date.tm_sec = static_cast<unsigned>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<unsigned>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<unsigned>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<unsigned>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<unsigned>(local.tm_mon);
        info.tmz_date.tm_year = static_cast<unsigned>(local.tm_year + 1900);
    }
    return info;
}

}  // namespace

// An archive in memory, read by minizip through these file functions.
struct ZipReader::MemoryFile {
    std::string bytes;
    // Never beyond bytes.size(): Seek refuses such positions and Read advances by no more than is
    // left, so the subtraction in Read cannot wrap.
    uint64_t at = 0;

    static voidpf Open(voidpf opaque, const void*, int) { return opaque; }
    static uLong Read(voidpf, voidpf stream, void* buffer, uLong size)
    {
        auto* file = static_cast<MemoryFile*>(stream);
        const uint64_t left = file->bytes.size() - file->at;
        const uLong count = static_cast<uLong>(std::min<uint64_t>(size, left));
        std::memcpy(buffer, file->bytes.data() + file->at, count);
        file->at += count;
        return count;
    }
    static uLong Write(voidpf, voidpf, const void*, uLong) { return 0; }
    static ZPOS64_T Tell(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->at; }
    static long Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
    {
        auto* file = static_cast<MemoryFile*>(stream);
        const uint64_t size = file->bytes.size();
        uint64_t base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
            base = file->at;
        } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
            base = size;
        }
        // Testing offset first keeps size - offset from wrapping. With size 100, base 60 and
        // offset 50, 60 > 50 refuses the move; a position equal to size is allowed, and Read then
        // gives 0.
        if (offset > size || base > size - offset) {
            return -1;
        }
        file->at = base + offset;
        return 0;
    }
    static int Close(voidpf, voidpf) { return 0; }
    static int Error(voidpf, voidpf) { return 0; }
};

bool IsPlainMemberName(std::string_view name)
{
    return name.size() <= kMaxMemberName && IsPlainFileName(name) &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

struct ZipWriter::Deflater {
    z_stream stream{};
    bool ready = false;

    Deflater()
    {
        // Negative window bits give a raw deflate stream without zlib's header and trailer, the
        // form a zip member holds.
        ready = deflateInit2(&stream, kLevel, Z_DEFLATED, -MAX_WBITS, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (ready) {
            deflateEnd(&stream);
        }
    }
    // The zlib state belongs to one z_stream; a copy would end it twice.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

// Constructor and destructor are defined here because the owned Deflater is a complete type only
// from this point on.
ZipWriter::ZipWriter() = default;

ZipWriter::~ZipWriter()
{
    Close();
}

bool ZipWriter::Create(const std::string& path)
{
    // An archive still open is finished first. Its outcome is cleared below, so a caller who needs
    // it asks Close before.
    Close();
    m_failed = false;
    m_error = 0;
    m_zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (m_zip == nullptr) {
        Fail();
    }
    return m_zip != nullptr;
}

void ZipWriter::Fail()
{
    // Later failures, often consequences of the first, must not replace its errno.
    if (!m_failed) {
        m_error = errno;
    }
    m_failed = true;
}

bool ZipWriter::AddFile(const std::string& localPath, const std::string& memberName, std::string* key)
{
    if (m_zip == nullptr) {
        return false;
    }
    FILE* in = IsPlainMemberName(memberName) ? std::fopen(localPath.c_str(), "rb") : nullptr;
    if (in == nullptr) {
        Fail();
        return false;
    }
    if (!m_buffer) {
        m_buffer = std::make_unique_for_overwrite<char[]>(kCopyBuffer);
        m_packed = std::make_unique_for_overwrite<char[]>(kCopyBuffer);
        m_deflater = std::make_unique<Deflater>();
    }
    // The member is written raw: deflated here by the one state of all
    // members, with the bytes, sizes and CRC minizip itself would write.
    const zip_fileinfo info = InfoOf(in);
    bool ok = m_deflater->ready && deflateReset(&m_deflater->stream) == Z_OK &&
              zipOpenNewFileInZip2_64(AsZip(m_zip), memberName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, kLevel, 1, 1) == ZIP_OK;
    // Kept apart from ok: a member that was opened must be closed even when its data failed.
    const bool opened = ok;
    // Without a key the digest is never started, and its updates do nothing.
    lmsx::OneWayKeyGenerator digest;
    if (key != nullptr) {
        digest.Init();
    }
    uint64_t size = 0;
    unsigned long crc = crc32(0L, Z_NULL, 0);
    ok = ok && DeflateInto(in, size, crc, digest);
    if (!ok) {
        // Called before fclose, which may change errno.
        Fail();
    }
    std::fclose(in);
    // ok stands last so that a failed copy does not skip the close. minizip cannot know the plain
    // size and CRC of a raw member, so they are given here.
    ok = opened && zipCloseFileInZipRaw64(AsZip(m_zip), size, crc) == ZIP_OK && ok;
    if (!ok) {
        Fail();
    }
    if (ok && key != nullptr) {
        // Two characters for each digest byte and a terminator: the array starts zeroed, and Final
        // is told one byte less.
        char text[2 * lmsx::OneWayKeyGenerator::kDigestBytes + 1] = {};
        digest.Final(text, sizeof text - 1);
        *key = text;
    }
    return ok;
}

bool ZipWriter::DeflateInto(FILE* in, uint64_t& size, unsigned long& crc, lmsx::OneWayKeyGenerator& digest)
{
    z_stream& z = m_deflater->stream;
    int flush = Z_NO_FLUSH;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (flush == Z_NO_FLUSH) {
            const size_t read = std::fread(m_buffer.get(), 1, kCopyBuffer, in);
            // A short read is the end of the file or an error. A file of exactly 65536 bytes fills
            // the buffer once, and the next read of 0 bytes starts Z_FINISH; an empty file does so
            // at once.
            if (read < kCopyBuffer) {
                if (std::ferror(in) != 0) {
                    return false;
                }
                flush = Z_FINISH;
            }
            const auto* bytes = reinterpret_cast<const unsigned char*>(m_buffer.get());
            crc = crc32(crc, bytes, static_cast<uInt>(read));
            digest.Update(bytes, read);
            size += read;
            z.next_in = reinterpret_cast<Bytef*>(m_buffer.get());
            z.avail_in = static_cast<uInt>(read);
        }
        // A full output buffer means deflate may hold more, so it is called again. Once room is
        // left, all input has been taken and m_buffer may be refilled. Z_BUF_ERROR is let through
        // because it only says that no progress was possible.
        do {
            z.next_out = reinterpret_cast<Bytef*>(m_packed.get());
            z.avail_out = static_cast<uInt>(kCopyBuffer);
            status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR) {
                return false;
            }
            const auto packed = static_cast<unsigned>(kCopyBuffer - z.avail_out);
            if (packed > 0 && zipWriteInFileInZip(AsZip(m_zip), m_packed.get(), packed) != ZIP_OK) {
                return false;
            }
        } while (z.avail_out == 0);
        if (flush == Z_FINISH && status != Z_STREAM_END) {
            return false;  // all output had room: the stream should have ended
        }
    }
    return true;
}

bool ZipWriter::Close()
{
    if (m_zip == nullptr) {
        return !m_failed;
    }
    // zipClose writes the central directory, without which the archive cannot be read. It gives up
    // the handle even on failure, so m_zip is cleared either way.
    if (zipClose(AsZip(m_zip), nullptr) != ZIP_OK) {
        Fail();
    }
    m_zip = nullptr;
    return !m_failed;
}

ZipReader::ZipReader() = default;

ZipReader::~ZipReader()
{
    Close();
}

bool ZipReader::Open(const std::string& path)
{
    Close();
    m_unzip = unzOpen64(path.c_str());
    return m_unzip != nullptr;
}

bool ZipReader::OpenBytes(std::string bytes)
{
    Close();
    // The bytes are in place before the open, because minizip reads through opaque from then until
    // unzClose.
    m_memory = std::make_unique<MemoryFile>();
    m_memory->bytes = std::move(bytes);
    zlib_filefunc64_def functions{};
    functions.zopen64_file = MemoryFile::Open;
    functions.zread_file = MemoryFile::Read;
    functions.zwrite_file = MemoryFile::Write;
    functions.ztell64_file = MemoryFile::Tell;
    functions.zseek64_file = MemoryFile::Seek;
    functions.zclose_file = MemoryFile::Close;
    functions.zerror_file = MemoryFile::Error;
    functions.opaque = m_memory.get();
    m_unzip = unzOpen2_64("", &functions);
    if (m_unzip == nullptr) {
        m_memory.reset();
    }
    return m_unzip != nullptr;
}

void ZipReader::Close()
{
    if (m_unzip != nullptr) {
        // The memory file must outlive the handle that reads from it, so m_memory goes only
        // afterwards.
        unzClose(AsUnzip(m_unzip));
        m_unzip = nullptr;
    }
    m_memory.reset();
    m_name.clear();
}

int32_t ZipReader::Count() const
{
    unz_global_info64 info{};
    if (m_unzip == nullptr || unzGetGlobalInfo64(AsUnzip(m_unzip), &info) != UNZ_OK) {
        return 0;
    }
    return info.number_entry > INT32_MAX ? INT32_MAX : static_cast<int32_t>(info.number_entry);
}

bool ZipReader::ReadCurrentName()
{
    // Room for one character beyond the limit and a terminator. The fields below are cleared first
    // so that a failed read leaves nothing of the previous member.
    char name[kMaxMemberName + 2] = {};
    unz_file_info64 info{};
    m_name.clear();
    m_namePlain = false;
    m_declaredSize = 0;
    if (unzGetCurrentFileInfo64(AsUnzip(m_unzip), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    // A longer name arrives cut: it must not pass for the plain name it begins
    // with.
    m_name.assign(name, info.size_filename < sizeof name ? info.size_filename : sizeof name - 1);
    // The length came from the entry and not from the first NUL, so a NUL inside the name is seen
    // here.
    m_namePlain =
        info.size_filename <= kMaxMemberName && m_name.find('\0') == std::string::npos && IsPlainMemberName(m_name);
    m_declaredSize = info.uncompressed_size;
    return true;
}

bool ZipReader::First()
{
    return m_unzip != nullptr && unzGoToFirstFile(AsUnzip(m_unzip)) == UNZ_OK && ReadCurrentName();
}

bool ZipReader::Next()
{
    return m_unzip != nullptr && unzGoToNextFile(AsUnzip(m_unzip)) == UNZ_OK && ReadCurrentName();
}

bool ZipReader::ReadCurrentInto(const Sink& sink)
{
    if (m_unzip == nullptr || unzOpenCurrentFile(AsUnzip(m_unzip)) != UNZ_OK) {
        return false;
    }
    // The result is held until the member is closed, which must happen after a failed copy too.
    // The sink gets its pieces before the CRC is known, so callers discard them on false.
    const bool read = CopyMemberTo(AsUnzip(m_unzip), sink, m_declaredSize);
    // Reports a CRC mismatch once the member was read to its end.
    return unzCloseCurrentFile(AsUnzip(m_unzip)) == UNZ_OK && read;
}

bool ZipReader::ExtractCurrent(const std::string& localPath)
{
    if (m_unzip == nullptr || !m_namePlain) {
        return false;
    }
    std::error_code error;
    const std::filesystem::path target(localPath);
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), error);
    }
    // Opening empties a file already at this path, and a failure below removes it. A folder that
    // could not be made shows up here as a failed open.
    FILE* out = std::fopen(localPath.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    bool ok = ReadCurrentInto([out](const char* piece, size_t size) { return std::fwrite(piece, 1, size, out) == size; });
    // Buffered bytes may be written only in fclose, so its result counts too.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::remove(localPath.c_str());
    }
    return ok;
}

bool ZipReader::TestCurrent()
{
    // Without a sink the member is still inflated to its end, so its CRC is checked; its name need
    // not be plain.
    return ReadCurrentInto(nullptr);
}

bool ZipReader::ReadCurrent(std::string& bytes)
{
    bytes.clear();
    const bool read = m_namePlain && ReadCurrentInto([&bytes](const char* piece, size_t size) {
                          bytes.append(piece, size);
                          return true;
                      });
    if (!read) {
        bytes.clear();
    }
    return read;
}

bool ZipReader::Extract(const std::string& memberName, const std::string& localPath)
{
    // Takes the first member with exactly this name, letter case included, and leaves the walk
    // there, or at the end without a match.
    for (bool more = First(); more; more = Next()) {
        if (m_name == memberName) {
            return ExtractCurrent(localPath);
        }
    }
    return false;
}

}  // namespace flashlane
