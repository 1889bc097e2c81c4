// gunzip against files made by the gzip program: whole, empty, large, plain,
// truncated and corrupt sources, and sources or destinations it cannot use,
// the source itself among them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "board/boardShellCommands.h"
#include "board/gunzip.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/shellLib.h"
#include "vxworks/tests/FolderSnapshot.h"
#include "vxworks/tests/ShellLines.h"
#include "vxworks/tests/TakenTemporary.h"
#include "vxworks/tests/TempDataRoot.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kAborting = "*** gunzip aborting ***\n";

class Gunzip : public ::testing::Test {
protected:
    fs::path flash(const std::string& name) const { return fs::path(root_.path()) / "Tffs0" / name; }
    fs::path ramDisk(const std::string& name) const { return fs::path(root_.path()) / "RamDisk0" / name; }

    static void write(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // "<name>.gz" on flash, made by gzip from bytes.
    void gzipOnFlash(const std::string& name, const std::string& bytes) const
    {
        write(flash(name), bytes);
        const std::string command = "gzip -f '" + flash(name).string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Text that compresses but not to nothing.
    static std::string largeText(size_t bytes = 3 * 1024 * 1024)
    {
        std::string text;
        for (int line = 0; text.size() < bytes; ++line) {
            text += "line " + std::to_string(line) + " value " + std::to_string(line * 7919 % 104729) + "\n";
        }
        return text;
    }

    // The files below the data root that are not as they were, by name.
    std::vector<std::string> changedSince(const std::map<std::string, std::string>& before) const
    {
        std::vector<std::string> changed;
        const auto now = folderSnapshot(root_.path());
        for (const auto& [name, bytes] : now) {
            auto was = before.find(name);
            if (was == before.end() || was->second != bytes) {
                changed.push_back(name);
            }
        }
        for (const auto& [name, bytes] : before) {
            if (now.count(name) == 0) {
                changed.push_back(name + " (gone)");
            }
        }
        return changed;
    }

    TempDataRoot root_;
    ConsoleCapture console_;
};

TEST_F(Gunzip, DecompressesWhatGzipMade)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"small", "one line of text\n"},
        {"large", largeText()},
    };
    for (const auto& c : cases) {
        gzipOnFlash(c.name, c.bytes);
        write(ramDisk("out"), "an older file that the decompressed one replaces");
        EXPECT_EQ(gunzip((std::string("/Tffs0/") + c.name + ".gz").c_str(), "/RamDisk0/out"), 0) << c.name;
        EXPECT_EQ(read(ramDisk("out")), c.bytes) << c.name;
        EXPECT_EQ(folderSnapshot(ramDisk("")).size(), 1u) << c.name << ": only the destination, no temporary";
    }
    EXPECT_EQ(console_.text(), "");
}

TEST_F(Gunzip, CopiesAPlainFileUnchanged)
{
    const std::string plain = "not compressed\n\x1f\x8b in the middle\n";
    write(flash("Plain.gz"), plain);
    EXPECT_EQ(gunzip("plain.gz", "/RamDisk0/plain"), 0) << "relative and case-blind names";
    EXPECT_EQ(read(ramDisk("plain")), plain);
}

// A failed or mistaken call changes no file: the destination keeps what it
// held (or stays missing), the source stays whole, no temporary is left.
TEST_F(Gunzip, FailureChangesNoFile)
{
    gzipOnFlash("big", largeText(256 * 1024));
    const std::string whole = read(flash("big.gz"));
    std::string corrupt = whole;
    corrupt[corrupt.size() / 2] ^= 0x55;
    write(flash("truncated.gz"), whole.substr(0, whole.size() / 2));
    write(flash("trailer.gz"), whole.substr(0, whole.size() - 4));
    write(flash("corrupt.gz"), corrupt);
    write(flash("cut.gz"), whole.substr(0, 1000));
    write(ramDisk("a.gz"), whole);
    fs::create_symlink("a.gz", ramDisk("link.gz"));
    fs::create_hard_link(ramDisk("a.gz"), ramDisk("hard.gz"));
    write(ramDisk("mod.out"), "the module that was there");
    const std::string truncated = "errMsg = unexpected end of file, errnum = -5\n";
    const struct {
        const char* source;
        const char* destination;
        std::string said;  // how the console's first line ends
    } cases[] = {
        {"/Tffs0/truncated.gz", "/RamDisk0/mod.out", truncated},
        {"/Tffs0/trailer.gz", "/RamDisk0/mod.out", truncated},
        {"/Tffs0/corrupt.gz", "/RamDisk0/mod.out", "errnum = -3\n"},
        {"/Tffs0/cut.gz", "/RamDisk0/mod.out", truncated},
        {"/Tffs0/cut.gz", "/RamDisk0/new.out", truncated},
        {"/Tffs0/Missing.gz", "/RamDisk0/mod.out", "source file '/Tffs0/Missing.gz' not found\n"},
        {"/Tffs0/Missing.gz", "/RamDisk0/new.out", "source file '/Tffs0/Missing.gz' not found\n"},
        {"/Tffs0/big.gz", "/Tffs0/big.gz", "destination file '/Tffs0/big.gz' is the source file\n"},
        {"/RamDisk0/a.gz", "/RamDisk0/./a.gz", "destination file '/RamDisk0/./a.gz' is the source file\n"},
        {"big.gz", "/TFFS0/BIG.GZ", "destination file '/TFFS0/BIG.GZ' is the source file\n"},
        {"/RamDisk0/a.gz", "/RamDisk0/link.gz", "destination file '/RamDisk0/link.gz' is the source file\n"},
        {"/RamDisk0/link.gz", "/RamDisk0/hard.gz", "destination file '/RamDisk0/hard.gz' is the source file\n"},
        // Names of the writes' temporaries, in any case, are another write's.
        {"/Tffs0/big.gz", "/RamDisk0/.lmsx~0123456789abcdef.tmp",
         "destination file '/RamDisk0/.lmsx~0123456789abcdef.tmp' is reserved for files being written\n"},
        {"/Tffs0/big.gz", "host:.LMSX~0123456789ABCDEF.TMP",
         "destination file 'host:.LMSX~0123456789ABCDEF.TMP' is reserved for files being written\n"},
    };
    const auto before = folderSnapshot(root_.path());
    for (const auto& c : cases) {
        ConsoleCapture said;
        EXPECT_EQ(gunzip(c.source, c.destination), -1) << c.source << " to " << c.destination;
        EXPECT_THAT(changedSince(before), ::testing::IsEmpty()) << c.source << " to " << c.destination;
        const std::string text = said.text();
        const std::string firstLine = text.substr(0, text.find('\n') + 1);
        EXPECT_TRUE(firstLine.starts_with("*** gunzip error ***  ")) << text;
        EXPECT_TRUE(firstLine.ends_with(c.said)) << text;
        EXPECT_TRUE(text.ends_with(kAborting)) << text;
    }
}

// A stream is whole only once every member has reached its end and its
// trailer (CRC-32 and length) matched: each cut short of that, at any byte,
// fails and leaves the destination as it was. zlib's reader takes some cuts
// of long runs of zeros (as in a module's padding) for a whole stream.
TEST_F(Gunzip, EveryCutOfAStreamFailsAndChangesNothing)
{
    const fs::path module = fs::read_symlink("/proc/self/exe").parent_path() / "test-modules" / "libModTestPlain.so";
    ASSERT_TRUE(fs::exists(module)) << module;
    gzipOnFlash("zeros", std::string(100000, '\0'));
    gzipOnFlash("module", read(module));
    gzipOnFlash("first", "the first member\n");
    gzipOnFlash("second", largeText(4 * 1024));
    const std::string first = read(flash("first.gz"));
    const struct {
        const char* name;
        std::string whole;
        std::string decompressed;
        size_t wholeCut;  // a cut that leaves whole members only, or 0
    } streams[] = {
        {"zeros", read(flash("zeros.gz")), std::string(100000, '\0'), 0},
        {"module", read(flash("module.gz")), read(module), 0},
        {"two members", first + read(flash("second.gz")), "the first member\n" + largeText(4 * 1024), first.size()},
    };
    write(ramDisk("out"), "the file that was there");
    const auto before = folderSnapshot(ramDisk(""));
    for (const auto& s : streams) {
        std::vector<size_t> taken;
        std::vector<std::string> changed;
        std::vector<std::string> said;
        for (size_t cut = 1; cut < s.whole.size(); ++cut) {
            if (cut == s.wholeCut) {
                continue;
            }
            write(flash("cut.gz"), s.whole.substr(0, cut));
            ConsoleCapture console;
            if (gunzip("/Tffs0/cut.gz", "/RamDisk0/out") != -1) {
                taken.push_back(cut);
            }
            if (folderSnapshot(ramDisk("")) != before) {
                changed.push_back(std::to_string(cut));
            }
            const std::string text = console.text();
            if (!text.starts_with("*** gunzip error ***  errMsg = ") || !text.ends_with(kAborting)) {
                said.push_back(std::to_string(cut) + ": " + text);
            }
        }
        EXPECT_THAT(taken, ::testing::IsEmpty()) << s.name << ": cuts taken as whole";
        EXPECT_THAT(changed, ::testing::IsEmpty()) << s.name << ": cuts that changed the destination";
        EXPECT_THAT(said, ::testing::IsEmpty()) << s.name << ": cuts without zlib's error";

        write(flash("whole.gz"), s.whole);
        EXPECT_EQ(gunzip("/Tffs0/whole.gz", "/RamDisk0/whole"), 0) << s.name;
        EXPECT_TRUE(read(ramDisk("whole")) == s.decompressed) << s.name;
        fs::remove(ramDisk("whole"));
    }
}

// Each call writes a temporary of its own, whatever the destination's name:
// a name at the file-name limit, one whose "<name>.tmp" (the name calls once
// shared) is a folder or a user's file, or that user's file as the source.
TEST_F(Gunzip, WritesDestinationsThatASharedTemporaryNameBlocked)
{
    gzipOnFlash("small", "one line of text\n");
    write(ramDisk("a.gz"), read(flash("small.gz")));
    write(ramDisk("notes.tmp"), read(flash("small.gz")));
    fs::create_directories(ramDisk("folder.out.tmp"));
    write(ramDisk("users.out.tmp"), "the user's own file");
    const std::string longest(255, 'n');
    const struct {
        const char* source;
        std::string destination;
    } cases[] = {
        {"/RamDisk0/a.gz", "/RamDisk0/" + longest},
        {"/RamDisk0/a.gz", "/RamDisk0/" + longest.substr(0, 252)},
        {"/RamDisk0/a.gz", "/RamDisk0/folder.out"},
        {"/RamDisk0/a.gz", "/RamDisk0/users.out"},
        {"/RamDisk0/notes.tmp", "/RamDisk0/notes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        const auto before = folderSnapshot(root_.path());
        ConsoleCapture said;
        EXPECT_EQ(gunzip(c.source, c.destination.c_str()), 0);
        EXPECT_EQ(said.text(), "");
        EXPECT_EQ(read(ramDisk(c.destination.substr(10))), "one line of text\n");
        EXPECT_THAT(changedSince(before), ::testing::ElementsAre(ramDisk(c.destination.substr(10)).string()));
    }
}

// Another file put at the call's temporary name while it decompresses (as
// an FTP client that saw the name in a listing could): the call fails, and
// the destination and the other file stay as they were.
TEST_F(Gunzip, ADecompressionWhoseTemporaryNameIsTakenFails)
{
    gzipOnFlash("small", "one line of text\n");
    write(ramDisk("mod.out"), "the module that was there");
    TakenTemporary taken;
    EXPECT_EQ(gunzip("/Tffs0/small.gz", "/RamDisk0/mod.out"), -1);
    EXPECT_EQ(read(ramDisk("mod.out")), "the module that was there");
    EXPECT_TRUE(taken.otherFilesKept());
    EXPECT_TRUE(console_.text().ends_with("*** gunzip error ***  destination file '/RamDisk0/mod.out' not writeable\n" +
                                          std::string(kAborting)))
        << console_.text();
}

// A destination that gunzip replaces keeps its permissions, on the flash and
// on the boot host's device.
TEST_F(Gunzip, AReplacedDestinationKeepsItsMode)
{
    gzipOnFlash("small", "one line of text\n");
    const mode_t mask = umask(022);
    for (const char* destination : {"/Tffs0/secret.out", "host:secret.out"}) {
        const fs::path path = *volumeResolve(destination);
        for (const mode_t mode : {0600, 0640}) {
            write(path, "the old file");
            fs::permissions(path, static_cast<fs::perms>(mode));
            EXPECT_EQ(gunzip("/Tffs0/small.gz", destination), 0) << destination;
            EXPECT_EQ(read(path), "one line of text\n");
            EXPECT_EQ(static_cast<mode_t>(fs::status(path).permissions()), mode) << destination;
        }
    }
    umask(mask);
}

TEST_F(Gunzip, UnwritableDestinationFails)
{
    gzipOnFlash("small", "text");
    EXPECT_EQ(gunzip("/Tffs0/small.gz", "/RamDisk0/no/such/folder"), -1);
    EXPECT_EQ(console_.text(), std::string("*** gunzip error ***  destination file "
                                           "'/RamDisk0/no/such/folder' not writeable\n") +
                                   kAborting);
    EXPECT_EQ(gunzip("/Tffs0/small.gz", "/RamDisk0/../outside"), -1) << "a name that leaves its volume";
    EXPECT_FALSE(fs::exists(fs::path(root_.path()) / "outside"));
}

TEST_F(Gunzip, ShellCallsItByName)
{
    shellCommandsAdd();
    boardShellCommandsAdd();
    gzipOnFlash("called", "decompressed from the shell\n");
    const std::string input =
        "gunzip(\"/Tffs0/called.gz\", \"/RamDisk0/called\")\ngunzip "
        "\"/Tffs0/none.gz\", \"x\"\n";
    runShellLines(&console_, input);
    EXPECT_EQ(read(ramDisk("called")), "decompressed from the shell\n");
    const std::string text = console_.text();
    EXPECT_NE(text.find("\")\nvalue = 0 = 0x0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("not found\n*** gunzip aborting ***\nvalue = -1 = 0xffffffff\n"), std::string::npos) << text;
}

}  // namespace
