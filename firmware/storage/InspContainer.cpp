// Stored-inspection containers: tar archives with old GNU headers.
#include "storage/InspContainer.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <vector>

#include "board/AtomicFile.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

constexpr int32_t kBlock = 512;
constexpr int32_t kPeek = 16;  // bytes read before deciding whether a member is compressed
const unsigned char kZeroBlock[kBlock] = {};

const char kInformationMember[] = "Information.txt";
const char kScriptMember[] = "Inspect.tcl";
const char kReferenceImageMember[] = "RefImage1.bmp";
const char kUseSramMember[] = "UseSramForRefImage";

// Zero fill after a member's data, up to the next 512-byte boundary.
int32_t fillAfter(int32_t size)
{
    return (kBlock - size % kBlock) % kBlock;
}

// An octal field as tar writes it: optional leading spaces, digits, then NUL,
// space or the field's end. False when no digits come or the value passes 32 bits.
bool parseOctal(const char* field, size_t width, uint32_t& value)
{
    size_t i = 0;
    while (i < width && field[i] == ' ') {
        ++i;
    }
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) {
        v = v * 8 + static_cast<uint64_t>(field[i] - '0');
        if (v > UINT32_MAX) {
            return false;
        }
    }
    if (digits == 0 || (i < width && field[i] != '\0' && field[i] != ' ')) {
        return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

bool isGzip(const unsigned char* bytes)
{
    return bytes[0] == 0x1F && bytes[1] == 0x8B;
}

// asctime's text without its line feed, in English whatever the locale.
void formatTimestamp(std::time_t now, char (&out)[32])
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    if (localtime_r(&now, &t) == nullptr) {
        t = std::tm{};
    }
    std::snprintf(out, sizeof out, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[((t.tm_wday % 7) + 7) % 7],
                  months[((t.tm_mon % 12) + 12) % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 1900 + t.tm_year);
}

// Inflates a gzip (or zlib) stream into out. With no out, counts the inflated
// bytes without keeping them, so the size comes from the inflated data itself;
// otherwise inflating stops with Z_BUF_ERROR when more data follows than
// capacity holds. Inflating stops with an error past the member size limit.
int inflateCounting(const unsigned char* in, uint32_t inLength, unsigned char* out, uint32_t capacity,
                    uint32_t* inflated, z_stream& zs)
{
    unsigned char scratch[16384];
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = inLength;
    uint32_t total = 0;
    int rc = Z_OK;
    for (;;) {
        zs.next_out = out != nullptr ? out + total : scratch;
        zs.avail_out = out != nullptr ? capacity - total : sizeof scratch;
        uInt room = zs.avail_out;
        rc = inflate(&zs, Z_NO_FLUSH);
        total += room - zs.avail_out;
        if (total > static_cast<uint32_t>(InspectionContainer::MAX_MEMBER_SIZE)) {
            rc = Z_MEM_ERROR;
            break;
        }
        if (rc != Z_OK) {
            break;
        }
    }
    *inflated = total;
    return rc;
}

}  // namespace

InspectionContainer::InspectionContainer(const char* path, Mode mode)
    : m_Header{}
{
    if (path == nullptr || path[0] == '\0') {
        return;
    }
    if (mode == Read) {
        m_File = ioFopen(path, "rb");
        return;
    }
    m_NewFile = std::make_unique<AtomicFile>(path, "w+b");
    m_File = m_NewFile->stream();
    if (m_File == nullptr) {
        m_NewFile.reset();
    }
}

InspectionContainer::~InspectionContainer()
{
    closeContainer();
}

bool InspectionContainer::IsSafeMemberName(const char* name)
{
    if (name == nullptr) {
        return false;
    }
    size_t length = std::strlen(name);
    if (length == 0 || length > static_cast<size_t>(MAX_MEMBER_NAME) || name[0] == '/') {
        return false;
    }
    for (const char* c = name; *c != '\0'; ++c) {
        auto u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7F || *c == '\\' || *c == ':') {
            return false;
        }
    }
    // Every component must name something inside the folder: no empty, "." or ".." component.
    const char* part = name;
    for (;;) {
        const char* slash = std::strchr(part, '/');
        size_t n = slash != nullptr ? static_cast<size_t>(slash - part) : std::strlen(part);
        if (n == 0 || (n == 1 && part[0] == '.') || (n == 2 && part[0] == '.' && part[1] == '.')) {
            return false;
        }
        if (slash == nullptr) {
            return true;
        }
        part = slash + 1;
    }
}

// tar accepts the sum of the bytes taken as unsigned or as signed; ours are
// written with the unsigned sum's low 16 bits.
bool InspectionContainer::headerChecksumMatches()
{
    uint32_t stored = 0;
    if (!parseOctal(m_Header.chksum, sizeof m_Header.chksum, stored)) {
        return false;
    }
    const unsigned char* bytes = headerBytes();
    const size_t first = offsetof(TarHeader, chksum);
    uint32_t unsignedSum = 0;
    int32_t signedSum = 0;
    for (size_t i = 0; i < sizeof m_Header; ++i) {
        bool inField = i >= first && i < first + sizeof m_Header.chksum;
        unsignedSum += inField ? ' ' : bytes[i];
        signedSum += inField ? ' ' : static_cast<signed char>(bytes[i]);
    }
    return stored == unsignedSum || stored == (unsignedSum & 0xFFFF) || static_cast<int32_t>(stored) == signedSum;
}

// Regular files only: tar's directory and link entries carry no member data.
bool InspectionContainer::headerNameIs(const char* name) const
{
    if (m_Header.typeflag != '0' && m_Header.typeflag != '\0') {
        return false;
    }
    size_t length = strnlen(m_Header.name, sizeof m_Header.name);
    return length == std::strlen(name) && std::memcmp(m_Header.name, name, length) == 0;
}

int32_t InspectionContainer::FindDataBlock(const char* name)
{
    return walkMembers(name, nullptr);
}

bool InspectionContainer::GetMemberNames(std::vector<std::string>& names)
{
    names.clear();
    return walkMembers(nullptr, &names) >= 0;
}

int32_t InspectionContainer::walkMembers(const char* name, std::vector<std::string>* names)
{
    if (m_File == nullptr) {
        conPrintf("Error: InspectionContainer::FindDataBlock() - no open file\n");
        return -1;
    }
    if (name != nullptr && !IsSafeMemberName(name)) {
        conPrintf("Error: InspectionContainer::FindDataBlock() - member name refused\n");
        return -1;
    }
    if (std::fseek(m_File, 0, SEEK_SET) != 0) {
        conPrintf("Error: InspectionContainer::FindDataBlock() - can't seek\n");
        return -1;
    }
    for (;;) {
        if (std::fread(headerBytes(), 1, kBlock, m_File) != static_cast<size_t>(kBlock)) {
            return -1;
        }
        if (std::memcmp(headerBytes(), kZeroBlock, kBlock) == 0) {
            if (name != nullptr) {
                return -1;
            }
            if (std::fseek(m_File, -kBlock, SEEK_CUR) != 0) {
                conPrintf("Error: InspectionContainer::FindDataBlock() - can't seek back\n");
                return -1;
            }
            return 0;
        }
        uint32_t size = 0;
        if (!parseOctal(m_Header.size, sizeof m_Header.size, size)) {
            size = UINT32_MAX;
        }
        if (size > static_cast<uint32_t>(MAX_MEMBER_SIZE)) {
            conPrintf("Error: InspectionContainer::FindDataBlock() - bad fileSize= %d (%.12s)\n",
                      static_cast<int32_t>(size), m_Header.size);
            return -1;
        }
        if (!headerChecksumMatches()) {
            conPrintf("Error: InspectionContainer::FindDataBlock() - bad header checksum (%.8s)\n", m_Header.chksum);
            return -1;
        }
        auto stored = static_cast<int32_t>(size);
        if (names != nullptr) {
            names->emplace_back(m_Header.name, strnlen(m_Header.name, sizeof m_Header.name));
        }
        if (name != nullptr && headerNameIs(name)) {
            return stored;
        }
        if (std::fseek(m_File, static_cast<long>(stored) + fillAfter(stored), SEEK_CUR) != 0) {
            conPrintf("Error: InspectionContainer::FindDataBlock() - can't seek dist=%d\n", stored);
            return -1;
        }
    }
}

// Reads the rest of a compressed member after its first 16 bytes and inflates
// it; the whole member is needed in memory for the one inflate pass.
bool InspectionContainer::inflateMember(int32_t storedSize, const unsigned char* first16, unsigned char* out,
                                        int32_t capacity, int32_t* inflated)
{
    std::vector<unsigned char> stored(static_cast<size_t>(storedSize));
    std::memcpy(stored.data(), first16, kPeek);
    size_t rest = static_cast<size_t>(storedSize - kPeek);
    if (std::fread(stored.data() + kPeek, 1, rest, m_File) != rest) {
        return false;
    }
    z_stream zs{};
    if (inflateInit2(&zs, 47) != Z_OK) {
        conPrintf("Error: InspectionContainer - InflateInit failed\n");
        return false;
    }
    uint32_t total = 0;
    int rc = inflateCounting(stored.data(), static_cast<uint32_t>(storedSize), out, static_cast<uint32_t>(capacity),
                             &total, zs);
    if (rc != Z_STREAM_END) {
        conPrintf("Error: InspectionContainer - Inflate failed  in = %d out = %d err= %d\n",
                  static_cast<int>(zs.avail_in), static_cast<int>(zs.avail_out), rc);
    }
    inflateEnd(&zs);
    *inflated = static_cast<int32_t>(total);
    return rc == Z_STREAM_END;
}

bool InspectionContainer::readMember(const char* name, unsigned char* buffer, int32_t bufferSize, int32_t* delivered,
                                     int32_t* fullSize)
{
    *delivered = 0;
    *fullSize = 0;
    if (m_File == nullptr || bufferSize < 0 || (bufferSize > 0 && buffer == nullptr)) {
        return false;
    }
    int32_t stored = FindDataBlock(name);
    if (stored < 0) {
        return false;
    }
    *fullSize = stored;
    int32_t length = std::min(stored, bufferSize);
    if (length <= kPeek) {
        size_t got = length > 0 ? std::fread(buffer, 1, static_cast<size_t>(length), m_File) : 0;
        *delivered = static_cast<int32_t>(got);
        return *delivered == length;
    }
    unsigned char first[kPeek];
    if (std::fread(first, 1, kPeek, m_File) != static_cast<size_t>(kPeek)) {
        return false;
    }
    if (!isGzip(first)) {
        std::memcpy(buffer, first, kPeek);
        size_t rest = static_cast<size_t>(length - kPeek);
        *delivered = kPeek + static_cast<int32_t>(std::fread(buffer + kPeek, 1, rest, m_File));
        return *delivered == length;
    }
    // A compressed member that does not fit the buffer fails (the inflate
    // reports it): cutting it would hand out a truncated script or image.
    int32_t inflated = 0;
    if (!inflateMember(stored, first, buffer, bufferSize, &inflated)) {
        return false;
    }
    *fullSize = inflated;
    *delivered = inflated;
    return true;
}

bool InspectionContainer::ReadDataBlock(const char* name, void* buffer, int32_t bufferSize, int32_t* delivered,
                                        bool* truncated)
{
    int32_t got = 0;
    int32_t full = 0;
    bool ok = readMember(name, static_cast<unsigned char*>(buffer), bufferSize, &got, &full);
    bool cut = ok && got < full;
    if (cut) {
        conPrintf("Warning: InspectionContainer::ReadDataBlock() - %s cut to %d of %d bytes\n", name, got, full);
    }
    if (delivered != nullptr) {
        *delivered = got;
    }
    if (truncated != nullptr) {
        *truncated = cut;
    }
    return ok;
}

int32_t InspectionContainer::GetDataBlockSize(const char* name)
{
    int32_t stored = FindDataBlock(name);
    if (stored <= kPeek) {
        return stored;
    }
    unsigned char first[kPeek];
    if (std::fread(first, 1, kPeek, m_File) != static_cast<size_t>(kPeek)) {
        return -1;
    }
    if (!isGzip(first)) {
        return stored;
    }
    int32_t inflated = 0;
    return inflateMember(stored, first, nullptr, 0, &inflated) ? inflated : -1;
}

bool InspectionContainer::writeMember(const char* name, const unsigned char* data, int32_t size)
{
    std::memset(&m_Header, 0, sizeof m_Header);
    std::snprintf(m_Header.name, sizeof m_Header.name, "%s", name);
    std::memcpy(m_Header.mode, "0000755", 8);
    std::memcpy(m_Header.uid, "0177776", 8);  // 65534, nobody
    std::memcpy(m_Header.gid, "0177776", 8);  // 65534, nogroup
    std::snprintf(m_Header.size, sizeof m_Header.size, "%011o", static_cast<unsigned>(size));
    std::snprintf(m_Header.mtime, sizeof m_Header.mtime, "%011llo",
                  static_cast<unsigned long long>(std::time(nullptr)) & 077777777777ull);
    std::memset(m_Header.chksum, ' ', sizeof m_Header.chksum);
    m_Header.typeflag = '0';
    std::memcpy(m_Header.magic, "ustar  ", 8);  // old GNU magic and version, NUL-terminated
    std::snprintf(m_Header.uname, sizeof m_Header.uname, "nobody");
    std::snprintf(m_Header.gname, sizeof m_Header.gname, "nogroup");
    uint32_t sum = 0;
    for (size_t i = 0; i < sizeof m_Header; ++i) {
        sum += headerBytes()[i];
    }
    std::snprintf(m_Header.chksum, 7, "%06o", static_cast<unsigned>(sum & 0xFFFF));
    m_Header.chksum[7] = ' ';

    size_t fill = static_cast<size_t>(fillAfter(size));
    bool ok = std::fwrite(headerBytes(), 1, kBlock, m_File) == static_cast<size_t>(kBlock) &&
              (size == 0 || std::fwrite(data, 1, static_cast<size_t>(size), m_File) == static_cast<size_t>(size)) &&
              (fill == 0 || std::fwrite(kZeroBlock, 1, fill, m_File) == fill);
    if (!ok) {
        m_Damaged = true;
    }
    return ok;
}

bool InspectionContainer::WriteDataBlock(const char* name, const void* data, int32_t size, bool compress)
{
    if (!IsSafeMemberName(name)) {
        conPrintf("Error: InspectionContainer::WriteDataBlock() - member name refused\n");
        return false;
    }
    if (size < 0 || size > MAX_MEMBER_SIZE || (size > 0 && data == nullptr)) {
        conPrintf("Error: InspectionContainer::WriteDataBlock() - bad size %d (%s)\n", size, name);
        return false;
    }
    if (FindDataBlock(name) > 0) {
        conPrintf("Error in InspectionContainer - overwriting a data block not supported (yet)\n");
        return false;
    }
    if (m_NewFile == nullptr || m_Damaged) {
        return false;
    }
    m_Written = 1;
    if (std::fseek(m_File, 0, SEEK_END) != 0) {
        return false;
    }

    auto bytes = static_cast<const unsigned char*>(data);
    int32_t stored = size;
    std::vector<unsigned char> packed;
    if (compress) {
        packed.resize(static_cast<size_t>(size));
        z_stream zs{};
        int rc = deflateInit2(&zs, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        if (rc != Z_OK) {
            conPrintf("Error: InspectionContainer - DefalteInit failed\n");
        } else {
            zs.next_in = const_cast<Bytef*>(bytes);
            zs.avail_in = static_cast<uInt>(size);
            zs.next_out = packed.data();
            zs.avail_out = static_cast<uInt>(size);
            rc = deflate(&zs, Z_FINISH);
            if (rc != Z_STREAM_END) {
                conPrintf("Error: InspectionContainer - Deflate failed  in = %d out = %d err= %d\n",
                          static_cast<int>(zs.avail_in), static_cast<int>(zs.avail_out), rc);
            } else {
                bytes = packed.data();
                stored = size - static_cast<int32_t>(zs.avail_out);
            }
            deflateEnd(&zs);
        }
    }
    return writeMember(name, bytes, stored);
}

bool InspectionContainer::closeContainer()
{
    return closeContainer(nullptr);
}

bool InspectionContainer::closeContainer(const std::function<bool(const char* written)>& keep)
{
    if (m_Written != 0 && m_File != nullptr) {
        const size_t block = kBlock;
        bool ended = std::fseek(m_File, 0, SEEK_END) == 0 && std::fwrite(kZeroBlock, 1, block, m_File) == block &&
                     std::fwrite(kZeroBlock, 1, block, m_File) == block;
        if (!ended && m_NewFile != nullptr) {
            m_Damaged = true;
        }
    }
    m_Written = 0;
    bool ok = true;
    if (m_NewFile != nullptr) {
        if (m_Damaged) {
            conPrintf("Error: InspectionContainer::closeContainer() - %s not written\n", m_NewFile->targetName().c_str());
            m_NewFile->discard();
            ok = false;
        } else {
            ok = commitNewFile(keep);
        }
        m_NewFile.reset();
    } else if (m_File != nullptr) {
        std::fclose(m_File);
    }
    m_File = nullptr;
    return ok;
}

bool InspectionContainer::commitNewFile(const std::function<bool(const char* written)>& keep)
{
    // The stream is flushed so that keep reads the archive whole.
    if (keep && (std::fflush(m_File) != 0 || !keep(m_NewFile->temporaryName().c_str()))) {
        m_NewFile->discard();
        return false;
    }
    return m_NewFile->commit();
}

bool InspectionContainer::SetInspectionName(const char* name)
{
    if (name == nullptr || std::strlen(name) > static_cast<size_t>(MAX_INSPECTION_NAME) ||
        std::strpbrk(name, "\r\n") != nullptr) {
        conPrintf("Error: InspectionContainer::SetInspectionName() - name refused (at most %d characters, one line)\n",
                  MAX_INSPECTION_NAME);
        return false;
    }
    char stamp[32];
    formatTimestamp(std::time(nullptr), stamp);
    char text[kBlock];
    int length = std::snprintf(text, sizeof text, "InspectionName=%s\nTimestamp=%.24s\n", name, stamp);
    return WriteDataBlock(kInformationMember, text, length, false);
}

bool InspectionContainer::GetInspectionName(char* buffer, size_t bufferSize)
{
    if (buffer == nullptr || bufferSize == 0) {
        return false;
    }
    buffer[0] = '\0';
    int32_t size = GetDataBlockSize(kInformationMember);
    if (size < 0) {
        return false;
    }
    // Above 16 bytes, so that a compressed member is always inflated.
    int32_t capacity = std::max(size, kPeek + 1);
    std::vector<char> text(static_cast<size_t>(capacity) + 1);
    int32_t got = 0;
    if (!ReadDataBlock(kInformationMember, text.data(), capacity, &got)) {
        return false;
    }
    text[static_cast<size_t>(got)] = '\0';
    const char* key = std::strstr(text.data(), "InspectionName");
    if (key == nullptr || key[14] != '=') {
        return false;
    }
    const char* value = key + 15;
    size_t length = std::strcspn(value, "\r\n");
    if (length >= bufferSize) {
        conPrintf("Error: InspectionContainer::GetInspectionName() - name of %zu characters does not fit\n", length);
        return false;
    }
    std::memcpy(buffer, value, length);
    buffer[length] = '\0';
    return true;
}

uint8_t InspectionContainer::GetStatus()
{
    uint8_t status = 0;
    if (FindDataBlock(kInformationMember) > 0) {
        status |= HAS_INFORMATION;
    }
    if (FindDataBlock(kScriptMember) > 0) {
        status |= HAS_SCRIPT;
    }
    if (FindDataBlock(kReferenceImageMember) > 0) {
        status |= HAS_REFERENCE_IMAGE;
    }
    return status;
}

bool InspectionContainer::SetUseSramForRefImage()
{
    return WriteDataBlock(kUseSramMember, nullptr, 0, false);
}

}  // namespace lmsx
