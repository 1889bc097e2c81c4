/*
 * Feeds single lines of a sensor's folder listing to ParseSensorListingLine and bare names to
 * IsPlainFileName, with no connection involved. A taken line yields an item with an upper-case
 * name, a size and a folder flag; headings, blank lines, dot folders and names that could lead out
 * of a folder yield none.
 */
#include "engine/SensorListing.h"

#include <gtest/gtest.h>

#include <string>

namespace flashlane {
namespace {

TEST(SensorListingTest, LinesOfTheSensorsListing)
{
    // For a row with taken false, the name, size and folder values are placeholders that nothing
    // compares.
    struct Case {
        const char* line;
        bool taken;
        const char* name;
        int32_t size;
        bool folder;
    };
    // The size comes from the leading digits, so "12ab" gives 12 and "x" gives 0. 2147483647 is
    // the largest int32_t; one more drops the line instead of wrapping to a negative size.
    const Case cases[] = {
        {"    1234    JAN-01-2000  12:00:00  lmsx.cam", true, "LMSX.CAM", 1234, false},
        {"1234 JAN-01-2000 12:00:00 lmsx.cam", true, "LMSX.CAM", 1234, false},
        {"\t 7\tJAN-01-2000\t12:00:00\tBoot up.txt  ", true, "BOOT UP.TXT", 7, false},
        {"     512    JAN-01-2000  12:00:00  InspRoot          <DIR>", true, "INSPROOT", 512, true},
        {"     512    JAN-01-2000  12:00:00  InspRoot<dir>", true, "INSPROOT", 512, true},
        {"     512    JAN-01-2000  12:00:00  .                 <DIR>", false, "", 0, false},
        {"     512    JAN-01-2000  12:00:00  ..                <DIR>", false, "", 0, false},
        {"     512    JAN-01-2000  12:00:00  <DIR>", false, "", 0, false},
        {"size          date       time       name", false, "", 0, false},
        {"SIZE          DATE       TIME       NAME", false, "", 0, false},
        {"--------       ------     ------    --------", false, "", 0, false},
        {"total 3", false, "", 0, false},
        {"1 2 3", false, "", 0, false},
        {"", false, "", 0, false},
        {"   ", false, "", 0, false},
        {"12ab JAN-01-2000 12:00:00 odd.bin", true, "ODD.BIN", 12, false},
        {"x JAN-01-2000 12:00:00 nosize.bin", true, "NOSIZE.BIN", 0, false},
        {"2147483647 JAN-01-2000 12:00:00 big.bin", true, "BIG.BIN", 2147483647, false},
        {"2147483648 JAN-01-2000 12:00:00 huge.bin", false, "", 0, false},
        {"99999999999999999999 JAN-01-2000 12:00:00 huge.bin", false, "", 0, false},
        // Names that would leave the folder they are copied into.
        {"1 JAN-01-2000 12:00:00 ../escape", false, "", 0, false},
        {"1 JAN-01-2000 12:00:00 sub\\escape", false, "", 0, false},
        {"1 JAN-01-2000 12:00:00 C:escape", false, "", 0, false},
        {"1 JAN-01-2000 12:00:00 bell\a", false, "", 0, false},
    };
    for (const Case& c : cases) {
        const std::optional<ListedItem> item = ParseSensorListingLine(c.line);
        // An assertion, so the first wrong row ends the test; the brackets make blank lines
        // visible in the message.
        ASSERT_EQ(item.has_value(), c.taken) << "[" << c.line << "]";
        if (item) {
            EXPECT_EQ(item->name, c.name) << c.line;
            EXPECT_EQ(item->size, c.size) << c.line;
            EXPECT_EQ(item->folder, c.folder) << c.line;
        }
    }
}

TEST(SensorListingTest, PlainFileNames)
{
    for (const char* name : {"LMSX.CAM", "a b", "Inspect.tcl"}) {
        EXPECT_TRUE(IsPlainFileName(name)) << name;
    }
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "C:x", "a\nb", "a\rb"}) {
        EXPECT_FALSE(IsPlainFileName(name)) << name;
    }
    // The explicit length 3 keeps the NUL and the "b" in the string; built from the literal alone
    // it would end at "a".
    EXPECT_FALSE(IsPlainFileName(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace flashlane
