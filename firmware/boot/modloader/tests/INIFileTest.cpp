/*
 * Exercises INI documents from text to memory and back to disk. Reading tests pass a text through
 * a memory stream and compare a plain dump of the stored sections and entries; editing tests check
 * which names and values are refused. Saving tests work on files below a temporary data root,
 * where a device path such as /Tffs0/Peer.ini and its hostPath name the same file. The last tests
 * exchange files with Python's configparser in both directions, using the same dump form on each
 * side.
 */
#include "boot/modloader/INIFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "../../../storage/tests/StorageTestSupport.h"
#include "vxworks/console.h"
#include "vxworks/tests/TakenTemporary.h"
#include "vxworks/tests/TemporariesIn.h"

using namespace lmsx;
using namespace storagetest;

namespace {

// The document as "[section]" and "key=value" lines, in stored order.
std::string dump(INIFile& ini)
{
    // Walks by index and not by name, so a repeated section shows up as a second block although
    // lookups by name reach just the first.
    std::string out;
    for (int32_t s = 0; s < ini.GetTotalSections(); ++s) {
        INISection* section = ini.GetSection(s);
        out += std::string("[") + section->GetSectionID() + "]\n";
        for (int32_t e = 0; e < section->GetTotalEntries(); ++e) {
            INIEntry* entry = section->GetEntry(e);
            out += std::string(entry->GetKeyID()) + "=" + entry->GetValue() + "\n";
        }
    }
    return out;
}

std::string readText(const std::string& text)
{
    INIFile ini;
    // fmemopen takes a writable buffer, so the const text is copied; the copy must outlive the
    // load.
    std::string copy = text;
    FILE* stream = fmemopen(copy.data(), copy.size(), "r");
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(ini.LoadFile(stream));
    return dump(ini);
}

// One text to read and the dump it must give; the description becomes the test's name.
struct ReadCase {
    const char* what;
    std::string text;
    std::string expected;
};

class INIFileReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(INIFileReadTest, ReadsLinesAsDocument)
{
    EXPECT_EQ(readText(GetParam().text), GetParam().expected);
}

// A key of 80 characters and a value of 256 are the longest accepted; the cases below add one
// character to get a refusal.
const std::string k80(80, 'k');
const std::string v256(256, 'v');

// GoogleTest accepts only letters, digits and underscores here and needs unique names, so "key, =
// in value" becomes "key____in_value". Descriptions that differ just in punctuation would collide.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char* c = info.param.what; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

// Some results need tracing. "[a=b]" holds an equals sign, so it is an entry with key "[a" and
// value "b]". "; note" has none and vanishes, while ";k=v" is an entry with key ";k". After an
// over-long header the entries are dropped instead of joining the section before it. In the last
// case "k=" and 997 x fill a piece of 999 characters, whose value is too long and is dropped; the
// rest, "y=z", is then read as a line of its own.
INSTANTIATE_TEST_SUITE_P(
    Lines, INIFileReadTest,
    ::testing::Values(
        ReadCase{"trimmed header and entry", "[ Main ]\r\n  key =  value \r\n", "[Main]\nkey=value\n"},
        ReadCase{"one-character names, no final line feed", "[A]\na=b", "[A]\na=b\n"},
        ReadCase{"tabs are whitespace", "[S]\n\tk\t=\tv w\t\n", "[S]\nk=v w\n"},
        ReadCase{"empty value, empty key, = in value", "[S]\nx=\n=v\nk=a=b\n", "[S]\nx=\nk=a=b\n"},
        ReadCase{"bracketed text with = is an entry", "[S]\n[a=b]\n", "[S]\n[a=b]\n"},
        ReadCase{"first key wins ignoring case", "[S]\nk=1\nK=2\n", "[S]\nk=1\n"},
        ReadCase{"repeated header makes a second section", "[S]\na=1\n[S]\nb=2\n", "[S]\na=1\n[S]\nb=2\n"},
        ReadCase{"entries before the first header dropped", "x=1\n[S]\ny=2\n", "[S]\ny=2\n"},
        ReadCase{"no comment syntax", "; note\n[S]\n# note\n;k=v\n", "[S]\n;k=v\n"},
        ReadCase{"text around the brackets ignored", "junk [S] more\nk=v\n", "[S]\nk=v\n"},
        ReadCase{"empty header ignored", "[S]\n[ ]\nk=v\n", "[S]\nk=v\n"},
        ReadCase{"names and values at their storage limits", "[S]\n" + k80 + "=" + v256 + "\n",
                 "[S]\n" + k80 + "=" + v256 + "\n"},
        ReadCase{"over-long key or value drops the line", "[S]\nk" + k80 + "=1\na=" + v256 + "v\nb=2\n",
                 "[S]\nb=2\n"},
        ReadCase{"over-long header drops its entries", "[S]\na=1\n[" + std::string(81, 'n') + "]\nb=2\n",
                 "[S]\na=1\n"},
        ReadCase{"a carriage return inside a text drops the line", "[S]\na=b\rc\nd=e\n", "[S]\nd=e\n"},
        ReadCase{"a line over 999 characters is read in pieces",
                 "[S]\nk=" + std::string(997, 'x') + "y=z\n", "[S]\ny=z\n"}),
    caseName<ReadCase>);

TEST(INIFileTest, LooksUpSectionsAndKeysIgnoringCase)
{
    // The two headers differ only in case, so both are stored, but lookups must stop at the first.
    std::string text = "[Main]\nPort=23\n[main]\nPort=99\n";
    INIFile ini;
    ASSERT_TRUE(ini.LoadFile(fmemopen(text.data(), text.size(), "r")));
    EXPECT_TRUE(ini.HasSection("MAIN"));
    EXPECT_TRUE(ini.HasEntry("mAiN", "pORT"));
    EXPECT_FALSE(ini.HasEntry("Main", "Port2"));
    EXPECT_FALSE(ini.HasEntry("Other", "Port"));
    // Fatal, since the next line reads through the pointer.
    ASSERT_NE(ini.GetEntry("MAIN", "port"), nullptr);
    // 23 comes from the first section; 99 would mean that the lookup had reached the second.
    EXPECT_STREQ(ini.GetEntry("MAIN", "port")->GetValue(), "23");
    EXPECT_EQ(ini.GetEntry("Main", "Missing"), nullptr);
    // Compares addresses: the lookup must return the stored section itself.
    EXPECT_EQ(ini.GetSection("main"), ini.GetSection(0));
    // The comparison ignores case but not blanks; trimming belongs to reading.
    EXPECT_FALSE(DoCaseInsensitiveStringsMatch("Port", "Port "));
}

TEST(INIFileTest, AddingKeepsNamesUniqueAndValuesUnchanged)
{
    INIFile ini;
    EXPECT_TRUE(ini.AddSection("Net"));
    // Unlike reading, which keeps a repeated header as a second section, adding refuses a name
    // that exists in any case.
    EXPECT_FALSE(ini.AddSection("NET"));
    EXPECT_TRUE(ini.AddEntry("Net", "Port", "23"));
    EXPECT_FALSE(ini.AddEntry("net", "PORT", "24"));
    // The refused entry must not have overwritten the value that was there.
    EXPECT_STREQ(ini.GetEntry("Net", "Port")->GetValue(), "23");
    // Adding an entry to a missing section creates the section, which makes the count 2 below: Net
    // and Other.
    EXPECT_TRUE(ini.AddEntry("Other", "k", "v"));
    EXPECT_EQ(ini.GetTotalSections(), 2);
}

// A section, key and value of which exactly one is unacceptable, so a refusal can be put down to
// that one.
struct RefusedText {
    const char* what;
    std::string section;
    std::string key;
    std::string value;
};

class INIFileRefusedTest : public ::testing::TestWithParam<RefusedText> {};

// Texts from outside must not add lines, sections or keys to the saved file.
TEST_P(INIFileRefusedTest, RefusesEntryAndAddsNoSection)
{
    const RefusedText& c = GetParam();
    INIFile ini;
    EXPECT_FALSE(ini.AddEntry(c.section.c_str(), c.key.c_str(), c.value.c_str()));
    // AddEntry creates missing sections, so a count of 0 shows that all three texts are checked
    // before the section is made.
    EXPECT_EQ(ini.GetTotalSections(), 0);
}

// Each text would read back as something else. The first value would put a [Boot] header and a
// VideoSource entry on lines of their own, and a section named "a=b" would be written as "[a=b]",
// which the reader takes for an entry.
INSTANTIATE_TEST_SUITE_P(
    Texts, INIFileRefusedTest,
    ::testing::Values(RefusedText{"line feed in value", "S", "k", "1\n[Boot]\nVideoSource=host"},
                      RefusedText{"carriage return in value", "S", "k", "1\rX=2"},
                      RefusedText{"line feed in key", "S", "k\nX", "1"},
                      RefusedText{"equals sign in key", "S", "a=b", "1"},
                      RefusedText{"line feed in section", "S\n[T", "k", "1"},
                      RefusedText{"equals sign in section", "a=b", "k", "1"},
                      RefusedText{"closing bracket in section", "a]b", "k", "1"},
                      RefusedText{"empty key", "S", "", "1"},
                      RefusedText{"empty section", "", "k", "1"},
                      RefusedText{"over-long key", "S", std::string(81, 'k'), "1"},
                      RefusedText{"over-long value", "S", "k", std::string(257, 'v')},
                      RefusedText{"over-long section", std::string(81, 's'), "k", "1"},
                      // The reader trims the ends: the entry would come back renamed or changed.
                      RefusedText{"space before section", " S", "k", "1"},
                      RefusedText{"tab after section", "S\t", "k", "1"},
                      RefusedText{"space before key", "S", " k", "1"},
                      RefusedText{"space after key", "S", "k ", "1"},
                      RefusedText{"space before value", "S", "k", " 1"},
                      RefusedText{"tab after value", "S", "k", "1\t"},
                      RefusedText{"value of blanks only", "S", "k", "  "}),
    caseName<RefusedText>);

TEST(INIFileTest, SetValueRefusesWhatWouldNotReadBack)
{
    INIEntry entry("k", "old");
    // The refused values are a line break, 257 characters, a trailing blank and a leading tab.
    EXPECT_FALSE(entry.SetValue("a\nb"));
    EXPECT_FALSE(entry.SetValue(std::string(257, 'v').c_str()));
    EXPECT_FALSE(entry.SetValue("new "));
    EXPECT_FALSE(entry.SetValue("\tnew"));
    // None of the four refusals may have changed the value, not even in part.
    EXPECT_STREQ(entry.GetValue(), "old");
    // 256 characters is the limit itself and must be accepted.
    EXPECT_TRUE(entry.SetValue(std::string(256, 'v').c_str()));
}

// Each test gets its own temporary data root with the configuration directory already made, as
// well as a capture of the console's output.
class INIFileSaveTest : public ::testing::Test {
protected:
    TempDataRoot root;
    ConsoleCapture console;
    const char* name = "/Tffs0/Config/Config.ini";

    // Fatal, because the tests write their files into this directory.
    void SetUp() override { ASSERT_EQ(ioMkdir("/Tffs0/Config"), 0); }
};

TEST_F(INIFileSaveTest, WritesSectionsSeparatedByEmptyLines)
{
    INIFile ini;
    ASSERT_TRUE(ini.CreateNewFile(name));
    // Also creates section A, which is not added separately.
    ini.AddEntry("A", "k", "v");
    ini.AddSection("B");
    ASSERT_TRUE(ini.SaveFile());
    // The empty line stands between sections, not after the last one, and a section without
    // entries is still written as its header.
    EXPECT_EQ(readHostFile(hostPath(name)), "[A]\nk=v\n\n[B]\n");

    INIFile empty;
    // Binding to a name that already has a file is allowed, and the save then replaces that file,
    // here with an empty one.
    ASSERT_TRUE(empty.CreateNewFile(name));
    ASSERT_TRUE(empty.SaveFile());
    EXPECT_EQ(readHostFile(hostPath(name)), "");
    // A finished save must leave none of its temporary files behind.
    EXPECT_TRUE(temporariesIn(hostPath("/Tffs0")).empty());
}

TEST_F(INIFileSaveTest, ReadThenSavedKeepsFirstSpellingsAndDropsTheRest)
{
    // The first line has no equals sign and TYPE repeats type in another case, so neither reaches
    // the saved file; the blanks around type and 2 go as well.
    writeHostFile(hostPath(name), "; settings\n[InspectionFormat]\n  type = 2 \nTYPE=3\n\n[ConversionStatus]\nstatus=done\n");
    INIFile ini;
    ASSERT_TRUE(ini.LoadFile(name));
    ASSERT_TRUE(ini.SaveFile());
    EXPECT_EQ(readHostFile(hostPath(name)), "[InspectionFormat]\ntype=2\n\n[ConversionStatus]\nstatus=done\n");
}

TEST_F(INIFileSaveTest, MissingFileLoadsEmptyAndSaveCreatesIt)
{
    INIFile ini;
    // The load reports false, yet the document is now bound to the name, which is what lets the
    // later save create the file.
    EXPECT_FALSE(ini.LoadFile(name));
    EXPECT_TRUE(ini.IsLoaded());
    EXPECT_STREQ(ini.GetFileName(), name);
    ini.AddEntry("InspectionFormat", "type", "2");
    ASSERT_TRUE(ini.SaveFile());
    EXPECT_EQ(readHostFile(hostPath(name)), "[InspectionFormat]\ntype=2\n");
}

// A document whose file was missing at its load creates the file, but never
// replaces what has come to stand at its name since.
TEST_F(INIFileSaveTest, SaveNewFileCreatesTheFileOnlyWhereNoneIs)
{
    INIFile ini;
    EXPECT_FALSE(ini.LoadFile(name));
    ini.AddEntry("InspectionFormat", "type", "2");

    // Stands for another writer that creates the file between this document's load and its save.
    writeHostFile(hostPath(name), "[ConversionStatus]\nstatus=3\n");
    EXPECT_FALSE(ini.SaveNewFile());
    EXPECT_EQ(readHostFile(hostPath(name)), "[ConversionStatus]\nstatus=3\n");
    ASSERT_EQ(ioRemove(name), 0);
    // A directory at the name must block the save just as a file does.
    ASSERT_EQ(ioMkdir(name), 0);
    EXPECT_FALSE(ini.SaveNewFile());
    ASSERT_EQ(ioRmdir(name), 0);

    // The refusals above leave the document usable: once the name is free, the same call succeeds.
    ASSERT_TRUE(ini.SaveNewFile());
    EXPECT_EQ(readHostFile(hostPath(name)), "[InspectionFormat]\ntype=2\n");
    // The file now in the way is the document's own, and it is refused all the same.
    EXPECT_FALSE(ini.SaveNewFile());
}

TEST_F(INIFileSaveTest, UnboundDocumentIsNotSaved)
{
    INIFile ini;
    ini.AddEntry("S", "k", "v");
    // Adding entries does not bind a document to a file; without a load or CreateNewFile there is
    // no name to save to.
    EXPECT_FALSE(ini.IsLoaded());
    EXPECT_FALSE(ini.SaveFile());
    // A name of 260 characters is refused and must leave the document unbound.
    EXPECT_FALSE(ini.CreateNewFile(std::string(260, 'n').c_str()));
    EXPECT_FALSE(ini.IsLoaded());
}

// A value overwritten in place with a line break would add a section; the
// save is refused and the file on flash stays as it was.
TEST_F(INIFileSaveTest, RefusedSaveLeavesFileIntact)
{
    writeHostFile(hostPath(name), "[Net]\nPort=23\n");
    INIFile ini;
    ASSERT_TRUE(ini.LoadFile(name));
    // Writes into the entry's buffer directly, past the check in SetValue, so SaveFile has to
    // check the texts itself.
    std::snprintf(ini.GetEntry("Net", "Port")->m_Value, INI_VALUE_SIZE, "%s", "24\n[Boot]\nx=1");
    EXPECT_FALSE(ini.SaveFile());
    EXPECT_EQ(readHostFile(hostPath(name)), "[Net]\nPort=23\n");
    // The refusal must also be reported on the console under the function's name.
    EXPECT_NE(console.text().find("INIFile::SaveFile()"), std::string::npos);
}

// A file named like the one a save once wrote first is a user's, left as it is.
TEST_F(INIFileSaveTest, AFileAtTheOldTemporaryNameDoesNotMatter)
{
    writeHostFile(hostPath(name), "[Net]\nPort=23\n");
    // Unfinished on purpose: the text would show up if the save or the load took this file for its
    // own.
    writeHostFile(hostPath(name) + ".tmp", "[Half]\nwrit");
    INIFile ini;
    ASSERT_TRUE(ini.LoadFile(name));
    ini.GetEntry("Net", "Port")->SetValue("24");
    ASSERT_TRUE(ini.SaveFile());
    EXPECT_EQ(readHostFile(hostPath(name)), "[Net]\nPort=24\n");
    EXPECT_EQ(readHostFile(hostPath(name) + ".tmp"), "[Half]\nwrit");
}

// Another file put at the save's temporary name before it commits is never
// taken for the save: it fails, and the file and the other file stay.
TEST_F(INIFileSaveTest, ASaveWhoseTemporaryNameIsTakenFails)
{
    writeHostFile(hostPath(name), "[Net]\nPort=23\n");
    INIFile ini;
    ASSERT_TRUE(ini.LoadFile(name));
    ini.GetEntry("Net", "Port")->SetValue("24");
    // Set up after the load and the change, so that the save is the step that meets the taken
    // name.
    TakenTemporary taken;
    EXPECT_FALSE(ini.SaveFile());
    EXPECT_EQ(readHostFile(hostPath(name)), "[Net]\nPort=23\n");
    EXPECT_TRUE(taken.otherFilesKept());
}

// Checked against python3's configparser, set to the rules it shares with
// ours: "=" as the only delimiter, no comment prefixes, no interpolation, keys
// kept as written.
const char kDumpScript[] = R"(
import configparser, sys
cp = configparser.ConfigParser(strict=False, interpolation=None, delimiters=('=',), comment_prefixes=())
cp.optionxform = str
with open(sys.argv[1], encoding='latin-1') as f:
    cp.read_file(f)
for s in cp.sections():
    print('[%s]' % s)
    for k, v in cp.items(s, raw=True):
        print('%s=%s' % (k, v))
)";

// configparser writes "type = 2" with blanks around the equals sign and an empty line after each
// section, so reading its file also tests trimming. The values include an empty one, one with an
// equals sign and one with characters that often start comments.
const char kWriteScript[] = R"(
import configparser, sys
cp = configparser.ConfigParser(interpolation=None, delimiters=('=',))
cp.optionxform = str
cp['InspectionFormat'] = {'type': '2'}
cp['ConversionStatus'] = {'status': 'done', 'Path': '/Tffs0/InspRoot', 'Empty': '', 'Eq': 'a=b'}
cp['Net'] = {'Port': '23', 'Note': 'semi;colon #hash'}
with open(sys.argv[1], 'w') as f:
    cp.write(f)
)";

class INIFilePeerTest : public ::testing::Test {
protected:
    TempDataRoot root;
    const char* name = "/Tffs0/Peer.ini";

    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so a machine without python3 reports
        // a skip and not a failure.
        if (!toolAvailable("python3")) {
            GTEST_SKIP() << "python3 is missing";
        }
        writeHostFile(root.path() + "/dump.py", kDumpScript);
        writeHostFile(root.path() + "/write.py", kWriteScript);
    }

    // Prints the file as configparser sees it, in the same "[section]" and "key=value" lines as
    // dump, so the two strings can be compared directly.
    std::string pythonDump()
    {
        // Starts as a failure, so that success has to be reported by the command.
        int status = -1;
        std::string out = runCommand("python3 " + shellQuote(root.path() + "/dump.py") + " " + shellQuote(hostPath(name)),
                                     &status);
        EXPECT_EQ(status, 0);
        return out;
    }
};

TEST_F(INIFilePeerTest, FileWeWriteReadsTheSameInConfigparser)
{
    INIFile ini;
    ASSERT_TRUE(ini.CreateNewFile(name));
    // The entries cover what the two readers could take differently: blanks inside a value, an
    // empty value, further equals signs, brackets and comment characters. The section without
    // entries must show up as a bare header on both sides.
    ini.AddEntry("InspectionFormat", "type", "2");
    ini.AddEntry("ConversionStatus", "status", "in progress");
    ini.AddEntry("ConversionStatus", "Empty", "");
    ini.AddEntry("ConversionStatus", "Eq", "x=y=z");
    ini.AddEntry("SensorDescription", "Resource.HardwareID", "R8 [rev 2]");
    ini.AddEntry("SensorDescription", "Note", ";not a comment #either");
    ini.AddSection("EmptySection");
    ASSERT_TRUE(ini.SaveFile());
    EXPECT_EQ(pythonDump(), dump(ini));
}

TEST_F(INIFilePeerTest, FileConfigparserWritesReadsTheSameInOurs)
{
    int status = -1;
    runCommand("python3 " + shellQuote(root.path() + "/write.py") + " " + shellQuote(hostPath(name)), &status);
    // Fatal, since without the script's file there is nothing to compare.
    ASSERT_EQ(status, 0);
    INIFile ini;
    ASSERT_TRUE(ini.LoadFile(name));
    EXPECT_EQ(dump(ini), pythonDump());
    // The script wrote "ConversionStatus" and "Eq", so this also checks that a lookup ignores case
    // in a file from elsewhere and that the value keeps its own equals sign.
    EXPECT_STREQ(ini.GetEntry("conversionstatus", "eq")->GetValue(), "a=b");
}

}  // namespace
