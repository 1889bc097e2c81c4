/*
 * Checks InspectionContainer from both sides: archives it writes are compared byte by byte on the
 * host, and archives built by hand are given to it to read. tarHeader, tarMember and gzipped build
 * those without the writer, so damage and names that the writer refuses can be planted. In the
 * fixture, write and read each open a container of their own, while install and bytes go straight
 * to the host file. A new archive appears at its path once closeContainer has run or the writer
 * has left its scope, so a test that wants the new bytes ends the writer first.
 */
#include "storage/InspContainer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "vxworks/console.h"
#include "vxworks/tests/TemporariesIn.h"

using namespace lmsx;
using namespace storagetest;

namespace {

const char kPath[] = "/Tffs0/Line3.ins";

// A tar header made here, independently of the writer: name, octal size,
// typeflag, old GNU magic and a checksum over the finished bytes.
std::string tarHeader(const std::string& name, const char* sizeField, char typeflag = '0')
{
    // Starting from zero bytes leaves the owner, group, time and link fields empty and ends
    // shorter texts with a NUL.
    std::string h(512, '\0');
    std::memcpy(&h[0], name.data(), std::min<size_t>(name.size(), 100));
    std::memcpy(&h[100], "0000644", 7);
    // The size goes in as text, unchecked, so a test can plant digits that are not octal, a value
    // above the limit or nothing at all.
    std::memcpy(&h[124], sizeField, std::strlen(sizeField));
    h[156] = typeflag;
    std::memcpy(&h[257], "ustar  ", 8);
    // The checksum is taken with its own eight bytes counted as blanks, so they have to be set
    // before the loop.
    std::memset(&h[148], ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) {
        sum += c;
    }
    // Writes six octal digits and a NUL, and the eighth byte keeps its blank. Six digits suffice:
    // 512 bytes of 255 add up to 130560, octal 377000.
    std::snprintf(&h[148], 8, "%06o", sum);
    return h;
}

// Header, data and zero fill. For 5 bytes the fill is 507; the outer modulo turns the 512 that a
// size of 0 or 512 would give into 0.
std::string tarMember(const std::string& name, const std::string& data, char typeflag = '0')
{
    char size[16];
    std::snprintf(size, sizeof size, "%011o", static_cast<unsigned>(data.size()));
    return tarHeader(name, size, typeflag) + data + std::string((512 - data.size() % 512) % 512, '\0');
}

// Two zero blocks of 512 bytes, the end mark of a tar archive. Tests append it themselves, so they
// can also leave it out.
const std::string kEnd(1024, '\0');

std::string gzipped(const std::string& data, int level = 9)
{
    // compressBound allows for the shorter zlib wrapper; the 64 extra bytes leave room for the
    // gzip header and trailer, so a single deflate call can finish the stream.
    std::vector<unsigned char> out(compressBound(static_cast<uLong>(data.size())) + 64);
    z_stream zs{};
    // Window bits of 31 are 15 for the largest window plus 16 for a gzip wrapper instead of a zlib
    // one.
    deflateInit2(&zs, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    std::string packed(reinterpret_cast<char*>(out.data()), zs.total_out);
    deflateEnd(&zs);
    return packed;
}

// Runs through the letters in steps of 7, which shares no factor with 26, so the text repeats
// after 26 bytes. It shrinks well, and a shifted copy would show.
std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('a' + (i * 7) % 26);
    }
    return s;
}

class InspectionContainerTest : public ::testing::Test {
protected:
    TempDataRoot root;
    // Gathers console output for the whole test, so in a test with several cases the messages of
    // earlier ones are still in it.
    ConsoleCapture console;

    std::string bytes() { return readHostFile(hostPath(kPath)); }
    // Puts the bytes at the container's path without the writer and its checks.
    void install(const std::string& archive) { writeHostFile(hostPath(kPath), archive); }

    // Writes the members uncompressed and in the given order into a replacing container. Returns
    // false at the first refused member, otherwise the result of closing.
    bool write(const std::vector<std::pair<std::string, std::string>>& members)
    {
        InspectionContainer c(kPath, InspectionContainer::Replace);
        for (const auto& [name, data] : members) {
            if (!c.WriteDataBlock(name.c_str(), data.data(), static_cast<int32_t>(data.size()), false)) {
                return false;
            }
        }
        return c.closeContainer();
    }

    // Reads one member through a container opened just for this call, so it sees what is at the
    // path at that moment. ok receives the result of ReadDataBlock and cut is handed on to it;
    // either may be null.
    std::string read(const char* name, int32_t bufferSize, bool* ok = nullptr, bool* cut = nullptr)
    {
        InspectionContainer c(kPath);
        // One byte more than asked for, so data() is a real pointer even with a buffer size of 0;
        // the container is still told bufferSize.
        std::vector<char> buffer(static_cast<size_t>(bufferSize) + 1);
        int32_t got = -1;
        bool done = c.ReadDataBlock(name, buffer.data(), bufferSize, &got, cut);
        if (ok != nullptr) {
            *ok = done;
        }
        // A failed read may leave a count of -1, which as a size_t would be a huge length; it
        // becomes an empty string instead.
        return std::string(buffer.data(), static_cast<size_t>(std::max(got, 0)));
    }
};

TEST_F(InspectionContainerTest, HeaderIsTheOldGnuForm)
{
    std::time_t before = std::time(nullptr);
    ASSERT_TRUE(write({{"Inspect.tcl", "abcde"}}));
    std::time_t after = std::time(nullptr);

    std::string file = bytes();
    // One header block, one block for the 5 bytes of data and two end blocks: 2048 bytes.
    ASSERT_EQ(file.size(), 512u + 512u + 1024u);
    const std::string h = file.substr(0, 512);
    // The length is passed to std::string because the expected text contains a NUL, where the
    // constructor would otherwise stop.
    EXPECT_EQ(h.substr(0, 12), std::string("Inspect.tcl\0", 12));
    EXPECT_EQ(h.substr(100, 8), std::string("0000755\0", 8));
    // Octal 0177776 is 65534, used for both user and group id.
    EXPECT_EQ(h.substr(108, 8), std::string("0177776\0", 8));
    EXPECT_EQ(h.substr(116, 8), std::string("0177776\0", 8));
    EXPECT_EQ(h.substr(124, 12), std::string("00000000005\0", 12));
    EXPECT_EQ(h[147], '\0');
    // The time field starts at 136 and holds eleven octal digits; the byte at 147, checked above,
    // is its NUL.
    long mtime = std::strtol(h.substr(136, 11).c_str(), nullptr, 8);
    EXPECT_GE(mtime, before);
    EXPECT_LE(mtime, after);
    EXPECT_EQ(h[156], '0');
    EXPECT_EQ(h.substr(257, 8), std::string("ustar  \0", 8));
    EXPECT_EQ(h.substr(265, 7), std::string("nobody\0", 7));
    EXPECT_EQ(h.substr(297, 8), std::string("nogroup\0", 8));
    // The 100 bytes of link name after the typeflag stay zero, as do the 183 bytes from the end of
    // the group name at 329 to 512.
    EXPECT_EQ(h.substr(157, 100), std::string(100, '\0'));
    EXPECT_EQ(h.substr(329), std::string(183, '\0'));

    // Works the checksum out again from the finished header, with its field blanked as during
    // writing. The stored form is six digits, a NUL and a blank, in this order.
    std::string blanked = h;
    std::memset(&blanked[148], ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : blanked) {
        sum += c;
    }
    char expected[8];
    std::snprintf(expected, 7, "%06o", sum);
    expected[6] = '\0';
    expected[7] = ' ';
    EXPECT_EQ(h.substr(148, 8), std::string(expected, 8));
    EXPECT_EQ(file.substr(512, 5), "abcde");
    // After 5 bytes of data, 507 zeros complete the block and 1024 more end the archive.
    EXPECT_EQ(file.substr(517), std::string(507 + 1024, '\0'));
}

// The zero fill is (512 - size) mod 512: none after a multiple of 512.
TEST_F(InspectionContainerTest, MembersAreFilledToTheNextBlock)
{
    // The sizes lie on and beside the block edges, where a fill that is off by one or by a whole
    // block would show.
    for (size_t size : {0u, 1u, 511u, 512u, 513u, 1024u}) {
        SCOPED_TRACE(size);
        ioRemove(kPath);
        ASSERT_TRUE(write({{"A.bin", pattern(size)}, {"Next.txt", "n"}}));
        // Rounds up to whole blocks: 513 gives 1024 / 512 * 512 = 1024, and 0 stays 0.
        size_t padded = (size + 511) / 512 * 512;
        std::string file = bytes();
        ASSERT_EQ(file.size(), 512 + padded + 512 + 512 + 1024);
        // The second header must start right behind the fill, or a reader stepping from block to
        // block would miss it.
        EXPECT_EQ(file.substr(512 + padded, 8), "Next.txt");
        EXPECT_EQ(read("A.bin", 2000), pattern(size));
        EXPECT_EQ(read("Next.txt", 10), "n");
    }
}

// The end blocks are not written for a container without members, so the file has no bytes at all.
// A null name gives -1 here, but 0 once the archive holds a member.
TEST_F(InspectionContainerTest, ContainerWithoutMembersStaysEmpty)
{
    ASSERT_TRUE(write({}));
    EXPECT_EQ(bytes(), "");
    InspectionContainer c(kPath);
    EXPECT_EQ(c.FindDataBlock("Inspect.tcl"), -1);
    EXPECT_EQ(c.FindDataBlock(nullptr), -1);
}

TEST_F(InspectionContainerTest, FlagMemberHasNoDataAndMayRepeat)
{
    {
        // There is no closeContainer call here: the writer's end of scope completes the archive,
        // so bytes() must come after the brace.
        InspectionContainer c(kPath, InspectionContainer::Replace);
        ASSERT_TRUE(c.SetUseSramForRefImage());
        ASSERT_TRUE(c.SetUseSramForRefImage());
    }
    std::string file = bytes();
    // Two headers without data blocks and the end mark, so the repeated call did add a second
    // entry.
    ASSERT_EQ(file.size(), 512u * 2 + 1024u);
    EXPECT_EQ(file.substr(124, 12), std::string("00000000000\0", 12));
    EXPECT_EQ(file.substr(512, 18), "UseSramForRefImage");
    InspectionContainer c(kPath);
    // FindDataBlock returns the stored size, so 0 means present but empty, while -1 means not
    // found.
    EXPECT_EQ(c.FindDataBlock("UseSramForRefImage"), 0);
    EXPECT_EQ(c.FindDataBlock(nullptr), 0);
}

TEST_F(InspectionContainerTest, OverwritingAMemberWithDataIsRefused)
{
    InspectionContainer c(kPath, InspectionContainer::Replace);
    ASSERT_TRUE(c.WriteDataBlock("Inspect.tcl", "old", 3, false));
    // A name already written with data is refused, but the writer stays usable: closing still
    // succeeds and the first data is kept.
    EXPECT_FALSE(c.WriteDataBlock("Inspect.tcl", "new", 3, false));
    ASSERT_TRUE(c.closeContainer());
    EXPECT_EQ(read("Inspect.tcl", 10), "old");
    EXPECT_NE(console.text().find("overwriting a data block not supported (yet)"), std::string::npos);
}

struct StatusCase {
    std::vector<std::pair<std::string, std::string>> members;
    uint8_t status;
};

// Information.txt and Inspect.tcl together give 3 and RefImage1.bmp gives 4, in whatever order
// they are stored. An empty Inspect.tcl, a name in other case and the flag member add nothing.
// IsValid asks just for a status other than 0, so an image alone is enough.
TEST_F(InspectionContainerTest, StatusCountsTheThreeMembersWithData)
{
    const std::vector<StatusCase> cases = {
        {{}, 0},
        {{{"Information.txt", "i"}, {"Inspect.tcl", "t"}, {"UseSramForRefImage", ""}}, 3},
        {{{"RefImage1.bmp", "BM"}}, 4},
        {{{"Inspect.tcl", ""}, {"inspect.tcl", "x"}}, 0},
        {{{"RefImage1.bmp", "BM"}, {"Inspect.tcl", "t"}, {"Information.txt", "i"}}, 7},
    };
    for (const StatusCase& c : cases) {
        ioRemove(kPath);
        ASSERT_TRUE(write(c.members));
        InspectionContainer container(kPath);
        EXPECT_EQ(container.GetStatus(), c.status);
        EXPECT_EQ(container.IsValid(), c.status != 0);
    }
}

TEST_F(InspectionContainerTest, MemberNamesMatchExactly)
{
    ASSERT_TRUE(write({{"Inspect.tcl", "script"}}));
    InspectionContainer c(kPath);
    EXPECT_EQ(c.FindDataBlock("inspect.tcl"), -1);
    EXPECT_EQ(c.FindDataBlock("Inspect.tc"), -1);
    // 6 is the length of "script".
    EXPECT_EQ(c.FindDataBlock("Inspect.tcl"), 6);
}

TEST_F(InspectionContainerTest, MemberNamesComeInArchiveOrderUntilDamage)
{
    install(tarMember("RefImage1.bmp", "BM") + tarMember("UseSramForRefImage", "") + tarMember("A.txt", "first") +
            tarMember("A.txt", "second") + kEnd);
    // The list starts with an entry of its own to show that GetMemberNames replaces the content
    // and does not append.
    std::vector<std::string> names = {"stale"};
    {
        InspectionContainer c(kPath);
        ASSERT_TRUE(c.GetMemberNames(names));
    }
    // A repeated name is listed as often as it is stored, and members without data are listed too.
    EXPECT_EQ(names, (std::vector<std::string>{"RefImage1.bmp", "UseSramForRefImage", "A.txt", "A.txt"}));
    std::string damaged = tarMember("A.txt", "first") + tarMember("B.txt", "second") + kEnd;
    // The first member takes 512 bytes of header and 512 of filled data, so this is the first
    // checksum digit of B.txt. The call then fails as a whole, although A.txt is intact.
    damaged[512 + 512 + 148] ^= 1;  // the second header's checksum
    install(damaged);
    InspectionContainer c(kPath);
    EXPECT_FALSE(c.GetMemberNames(names));
}

// The archive is planted with install because WriteDataBlock refuses a second A.txt with data.
TEST_F(InspectionContainerTest, FirstMemberOfANameWins)
{
    install(tarMember("A.txt", "first") + tarMember("A.txt", "second") + kEnd);
    EXPECT_EQ(read("A.txt", 100), "first");
}

// A stored member longer than the buffer is cut to it, and the caller is told.
TEST_F(InspectionContainerTest, LongMemberIsCutToTheBufferAndReported)
{
    const std::string data = pattern(1000);
    ASSERT_TRUE(write({{"Inspect.tcl", data}}));
    bool ok = false;
    bool cut = false;
    EXPECT_EQ(read("Inspect.tcl", 100, &ok, &cut), data.substr(0, 100));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(cut);
    EXPECT_NE(console.text().find("Inspect.tcl cut to 100 of 1000 bytes"), std::string::npos);

    // A buffer of exactly the stored size is enough, so nothing is cut and the flag must go back
    // to false.
    EXPECT_EQ(read("Inspect.tcl", 1000, &ok, &cut), data);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(cut);
}

// Sixteen bytes or less are copied as stored, gzip signature or not.
TEST_F(InspectionContainerTest, ShortReadsAreCopiedAsStored)
{
    // Two signature bytes and 14 letters make 16, the longest read that is copied raw. The literal
    // is split because the f of "fourteen" would otherwise be taken as part of the hex escape.
    const std::string magicText = "\x1f\x8b" "fourteen bytes";
    const std::string packed = gzipped(pattern(3000));
    ASSERT_TRUE(write({{"Short.bin", magicText}, {"Packed.bin", packed}}));
    EXPECT_EQ(read("Short.bin", 100), magicText);
    // The limit applies to the bytes asked for: the member is longer, but a 16-byte buffer still
    // gets its raw start.
    EXPECT_EQ(read("Packed.bin", 16), packed.substr(0, 16));
}

// size is the plain length, buffer what the reader offers, and fits whether the read must succeed.
struct CompressedCase {
    size_t size;
    int32_t buffer;
    bool fits;
};

// The inflated size comes from the inflated data. A buffer too small for it
// (one sized from the stored, compressed size) fails the read, unlike a
// stored member, which is cut: half a script or image is not one.
TEST_F(InspectionContainerTest, CompressedMembersAreInflated)
{
    // 3999 is one byte short of the data, and 17 is the smallest buffer for which inflating is
    // tried instead of copying.
    const std::vector<CompressedCase> cases = {{4000, 4000, true},  {4000, 5000, true},  {4000, 3999, false},
                                               {4000, 100, false},  {30000, 30000, true}, {30000, 17, false}};
    for (const CompressedCase& c : cases) {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.buffer);
        ioRemove(kPath);
        const std::string data = pattern(c.size);
        {
            InspectionContainer container(kPath, InspectionContainer::Replace);
            ASSERT_TRUE(container.WriteDataBlock("RefImage1.bmp", data.data(), static_cast<int32_t>(data.size()), true));
        }
        InspectionContainer container(kPath);
        // The two sizes differ for a compressed member: FindDataBlock reports the stored one,
        // GetDataBlockSize the inflated one that a caller needs for its buffer.
        int32_t stored = container.FindDataBlock("RefImage1.bmp");
        EXPECT_LT(stored, static_cast<int32_t>(c.size));
        EXPECT_EQ(container.GetDataBlockSize("RefImage1.bmp"), static_cast<int32_t>(c.size));
        // Each case has its own capture, since the message must be absent where the data fits and
        // earlier cases may have printed it.
        ConsoleCapture capture;
        // Both flags start at the opposite of what is expected, so a call that leaves them
        // untouched fails the test.
        bool ok = !c.fits;
        bool cut = true;
        std::string got = read("RefImage1.bmp", c.buffer, &ok, &cut);
        EXPECT_EQ(ok, c.fits);
        EXPECT_FALSE(cut);
        EXPECT_EQ(got, c.fits ? data : "");
        EXPECT_EQ(capture.text().find("Inflate failed  in = ") != std::string::npos, !c.fits) << capture.text();
    }
    std::string file = bytes();
    // The gzip signature followed by 8, the number for deflate, at the start of the data block.
    EXPECT_EQ(file.substr(512, 3), "\x1f\x8b\x08");
}

TEST_F(InspectionContainerTest, IncompressibleDataIsStoredAsGiven)
{
    std::string noise(100, '\0');
    // A generator with a fixed start value gives the same bytes in each run. The top byte is taken
    // because the low bits of such a generator repeat quickly.
    uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    {
        InspectionContainer c(kPath, InspectionContainer::Replace);
        // Compression is asked for but gains nothing on 100 bytes of noise, so the member is
        // stored plain. The console reports it, yet the write counts as a success.
        ASSERT_TRUE(c.WriteDataBlock("Noise.bin", noise.data(), 100, true));
    }
    EXPECT_NE(console.text().find("Deflate failed"), std::string::npos);
    EXPECT_EQ(bytes().substr(512, 100), noise);
    EXPECT_EQ(read("Noise.bin", 100), noise);
}

struct DamagedGzip {
    const char* what;
    std::string member;
};

TEST_F(InspectionContainerTest, DamagedCompressedMembersFailToRead)
{
    std::string packed = gzipped(pattern(5000));
    std::string flipped = packed;
    // The gzip trailer is four bytes of CRC and four of length, so the sixth byte from the end
    // lies in the CRC. The data itself still inflates.
    flipped[packed.size() - 6] ^= 0x55;  // CRC trailer
    // One byte more than the member limit; a run of zeros packs so small that the stored size
    // gives no hint of it.
    std::string bomb = gzipped(std::string(InspectionContainer::MAX_MEMBER_SIZE + 1, '\0'));
    const std::vector<DamagedGzip> cases = {{"truncated stream", packed.substr(0, packed.size() / 2)},
                                            {"bad checksum", flipped},
                                            {"inflates past the member limit", bomb}};
    for (const DamagedGzip& c : cases) {
        SCOPED_TRACE(c.what);
        install(tarMember("RefImage1.bmp", c.member) + kEnd);
        bool ok = true;
        // 6000 bytes are more than the 5000 packed, so the first two cases cannot fail for lack of
        // room.
        read("RefImage1.bmp", 6000, &ok);
        EXPECT_FALSE(ok);
        InspectionContainer container(kPath);
        // The size of a compressed member is learned by inflating it, so damage makes this fail as
        // well.
        EXPECT_EQ(container.GetDataBlockSize("RefImage1.bmp"), -1);
    }
    EXPECT_NE(console.text().find("Inflate failed"), std::string::npos);
}

TEST_F(InspectionContainerTest, InformationMemberHoldsNameAndTimestamp)
{
    std::time_t before = std::time(nullptr);
    {
        InspectionContainer c(kPath, InspectionContainer::Replace);
        ASSERT_TRUE(c.SetInspectionName("Line3"));
    }
    std::time_t after = std::time(nullptr);
    InspectionContainer c(kPath);
    // 21 bytes of name line, 10 of "Timestamp=", 24 of date and a line end.
    ASSERT_EQ(c.FindDataBlock("Information.txt"), 56);
    std::string text = read("Information.txt", 100);
    ASSERT_EQ(text.substr(0, 31), "InspectionName=Line3\nTimestamp=");
    std::string stamp = text.substr(31, 24);
    EXPECT_EQ(text.substr(55), "\n");
    bool matches = false;
    // The write may fall on either side of a second's change, so each second from before to after
    // is tried. asctime_r ends its text with a line end, hence the comparison of 24 characters.
    for (std::time_t t = before; t <= after; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char expected[64];
        asctime_r(&local, expected);
        matches = matches || stamp == std::string(expected, 24);
    }
    EXPECT_TRUE(matches) << stamp;

    char name[16];
    ASSERT_TRUE(c.GetInspectionName(name, sizeof name));
    EXPECT_STREQ(name, "Line3");
}

// bufferSize is what the container is told, including room for the closing NUL; name is the text
// expected in the buffer, empty when found is false.
struct NameCase {
    const char* what;
    std::string information;
    size_t bufferSize;
    bool found;
    std::string name;
};

TEST_F(InspectionContainerTest, InspectionNameIsReadIntoTheCallersBuffer)
{
    // The buffer size of 6 marks the edge: "12345" and its NUL fit, "123456" would need 7 and
    // fails instead of being shortened. A carriage return ends the name just as a line feed does.
    const std::vector<NameCase> cases = {
        {"up to the line end", "InspectionName=Line3\r\nTimestamp=x\n", 16, true, "Line3"},
        {"at the text end", "Timestamp=x\nInspectionName=Last", 16, true, "Last"},
        {"empty value", "InspectionName=\n", 16, true, ""},
        {"exact fit", "InspectionName=12345\n", 6, true, "12345"},
        {"one too long for the buffer", "InspectionName=123456\n", 6, false, ""},
        {"key without =", "InspectionName:Line3\n", 16, false, ""},
        {"no key", "Name=Line3\n", 16, false, ""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        install(tarMember("Information.txt", c.information) + kEnd);
        InspectionContainer container(kPath);
        char buffer[32];
        // Filled with x, so the empty string expected after a failure must have been written by
        // the call.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(container.GetInspectionName(buffer, c.bufferSize), c.found);
        EXPECT_EQ(std::string(buffer), c.name);
    }
    InspectionContainer container(kPath);
    EXPECT_FALSE(container.GetInspectionName(nullptr, 10));
}

// A name stored compressed is inflated into a buffer sized from the inflated text.
TEST_F(InspectionContainerTest, CompressedInformationMemberGivesTheName)
{
    const std::string name(300, 'N');
    const std::string text = "InspectionName=" + name + "\nTimestamp=Thu Jan  1 00:00:00 1970\n";
    install(tarMember("Information.txt", gzipped(text)) + kEnd);
    InspectionContainer c(kPath);
    // The stored text is shorter than the 300-letter name alone, so a buffer of the stored size
    // could not hold it.
    EXPECT_LT(c.FindDataBlock("Information.txt"), static_cast<int32_t>(name.size()));
    char buffer[400];
    ASSERT_TRUE(c.GetInspectionName(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), name);
}

TEST_F(InspectionContainerTest, InspectionNamesAreBounded)
{
    const std::string longest(InspectionContainer::MAX_INSPECTION_NAME, 'L');
    {
        InspectionContainer c(kPath, InspectionContainer::Replace);
        EXPECT_FALSE(c.SetInspectionName((longest + "L").c_str()));
        // A line end in the name would start a new line in Information.txt and could bring in a
        // second key.
        EXPECT_FALSE(c.SetInspectionName("Line3\nInspectionName=Other"));
        // This succeeds after two refusals, so a refused name leaves no Information.txt behind
        // that would block the next one.
        EXPECT_TRUE(c.SetInspectionName(longest.c_str()));
    }
    EXPECT_NE(console.text().find("SetInspectionName() - name refused"), std::string::npos);
    InspectionContainer c(kPath);
    std::vector<char> buffer(longest.size() + 1);
    ASSERT_TRUE(c.GetInspectionName(buffer.data(), buffer.size()));
    EXPECT_EQ(std::string(buffer.data()), longest);
}

struct MemberName {
    std::string name;
    bool safe;
};

// Member names become file names when inspections are unpacked into folders.
TEST_F(InspectionContainerTest, MemberNamesMustStayInTheirFolder)
{
    // The name field has 100 bytes including a NUL, so 99 letters pass and 100 do not. A part that
    // is exactly ".." or "." is refused, while "..data" is an ordinary name.
    const std::vector<MemberName> cases = {
        {"RefImage1.bmp", true},  {"fonts/ocr.bfl", true},   {std::string(99, 'n'), true},
        {"..data", true},         {"", false},                {"/etc/passwd", false},
        {"../x", false},          {"a/../../x", false},       {"a/./b", false},
        {"a//b", false},          {"dir/", false},            {"..", false},
        {"host:boot", false},     {"a\\..\\b", false},        {"tab\tname", false},
        {std::string(100, 'n'), false},
    };
    for (const MemberName& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InspectionContainer::IsSafeMemberName(c.name.c_str()), c.safe);
        ioRemove(kPath);
        InspectionContainer container(kPath, InspectionContainer::Replace);
        EXPECT_EQ(container.WriteDataBlock(c.name.c_str(), "x", 1, false), c.safe);
        ASSERT_TRUE(container.closeContainer());
        // A header, one data block and the end mark make 2048 bytes; a refused member leaves the
        // archive empty.
        EXPECT_EQ(bytes().size(), c.safe ? 2048u : 0u);
    }
    // The rule holds for reading too: the entry is well formed, but its name keeps it from being
    // found.
    install(tarMember("../escape.tcl", "x") + kEnd);
    InspectionContainer container(kPath);
    EXPECT_EQ(container.FindDataBlock("../escape.tcl"), -1);
    EXPECT_FALSE(container.IsSafeMemberName(nullptr));
}

TEST_F(InspectionContainerTest, SizesOutsideTheMemberLimitAreRefused)
{
    InspectionContainer c(kPath, InspectionContainer::Replace);
    char small[4] = {};
    // The array has just 4 bytes, so the size has to be refused before the data is touched.
    EXPECT_FALSE(c.WriteDataBlock("Big.bin", small, InspectionContainer::MAX_MEMBER_SIZE + 1, false));
    EXPECT_FALSE(c.WriteDataBlock("Neg.bin", small, -1, false));
    EXPECT_FALSE(c.WriteDataBlock("Null.bin", nullptr, 4, false));
    // Starts at 7 to show that a failing read sets the count to 0 and does not leave the old
    // value.
    int32_t got = 7;
    EXPECT_FALSE(c.ReadDataBlock("Big.bin", small, -1, &got));
    EXPECT_EQ(got, 0);
}

// found is the expected answer for Inspect.tcl; message is text the console must hold, or null
// where none is checked.
struct HeaderCase {
    const char* what;
    std::string archive;
    int32_t found;
    const char* message;
};

TEST_F(InspectionContainerTest, DamagedHeadersStopTheSearch)
{
    std::string badSum = tarMember("Inspect.tcl", "x");
    badSum[102] = '7';  // mode 0000644 becomes 0070644 under the old checksum
    // A single data byte with neither fill nor end blocks. The member is still found with size 1.
    std::string unterminated = tarHeader("Inspect.tcl", "00000000001") + "x";
    // Octal 50000000 is 5 * 2097152 = 10485760, the largest size accepted. That case is found
    // although its data is not there, because the answer comes from the header. The entry with
    // typeflag '1' has the right name but is not taken for a data member.
    const std::vector<HeaderCase> cases = {
        {"size one above the limit", tarHeader("A", "00050000001") + kEnd, -1, "bad fileSize= 10485761 (00050000001)"},
        {"size at the limit", tarHeader("Inspect.tcl", "00050000000") + kEnd, 10485760, nullptr},
        {"size not octal", tarHeader("A", "0000000009x") + kEnd, -1, "bad fileSize= -1"},
        {"size missing", tarHeader("A", "") + kEnd, -1, "bad fileSize= -1"},
        {"checksum wrong", badSum + kEnd, -1, "bad header checksum"},
        {"archive cut inside a header", tarMember("A", "a").substr(0, 300), -1, nullptr},
        {"member without end blocks", unterminated, 1, nullptr},
        {"link entry carries no data", tarMember("Inspect.tcl", "", '1') + kEnd, -1, nullptr},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        install(c.archive);
        InspectionContainer container(kPath);
        EXPECT_EQ(container.FindDataBlock("Inspect.tcl"), c.found);
        if (c.message != nullptr) {
            EXPECT_NE(console.text().find(c.message), std::string::npos);
        }
    }
}

TEST_F(InspectionContainerTest, ExistingContainerIsNeverChanged)
{
    ASSERT_TRUE(write({{"Inspect.tcl", "script"}}));
    const std::string before = bytes();
    {
        // Opened without Replace, the container only reads: both kinds of write are refused, and
        // the file must keep its bytes.
        InspectionContainer c(kPath);
        EXPECT_FALSE(c.WriteDataBlock("RefImage1.bmp", "BM", 2, false));
        EXPECT_FALSE(c.SetInspectionName("Other"));
    }
    EXPECT_EQ(bytes(), before);
}

// What a host entry is, without following a link: its kind and its link
// target, folder listing or bytes.
std::string entryState(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status describes the link itself, so a link to a missing name is reported as a link
    // and not as missing.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (fs::is_symlink(status)) {
        return "link to " + fs::read_symlink(path, ec).string();
    }
    if (fs::is_directory(status)) {
        // Kept in a set because a folder is listed in no fixed order, and two listings have to
        // compare equal.
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(path, ec)) {
            names.insert(entry.path().filename().string() + "=" + readHostFile(entry.path().string()));
        }
        std::string listing = "folder";
        for (const std::string& name : names) {
            listing += " " + name;
        }
        return listing;
    }
    return fs::exists(status) ? "file " + readHostFile(path) : "missing";
}

struct UnopenableCase {
    const char* what;
    // Plants the entry at the container's host path; outside is an archive
    // beside the volume.
    void (*plant)(const std::string& entry, const std::string& outside);
};

// A reader whose open fails answers as for a missing inspection and leaves
// the entry, and anything it leads to, as it was.
TEST_F(InspectionContainerTest, ReaderThatCannotOpenChangesNothing)
{
    namespace fs = std::filesystem;
    // The lambdas capture nothing, so they convert to the plain function pointer of the table.
    // "Gone.ins" is a relative target and points beside the link.
    const std::vector<UnopenableCase> cases = {
        {"missing", [](const std::string&, const std::string&) {}},
        {"link out of the volume", [](const std::string& entry,
                                      const std::string& outside) { fs::create_symlink(outside, entry); }},
        {"link to a missing name", [](const std::string& entry,
                                      const std::string&) { fs::create_symlink("Gone.ins", entry); }},
        {"folder", [](const std::string& entry, const std::string&) {
             fs::create_directory(entry);
             writeHostFile(entry + "/Inspect.tcl", "script");
         }},
    };
    const std::string entry = hostPath("/Tffs0") + "/Line3.ins";
    const std::string outside = root.path() + "/outside.ins";
    for (const UnopenableCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes a link without following it, so the outside archive is not deleted by way of the
        // previous case.
        fs::remove_all(entry);
        writeHostFile(outside, tarMember("Inspect.tcl", "outside") + kEnd);
        c.plant(entry, outside);
        // Taken after planting and before the reader opens, as the state to compare with later.
        const std::string before = entryState(entry);
        {
            InspectionContainer reader(kPath);
            EXPECT_EQ(reader.FindDataBlock("Inspect.tcl"), -1);
            EXPECT_EQ(reader.GetStatus(), 0);
            char name[16];
            EXPECT_FALSE(reader.GetInspectionName(name, sizeof name));
            EXPECT_FALSE(reader.WriteDataBlock("Inspect.tcl", "new", 3, false));
            // With nothing open there is nothing to complete, so closing reports success even
            // after a refused write.
            EXPECT_TRUE(reader.closeContainer());
        }
        EXPECT_EQ(entryState(entry), before);
        EXPECT_TRUE(temporariesIn(root.path()).empty());
        EXPECT_EQ(readHostFile(outside), tarMember("Inspect.tcl", "outside") + kEnd);
    }
}

// A writer works on a temporary file: the path shows the old archive (or
// nothing) until the new one is complete.
TEST_F(InspectionContainerTest, ReplacementIsAtomic)
{
    ASSERT_TRUE(write({{"Inspect.tcl", "old"}}));
    {
        InspectionContainer writer(kPath, InspectionContainer::Replace);
        ASSERT_TRUE(writer.WriteDataBlock("Inspect.tcl", "new", 3, false));
        // The writer is still open and already holds the new data, yet a second container at the
        // same path reads the old.
        EXPECT_EQ(read("Inspect.tcl", 10), "old");
        ASSERT_TRUE(writer.closeContainer());
    }
    EXPECT_EQ(read("Inspect.tcl", 10), "new");
    EXPECT_TRUE(temporariesIn(root.path()).empty());

    ioRemove(kPath);
    InspectionContainer writer(kPath, InspectionContainer::Replace);
    ASSERT_TRUE(writer.SetInspectionName("Line3"));
    struct stat st {};
    // With no earlier archive the path must stay missing until the writer closes.
    EXPECT_NE(ioStat(kPath, &st), 0);
    EXPECT_TRUE(writer.closeContainer());
    // A second close succeeds as well and changes nothing, so an explicit close followed by the
    // end of scope does no harm.
    EXPECT_TRUE(writer.closeContainer());
    EXPECT_EQ(bytes().size(), 512u * 2 + 1024u);
}

// A writer can have its complete archive read back before it is kept: the
// archive replaces the old one only when taken, and is removed otherwise.
TEST_F(InspectionContainerTest, AnArchiveReadBackReplacesTheOldOneOnlyWhenTaken)
{
    for (bool taken : {true, false}) {
        SCOPED_TRACE(taken);
        // Written again in each round, so the second round does not start from the "new" of the
        // first.
        ASSERT_TRUE(write({{"Inspect.tcl", "old"}}));
        InspectionContainer writer(kPath, InspectionContainer::Replace);
        ASSERT_TRUE(writer.WriteDataBlock("Inspect.tcl", "new", 3, false));
        std::string readBack;
        // The function is called with the path of the finished archive before it replaces the old
        // one. Its result decides: true moves the archive into place, false drops it and makes
        // closeContainer return false.
        const bool kept = writer.closeContainer([&](const char* written) {
            InspectionContainer reader(written);
            std::string bytes(8, '\0');
            int32_t got = 0;
            reader.ReadDataBlock("Inspect.tcl", bytes.data(), static_cast<int32_t>(bytes.size()), &got);
            readBack = bytes.substr(0, static_cast<size_t>(got));
            // The null name must give 0, as it does for an archive with members, so a readable
            // archive is kept exactly when taken is true.
            return taken && reader.FindDataBlock(nullptr) == 0;
        });
        EXPECT_EQ(kept, taken);
        EXPECT_EQ(readBack, "new");
        EXPECT_EQ(read("Inspect.tcl", 10), taken ? "new" : "old");
        EXPECT_TRUE(temporariesIn(root.path()).empty());
    }
}

TEST_F(InspectionContainerTest, UnopenableContainerFailsEveryOperation)
{
    // The path climbs out of the volume, so the open fails. Each later call has to notice that
    // itself and answer with its own failure value.
    InspectionContainer c("/Tffs0/../../outside.ins");
    EXPECT_EQ(c.FindDataBlock("Inspect.tcl"), -1);
    EXPECT_NE(console.text().find("FindDataBlock() - no open file"), std::string::npos);
    char buffer[8];
    int32_t got = 5;
    EXPECT_FALSE(c.ReadDataBlock("Inspect.tcl", buffer, sizeof buffer, &got));
    // The count is reset from 5 to 0 although no member was looked at, so a caller who ignores the
    // result uses no stale length.
    EXPECT_EQ(got, 0);
    EXPECT_FALSE(c.WriteDataBlock("Inspect.tcl", "x", 1, false));
    EXPECT_EQ(c.GetStatus(), 0);
    EXPECT_TRUE(c.closeContainer());
}

}  // namespace
