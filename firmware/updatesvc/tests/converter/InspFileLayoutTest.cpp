// Names of the stored inspections: which files count as containers (a down
// conversion removes those above its target), and the names' suffixes.
#include <gtest/gtest.h>

#include <string>

#include "updatesvc/InspFileLayout.h"

using namespace lmsx::inspstore;

namespace {

// Matching ignores case and needs the whole name to fit, so Insp0001.ins.tmp is no container. One
// digit is too few while two will do, and 1000 is accepted where 1001 is not. Anything rejected
// gives -1, which stays distinct from the valid number 0.
TEST(InspFileLayoutTest, ContainerNumbersComeOnlyFromContainerNames)
{
    const struct {
        const char* name;
        int number;
    } cases[] = {
        {"Insp0001.ins", 1},      {"INSP0150.INS", 150}, {"insp01000.Ins", 1000}, {"Insp00.ins", 0},
        {"Insp0.ins", -1},        {"Insp0001.ins.tmp", -1}, {"Insp0001.insx", -1}, {"Insp0001", -1},
        {"Insp1001.ins", -1},     {"Insp0x1.ins", -1},   {"Inspect.001", -1},    {"Insp01234567890.ins", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(containerNumber(c.name), c.number) << c.name;
    }
    EXPECT_EQ(containerNumber(nullptr), -1);
}

// The marker comes without its dot and the suffix with one. In v1.2.Inpx the first two dots are
// passed over because INP does not follow them; the third matches, and everything after it, the x
// included, is dropped.
TEST(InspFileLayoutTest, SuffixesAreReplacedFromTheFirstMatchingDot)
{
    const struct {
        const char* name;
        const char* marker;
        const char* suffix;
        const char* result;
    } cases[] = {
        {"Part A.INP", "INP", ".ins", "Part A.ins"},
        {"Part.inp.bak", "INP", ".ins", "Part.ins"},
        {"v1.2.Inpx", "INP", ".ins", "v1.2.ins"},
        {"NoDot", "INP", ".ins", "NoDot"},
        {"Ends.", "INP", ".ins", "Ends."},
        {"Part.ins", "INS", ".inp", "Part.inp"},
        {"a.b.INS.old", "INS", ".inp", "a.b.inp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replaceSuffix(c.name, c.marker, c.suffix), c.result) << c.name;
    }
}

}  // namespace
