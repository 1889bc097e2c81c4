/*
 * Checks how TclScriptModel turns script text into blocks and tool definitions, looks up keys in
 * them, and writes the text back. Text comes in from memory, a file, a stream, an inspection
 * container or the flat byte form; it goes out through the indenting writer, the flat form or a
 * kept buffer. Many cases compare the written text with what was read, since a wrong brace count
 * shows there first. A read that fails keeps the remaining text as it was, and the model then
 * refuses to save. The last test covers the growing byte table CMemTableObj.
 */
#include "script/TclScriptModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../storage/tests/StorageTestSupport.h"
#include "ScriptTestSupport.h"
#include "script/CMemTableObj.h"
#include "script/ToolResults.h"
#include "storage/InspContainer.h"
#include "vxworks/console.h"

using namespace lmsx;
using namespace script_test_support;

namespace tcl_script_model_test {

// Gives each definition as "type:name", for example "2:Blob1", so that number, name and order are
// compared in one step. The number is the index of the type's word in tooltypes.
std::vector<std::string> defNames(const TclScriptModel& model)
{
    std::vector<std::string> names;
    for (const Tooldef& def : model.GetToolDefs()) {
        names.push_back(std::to_string(def.type) + ":" + def.name);
    }
    return names;
}

// Tells a key that is absent, "<missing>", from one that is present without a readable value,
// which gives an empty string. Values must fit the 64 bytes, because the getter refuses a buffer
// that is too small.
std::string keyLine(TclScriptModel& model, const char* tool, const char* key)
{
    char value[64] = "";
    bool found = false;
    model.FindParamLine(tool, key, found);
    model.GetToolCharParam(tool, key, value, sizeof value);
    return found ? value : "<missing>";
}


TEST(TclScriptModelTest, ReadsBlocksAndToolDefinitions)
{
    auto model = modelOf(sampleScript());
    EXPECT_FALSE(model->ReadFailed());
    EXPECT_EQ(defNames(*model), (std::vector<std::string>{"4:thecamera", "8:thetrigger", "10:theinspmgr",
                                                          "2:Blob1", "9:Test1"}));
    const Flat flat = flatOf(*model);
    // The checks below index into the blocks, so a wrong count has to end the test here.
    ASSERT_EQ(flat.blocks.size(), 8u);
    EXPECT_EQ(flat.blocks.back(), std::vector<std::string>{""});
    // The comment belongs to the statement after it; a tool block runs to its closing line.
    EXPECT_EQ(flat.blocks[0], (std::vector<std::string>{"# Inspection Line3\n", "package require tool\n"}));
    EXPECT_EQ(flat.blocks[4].size(), 9u);
    EXPECT_EQ(flat.blocks[4][5], "          45\n");
    EXPECT_EQ(flat.blocks[4].back(), "}\n");
    // Written back unchanged: the sample is indented as the writer indents.
    EXPECT_EQ(textOf(*model), sampleScript());
}

// The type word is matched as a mere prefix, and blanks are dropped from what follows up to the
// brace. "blobcount 5" is therefore a blob named count5, and "string s1" starts with the word of
// type 23, str, which leaves ings1. A type word without a name gives no definition, and neither
// does one in a comment or inside another command's argument.
TEST(TclScriptModelTest, ToolLinesGiveDefinitionsByPlainPrefix)
{
    struct Case {
        const char* line;
        std::vector<std::string> defs;
    } cases[] = {
        {"blobcount 5\n", {"2:count5"}},
        {"string s1 {\n}\n", {"23:ings1"}},
        {"geo G1{\n}\n", {"16:G1"}},
        {"blob", {}},
        {"     edge  E 1 {\n}\n", {"12:E1"}},
        {"# blob B2 {\n", {}},
        {"set x {blob B3 {}}\n", {}},
    };
    for (const Case& c : cases) {
        auto model = modelOf(c.line);
        EXPECT_EQ(defNames(*model), c.defs) << c.line;
    }
}

// Because types are matched by prefix, a type word that begins with another one could be taken for
// the shorter. Running through the whole table shows that each word gives its own number.
TEST(TclScriptModelTest, EveryToolTypeWordGivesItsDefinition)
{
    for (int type = 0; type < TOOLTYPE_COUNT; ++type) {
        const std::string name = "Tool" + std::to_string(type);
        auto model = modelOf(std::string(tooltypes[type]) + " " + name + " {\n     result_success 1\n}\n");
        EXPECT_EQ(defNames(*model), std::vector<std::string>{std::to_string(type) + ":" + name}) << tooltypes[type];
    }
}

TEST(TclScriptModelTest, FindsToolByWholeWordOnItsFirstLine)
{
    // The comment in front belongs to Edge1's block and is its first line; it holds the tool's
    // name as a whole word too.
    auto model = modelOf("# tool Edge1 follows\n"
                         "edge Edge1 {\n"
                         "     result_success 1\n"
                         "}\n"
                         "blob Blob10 {\n"
                         "     result_success 10\n"
                         "}\n"
                         "blob Blob1{\n"
                         "     result_success 2\n"
                         "}\n"
                         "blob Blob2 {\n"
                         "     result_success 3\n"
                         "}\n"
                         "blob Blob2 {\n"
                         "     result_success 4\n"
                         "}\n");
    bool found = false;
    EXPECT_TRUE(model->FindParamLine("Edge1", "result_success", found));
    EXPECT_TRUE(found);
    // "Blob1" inside "Blob10", and "Blob1{" without a blank, are not the word.
    EXPECT_FALSE(model->FindParamLine("Blob1", "result_success", found));
    // The flag was true from the lookup before, so this also shows that a failed lookup clears it.
    EXPECT_FALSE(found);
    // The first block of a name wins.
    EXPECT_EQ(keyLine(*model, "Blob2", "result_success"), "3");
    EXPECT_FALSE(model->FindParamLine("Blob3", "result_success", found));
    EXPECT_FALSE(model->FindParamLine(nullptr, "result_success", found));
}

TEST(TclScriptModelTest, KeyIsTheFirstWordOfItsLine)
{
    // Makes the quoted line more than 300 characters long, with the searched key in the middle of
    // it.
    const std::string padding(300, 'x');
    auto model = modelOf("blob B {\n"
                         "     result_a {param_b 1}\n"
                         "     result_text {\"" + padding + " result_success 9 \"}\n"
                         "     result_success\n"
                         "     param_b 2\n"
                         "     param_bb 3\n"
                         "}\n");
    // The answer 1 would mean that the key inside the braces of result_a was taken, and 3 that
    // param_bb was matched by its beginning.
    EXPECT_EQ(keyLine(*model, "B", "param_b"), "2");
    EXPECT_EQ(keyLine(*model, "B", "param_bb"), "3");
    // A long quoted line holding the key is not the key's line.
    bool found = false;
    model->FindParamLine("B", "result_success", found);
    EXPECT_TRUE(found);
    // Starts at -1 so that the 0 checked below must come from the getter. It overwrites its output
    // even when it returns false, so a default set beforehand does not survive.
    int32_t value = -1;
    EXPECT_FALSE(model->GetToolIntParam("B", "result_success", value));
    EXPECT_EQ(value, 0);  // the key's own line has no value
    EXPECT_EQ(keyLine(*model, "B", "param_missing"), "<missing>");
}

// The result is true when the key stands inside the braces of another key's line, and false when
// it is the line's first word or there are no braces.
TEST(TclScriptModelTest, CurlyResultLinesAreRecognised)
{
    // The same text as in the first case, extended with blanks to 320 characters; at that length
    // the key inside the braces is no longer reported.
    const std::string longLine = "result_a {param_b 1}" + std::string(300, ' ');
    struct Case {
        std::string line;
        const char* key;
        bool curly;
    } cases[] = {
        {"result_a {param_b 1}\n", "param_b", true},
        {"result_a {param_b 1}\n", "result_a", false},
        {"param_b 1\n", "param_b", false},
        {longLine, "param_b", false},
        {"", "param_b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TclScriptModel::CheckForCurlieResultLine(c.line.c_str(), c.key), c.curly) << c.line;
    }
}

TEST(TclScriptModelTest, CarriageReturnLineFeedIsOneLineEndWrittenAsLineFeed)
{
    auto model = modelOf("blob B {\r\n     result_success 1\r\n     result_x {\r\n          1\r\n     }\r\n}\r\n");
    EXPECT_FALSE(model->ReadFailed());
    EXPECT_EQ(textOf(*model), "blob B {\n     result_success 1\n     result_x {\n          1\n     }\n}\n");
    // A lone carriage return ends a line too.
    auto old = modelOf("blob B {\r     result_success 1\r}\r");
    EXPECT_EQ(textOf(*old), "blob B {\n     result_success 1\n}\n");
    // In a file, carriage returns before a line feed go; others stay in their line.
    std::string file = "set a {x\ry}\r\r\nset b 2\r\n";
    // The stream reads straight from the string's memory, so the string has to outlive it.
    FILE* stream = fmemopen(file.data(), file.size(), "r");
    TclScriptModel read;
    read.ProcessFile(stream);
    // The test closes the stream itself; ProcessFile must leave it open.
    std::fclose(stream);
    EXPECT_EQ(textOf(read), "set a {x\ry}\nset b 2\n");
}

TEST(TclScriptModelTest, MemoryBufferRulesForLineEnds)
{
    // Blank lines vanish; a leading line end is a line of its own; a final
    // line end gives a last block of one empty line.
    auto model = modelOf("\nset a 1\n\n\nset b 2\n");
    const Flat flat = flatOf(*model);
    EXPECT_EQ(flat.blocks, (Blocks{{"\n"}, {"set a 1\n"}, {"set b 2\n"}, {""}}));
    // The last block, one empty line, adds nothing to the text, and the blank lines between the
    // statements are gone for good.
    EXPECT_EQ(textOf(*model), "\nset a 1\nset b 2\n");
}

TEST(TclScriptModelTest, LinesOfAnyLengthReadBackWhole)
{
    TempDataRoot root;
    const std::string data(20000, 'd');
    const std::string script = "barcode B1 {\n     result_data_read {\"" + data + "\"}\n}\n";
    storagetest::writeHostFile(storagetest::hostPath("/RamDisk0/Inspect.tcl"), script);
    TclScriptModel model;
    ASSERT_TRUE(model.SetFilename("/RamDisk0/Inspect.tcl"));
    ASSERT_NE(model.InitFromFile(), nullptr);
    // Read from a file, the script gives just its one block. The extra block with an empty line
    // after a final line end appears only when reading from memory.
    EXPECT_EQ(flatOf(model).blocks, (Blocks{{"barcode B1 {\n", "     result_data_read {\"" + data + "\"}\n", "}\n"}}));
    EXPECT_TRUE(model.Out2File());
    EXPECT_EQ(storagetest::readHostFile(storagetest::hostPath("/RamDisk0/Inspect.tcl")), script);
}

// The two braces in "1 2}}" close the value and the camera together. If only one were counted, the
// blob would be swallowed by the camera's block and not be found as a tool.
TEST(TclScriptModelTest, DoubleClosingLineEndsItsBlock)
{
    auto model = modelOf("camera thecamera {\n"
                         "     param_roi {\n"
                         "          1 2}}\n"
                         "blob B {\n"
                         "     result_success 1\n"
                         "}\n");
    EXPECT_EQ(flatOf(*model).blocks.size(), 3u);  // and the final empty line
    EXPECT_EQ(keyLine(*model, "B", "result_success"), "1");
}

TEST(TclScriptModelTest, ReadsBracesCommentsAndQuotedWordsAsTclDoes)
{
    // Written back as read: what Tcl takes for one word or one comment stays so.
    struct Case {
        const char* text;
        std::vector<std::string> defs;
        // Usually the same as the input. Where it differs, the writer has set the indent: a line
        // that starts with a tab inside a body gets five blanks in front and keeps its tab.
        const char* written;
    } cases[] = {
        // An escaped brace opens nothing.
        {"set v a\\{b\nblob B {\n}\n", {"2:B"}, "set v a\\{b\nblob B {\n}\n"},
        // A comment indented by a tab, in a braced body whose other comment has the opening brace.
        {"while {1} {\n     # {\n\t# }\n}\nblob B {\n}\n", {"2:B"}, "while {1} {\n     # {\n     \t# }\n}\nblob B {\n}\n"},
        // A comment after a semicolon, and one continued over the next line.
        {"set v 1 ;# }\nblob B {\n}\n", {"2:B"}, "set v 1 ;# }\nblob B {\n}\n"},
        {"# a \\\nblob Hidden {\nset v 1\n", {}, "# a \\\nblob Hidden {\nset v 1\n"},
        // A lone carriage return inside a comment is a blank to Tcl; in a
        // text of carriage returns only, each still ends a line. (The writer
        // counts a comment's braces, so what follows it is indented.)
        {"# a\rblob Hidden {\nset v 1\n", {}, "# a\rblob Hidden {\n     set v 1\n     "},
        {"# a\rset v 1\r", {}, "# a\nset v 1\n"},
        // The lines of a quoted word keep their blanks, and open no tool.
        {"set v \"a\n\t  blob Hidden {\n\"\nblob B {\n     result_x \"1\n  2\"\n}\n", {"2:B"},
         "set v \"a\n\t  blob Hidden {\n\"\nblob B {\n     result_x \"1\n  2\"\n}\n"},
        // A blank line after a continued line ends its command.
        {"set v x \\\n\nset w 1\n", {}, "set v x \\\n\nset w 1\n"},
    };
    for (const Case& c : cases) {
        auto model = modelOf(c.text);
        EXPECT_FALSE(model->ReadFailed()) << c.text;
        // Definitions are checked along with the text, since a miscounted brace would hide blob B
        // inside the statement before it, or bring out the tool named Hidden.
        EXPECT_EQ(defNames(*model), c.defs) << c.text;
        EXPECT_EQ(textOf(*model), c.written) << c.text;
    }
}

// The end of a tool is found by its braces and not by the shape of its last line, so a value has
// to land inside even when that line holds more than one brace.
TEST(TclScriptModelTest, NewAndReplacedValuesLandInsideTheirTool)
{
    // For "1}}" with a new key, the line is split: "1}" stays as the end of result_x, the new key
    // follows, and the tool's brace gets a line of its own. When result_x itself is replaced, both
    // of its lines go and only the tool's brace remains. A tool on one line is opened up in the
    // same way.
    struct Case {
        const char* text;
        const char* key;
        const char* written;
    } cases[] = {
        {"set v a\\{b\nblob B {\n     result_x 1\n}\n", "result_y",
         "set v a\\{b\nblob B {\n     result_x 1\n     result_y {2}\n}\n"},
        {"blob B {\n     result_x a\\}b\n}\nblob C {\n}\n", "result_y",
         "blob B {\n     result_x a\\}b\n     result_y {2}\n}\nblob C {\n}\n"},
        // The last line closes a value and the tool.
        {"blob B {\n     result_x {\n          1}}\n", "result_y",
         "blob B {\n     result_x {\n     1}\n     result_y {2}\n}\n"},
        {"blob B {\n     result_x {\n          1}}\n", "result_x", "blob B {\n     result_x {2}\n}\n"},
        // A tool on one line.
        {"blob B {result_x 1}\n", "result_y", "blob B {result_x 1\n     result_y {2}\n}\n"},
        // A value quoted over several lines is replaced whole.
        {"blob B {\n     result_x \"a\n b\"\n     result_z 3\n}\n", "result_x",
         "blob B {\n     result_x {2}\n     result_z 3\n}\n"},
    };
    for (const Case& c : cases) {
        auto model = modelOf(c.text);
        EXPECT_TRUE(model->SetToolStringParam("B", c.key, "2")) << c.text;
        EXPECT_EQ(textOf(*model), c.written) << c.text;
    }
    // A tool without a braced body has nowhere to take a value.
    auto bare = modelOf("blob B\n");
    EXPECT_FALSE(bare->SetToolStringParam("B", "result_x", "2"));
    EXPECT_EQ(textOf(*bare), "blob B\n");
}

TEST(TclScriptModelTest, UnmatchedCloseKeepsTheRestVerbatimAndRefusesToSave)
{
    TempDataRoot root;
    // Uneven blanks, an empty line and a tool, which a normal read would indent, drop or define.
    // Finding them unchanged shows that nothing after the stray brace was interpreted.
    const std::string rest = "}\n   set  kept 1\n\n  blob Late {\n}\n";
    auto model = modelOf("blob B {\n}\n" + rest);
    ConsoleCapture console;
    model->ProcessMemBuffer("");  // appends to the unread text, nothing more
    EXPECT_TRUE(model->ReadFailed());
    // Late stands after the unmatched brace, so it gets no definition and cannot be looked up
    // either.
    EXPECT_EQ(defNames(*model), (std::vector<std::string>{"2:B"}));
    EXPECT_EQ(textOf(*model), "blob B {\n}\n" + rest);
    bool found = false;
    EXPECT_FALSE(model->FindParamLine("Late", "result_success", found));

    // Gives the save something to destroy: the old content must still be there after the refusal.
    storagetest::writeHostFile(storagetest::hostPath("/RamDisk0/Inspect.tcl"), "old\n");
    ASSERT_TRUE(model->SetFilename("/RamDisk0/Inspect.tcl"));
    // Saving is refused because the model holds only part of the script in readable form; writing
    // it could replace a good file with a damaged one.
    EXPECT_FALSE(model->Out2File());
    EXPECT_EQ(storagetest::readHostFile(storagetest::hostPath("/RamDisk0/Inspect.tcl")), "old\n");
    EXPECT_NE(console.text().find("not read whole"), std::string::npos);
}

TEST(TclScriptModelTest, FailedReadsReportAndKeepWhatFollows)
{
    struct Case {
        const char* text;
        const char* message;
        const char* kept;
        // Blocks completed before the failure. The text from the failing statement on is kept as
        // one more block, hence the + 1 in the check. In the last case "set a 1" is whole, and
        // everything from blob B on is the rest.
        size_t wholeBlocks;
    } cases[] = {
        // Three lines: one opening brace, two closing ones.
        {"{\n}\n}\n", "unmatched close brace in ProcessMemBuffer", "{\n}\n}\n", 1},
        {"blob B {\n     result_success 1\n", "unclosed brace at the end", "blob B {\n     result_success 1\n", 0},
        {"set a 1\nblob B {\n     x }}\nset b 2\n", "unmatched close brace", "set a 1\nblob B {\n     x }}\nset b 2\n",
         1},
    };
    for (const Case& c : cases) {
        // Must be in place before the model is built, since the message is printed during reading.
        ConsoleCapture console;
        auto model = modelOf(c.text);
        EXPECT_TRUE(model->ReadFailed()) << c.text;
        EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
        EXPECT_EQ(textOf(*model), c.kept);
        EXPECT_EQ(flatOf(*model).blocks.size(), c.wholeBlocks + 1) << c.text;
    }
}

// A comment is normally stored with the statement after it. With no statement left, the comments
// still have to be kept, and ending on one is not a failed read.
TEST(TclScriptModelTest, TrailingCommentsAreKept)
{
    auto model = modelOf("set a 1\n# end of script\n# really\n");
    EXPECT_FALSE(model->ReadFailed());
    EXPECT_EQ(textOf(*model), "set a 1\n# end of script\n# really\n");
}

// The indent comes from the open braces alone; blanks in the source are replaced. "{1 2}" sits two
// levels deep and gets ten blanks, and a line that closes a brace already stands at the outer
// level.
TEST(TclScriptModelTest, WriterIndentsFivePerLevel)
{
    auto model = modelOf("blob B {\nresult_x {\n{1 2}\n}\n  param_y 3\n}\n");
    EXPECT_EQ(textOf(*model), "blob B {\n     result_x {\n          {1 2}\n     }\n     param_y 3\n}\n");
}

// Asking for param_input1 finds the list under param_condition1. The return value tells whether
// the test tool exists, the first flag whether it has that list, and the second whether the list
// holds the element.
TEST(TclScriptModelTest, TestToolBlockFoundByWholeNameAndType)
{
    auto model = modelOf("test MyTest1 {\n"
                         "     param_condition1 {\n"
                         "          result_a {1}\n"
                         "     }\n"
                         "}\n"
                         "blob Test1 {\n"
                         "     param_condition1 {\n"
                         "     }\n"
                         "}\n"
                         "test Test10 {\n"
                         "}\n"
                         "test Test1 {\n"
                         "     param_condition1 {\n"
                         "          result_ab {1}\n"
                         "          result_a {2}\n"
                         "     }\n"
                         "}\n");
    // Two decoys come before the wanted tool: MyTest1, whose name ends in Test1, and a blob of the
    // same name with an empty list. Choosing the blob would leave the element flag false.
    bool input = false;
    bool element = false;
    EXPECT_TRUE(model->FindTestToolParamLine("Test1", "param_input1", "result_a", input, element));
    EXPECT_TRUE(input);
    EXPECT_TRUE(element);
    // Only Test1's list holds result_ab; MyTest1's does not.
    EXPECT_TRUE(model->FindTestToolParamLine("Test1", "param_input1", "result_ab", input, element));
    EXPECT_TRUE(element);
    EXPECT_TRUE(model->FindTestToolParamLine("MyTest1", "param_input1", "result_ab", input, element));
    EXPECT_TRUE(input);
    EXPECT_FALSE(element);
    EXPECT_FALSE(model->FindTestToolParamLine("Test2", "param_input1", "result_a", input, element));
    EXPECT_TRUE(model->FindTestToolParamLine("Test10", "param_input1", "result_a", input, element));
    // Test10 exists, so the call returned true, but it has no list at all; callers must look at
    // the flags too.
    EXPECT_FALSE(input);
}

TEST(TclScriptModelTest, ReadsKeyValues)
{
    auto model = modelOf(sampleScript());
    int32_t exposure = 0;
    EXPECT_TRUE(model->GetToolIntParam("thecamera", "param_exposure", exposure));
    EXPECT_EQ(exposure, 120);
    Tcl_Region region;
    EXPECT_TRUE(model->GetToolRegionParam("thecamera", "param_fov_region", region));
    EXPECT_EQ(region.ints[2], 639);
    // Filled beforehand so that a getter that writes nothing cannot pass the comparison.
    char text[16] = "untouched";
    EXPECT_TRUE(model->GetToolStringParam("Blob1", "param_tool_name", text, sizeof text));
    EXPECT_STREQ(text, "Blob1");
    // Too small a buffer is refused, not overrun.
    char tiny[4] = "abc";
    EXPECT_FALSE(model->GetToolStringParam("Blob1", "param_tool_name", tiny, sizeof tiny));
    EXPECT_FALSE(model->GetToolCharParam("thecamera", "param_image_pattern", tiny, sizeof tiny));
    char missing[8] = "same";
    EXPECT_FALSE(model->GetToolCharParam("thecamera", "param_nothing", missing, sizeof missing));
    // A missing key leaves the caller's buffer alone, so a default placed there survives, unlike
    // with the integer getter.
    EXPECT_STREQ(missing, "same");
    std::vector<const char*> areas;
    EXPECT_TRUE(model->GetToolCharParam("Blob1", "result_areas", areas));
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_STREQ(areas[0], "120\n");
    // Searches the script's text and not just tool names: "Test1 run" is a piece of a statement.
    EXPECT_TRUE(model->Find("Test1 run"));
    EXPECT_FALSE(model->Find("Test2 run"));
}

TEST(TclScriptModelTest, StringValueRules)
{
    // Only a value in braces counts as a string, and it is returned without them. Empty braces
    // give false but clear the buffer, while a value without braces gives false and leaves "keep"
    // in it. In the last row the open brace uses up the tool's closing line, so the block itself
    // is never closed.
    struct Case {
        const char* line;
        bool ok;
        const char* value;
    } cases[] = {
        {"param_s {abc def}\n", true, "abc def"},
        {"param_s {}\n", false, ""},
        {"param_s abc\n", false, "keep"},
        {"param_s {abc\n", false, "keep"},
    };
    for (const Case& c : cases) {
        auto model = modelOf(std::string("str S1 {\n") + c.line + "}\n");
        char value[16] = "keep";
        EXPECT_EQ(model->GetToolStringParam("S1", "param_s", value, sizeof value), c.ok) << c.line;
        EXPECT_STREQ(value, c.value);
    }
}

TEST(TclScriptModelTest, SmallTextRoutines)
{
    // Only "true" in any mix of cases, or exactly "1", counts as true; "01" is not read as a
    // number.
    EXPECT_TRUE(TclScriptModel::IsTrue("TrUe"));
    EXPECT_TRUE(TclScriptModel::IsTrue("1"));
    EXPECT_FALSE(TclScriptModel::IsTrue("yes"));
    EXPECT_FALSE(TclScriptModel::IsTrue("01"));
    EXPECT_EQ(TclScriptModel::Stricmp("abc", "ABC"), 0);
    EXPECT_LT(TclScriptModel::Stricmp("abc", "abd"), 0);
    int32_t number = -1;
    // The number is taken from the digits right after the signal's name, so the 7 on the next line
    // plays no part. Without such a name the output keeps its value, as the -1 below shows.
    EXPECT_TRUE(TclScriptModel::ParseSignalNumber("signal_input3\nrest 7", number));
    EXPECT_EQ(number, 3);
    number = -1;
    EXPECT_FALSE(TclScriptModel::ParseSignalNumber("Blob1", number));
    EXPECT_EQ(number, -1);
}

TEST(TclScriptModelTest, FileNameIsBounded)
{
    TclScriptModel model;
    // 255 characters is the longest name accepted.
    EXPECT_FALSE(model.SetFilename(std::string(256, 'a').c_str()));
    EXPECT_TRUE(model.SetFilename(std::string(255, 'a').c_str()));
    char small[16];
    // At this point the stored name has 255 characters and cannot fit into 16 bytes, so the getter
    // refuses. The later one needs 13 with its terminator.
    EXPECT_FALSE(model.GetFilename(small, sizeof small));
    EXPECT_TRUE(model.SetFilename("/Tffs0/a.tcl"));
    EXPECT_TRUE(model.GetFilename(small, sizeof small));
    EXPECT_STREQ(small, "/Tffs0/a.tcl");
}

TEST(TclScriptModelTest, MissingFilesChangeNothingAndCreateNothing)
{
    TempDataRoot root;
    auto model = modelOf(sampleScript());
    ConsoleCapture console;
    model->SetFilename("/Tffs0/InspRoot/none.tcl");
    EXPECT_EQ(model->InitFromFile(), nullptr);
    EXPECT_NE(console.text().find("File Open \"/Tffs0/InspRoot/none.tcl\" Failed"), std::string::npos);
    // A file that cannot be opened leaves the earlier script in the model, all five definitions
    // included.
    EXPECT_EQ(model->GetToolDefs().size(), 5u);

    // Looking up a stored inspection that does not exist leaves no file behind.
    model->SetFilename("/Tffs0/InspRoot/none.ins");
    ASSERT_NE(model->InitFromInspectionContainer(), nullptr);
    // Here the earlier script is gone although the call returned a pointer, so that result alone
    // does not tell that a script was read.
    EXPECT_TRUE(model->GetToolDefs().empty());
    EXPECT_FALSE(std::filesystem::exists(storagetest::hostPath("/Tffs0/InspRoot/none.ins")));

    TclScriptModel streamless;
    EXPECT_EQ(streamless.InitFromFilePointer(), nullptr);
}

TEST(TclScriptModelTest, ReadsTheScriptOfAContainer)
{
    TempDataRoot root;
    const std::string script = "blob B {\r\n     result_success 1\r\n}\r\n";
    {
        // The inner scope ends the writing container's life before the model opens the same path.
        InspectionContainer container("/Tffs0/a.ins", InspectionContainer::Replace);
        ASSERT_TRUE(container.WriteDataBlock("Inspect.tcl", script.data(), static_cast<int32_t>(script.size()), true));
        ASSERT_TRUE(container.closeContainer());
    }
    TclScriptModel model;
    model.SetFilename("/Tffs0/a.ins");
    // The name set on the model is the path of the container; the script is the block named
    // Inspect.tcl inside it.
    ASSERT_NE(model.InitFromInspectionContainer(), nullptr);
    EXPECT_EQ(textOf(model), "blob B {\n     result_success 1\n}\n");

    // A container that exists but holds no script gives a null pointer, unlike the container file
    // that does not exist. The definitions read just before are cleared all the same.
    InspectionContainer noScript("/Tffs0/b.ins", InspectionContainer::Replace);
    noScript.SetInspectionName("b");
    noScript.closeContainer();
    InspectionContainer reader("/Tffs0/b.ins");
    EXPECT_EQ(model.InitFromInspectionContainer(reader), nullptr);
    EXPECT_TRUE(model.GetToolDefs().empty());
}

TEST(TclScriptModelTest, FlatFormOfTheEighteenByteExample)
{
    const unsigned char example[] = {0, 0, 0, 1, 0, 0, 0, 1, 2, 'B', 0, 0, 0, 0, 1, 'x', '\n', 0};
    TclScriptModel model;
    ASSERT_NE(model.deserialize(reinterpret_cast<const char*>(example), sizeof example), nullptr);
    int32_t length = 0;
    // serialize hands over an array that the caller has to free, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<char[]> flat(model.serialize(length));
    ASSERT_EQ(length, 18);
    EXPECT_EQ(std::memcmp(flat.get(), example, sizeof example), 0);
    // Cut anywhere, the form is refused and nothing is appended.
    for (size_t cut = 0; cut < sizeof example; ++cut) {
        TclScriptModel partial;
        EXPECT_EQ(partial.deserialize(reinterpret_cast<const char*>(example), cut), nullptr) << cut;
        EXPECT_TRUE(partial.GetToolDefs().empty());
    }
}

// Blocks and definitions both have to survive the trip through the flat form.
TEST(TclScriptModelTest, FlatFormRebuildsTheSameModel)
{
    auto model = modelOf(sampleScript());
    int32_t length = 0;
    std::unique_ptr<char[]> flat(model->serialize(length));
    TclScriptModel copy;
    ASSERT_NE(copy.deserialize(flat.get(), static_cast<size_t>(length)), nullptr);
    EXPECT_EQ(flatOf(copy).blocks, flatOf(*model).blocks);
    EXPECT_EQ(defNames(copy), defNames(*model));
    // Starts at -1 to show that a model without blocks sets the length to 0 and does not leave it
    // alone.
    int32_t empty = -1;
    TclScriptModel none;
    std::unique_ptr<char[]> nothing(none.Out2Buffer(empty));
    EXPECT_EQ(empty, 0);
}

// The kept text exists only after SetBuffer; before that there is nothing to copy, and the request
// fails. A destination smaller than the text is refused.
TEST(TclScriptModelTest, KeptTextBuffer)
{
    auto model = modelOf("set a 1\n");
    char dest[16] = {};
    EXPECT_FALSE(model->GetBufferContents(dest, sizeof dest));
    EXPECT_TRUE(model->SetBuffer());
    EXPECT_EQ(model->GetBufferLength(), 8);
    EXPECT_FALSE(model->GetBufferContents(dest, 4));
    EXPECT_TRUE(model->GetBufferContents(dest, sizeof dest));
    // The length 8 counts the characters of the text without a terminator, so the string is built
    // with an explicit length.
    EXPECT_EQ(std::string(dest, 8), "set a 1\n");
}

TEST(CMemTableObjTest, GrowsFromTheBytesUsed)
{
    CMemTableObj table;
    EXPECT_NE(table.AddToTable("abc", 3), nullptr);
    EXPECT_EQ(table.capacity(), 2048u);
    const std::string big(3000, 'z');
    EXPECT_NE(table.AddToTable(big.data(), 3000), nullptr);
    // 3000 more bytes do not fit into the first 2048. The new size is the 3 bytes in use plus
    // 3000, not the old capacity plus 3000, which would be 5048.
    EXPECT_EQ(table.capacity(), 3003u);
    EXPECT_EQ(table.used(), 3003u);
    CMemTableObj copy(table);
    EXPECT_EQ(copy.used(), 3003u);
    EXPECT_EQ(std::memcmp(copy.data(), table.data(), 3003), 0);
    // Gives the memory back instead of only setting the fill level to zero, so pointers obtained
    // from the table earlier must not be used after it.
    table.FlushTable();
    EXPECT_EQ(table.capacity(), 0u);
    EXPECT_EQ(table.data(), nullptr);
}

}  // namespace tcl_script_model_test
