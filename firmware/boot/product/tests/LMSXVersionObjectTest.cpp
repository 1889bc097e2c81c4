/*
 * Checks how a version object is filled from text or numbers, how it compares, and how it copies.
 * The object keeps its numbers, protocol and suffix beside a separate text, and the cases show
 * which operations look at which: equality and IsDefined ignore the text, while numeric comparison
 * ignores protocol and suffix. A refused fill leaves a cleared object reading "0.0.0", not the
 * former value. The parsing cases are table driven, and the fixed reference versions are checked
 * last through the same parser.
 */
#include "boot/product/LMSXVersionObject.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "boot/product/VersionManager.h"

using namespace lmsx;

namespace version_object_test {

// One text and the complete state expected after parsing it. For a refused text the expected
// fields are those of a cleared object.
struct ParseCase {
    const char* what;
    std::string text;
    bool parsed;
    int32_t major, minor, build;
    std::string suffix;
    std::string versionText;
};

// These two must stay above the table: statics in one source file are initialised in order, and
// the table's rows are built from them.
const std::string kSuffix40(40, 's');
const std::string kSuffix41(41, 's');

// The two limits are tested apart. A suffix of 41 makes a text of only 47 characters, so it is the
// suffix length that refuses it. The text limit rows add an ignored fifth field to a permitted
// suffix: 6 + 40 + 1 + 33 = 80 is accepted, and one more character is refused. Skipped empty
// fields do not count as positions, so "2..7" gives minor 7, while a field without leading digits
// does count and gives 0.
const ParseCase kParseCases[] = {
    {"three numbers", "2.7.1", true, 2, 7, 1, "", "2.7.1"},
    {"two numbers keep their text", "2.7", true, 2, 7, 0, "", "2.7"},
    {"fourth field is the suffix, the rest ignored", "2.7.1.B.9", true, 2, 7, 1, "B", "2.7.1.B.9"},
    {"empty fields are skipped", "2..7", true, 2, 7, 0, "", "2..7"},
    {"only dots", "...", true, 0, 0, 0, "", "..."},
    {"leading blanks and signs", " +3.-4. 5x", true, 3, -4, 5, "", " +3.-4. 5x"},
    {"no leading digits give 0", "R2.x.7", true, 0, 0, 7, "", "R2.x.7"},
    {"numbers beyond 32 bits stop at the limit", "99999999999.-99999999999.1", true, INT32_MAX, INT32_MIN, 1, "",
     "99999999999.-99999999999.1"},
    {"suffix of 40", "1.2.3." + kSuffix40, true, 1, 2, 3, kSuffix40, "1.2.3." + kSuffix40},
    {"suffix of 41", "1.2.3." + kSuffix40 + "s", false, 0, 0, 0, "", "0.0.0"},
    {"80 characters", "1.2.3." + kSuffix40 + "." + std::string(33, 't'), true, 1, 2, 3, kSuffix40,
     "1.2.3." + kSuffix40 + "." + std::string(33, 't')},
    {"81 characters", "1.2.3." + kSuffix40 + "." + std::string(34, 't'), false, 0, 0, 0, "", "0.0.0"},
    {"empty", "", false, 0, 0, 0, "", "0.0.0"},
};

class VersionTextParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(VersionTextParseTest, GivesNumbersSuffixAndText)
{
    const ParseCase& c = GetParam();
    // Starts with every field filled, so a value left over from before the call would show, on
    // success as well as on refusal.
    LMSXVersionObject version(9, 9, 9, "old", 5);
    EXPECT_EQ(version.SetVersion(c.text.c_str()), c.parsed);
    EXPECT_EQ(version.GetMajorVersion(), c.major);
    EXPECT_EQ(version.GetMinorVersion(), c.minor);
    EXPECT_EQ(version.GetBuildNumber(), c.build);
    // Text carries no protocol version, so parsing resets the former 5 to 0.
    EXPECT_EQ(version.GetProtocolVersion(), 0);
    EXPECT_EQ(version.GetSuffix(), c.suffix);
    EXPECT_EQ(version.GetVersionText(), c.versionText);
    EXPECT_EQ(version.GetVersionTextLength(), static_cast<int>(c.versionText.size()));
}

INSTANTIATE_TEST_SUITE_P(Texts, VersionTextParseTest, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "80 characters" becomes "80_characters". Two descriptions
                             // must not become equal after the replacement, since names have to be
                             // unique.
                             std::string name;
                             for (const char* p = info.param.what; *p != '\0'; ++p) {
                                 // The cast is needed because isalnum is undefined for a negative
                                 // char value.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST(VersionObjectTest, NullTextIsRefused)
{
    LMSXVersionObject version(1, 2, 3, "A", 4);
    // Null is treated like unusable text: the call reports false and the former 1.2.3.A is gone.
    EXPECT_FALSE(version.SetVersion(nullptr));
    EXPECT_STREQ(version.GetVersionText(), "0.0.0");
    EXPECT_FALSE(version.IsDefined());
}

TEST(VersionObjectTest, NumbersGiveTheirText)
{
    // A null suffix counts as an empty one, and an empty one adds no trailing dot. Negative
    // numbers are printed as unsigned 32-bit values, so -1 reads 4294967295 in the text.
    struct {
        int32_t major, minor, build;
        const char* suffix;
        bool set;
        const char* text;
    } const cases[] = {
        {1, 2, 1, "", true, "1.2.1"},
        {1, 2, 1, nullptr, true, "1.2.1"},
        {1, 2, 1, "B", true, "1.2.1.B"},
        {-1, 0, 7, "", true, "4294967295.0.7"},
        {2, 7, 1, kSuffix41.c_str(), false, "0.0.0"},
    };
    for (const auto& c : cases) {
        LMSXVersionObject version;
        EXPECT_EQ(version.SetVersion(c.major, c.minor, c.build, c.suffix, 24), c.set) << c.text;
        EXPECT_STREQ(version.GetVersionText(), c.text);
        EXPECT_STREQ(static_cast<const char*>(version), c.text);
        // A refused suffix clears the protocol as well; 24 must not survive beside zeroed numbers.
        EXPECT_EQ(version.GetProtocolVersion(), c.set ? 24 : 0) << c.text;
    }
    // The constructor has no result to return, so its effect is checked through the text and
    // protocol it leaves.
    const LMSXVersionObject built(1, 2, 1, "B", 7);
    EXPECT_STREQ(built.GetVersionText(), "1.2.1.B");
    EXPECT_EQ(built.GetProtocolVersion(), 7);
}

TEST(VersionObjectTest, DefinedNeedsANumberOrASuffixNotAText)
{
    LMSXVersionObject version;
    EXPECT_FALSE(version.IsDefined());
    // Parsing succeeds and keeps the text, yet the three fields give 0, 0 and 0 with no suffix, so
    // the object still counts as undefined.
    ASSERT_TRUE(version.SetVersion("R.x.y"));
    EXPECT_STREQ(version.GetVersionText(), "R.x.y");
    EXPECT_FALSE(version.IsDefined());
    ASSERT_TRUE(version.SetVersion("0.0.1"));
    EXPECT_TRUE(version.IsDefined());
    ASSERT_TRUE(version.SetVersion("0.0.0.A"));
    EXPECT_TRUE(version.IsDefined());
    EXPECT_TRUE(version.HasSuffix());
}

// The expected result of a compared with b; "proceeds" means that a's numbers are lower, "follows"
// that they are higher.
struct CompareCase {
    LMSXVersionObject a;
    LMSXVersionObject b;
    bool numericMatch, proceeds, follows, equal, suffixMatch;
};

TEST(VersionObjectTest, ComparesNumbersProtocolAndSuffix)
{
    // Major decides before minor, and minor before build: 2.0.0 follows 1.99.99. Fields compare as
    // numbers, so 1.9.5 proceeds 1.10.0 although its text would sort after it. They compare as
    // signed, so -1 is below 0 despite its unsigned text. The second and third rows differ only in
    // protocol or suffix: they match numerically but are not equal.
    const CompareCase cases[] = {
        {{2, 7, 1, "", 24}, {2, 7, 1, "", 24}, true, false, false, true, true},
        {{2, 7, 1, "", 24}, {2, 7, 1, "", 0}, true, false, false, false, true},
        {{2, 7, 1, "B", 0}, {2, 7, 1, "", 0}, true, false, false, false, false},
        {{1, 9, 5, "", 0}, {1, 10, 0, "", 0}, false, true, false, false, true},
        {{1, 10, 0, "", 0}, {1, 9, 5, "", 0}, false, false, true, false, true},
        {{2, 0, 0, "", 0}, {1, 99, 99, "", 0}, false, false, true, false, true},
        {{2, 7, 0, "A", 0}, {2, 7, 1, "A", 0}, false, true, false, false, true},
        {{-1, 0, 0, "", 0}, {0, 0, 0, "", 0}, false, true, false, false, true},
    };
    for (const CompareCase& c : cases) {
        const std::string shown = std::string(c.a.GetVersionText()) + " vs " + c.b.GetVersionText();
        EXPECT_EQ(c.a.DoesNumericMatch(c.b), c.numericMatch) << shown;
        EXPECT_EQ(c.a.DoesNumericProceed(c.b), c.proceeds) << shown;
        EXPECT_EQ(c.a.DoesNumericFollow(c.b), c.follows) << shown;
        EXPECT_EQ(c.a == c.b, c.equal) << shown;
        EXPECT_EQ(c.a != c.b, !c.equal) << shown;
        EXPECT_EQ(c.a.DoesSuffixMatch(c.b), c.suffixMatch) << shown;
    }
}

TEST(VersionObjectTest, EqualityIgnoresTheText)
{
    LMSXVersionObject parsed;
    // The parsed object keeps the text "2.7" while the built one reads "2.7.0"; with the same
    // numbers, protocol and suffix they are still equal.
    ASSERT_TRUE(parsed.SetVersion("2.7"));
    EXPECT_TRUE(parsed == LMSXVersionObject(2, 7, 0, "", 0));
}

TEST(VersionObjectTest, SuffixTestIsContainment)
{
    const LMSXVersionObject version(2, 7, 1, "R1A", 0);
    // "1A" is found at the second character of "R1A", so a match anywhere in the suffix counts,
    // not just at its start. Empty text is contained in any suffix, even an empty one.
    EXPECT_TRUE(version.DoesSuffixStartWith("1A"));
    EXPECT_TRUE(version.DoesSuffixStartWith("R1"));
    EXPECT_TRUE(version.DoesSuffixStartWith(""));
    EXPECT_FALSE(version.DoesSuffixStartWith("R1B"));
    EXPECT_TRUE(LMSXVersionObject().DoesSuffixStartWith(""));
    EXPECT_FALSE(LMSXVersionObject().DoesSuffixStartWith("R"));
}

TEST(VersionObjectTest, CopiesCarryEveryField)
{
    LMSXVersionObject source;
    // The trailing "tail" is held only in the text, not in the suffix, so a copy that rebuilt its
    // text from the fields would lose it.
    ASSERT_TRUE(source.SetVersion("3.4.5.X.tail"));
    const LMSXVersionObject copy(source);
    LMSXVersionObject assigned(1, 1, 1, "Z", 9);
    assigned = source;
    // The cast gives both list entries one pointer type, which the loop needs to deduce its list.
    for (const LMSXVersionObject* v : {&copy, static_cast<const LMSXVersionObject*>(&assigned)}) {
        EXPECT_TRUE(*v == source);
        EXPECT_STREQ(v->GetVersionText(), "3.4.5.X.tail");
        EXPECT_STREQ(v->GetSuffix(), "X");
    }
}

TEST(VersionObjectTest, ReferenceVersions)
{
    struct {
        const LMSXVersionObject* version;
        const char* text;
    } const cases[] = {
        {&VersionManager::OBSOLETE_CAMERA_SW_VERSION_A, "999.999.999"},
        {&VersionManager::OBSOLETE_CAMERA_SW_VERSION_B, "999.999.998"},
        {&VersionManager::FINAL_LEGACY_CAMERA_SW_VERSION, "1.2.1"},
        {&VersionManager::FINAL_LEGACY_CAMERA_HW_VERSION, "1.0.0"},
    };
    for (const auto& c : cases) {
        LMSXVersionObject expected;
        // Parsed versions have protocol 0, so equality also shows that the constants carry none.
        // The text is checked separately because equality does not look at it.
        ASSERT_TRUE(expected.SetVersion(c.text));
        EXPECT_TRUE(*c.version == expected) << c.text;
        EXPECT_STREQ(c.version->GetVersionText(), c.text);
    }
}

}  // namespace version_object_test
