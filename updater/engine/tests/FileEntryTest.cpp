/*
 * Checks the name tests of single file entries and the list operations that search, compare,
 * filter and total them. Each test builds small lists in memory from literal entries (directory,
 * name, size, key), runs the operations and compares the names, sizes or reported failure that
 * result. Names match without regard to case, and where a looked-up name occurs twice the first
 * entry decides. The tests share no state and touch no file.
 */
#include "engine/FileEntry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flashlane {
namespace {

// Sets the entries directly rather than through AddIfMissing, so a test can hold duplicates such
// as "TWO" and "two" in an order it chooses.
FileEntryList ListOfFileEntries(const std::vector<FileEntry>& entries)
{
    FileEntryList list;
    list.entries = entries;
    return list;
}

std::vector<std::string> NamesOfFileEntries(const FileEntryList& list)
{
    std::vector<std::string> names;
    for (const FileEntry& entry : list.entries) {
        names.push_back(entry.name);
    }
    return names;
}

TEST(FileEntryTest, NameTestsIgnoreCaseAndLookOnlyAtTheStart)
{
    struct Case {
        const char* name;
        bool inspection, reference, insp0;
    };
    // "Inspect.001" is no Insp0 file because its fifth character is "e", not "0"; the bare word
    // "Inspect" does not pass as an inspection file either.
    const Case cases[] = {
        {"Inspect.001", true, false, false},  {"INSPECT.TCL", true, false, false},
        {"RefImage.003", false, true, false}, {"refimage.bmp", false, true, false},
        {"Insp0.cfg", false, false, true},    {"INSP01", false, false, true},
        {"MyInspect.001", false, false, false}, {"Inspect", false, false, false},
    };
    for (const Case& c : cases) {
        const FileEntry entry("/Tffs0/", c.name, 0, "");
        EXPECT_EQ(entry.IsInspectionFile(), c.inspection) << c.name;
        EXPECT_EQ(entry.IsReferenceImage(), c.reference) << c.name;
        EXPECT_EQ(entry.IsInsp0File(), c.insp0) << c.name;
    }
    // Directory and name are joined as they stand, so the directory has to bring its own trailing
    // slash.
    EXPECT_EQ(FileEntry("/Tffs0/", "lmsx.cam", 1, "").GetFullPath(), "/Tffs0/lmsx.cam");
}

TEST(FileEntryTest, ContainmentIsCaseBlindAndEmptyListsFollowTheirRules)
{
    const FileEntryList sensor = ListOfFileEntries({{"", "LMSX.CAM", 1, ""}, {"", "VXWORKS", 2, ""}});
    const FileEntryList empty;
    EXPECT_TRUE(sensor.Contains("lmsx.cam"));
    EXPECT_FALSE(sensor.Contains("lmsx.ca"));
    // Nothing of an empty list can be missing, so ContainsAll holds; nothing of it can be found,
    // so ContainsAny does not.
    EXPECT_TRUE(sensor.ContainsAll(empty));
    EXPECT_FALSE(sensor.ContainsAny(empty));
    EXPECT_TRUE(sensor.ContainsAll(ListOfFileEntries({{"", "vxWorks", 0, ""}})));
    EXPECT_FALSE(sensor.ContainsAll(ListOfFileEntries({{"", "vxworks", 0, ""}, {"", "other", 0, ""}})));
    EXPECT_TRUE(sensor.ContainsAny(ListOfFileEntries({{"", "other", 0, ""}, {"", "Lmsx.Cam", 0, ""}})));
}

TEST(FileEntryTest, RemovalsTakeTheFirstMatchAndKeepTheOrder)
{
    FileEntryList list = ListOfFileEntries(
        {{"", "A", 1, ""}, {"", "INSPECT.001", 2, ""}, {"", "b", 3, ""}, {"", "Insp0.cfg", 4, ""}, {"", "a", 5, ""}});
    // This takes out the leading "A" and leaves the later "a" in place.
    list.Remove("a");
    EXPECT_EQ(NamesOfFileEntries(list), (std::vector<std::string>{"INSPECT.001", "b", "Insp0.cfg", "a"}));
    list.RemoveAllContaining("insp");
    EXPECT_EQ(NamesOfFileEntries(list), (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(list.RemoveFirstContaining("zz"));
    // "B" counts as present because of "b", so only "c" is added.
    list.AddIfMissing("B");
    list.AddIfMissing("c");
    EXPECT_EQ(NamesOfFileEntries(list), (std::vector<std::string>{"b", "a", "c"}));
    list.RemoveAll(ListOfFileEntries({{"", "A", 0, ""}, {"", "missing", 0, ""}}));
    EXPECT_EQ(NamesOfFileEntries(list), (std::vector<std::string>{"b", "c"}));
    // The list is source and target at once: its two names must be copied once each although it
    // grows meanwhile. Unlike AddIfMissing, Append keeps duplicates.
    list.Append(list);
    EXPECT_EQ(NamesOfFileEntries(list), (std::vector<std::string>{"b", "c", "b", "c"}));
}

TEST(FileEntryTest, SizesAndKeysAreComparedByNameWithTheFirstFailureNamed)
{
    const FileEntryList sensor =
        ListOfFileEntries({{"", "ONE", 10, "ABCDEF"}, {"", "TWO", 20, "00FF"}, {"", "two", 99, "1111"}});
    // The old text shows that a successful comparison empties the failure name.
    std::string failed = "stale";
    EXPECT_TRUE(sensor.AllSizesMatch(ListOfFileEntries({{"", "one", 10, ""}, {"", "two", 20, ""}}), failed));
    EXPECT_EQ(failed, "");
    // A name the sensor list lacks is a failure even when the expected size is 0.
    EXPECT_FALSE(sensor.AllSizesMatch(ListOfFileEntries({{"", "one", 10, ""}, {"", "three", 0, ""}}), failed));
    EXPECT_EQ(failed, "three");
    EXPECT_TRUE(sensor.AllKeysMatch(ListOfFileEntries({{"", "One", 0, "abcdef"}}), failed));
    // The key 1111 belongs to the second "two"; the first holds 00FF and decides.
    EXPECT_FALSE(sensor.AllKeysMatch(ListOfFileEntries({{"", "two", 0, "1111"}}), failed));
    EXPECT_EQ(failed, "two");

    FileEntryList sized = ListOfFileEntries({{"d/", "two", 0, ""}, {"d/", "four", 7, ""}});
    // "two" gets 20 from the first match, not 99; "four" has no match and keeps 7.
    sized.CopySizesFrom(sensor);
    EXPECT_EQ(sized.entries[0].size, 20);
    EXPECT_EQ(sized.entries[1].size, 7);
    sized.SetDirectory("/RamDisk0/");
    EXPECT_EQ(sized.entries[1].GetFullPath(), "/RamDisk0/four");
}

TEST(FileEntryTest, CollectCommonNeedsNameSizeAndKeyAlike)
{
    const FileEntryList local = ListOfFileEntries(
        {{"C:\\", "a", 1, "AA"}, {"C:\\", "b", 2, "BB"}, {"C:\\", "c", 3, "CC"}, {"C:\\", "d", 4, ""}});
    const FileEntryList sensor = ListOfFileEntries(
        {{"/Tffs0/", "A", 1, "aa"}, {"/Tffs0/", "b", 5, "BB"}, {"/Tffs0/", "c", 3, "CD"}, {"/Tffs0/", "D", 4, ""}});
    FileEntryList common;
    common.CollectCommon(local, sensor);
    EXPECT_EQ(NamesOfFileEntries(common), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(common.entries[0].directory, "C:\\");
}

TEST(FileEntryTest, TotalsCountBytesAndWholeClusters)
{
    const FileEntryList list =
        ListOfFileEntries({{"", "e", 0, ""}, {"", "one", 1, ""}, {"", "full", 512, ""}, {"", "over", 513, ""}});
    // Each size is rounded up to whole clusters: 0 + 512 + 512 + 1024 = 2048. An empty file takes
    // none, so with 2048-byte clusters three files count.
    EXPECT_EQ(list.SizeOnDisk(512), 2048);
    EXPECT_EQ(list.SizeOnDisk(2048), 3 * 2048);
    EXPECT_EQ(list.TotalSize(), 1026);
    EXPECT_EQ(FileEntryList().SizeOnDisk(2048), 0);
}

}  // namespace
}  // namespace flashlane
