#pragma once
// ZIP archives of the updater (backups and their inner firmware archive),
// over minizip: a writer that adds local files as members and a reader that
// walks the members and extracts them. Member names are plain file names;
// the reader extracts no other name, so that an archive from outside cannot
// write beside or above the folder it is unpacked into.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace lmsx {
class OneWayKeyGenerator;
}

namespace flashlane {

// Longest member name the updater writes or extracts.
constexpr size_t kMaxMemberName = 255;

// A plain file name (IsPlainFileName) of printable ASCII, at most
// kMaxMemberName characters.
bool IsPlainMemberName(std::string_view name);

class ZipWriter {
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Creates (replaces) the archive file; false when it cannot be created.
    bool Create(const std::string& path);
    // Adds the local file as a deflated member. False when the name is not
    // plain, the file cannot be read or the archive cannot be written; the
    // archive is then marked failed and Close reports it. With a key, it
    // receives the keyed file digest of the bytes added (as LocalFileKey
    // gives it), computed in the same pass over the file.
    bool AddFile(const std::string& localPath, const std::string& memberName, std::string* key = nullptr);
    // Writes the central directory; false when that or any earlier write failed.
    bool Close();
    bool IsOpen() const { return m_zip != nullptr; }
    // The errno of the archive's first failure (a full disk: ENOSPC); 0 when
    // none failed.
    int Error() const { return m_error; }

private:
    struct Deflater;

    // Deflates the open file into the open member, counting its bytes into
    // size, crc and digest; false on a read, deflate or write error.
    bool DeflateInto(FILE* in, uint64_t& size, unsigned long& crc, lmsx::OneWayKeyGenerator& digest);
    // Marks the archive failed, keeping the errno of its first failure; call
    // straight after the call that failed.
    void Fail();

    void* m_zip = nullptr;
    bool m_failed = false;
    int m_error = 0;
    // The copy buffers, allocated (not cleared) once for all members.
    std::unique_ptr<char[]> m_buffer;
    std::unique_ptr<char[]> m_packed;
    // One deflate state for all members, reset between them: a new one per
    // member allocated and freed a quarter megabyte each time.
    std::unique_ptr<Deflater> m_deflater;
};

class ZipReader {
public:
    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // False when the file is missing or not a ZIP archive.
    bool Open(const std::string& path);
    // Opens the archive held in the bytes, which the reader keeps until it
    // is closed; false when they are no ZIP archive.
    bool OpenBytes(std::string bytes);
    void Close();
    bool IsOpen() const { return m_unzip != nullptr; }
    // Number of members; 0 when not open.
    int32_t Count() const;

    // Walk: First, then Next, while they return true; Name is the current
    // member's.
    bool First();
    bool Next();
    const std::string& Name() const { return m_name; }
    // The current member's whole name is plain (IsPlainMemberName).
    bool NameIsPlain() const { return m_namePlain; }
    // The current member's unpacked size as the archive declares it.
    uint64_t DeclaredSize() const { return m_declaredSize; }
    // Extracts the current member to the local path (its folders created
    // first; an existing file replaced). False, and nothing left at the path,
    // when the name is not plain or the data is damaged (CRC included); no
    // more than the declared size is ever written: a member that unpacks to
    // more is damaged.
    bool ExtractCurrent(const std::string& localPath);
    // Reads the current member to its end: true when its data is whole (CRC
    // included), whatever its name.
    bool TestCurrent();
    // The current member's bytes, read into memory under ExtractCurrent's
    // conditions; false, and bytes empty, when it would not extract.
    bool ReadCurrent(std::string& bytes);
    // Finds the member of exactly that name and extracts it.
    bool Extract(const std::string& memberName, const std::string& localPath);

private:
    struct MemoryFile;
    // Receives each piece of a member's bytes; false stops the read.
    using Sink = std::function<bool(const char*, size_t)>;

    bool ReadCurrentName();
    // Reads the current member whole into the sink (nowhere for null), never
    // past its declared size: true when its data is whole (CRC included).
    bool ReadCurrentInto(const Sink& sink);

    void* m_unzip = nullptr;
    std::unique_ptr<MemoryFile> m_memory;
    std::string m_name;
    bool m_namePlain = false;
    uint64_t m_declaredSize = 0;
};

}  // namespace flashlane
