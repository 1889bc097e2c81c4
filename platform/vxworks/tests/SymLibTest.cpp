// The system symbol table's own entries: newest wins, listing order, and
// lkup's line for an entry of no module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vxworks/console.h"
#include "vxworks/symLib.h"

namespace {

// Kernel entries stay for the life of the program: each test uses names of its own.
int kernelEntryA = 0;
int kernelEntryB = 0;

TEST(KernelSymbols, NewestEntryOfANameWins)
{
    ASSERT_EQ(symAdd(sysSymTbl, "symTestTwice", reinterpret_cast<char*>(&kernelEntryA), SYM_GLOBAL | SYM_DATA), OK);
    // Adding a name twice is not refused. The second entry differs in both address and type, so
    // the lookup below shows which one answered.
    ASSERT_EQ(symAdd(sysSymTbl, "symTestTwice", reinterpret_cast<char*>(&kernelEntryB), SYM_GLOBAL | SYM_TEXT), OK);
    char* value = nullptr;
    SYM_TYPE type = 0;
    ASSERT_EQ(symFindByName(sysSymTbl, "symTestTwice", &value, &type), OK);
    EXPECT_EQ(value, reinterpret_cast<char*>(&kernelEntryB));
    EXPECT_EQ(type, SYM_GLOBAL | SYM_TEXT);

    // The older entry is hidden from lookup by name but stays in the table, listed after the newer
    // one.
    const std::vector<SymbolEntry> listed = symListMatching(sysSymTbl, "symTestTwice");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].address, &kernelEntryB);
    EXPECT_EQ(listed[1].address, &kernelEntryA);
    EXPECT_EQ(listed[0].module, "");
}

TEST(KernelSymbols, RefusesMissingNamesAndTables)
{
    char* value = nullptr;
    SYM_TYPE type = 0;
    EXPECT_EQ(symFindByName(sysSymTbl, "symTestNeverAdded", &value, &type), ERROR);
    EXPECT_EQ(symFindByName(sysSymTbl, nullptr, &value, &type), ERROR);
    // Holds whether or not the test that adds this name has run, since the table itself is null.
    EXPECT_EQ(symFindByName(nullptr, "symTestTwice", &value, &type), ERROR);
    EXPECT_EQ(symAdd(sysSymTbl, "", nullptr, SYM_GLOBAL), ERROR);
    EXPECT_EQ(symAdd(sysSymTbl, nullptr, nullptr, SYM_GLOBAL), ERROR);
}

TEST(KernelSymbols, LkupPrintsTheNameFollowedByABlank)
{
    // The 12-letter name is padded with 14 blanks, which puts its address at offset 26. These 30
    // letters run past that, so one blank must still separate name and address.
    const std::string longName(30, 'q');
    // A null address is accepted, unlike an empty name, and prints as sixteen zeros.
    ASSERT_EQ(symAdd(sysSymTbl, "symTestShown", nullptr, SYM_GLOBAL | SYM_TEXT), OK);
    ASSERT_EQ(symAdd(sysSymTbl, longName.c_str(), nullptr, SYM_GLOBAL | SYM_DATA), OK);
    ConsoleCapture said;
    lkup("symTestShown");
    lkup(longName.c_str());
    EXPECT_EQ(said.text(), "symTestShown              0x0000000000000000 text\n" + longName +
                               " 0x0000000000000000 data\n");
}

}  // namespace
