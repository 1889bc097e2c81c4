// The camera file's tokenizer, line filter and stand-alone lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CameraFileTestSupport.h"
#include "storage/CameraFileIO.h"

namespace lmsx {
namespace {

// Pins down how a line is cut into tokens, which lines carry no content, and how a key is found
// within its section. The first three tests call static CameraFileIO functions on text in memory,
// while the last writes a camera file under a temporary data root and looks keys up by the
// target's path. Cases sit in tables, so a new rule is usually a new row, and the failure message
// names the row.
TEST(CameraFileTokenizer, GetStringTable)
{
    struct Case {
        const char* line;
        const char* token;
        const char* rest;  // where the cursor is left
    };
    // Blanks before a token are skipped, but the one that ends it is left for the next call. In
    // the row with hi, three quotes follow the word: the first two yield one quote and the third
    // closes the token.
    const Case cases[] = {
        {"\tCommandPort\t24000\n", "CommandPort", "\t24000\n"},
        {"  word", "word", ""},
        {"a b", "a", " b"},
        {"tab\there", "tab", "\there"},
        {"cr\r\n", "cr", "\r\n"},
        {"\t\"LMSX\"\n", "LMSX", "\n"},
        {"\"two words\" next", "two words", " next"},
        {"'single' next", "single", " next"},
        {"\"\"\tnext", "", "\tnext"},
        // A doubled quote yields one; either kind of quote closes the token.
        {"\"say \"\"hi\"\"\" x", "say \"hi\"", " x"},
        {"\"it''s\"", "it's", ""},
        {"\"it's\"", "it", "s\""},
        {"'a\"b'", "a", "b'"},
        // Without its closing quote a quoted token runs to the line end.
        {"\"open to the end\r\n", "open to the end", "\r\n"},
        {"unquoted\"inside", "unquoted\"inside", ""},
        {"", "", ""},
        {"\t\t\n", "", "\n"},
    };
    for (const auto& c : cases) {
        // GetString moves this pointer itself, so each case starts from a fresh copy and the rest
        // can be compared afterwards.
        const char* cursor = c.line;
        char token[CameraFileIO::LINE_SIZE];
        CameraFileIO::GetString(cursor, token);
        EXPECT_STREQ(token, c.token) << "line: " << c.line;
        EXPECT_STREQ(cursor, c.rest) << "line: " << c.line;
    }
}

TEST(CameraFileTokenizer, GetStringKeepsToItsBuffer)
{
    // The 400 characters must outrun the buffer: were LINE_SIZE raised above 401, the token would
    // fit and the length check below would fail.
    const std::string line = "\"" + std::string(400, 'q') + "\" tail";
    // The 16 spare bytes keep their '#' unless GetString writes past LINE_SIZE.
    char token[CameraFileIO::LINE_SIZE + 16];
    std::memset(token, '#', sizeof(token));
    const char* cursor = line.c_str();
    CameraFileIO::GetString(cursor, token);
    EXPECT_EQ(std::strlen(token), CameraFileIO::LINE_SIZE - 1);
    EXPECT_EQ(token[CameraFileIO::LINE_SIZE], '#');
    // Though the token is cut, the cursor still passes all of it and its closing quote, so the
    // next token starts in the right place.
    EXPECT_STREQ(cursor, " tail");
}

TEST(CameraFileTokenizer, LinesToSkip)
{
    struct Case {
        const char* line;
        bool skip;
    };
    // A line of punctuation alone is skipped, but a '#' or a single slash before a word is not a
    // comment, and // counts only when no word comes before it.
    const Case cases[] = {
        {"\n", true},
        {"", true},
        {"  \t \r\n", true},
        {"// a comment\n", true},
        {"\t  // indented comment", true},
        {"---- === ****\n", true},
        {"#define word\n", false},
        {"\tCommandPort\t1\n", false},
        {"7\n", false},
        {"x // trailing comment", false},
        {"/ single slash then word", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CameraFileIO::IsWhitespaceOrComment(c.line), c.skip) << "line: " << c.line;
    }
    EXPECT_TRUE(CameraFileIO::IsWhitespaceOrComment(nullptr));
}

class CameraFileGetParam : public camtest::CameraFileTest {};

TEST_F(CameraFileGetParam, FindsTheFirstKeyOfTheSection)
{
    // CurrentGain stands in two sections with different values to show that the section matters,
    // and TriggerWidth stands twice in one to show that the first wins.
    writeCam(
        "SECTION CameraControl\n"
        "\tCurrentGain\t\t\t33\n"
        "ENDSECTION\n"
        "SECTION TriggerControl\n"
        "\tCurrentGain\t44\n"
        "\tTriggerWidth\t7\n"
        "\tTriggerWidth\t8\n"
        "ENDSECTION\n"
        "ENDOFFILE\n"
        "SECTION Late\n"
        "\tKey\t1\n");
    struct Case {
        const char* section;
        const char* key;
        int found;
        const char* value;
    };
    const Case cases[] = {
        {"CameraControl", "CurrentGain", 1, "33"},
        {"TriggerControl", "CurrentGain", 1, "44"},
        {"TriggerControl", "TriggerWidth", 1, "7"},
        {"TriggerControl", "TriggerMode", 0, ""},
        {"Late", "Key", 0, ""},  // after ENDOFFILE
    };
    for (const auto& c : cases) {
        char value[CameraFileIO::LINE_SIZE] = "";
        EXPECT_EQ(CameraFileIO::GetParam(LMSXFileIO::FILE_PATH, c.section, c.key, value), c.found)
            << c.section << "/" << c.key;
        // The value is compared only on success, so the table does not fix what a failed lookup
        // leaves in the buffer.
        if (c.found != 0) {
            EXPECT_STREQ(value, c.value);
        }
    }
    char value[CameraFileIO::LINE_SIZE];
    // A file that is not there gives the same 0 as an absent key, so the result alone does not
    // tell them apart.
    EXPECT_EQ(CameraFileIO::GetParam("/Tffs0/missing.cam", "CameraControl", "CurrentGain", value),
              0);
}

}  // namespace
}  // namespace lmsx
