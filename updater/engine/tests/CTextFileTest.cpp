/*
 * Tests the text file class against exact bytes on disk, in both directions. Reading picks 8-bit
 * or UTF-16 from the mark at the start of the file, while writing picks it from the second
 * argument of WriteString: 1 for UTF-16 with a mark, 0 for 8-bit. Text mode changes line ends in
 * 8-bit files only. Tests that write a file close it before they look at its content, since
 * written data may still be held back until then.
 */
#include "engine/CTextFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "FlashlaneTestSupport.h"

namespace flashlane {
namespace {

// Gives the lines without their line feeds. A file that cannot be opened and an empty file both
// give an empty list.
std::vector<std::u16string> AllTextFileLines(const std::string& path, unsigned flags)
{
    CTextFile file;
    std::vector<std::u16string> lines;
    if (!file.Open(path, flags)) {
        return lines;
    }
    std::u16string line;
    while (file.ReadString(line)) {
        lines.push_back(line);
    }
    return lines;
}

TEST(CTextFileTest, ByteOrderMarkChoosesHowLinesAreRead)
{
    struct Case {
        const char* name;
        std::string bytes;
        unsigned flags;
        std::vector<std::u16string> lines;
    };
    // The byte strings carry explicit lengths because they contain zeros, at which a plain literal
    // would end. The marks stand in literals of their own because a following A or B would be
    // taken as a further hex digit. A last line needs no line feed to count, and a final line feed
    // adds no empty line: "A\r\nB\r\n" gives two lines.
    const Case cases[] = {
        {"little-endian",
         std::string("\xFF\xFE"
                     "A\0\n\0B\0",
                     8),
         CTextFile::typeBinary,
         {u"A", u"B"}},
        {"big-endian", std::string("\xFE\xFF\0A", 4), CTextFile::typeBinary, {u"A"}},
        {"no mark", "AB\nC", CTextFile::typeBinary, {u"AB", u"C"}},
        {"one byte", "A", CTextFile::typeBinary, {u"A"}},
        {"odd last byte dropped",
         std::string("\xFF\xFE"
                     "A\0B",
                     5),
         CTextFile::typeBinary,
         {u"A"}},
        {"carriage return kept in UTF-16",
         std::string("\xFF\xFE"
                     "A\0\r\0\n\0",
                     8),
         CTextFile::typeText,
         {u"A\r"}},
        {"text mode drops CR before LF", "A\r\nB\r\n", CTextFile::typeText, {u"A", u"B"}},
        {"binary mode keeps CR", "A\r\n", CTextFile::typeBinary, {u"A\r"}},
        {"empty file", "", CTextFile::typeText, {}},
    };
    flashlane_test::EngineTempFolder folder;
    for (const Case& c : cases) {
        const std::string path = folder.Write("lines.txt", c.bytes);
        EXPECT_EQ(AllTextFileLines(path, CTextFile::modeRead | c.flags), c.lines) << c.name;
    }
}

TEST(CTextFileTest, LongUnicodeLineIsReturnedWholeAcrossRefills)
{
    flashlane_test::EngineTempFolder folder;
    std::u16string longLine(5000, u'x');
    // One unit unlike its neighbours, with two different non-zero bytes, makes a shifted, swapped
    // or lost unit visible; a row of equal letters would betray only a wrong length.
    longLine[4097] = u'\x263A';
    const std::string path = folder.File("long.txt");
    {
        CTextFile file;
        ASSERT_TRUE(file.Open(path, CTextFile::modeCreate | CTextFile::modeWrite));
        ASSERT_TRUE(file.WriteString(longLine + u"\nend", 1));
    }
    // The writing object has gone out of scope by now, which closes the file; read earlier, the
    // line could be incomplete.
    EXPECT_EQ(AllTextFileLines(path, CTextFile::modeRead), (std::vector<std::u16string>{longLine, u"end"}));
}

TEST(CTextFileTest, UnicodeWritingPutsOneMarkAndTranslatesNothing)
{
    struct Case {
        const char* name;
        unsigned flags;
        std::vector<std::u16string> writes;
        std::string bytes;
    };
    // The mark is written once per file, not once per call: "a" and "b" in two writes give FF FE
    // 61 00 62 00. The unit 20AC is stored low byte first, as AC 20.
    const Case cases[] = {
        {"Hi",
         CTextFile::typeBinary,
         {u"Hi"},
         std::string("\xFF\xFE"
                     "H\0i\0",
                     6)},
        {"text mode LF",
         CTextFile::typeText,
         {u"a\n"},
         std::string("\xFF\xFE"
                     "a\0\n\0",
                     6)},
        {"second write",
         CTextFile::typeText,
         {u"a", u"b"},
         std::string("\xFF\xFE"
                     "a\0b\0",
                     6)},
        {"unit above 255", CTextFile::typeBinary, {u"\x20AC"}, std::string("\xFF\xFE\xAC\x20", 4)},
    };
    flashlane_test::EngineTempFolder folder;
    for (const Case& c : cases) {
        const std::string path = folder.File("out.txt");
        {
            CTextFile file;
            ASSERT_TRUE(file.Open(path, CTextFile::modeCreate | CTextFile::modeWrite | c.flags)) << c.name;
            for (const std::u16string& text : c.writes) {
                EXPECT_TRUE(file.WriteString(text, 1)) << c.name;
            }
            EXPECT_TRUE(file.Close()) << c.name;
        }
        EXPECT_EQ(flashlane_test::readHostFile(path), c.bytes) << c.name;
    }
}

TEST(CTextFileTest, EightBitWritingTranslatesLineEndsOnlyInTextMode)
{
    flashlane_test::EngineTempFolder folder;
    const std::string path = folder.File("out.txt");
    // Each mode is run through both overloads, the 8-bit string and the UTF-16 string with 0, into
    // one file. Neither puts a mark, so text mode gives exactly "a\r\nb\r\n".
    for (const auto& [flags, bytes] : {std::pair{unsigned{CTextFile::typeText}, std::string("a\r\nb\r\n")},
                                       std::pair{unsigned{CTextFile::typeBinary}, std::string("a\nb\n")}}) {
        CTextFile file;
        ASSERT_TRUE(file.Open(path, CTextFile::modeCreate | CTextFile::modeWrite | flags));
        EXPECT_TRUE(file.WriteString(std::string("a\n")));
        EXPECT_TRUE(file.WriteString(u"b\n", 0));
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(flashlane_test::readHostFile(path), bytes);
    }
}

TEST(CTextFileTest, BufferReadingKeepsTheLineFeedAndStopsAtTheSize)
{
    flashlane_test::EngineTempFolder folder;
    const std::string path = folder.Write("buffer.txt", std::string("\xFF\xFE"
                                                                    "a\0b\0\n\0c\0",
                                                                    10));
    CTextFile file;
    ASSERT_TRUE(file.Open(path, CTextFile::modeRead | CTextFile::typeBinary));
    char16_t buffer[8];
    buffer[0] = u'#';
    // A size of 1 has room for the terminator only: the call succeeds but stores nothing, not even
    // the terminator, and consumes nothing, as the next read still starts at "a".
    EXPECT_EQ(file.ReadString(buffer, 1), buffer);
    EXPECT_EQ(buffer[0], u'#');
    // The size includes the terminator, so 3 takes "ab" and stops short of the line feed. That
    // line feed then comes back as a read of its own.
    ASSERT_NE(file.ReadString(buffer, 3), nullptr);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    ASSERT_NE(file.ReadString(buffer, 8), nullptr);
    EXPECT_EQ(std::u16string(buffer), u"\n");
    ASSERT_NE(file.ReadString(buffer, 8), nullptr);
    EXPECT_EQ(std::u16string(buffer), u"c");
    EXPECT_EQ(file.ReadString(buffer, 8), nullptr);
}

TEST(CTextFileTest, SeekForgetsWhatWasReadAhead)
{
    flashlane_test::EngineTempFolder folder;
    const std::string path = folder.Write("seek.txt", std::string("\xFF\xFE"
                                                                  "a\0\n\0b\0",
                                                                  8));
    CTextFile file;
    ASSERT_TRUE(file.Open(path, CTextFile::modeRead | CTextFile::typeBinary));
    std::u16string line;
    ASSERT_TRUE(file.ReadString(line));
    // The offset counts bytes, and 2 is just past the mark. The next read must give "a" again, not
    // the "b" that may already be buffered, and must still decode UTF-16 although the mark is not
    // read again.
    EXPECT_EQ(file.Seek(2, CTextFile::begin), 2);
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, u"a");
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, u"b");
    EXPECT_FALSE(file.ReadString(line));
}

TEST(CTextFileTest, FailedWritesAreReported)
{
    CTextFile file;
    EXPECT_FALSE(file.Open("/nonexistent-folder/x.txt", CTextFile::modeCreate | CTextFile::modeWrite));
    EXPECT_FALSE(file.WriteString(std::string("x")));
    // On Linux this device opens normally but fails each write for lack of space.
    ASSERT_TRUE(file.Open("/dev/full", CTextFile::modeWrite));
    // The result is ignored because the failure may show here or only when held-back data is
    // written out; Close has to report it either way.
    file.WriteString(std::string(70000, 'x'));
    EXPECT_FALSE(file.Close());
}

}  // namespace
}  // namespace flashlane
