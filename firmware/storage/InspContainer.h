#pragma once
// A stored inspection: a tar archive (old GNU headers) of named members such
// as "Information.txt", "Inspect.tcl" and "RefImage1.bmp". Members are found
// by name; a member beginning with the gzip signature is inflated on reading.
// A container object and its stream belong to the task that uses it.
//
// A reader never creates, changes or replaces a file: one whose file cannot
// be opened (missing, or any failed open) finds no member, so its caller
// answers as for a missing inspection and the stored file stays as it was.
// A writer (Replace) writes a new archive to a temporary of its own beside
// the path (board/AtomicFile.h), renamed over the path when closed, so a
// crash never leaves a half-written archive and a replaced archive is the
// old or the new one, never a mix.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lmsx {

class AtomicFile;

class InspectionContainer {
public:
    enum Mode {
        Read,    // read an existing archive
        Replace  // write a new archive that creates the file or replaces the old one at close
    };

    // Members larger than this are refused, stored or inflated.
    static constexpr int32_t MAX_MEMBER_SIZE = 10485760;
    // Member names fit the 100-byte name field with its NUL.
    static constexpr int32_t MAX_MEMBER_NAME = 99;
    // The information member is composed in 512 bytes.
    static constexpr int32_t MAX_INSPECTION_NAME = 459;

    enum StatusBits : uint8_t { HAS_INFORMATION = 0x1, HAS_SCRIPT = 0x2, HAS_REFERENCE_IMAGE = 0x4 };

    explicit InspectionContainer(const char* path, Mode mode = Read);
    ~InspectionContainer();
    InspectionContainer(const InspectionContainer&) = delete;
    InspectionContainer& operator=(const InspectionContainer&) = delete;

    // The member's stored size with the file at its first data byte; with no
    // name, 0 with the file at the first end block; -1 when not found, on a
    // damaged archive (bad size or header checksum) or for an unsafe name.
    int32_t FindDataBlock(const char* name);
    // The names of all members in archive order; false on a damaged archive.
    bool GetMemberNames(std::vector<std::string>& names);
    // Size of the member's data as ReadDataBlock delivers it: the inflated
    // size of a compressed member, the stored size otherwise; -1 as FindDataBlock
    // or when a compressed member cannot be inflated.
    int32_t GetDataBlockSize(const char* name);
    // Reads the member into buffer (bufferSize bytes). A stored member longer
    // than the buffer is cut to it: the call succeeds, says so on the console
    // and sets *truncated. A compressed member whose inflated data does not
    // fit fails. delivered is 0 after an early failure.
    bool ReadDataBlock(const char* name, void* buffer, int32_t bufferSize, int32_t* delivered,
                       bool* truncated = nullptr);
    // Appends a member; data may be null when size is 0. With compress the
    // member is stored gzip-deflated (level 9), or as given when that fails.
    // False on a reader, for an unsafe name, a name already holding data, a
    // size outside 0..MAX_MEMBER_SIZE, or a failed write (the archive is then
    // not kept).
    bool WriteDataBlock(const char* name, const void* data, int32_t size, bool compress);
    // Appends the end blocks when anything was written and closes the file; a
    // writer then becomes the file at its path. False only when a writer's
    // archive could not be completed and kept.
    bool closeContainer();
    // As closeContainer(), but a writer's complete archive is first handed to
    // keep by the name it can be read under meanwhile (its temporary, beside
    // the path), and becomes the file at its path only when keep returns
    // true; otherwise it is removed, the file at the path stays as it was and
    // the result is false.
    bool closeContainer(const std::function<bool(const char* written)>& keep);

    // Writes "Information.txt"; false for a name over MAX_INSPECTION_NAME
    // characters or holding a line break.
    bool SetInspectionName(const char* name);
    // Copies the stored name into buffer (bufferSize bytes with its NUL);
    // false, with an empty buffer, when there is none or it does not fit.
    bool GetInspectionName(char* buffer, size_t bufferSize);
    // HAS_* bits for the three members present with data.
    uint8_t GetStatus();
    bool IsValid() { return GetStatus() != 0; }
    // Writes the empty flag member "UseSramForRefImage".
    bool SetUseSramForRefImage();

    // A name a member may have: 1..99 characters, relative, no "." or ".."
    // component, no backslash, no control characters.
    static bool IsSafeMemberName(const char* name);

private:
    // The tar header as written (old GNU form), 512 bytes.
    struct TarHeader {
        char name[100];
        char mode[8];
        char uid[8];
        char gid[8];
        char size[12];
        char mtime[12];
        char chksum[8];
        char typeflag;
        char linkname[100];
        char magic[8];
        char uname[32];
        char gname[32];
        char rest[183];
    };
    static_assert(sizeof(TarHeader) == 512);

    unsigned char* headerBytes() { return reinterpret_cast<unsigned char*>(&m_Header); }
    bool headerChecksumMatches();
    bool headerNameIs(const char* name) const;
    // FindDataBlock's walk, collecting the names it passes when names is given.
    int32_t walkMembers(const char* name, std::vector<std::string>* names);
    bool readMember(const char* name, unsigned char* buffer, int32_t bufferSize, int32_t* delivered,
                    int32_t* fullSize);
    bool inflateMember(int32_t storedSize, const unsigned char* first16, unsigned char* out, int32_t capacity,
                       int32_t* inflated);
    bool writeMember(const char* name, const unsigned char* data, int32_t size);
    // Commits a writer's archive, or discards it when keep refuses it.
    bool commitNewFile(const std::function<bool(const char* written)>& keep);

    FILE* m_File = nullptr;
    TarHeader m_Header;  // the header last read or being written
    int32_t m_Written = 0;
    std::unique_ptr<AtomicFile> m_NewFile;  // a writer's temporary file
    bool m_Damaged = false;                 // a write failed part-way: the archive is not kept
};

}  // namespace lmsx
