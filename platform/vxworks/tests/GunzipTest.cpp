// gunzip against files made by the gzip program: whole, empty, large, plain,
// truncated and corrupt sources, and sources or destinations it cannot use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ShellLines.h"
#include "TempDataRoot.h"
#include "vxworks/console.h"
#include "vxworks/gunzip.h"
#include "vxworks/shellLib.h"

namespace fs = std::filesystem;

namespace {

// Runs gunzip on sources placed under a temporary data root and compares its result, the
// destination's bytes and the console text with what is expected. The fixture's flash() and
// ramDisk() give the host paths of files that gunzip itself opens by device name, such as
// /Tffs0/small.gz, so a test prepares and inspects through the host what gunzip handles through
// its volumes. Compressed input comes from the host's gzip and is damaged afterwards where a test
// needs that.
constexpr const char* kAborting = "*** gunzip aborting ***\n";

class Gunzip : public ::testing::Test {
protected:
    fs::path flash(const std::string& name) const { return fs::path(root_.path()) / "Tffs0" / name; }
    fs::path ramDisk(const std::string& name) const { return fs::path(root_.path()) / "RamDisk0" / name; }

    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // gzip or gunzip opens it.
    static void write(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, so existence needs its own check with
    // fs::exists.
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // "<name>.gz" on flash, made by gzip from bytes.
    void gzipOnFlash(const std::string& name, const std::string& bytes) const
    {
        write(flash(name), bytes);
        // gzip replaces the plain file with name.gz; -f lets it overwrite an older one without
        // asking.
        const std::string command = "gzip -f '" + flash(name).string() + "'";
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Some megabytes that compress but not to nothing.
    static std::string largeText()
    {
        std::string text;
        for (int line = 0; text.size() < 3 * 1024 * 1024; ++line) {
            text += "line " + std::to_string(line) + " value " + std::to_string(line * 7919 % 104729) + "\n";
        }
        return text;
    }

    // Members are destroyed in reverse order, so the data root outlives the console capture.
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
        // These 48 bytes are longer than the empty and the small result, so a destination that was
        // not truncated would show a leftover tail.
        write(ramDisk("out"), "an older file that the decompressed one replaces");
        EXPECT_EQ(gunzip((std::string("/Tffs0/") + c.name + ".gz").c_str(), "/RamDisk0/out"), 0) << c.name;
        EXPECT_EQ(read(ramDisk("out")), c.bytes) << c.name;
    }
    EXPECT_EQ(console_.text(), "");
}

TEST_F(Gunzip, CopiesAPlainFileUnchanged)
{
    // The gzip signature 1f 8b stands in the middle here; only at the start would it mark a
    // compressed file.
    const std::string plain = "not compressed\n\x1f\x8b in the middle\n";
    write(flash("Plain.gz"), plain);
    EXPECT_EQ(gunzip("plain.gz", "/RamDisk0/plain"), 0) << "relative and case-blind names";
    EXPECT_EQ(read(ramDisk("plain")), plain);
}

// The destination keeps what was decompressed before the damage: a prefix of
// the whole, never more; the result tells it from a whole file.
TEST_F(Gunzip, DamagedSourceFailsAndKeepsWhatCameBeforeTheDamage)
{
    gzipOnFlash("big", largeText());
    const std::string whole = read(flash("big.gz"));
    std::string corrupt = whole;
    // Flips four bits of one byte and keeps the length, so the source is damaged without being
    // short.
    corrupt[corrupt.size() / 2] ^= 0x55;
    const struct {
        const char* name;
        std::string bytes;
        const char* error;
        bool cutShort;  // false where only the check sum finds the damage
    } cases[] = {
        {"truncated.gz", whole.substr(0, whole.size() / 2), "errMsg = unexpected end of file, errnum = -5\n", true},
        {"trailer.gz", whole.substr(0, whole.size() - 4), "errMsg = unexpected end of file, errnum = -5\n", false},
        {"corrupt.gz", corrupt, "errnum = -3\n", false},
    };
    const std::string original = largeText();
    for (const auto& c : cases) {
        // Each case has a capture of its own, because the checks below expect the error at the
        // very start of the text.
        ConsoleCapture said;
        write(flash(c.name), c.bytes);
        EXPECT_EQ(gunzip((std::string("/Tffs0/") + c.name).c_str(), "/RamDisk0/mod.out"), -1) << c.name;
        ASSERT_TRUE(fs::exists(ramDisk("mod.out"))) << c.name;
        const std::string kept = read(ramDisk("mod.out"));
        EXPECT_LE(kept.size(), original.size()) << c.name;
        if (c.cutShort) {
            EXPECT_FALSE(kept.empty()) << c.name;
            EXPECT_LT(kept.size(), original.size()) << c.name;
            EXPECT_TRUE(original.starts_with(kept)) << c.name;
        }
        const std::string text = said.text();
        // rfind with position 0 can match only at index 0, which makes this a prefix test.
        EXPECT_EQ(text.rfind("*** gunzip error ***  errMsg = ", 0), 0u) << text;
        EXPECT_NE(text.find(c.error), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with(kAborting)) << text;
    }
}

TEST_F(Gunzip, TruncatedFileMadeByHeadKeepsItsDecompressedStart)
{
    const std::string original = largeText();
    gzipOnFlash("module", original);
    const std::string command = "head -c 1000 '" + flash("module.gz").string() + "' > '" + flash("cut.gz").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(gunzip("/Tffs0/cut.gz", "/RamDisk0/mod.out"), -1);
    const std::string kept = read(ramDisk("mod.out"));
    EXPECT_FALSE(kept.empty()) << "1000 compressed bytes hold more than nothing";
    EXPECT_LT(kept.size(), original.size());
    EXPECT_TRUE(original.starts_with(kept));
}

TEST_F(Gunzip, MissingSourceCreatesNoDestination)
{
    EXPECT_EQ(gunzip("/Tffs0/Missing.gz", "/RamDisk0/mod.out"), -1);
    EXPECT_EQ(console_.text(),
              std::string("*** gunzip error ***  source file '/Tffs0/Missing.gz' not found\n") + kAborting);
    // The source must be found before the destination is created, or a failed call would leave an
    // empty file behind.
    EXPECT_FALSE(fs::exists(ramDisk("mod.out")));
}

TEST_F(Gunzip, UnwritableDestinationFails)
{
    gzipOnFlash("small", "text");
    EXPECT_EQ(gunzip("/Tffs0/small.gz", "/RamDisk0/no/such/folder"), -1);
    EXPECT_EQ(console_.text(),
              std::string("*** gunzip error ***  destination file '/RamDisk0/no/such/folder' not writeable\n") +
                  kAborting);
    // Taken literally, this path would land beside the volume folders, directly under the data
    // root, which is where the next check looks.
    EXPECT_EQ(gunzip("/Tffs0/small.gz", "/RamDisk0/../outside"), -1) << "a name that leaves its volume";
    EXPECT_FALSE(fs::exists(fs::path(root_.path()) / "outside"));
}

TEST_F(Gunzip, ShellCallsItByName)
{
    // Must come before the lines are run, so that the shell knows gunzip by name.
    shellCommandsAdd();
    gzipOnFlash("called", "decompressed from the shell\n");
    // The first line uses the call form with parentheses, the second the form without them and
    // with a missing source.
    const std::string input = "gunzip(\"/Tffs0/called.gz\", \"/RamDisk0/called\")\ngunzip \"/Tffs0/none.gz\", \"x\"\n";
    runShellLines(&console_, input);
    EXPECT_EQ(read(ramDisk("called")), "decompressed from the shell\n");
    const std::string text = console_.text();
    // The match begins with the end of the echoed input line, so it also shows that gunzip printed
    // nothing before its value.
    EXPECT_NE(text.find("\")\nvalue = 0 = 0x0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("not found\n*** gunzip aborting ***\nvalue = -1 = 0xffffffff\n"), std::string::npos) << text;
}

}  // namespace
