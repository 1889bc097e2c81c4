// The check of update media files, against GNU gzip's own test of the same
// files: a file gzip finds damaged never reaches a sensor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "FlashlaneTestSupport.h"
#include "engine/MediaCheck.h"
#include "engine/ZipArchive.h"

namespace flashlane {
namespace {

using flashlane_test::EngineTempFolder;
using flashlane_test::FileBytes;
using flashlane_test::WriteGzipped;

// Text that compresses into a stream of some length, so that a byte in its
// middle is compressed data and not header or trailer.
std::string ModuleText()
{
    // A fixed seed and unsigned arithmetic, which wraps without error, give the same 20000 letters
    // on every run. The letters are taken from bit 16 upwards because the low bits of such a
    // generator repeat quickly. With 26 letters a character still needs about 4.7 bits, so well
    // over 11000 bytes remain after compression.
    std::string text;
    unsigned value = 12345;
    for (int i = 0; i < 20000; ++i) {
        value = value * 1103515245u + 12345u;
        text += static_cast<char>('a' + (value >> 16) % 26);
    }
    return text;
}

// Changes the content but not the length, so a size check cannot notice it. XOR with 0x55 alters
// whatever value the byte has. The file must not be empty.
void FlipMiddleByte(const std::string& path)
{
    std::string bytes = FileBytes(path);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
    EngineTempFolder scratch;
    std::filesystem::copy_file(scratch.Write("f", bytes), path, std::filesystem::copy_options::overwrite_existing);
}

// The module text compressed, one byte flipped in the middle: gzip -t fails.
std::string DamagedGzip(const EngineTempFolder& folder, const std::string& name)
{
    const std::string path = WriteGzipped(folder, name, ModuleText());
    FlipMiddleByte(path);
    return path;
}

TEST(MediaCheckTest, CompressedFilesMustDecompressWholeAsGzipSays)
{
    struct Case {
        const char* name;
        std::function<std::string(const EngineTempFolder&)> make;  // the file's path
        bool whole;
        // An empty text is found in every string, so for whole files the search proves nothing and
        // the check for an empty fault decides.
        const char* fault;  // part of the reason given
    };
    // Both the name and the content can make a file count as compressed: plain bytes named .gz
    // fail, and so does a damaged stream named tgtld. VXWORKS has neither mark and passes.
    const Case cases[] = {
        {"whole module", [](const EngineTempFolder& f) { return WriteGzipped(f, "Ironlayer.gz", ModuleText()); },
         true, ""},
        {"one byte flipped in the middle", [](const EngineTempFolder& f) { return DamagedGzip(f, "Ironlayer.gz"); },
         false, "does not decompress whole"},
        {"cut short",
         [](const EngineTempFolder& f) {
             const std::string path = WriteGzipped(f, "Ironlayer.gz", ModuleText());
             // The gzip trailer has 8 bytes, checksum and length. Cutting 6 leaves the compressed
             // data complete and only the trailer short, which must still be noticed.
             std::filesystem::resize_file(path, std::filesystem::file_size(path) - 6);
             return path;
         },
         false, "ends before"},
        {"bytes after the stream",
         [](const EngineTempFolder& f) {
             const std::string path = WriteGzipped(f, "Ironlayer.gz", ModuleText());
             f.Write("Ironlayer.gz", FileBytes(path) + "junk");
             return path;
         },
         false, "does not decompress whole"},
        {"two whole members",
         [](const EngineTempFolder& f) {
             // The gzip format allows members one after another, so a check that stopped after the
             // first would wrongly take the second for junk.
             const std::string first = FileBytes(WriteGzipped(f, "a.gz", "first part\n"));
             const std::string second = FileBytes(WriteGzipped(f, "b.gz", "second part\n"));
             return f.Write("Joined.gz", first + second);
         },
         true, ""},
        {"gzip name over plain bytes",
         [](const EngineTempFolder& f) { return f.Write("Pixelbed.gz", "not compressed at all"); }, false,
         "does not decompress whole"},
        {"empty gzip name", [](const EngineTempFolder& f) { return f.Write("Empty.gz", ""); }, false, "ends before"},
        {"gzip bytes under another name", [](const EngineTempFolder& f) { return DamagedGzip(f, "tgtld"); }, false,
         "does not decompress whole"},
        {"plain kernel file", [](const EngineTempFolder& f) { return f.Write("VXWORKS", "kernel image"); }, true, ""},
    };
    for (const Case& c : cases) {
        EngineTempFolder folder;
        const std::string path = c.make(folder);
        // Passes the true size, so that a fault can only come from the content.
        const std::string fault = MediaFileFault(path, static_cast<int64_t>(std::filesystem::file_size(path)));
        EXPECT_EQ(fault.empty(), c.whole) << c.name << ": " << fault;
        EXPECT_NE(fault.find(c.fault), std::string::npos) << c.name << ": " << fault;
        // The length test keeps size() - 3 from wrapping below zero. Other names are skipped
        // because gzip refuses files without a suffix it knows, whatever they contain.
        if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
            // The -q option silences warnings but not the exit status: for junk after the stream
            // gzip still returns nonzero, which counts as damaged here.
            const int status = std::system(("gzip -tq '" + path + "' 2>/dev/null").c_str());
            EXPECT_EQ(status == 0, c.whole) << c.name << ": gzip -t disagrees";
        }
    }
}

TEST(MediaCheckTest, FileMustBeThereWithItsListedSize)
{
    EngineTempFolder folder;
    const std::string path = folder.Write("VXWORKS.SYM", "symbols");
    // The text "symbols" has 7 bytes; the next line claims 8 and must be told that the file
    // changed.
    EXPECT_EQ(MediaFileFault(path, 7), "");
    EXPECT_NE(MediaFileFault(path, 8).find("changed while the update read the media"), std::string::npos);
    // Size 0 is passed so that an absent file cannot be mistaken for an empty one. A directory, on
    // the next line, also counts as missing.
    EXPECT_NE(MediaFileFault(folder.File("gone"), 0).find("missing"), std::string::npos);
    EXPECT_NE(MediaFileFault(folder.path(), 0).find("missing"), std::string::npos);
}

TEST(MediaCheckTest, ZipArchivesMustHoldOnlyWholeMembers)
{
    EngineTempFolder folder;
    ZipWriter writer;
    ASSERT_TRUE(writer.Create(folder.File("HBFLEX.ZIP")));
    ASSERT_TRUE(writer.AddFile(folder.Write("member", ModuleText()), "member"));
    // The archive has to be closed before it is checked, as a ZIP file ends with its directory.
    ASSERT_TRUE(writer.Close());
    const std::string path = folder.File("HBFLEX.ZIP");
    const auto size = [](const std::string& file) { return static_cast<int64_t>(std::filesystem::file_size(file)); };
    EXPECT_EQ(MediaFileFault(path, size(path)), "");
    // The member's data fills nearly the whole archive, so the middle byte lies in it and the
    // directory stays readable. The fault can therefore name the member, which is itself called
    // "member".
    FlipMiddleByte(path);
    EXPECT_NE(MediaFileFault(path, size(path)).find("damaged member member"), std::string::npos);
    // Here the directory itself cannot be read, which gives a different reason from that of a
    // damaged member.
    const std::string notZip = folder.Write("QORLINEX.ZIP", "no archive");
    EXPECT_NE(MediaFileFault(notZip, size(notZip)).find("no readable ZIP"), std::string::npos);
}

}  // namespace
}  // namespace flashlane
