// Containers checked against GNU tar, gzip and python3's tarfile: archives we
// write are listed and extracted by them, and archives they make are read by ours.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "storage/InspContainer.h"
#include "vxworks/console.h"

using namespace lmsx;
using namespace storagetest;

namespace {

// The container's own path for the archive; the host tools get the same file through
// hostPath(kPeerPath).
const char kPeerPath[] = "/Tffs0/Peer.ins";

// One entry as handed to the writer: data is the plain content, and compress asks for it to be
// stored gzipped, so the size in the archive may differ from data.size().
struct Member {
    std::string name;
    std::string data;
    bool compress;
};

// Steps through the alphabet modulo 26: step 3 gives A, D, G and so on. The steps used here share
// no factor with 26, so the text repeats after 26 bytes and compresses well.
std::string pattern(size_t n, int step)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('A' + (i * static_cast<size_t>(step)) % 26);
    }
    return s;
}

// The sizes sit around the 512-byte tar block: 29 bytes, 2 + 511 = 513 (one byte into a second
// block), exactly 512, and 0. The order matters, because the listing test compares names in
// sequence.
const std::vector<Member>& members()
{
    static const std::vector<Member> list = {
        {"Inspect.tcl", "package require tool\nset x 1\n", false},
        {"RefImage1.bmp", "BM" + pattern(511, 3), false},
        {"Annotations.txt", pattern(512, 5), false},
        {"UseSramForRefImage", "", false},
        {"fonts/ocr.bfl", pattern(3000, 1), true},
    };
    return list;
}

class InspectionContainerPeerTest : public ::testing::Test {
protected:
    TempDataRoot root;
    ConsoleCapture console;
    // Clock readings in whole seconds around the complete write; a member's time must lie between
    // them, both ends included.
    std::time_t before = 0;
    std::time_t after = 0;
    std::string archive;

    void requireTools(std::initializer_list<const char*> tools)
    {
        for (const char* tool : tools) {
            if (!toolAvailable(tool)) {
                GTEST_SKIP() << tool << " is missing";
            }
        }
    }

    // Writes the archive the peers read and leaves its host path in archive. SetInspectionName
    // comes first, so Information.txt leads the archive, as the listing test expects. The tools
    // may run only after closeContainer, which puts the archive at its path.
    void writeOurs()
    {
        before = std::time(nullptr);
        InspectionContainer c(kPeerPath, InspectionContainer::Replace);
        ASSERT_TRUE(c.SetInspectionName("Line3"));
        for (const Member& m : members()) {
            ASSERT_TRUE(c.WriteDataBlock(m.name.c_str(), m.data.data(), static_cast<int32_t>(m.data.size()), m.compress));
        }
        ASSERT_TRUE(c.closeContainer());
        after = std::time(nullptr);
        archive = hostPath(kPeerPath);
    }

    // Joins the tool's error text to its output, so a failure message shows the reason. A status
    // other than 0 is recorded, but the output still goes back and the caller carries on.
    std::string run(const std::string& command)
    {
        int status = -1;
        std::string out = runCommand(command + " 2>&1", &status);
        EXPECT_EQ(status, 0) << command << "\n" << out;
        return out;
    }
};

TEST_F(InspectionContainerPeerTest, GnuTarListsNamesSizesModesAndOwners)
{
    requireTools({"tar"});
    writeOurs();
    // Without the option tar prints the owner names from the header, with it the numeric ids, so
    // both forms of the owner are compared.
    for (const char* owners : {"", "--numeric-owner"}) {
        std::istringstream listing(run("tar -tvf " + shellQuote(archive) + " --full-time " + owners));
        const std::string expectedOwner = owners[0] != '\0' ? "65534/65534" : "nobody/nogroup";
        std::vector<std::string> names;
        std::string perms, owner, size, date, time, name;
        // A line is taken apart as six words, which works because no member name here contains a
        // blank.
        while (listing >> perms >> owner >> size >> date >> time >> name) {
            SCOPED_TRACE(name);
            EXPECT_EQ(perms, "-rwxr-xr-x");
            EXPECT_EQ(owner, expectedOwner);
            names.push_back(name);
            for (const Member& m : members()) {
                // For a compressed member tar shows the stored size, which depends on zlib, so
                // just the plain ones are compared.
                if (m.name == name && !m.compress) {
                    EXPECT_EQ(size, std::to_string(m.data.size()));
                }
            }
            // "InspectionName=Line3" and its line end take 21 bytes, "Timestamp=" 10, the date 24
            // and the last line end 1: 56.
            if (name == "Information.txt") {
                EXPECT_EQ(size, "56");
            }
        }
        std::vector<std::string> expected = {"Information.txt"};
        for (const Member& m : members()) {
            expected.push_back(m.name);
        }
        EXPECT_EQ(names, expected);
    }
}

TEST_F(InspectionContainerPeerTest, GnuTarExtractsTheMembers)
{
    requireTools({"tar", "gzip"});
    writeOurs();
    const std::string out = root.path() + "/extracted";
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    // The archive has no entry for the fonts folder, so tar has to create it for fonts/ocr.bfl.
    run("tar -xf " + shellQuote(archive) + " -C " + shellQuote(out));
    for (const Member& m : members()) {
        SCOPED_TRACE(m.name);
        const std::string file = out + "/" + m.name;
        if (m.compress) {
            // Fed through standard input, because gzip refuses to unpack a named file without a
            // suffix it knows.
            run("gzip -t < " + shellQuote(file));
            EXPECT_EQ(run("gzip -dc < " + shellQuote(file)), m.data);
        } else {
            EXPECT_EQ(readHostFile(file), m.data);
        }
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        // tar gives the extracted file the time from its header, so this checks the stored time.
        EXPECT_GE(st.st_mtime, before);
        EXPECT_LE(st.st_mtime, after);
    }
    // 21 bytes of name line and 10 of "Timestamp=" make 31; the date behind them changes from run
    // to run.
    EXPECT_EQ(readHostFile(out + "/Information.txt").substr(0, 31), "InspectionName=Line3\nTimestamp=");
}

// Prints one line for each member, with the stored size second and the unpacked length last. Mode
// 'r:' accepts an uncompressed tar only, and 47 is 32 + 15: detect a gzip or zlib header, with the
// largest window.
const char kTarfileScript[] = R"(
import sys, tarfile, zlib
with tarfile.open(sys.argv[1], 'r:') as t:
    for m in t.getmembers():
        data = t.extractfile(m).read()
        if data[:2] == b'\x1f\x8b':
            data = zlib.decompress(data, 47)
        print(m.name, m.size, oct(m.mode), m.uid, m.gid, m.uname, m.gname, m.mtime, m.type.decode(), len(data))
)";

TEST_F(InspectionContainerPeerTest, PythonTarfileReadsHeadersAndChecksums)
{
    requireTools({"python3"});
    writeOurs();
    writeHostFile(root.path() + "/dump.py", kTarfileScript);
    std::istringstream listing(run("python3 " + shellQuote(root.path() + "/dump.py") + " " + shellQuote(archive)));
    std::string name, mode, uname, gname, type;
    size_t size = 0, inflated = 0;
    int uid = 0, gid = 0;
    long mtime = 0;
    size_t count = 0;
    while (listing >> name >> size >> mode >> uid >> gid >> uname >> gname >> mtime >> type >> inflated) {
        SCOPED_TRACE(name);
        ++count;
        EXPECT_EQ(mode, "0o755");
        EXPECT_EQ(uid, 65534);
        EXPECT_EQ(gid, 65534);
        EXPECT_EQ(uname, "nobody");
        EXPECT_EQ(gname, "nogroup");
        EXPECT_EQ(type, "0");
        EXPECT_GE(mtime, before);
        EXPECT_LE(mtime, after);
        for (const Member& m : members()) {
            if (m.name == name) {
                EXPECT_EQ(inflated, m.data.size());
                // A compressed member must be smaller than its data and a plain one must not; the
                // empty one gives 0 < 0, which is false as required.
                EXPECT_EQ(m.compress, size < m.data.size());
            }
        }
    }
    // One more than members(), for Information.txt. The count catches a listing that stops early,
    // which the checks inside the loop cannot notice.
    EXPECT_EQ(count, members().size() + 1);
}

// tar pads its archive to a 10240-byte record and gzip -9 writes a header
// with the file name; both must read as our own.
TEST_F(InspectionContainerPeerTest, ReadsArchivesOfGnuTarWithGzipMembers)
{
    requireTools({"tar", "gzip"});
    const std::string staging = root.path() + "/staging";
    ASSERT_EQ(mkdir(staging.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((staging + "/fonts").c_str(), 0755), 0);
    const std::string image = "BM" + pattern(20000, 7);
    const std::string font = pattern(700, 11);
    writeHostFile(staging + "/Information.txt", "InspectionName=Peer Made\nTimestamp=Thu Jan  1 00:00:00 1970\n");
    writeHostFile(staging + "/Inspect.tcl", "set a 1\n");
    writeHostFile(staging + "/image.bmp", image);
    writeHostFile(staging + "/fonts/ocr.bfl", font);
    // The gzip header names image.bmp while the tar entry is called RefImage1.bmp; the reader has
    // to go by the tar name.
    run("gzip -9 -c " + shellQuote(staging + "/image.bmp") + " > " + shellQuote(staging + "/RefImage1.bmp"));
    run("gzip -9 " + shellQuote(staging + "/fonts/ocr.bfl"));
    // gzip has replaced the font by a file ending in .gz, so it is moved back to the name the
    // archive should carry.
    run("mv " + shellQuote(staging + "/fonts/ocr.bfl.gz") + " " + shellQuote(staging + "/fonts/ocr.bfl"));
    run("tar --format=oldgnu -cf " + shellQuote(hostPath(kPeerPath)) + " -C " + shellQuote(staging) +
        " Information.txt Inspect.tcl RefImage1.bmp fonts/ocr.bfl");
    ASSERT_EQ(readHostFile(hostPath(kPeerPath)).size() % 10240, 0u);

    InspectionContainer c(kPeerPath);
    // Information.txt and Inspect.tcl account for 3 and RefImage1.bmp for 4, so 7 means that the
    // three were found with data.
    EXPECT_EQ(c.GetStatus(), 7);
    char name[32];
    ASSERT_TRUE(c.GetInspectionName(name, sizeof name));
    EXPECT_STREQ(name, "Peer Made");
    // The answer is the unpacked size, 20002 bytes, not the length stored in the archive.
    EXPECT_EQ(c.GetDataBlockSize("RefImage1.bmp"), static_cast<int32_t>(image.size()));
    std::vector<char> buffer(image.size());
    int32_t got = 0;
    ASSERT_TRUE(c.ReadDataBlock("RefImage1.bmp", buffer.data(), static_cast<int32_t>(buffer.size()), &got));
    EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(got)), image);
    // The buffer still has room for 20002 bytes, so the count in got, not the buffer size, marks
    // the end of the 700-byte font.
    ASSERT_TRUE(c.ReadDataBlock("fonts/ocr.bfl", buffer.data(), static_cast<int32_t>(buffer.size()), &got));
    EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(got)), font);
    EXPECT_EQ(c.FindDataBlock(nullptr), 0);
}

}  // namespace
