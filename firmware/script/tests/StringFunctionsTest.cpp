/*
 * Checks the string helpers of the StringFunctions singleton against tables whose rows hold an
 * input, qualifier flags and the exact answer expected. Operations with an in-out capacity go
 * through run(), which gives them a buffer with guard bytes behind the stated capacity and packs
 * return value, text, updated capacity and a touched flag into an Output. The test compares that
 * record with its row, so the size limits are checked along with the text. Filters, comparisons
 * and searches have no in-out capacity and are called directly. Apart from the singleton and the
 * constant envelope the tests share nothing, so their order does not matter.
 */
#include "script/StringFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace string_functions_test {

using namespace lmsx;

// Fetches the instance anew on each call, so the tests hold no pointer of their own.
// CharacterClasses checks that repeated calls give the same object.
const StringFunctions& fn()
{
    return *StringFunctions::getInstance();
}

// The envelope of the examples: [)> RS 06 GS 1PABC GS Q12 RS EOT.
const std::string kEnvelope = std::string("[)>\x1E") + "06\x1D" + "1PABC\x1D" + "Q12\x1E\x04";

// One run of an operation that fills an output of `capacity` bytes.
struct Output {
    bool ok;
    std::string text;
    // What the operation left in its in-out argument, not the size passed in: the text length
    // without its terminator, or 0 when the operation refused the input.
    unsigned capacity;
    bool untouched;  // the output buffer still holds its fill
};

// Calls the operation once on a fresh buffer and records what it left behind. Op must accept a
// char pointer and an unsigned reference, and its result must convert to bool.
template <typename Op>
Output run(unsigned capacity, Op op)
{
    // The 16 extra bytes are a guard zone filled with '#'. They also keep buffer[0] valid when the
    // capacity is 0.
    std::vector<char> buffer(capacity + 16, '#');
    // The operation changes this copy. The parameter must keep the original size, because the
    // guard loop starts at that index.
    unsigned cap = capacity;
    Output out{};
    out.ok = op(buffer.data(), cap);
    out.capacity = cap;
    // Judged by the first byte alone, so an expected text that begins with '#' would be taken for
    // an untouched buffer. No row in these tables expects such a text.
    out.untouched = buffer[0] == '#';
    if (!out.untouched) {
        // Read as a C string, so this relies on the operation having written a terminator. An
        // untouched buffer is skipped because its fill has none, and text then stays empty, the
        // same as after a lone terminator.
        out.text = buffer.data();
    }
    // Nothing beyond the capacity given.
    for (size_t i = capacity; i < buffer.size(); ++i) {
        // An expectation that does not stop the loop, so an overrun is reported for each byte it
        // changed.
        EXPECT_EQ(buffer[i], '#') << "written at " << i;
    }
    return out;
}

// Filtering drops the characters named by the flags and returns the length of what is left. "a-b
// c!" without special characters gives "ab c", length 4: the blank stays because whitespace has a
// flag of its own. Ignoring case folds to lower case, as "A b\tC" to "abc" shows.
TEST(StringFunctions, Filter)
{
    const struct {
        const char* source;
        uint32_t qualifiers;
        const char* filtered;
    } cases[] = {
        {"A b\tC", QUAL_IGNORE_CASE | QUAL_IGNORE_WHITESPACE, "abc"},
        {"a-b c!", QUAL_IGNORE_SPECIAL, "ab c"},
        {"a1b2\xC3", QUAL_IGNORE_NUMERIC, "ab\xC3"},
        {"a1b2\xC3", QUAL_IGNORE_ALPHA, "12\xC3"},
        {"a1b2\xC3", QUAL_IGNORE_SPECIAL, "a1b2"},  // bytes from 128 are no letters
        {"AbC", 0, "AbC"},
        {"", 31, ""},
    };
    for (const auto& c : cases) {
        // The filter is told no capacity, so the buffer must hold the longest source and its
        // terminator. The sources here have at most six characters.
        char out[32];
        EXPECT_EQ(fn().stringFilter(c.source, out, c.qualifiers), static_cast<int>(std::strlen(c.filtered)));
        EXPECT_STREQ(out, c.filtered) << c.source;
    }
}

// The return value says whether the comparison could run, and the result argument says how it came
// out. Unequal strings therefore still return true.
TEST(StringFunctions, Compare)
{
    // The flags apply to both sides before they are compared, so strings of different length can
    // match: "A 1-B" loses its blank and hyphen and is folded to "a1b".
    const struct {
        const char* a;
        const char* b;
        uint32_t qualifiers;
        StringOpResultType result;
    } cases[] = {
        {"ABC", "abc", 0, STRING_OP_NOT_EQUAL},
        {"ABC", "abc", QUAL_IGNORE_CASE, STRING_OP_EQUAL},
        {"A 1-B", "a1b", QUAL_IGNORE_CASE | QUAL_IGNORE_SPECIAL | QUAL_IGNORE_WHITESPACE, STRING_OP_EQUAL},
        {"ab12", "ab", QUAL_IGNORE_NUMERIC, STRING_OP_EQUAL},
        {"", "", 0, STRING_OP_EQUAL},
    };
    for (const auto& c : cases) {
        // Starts at a value no row expects, so a call that leaves the result unwritten fails the
        // check below.
        StringOpResultType result = STRING_OP_NO_BUFFER;
        EXPECT_TRUE(fn().stringCompare(c.a, c.b, c.qualifiers, result));
        EXPECT_EQ(result, c.result) << c.a << " / " << c.b;
    }
    // With explicit work buffers both must be given. One null pointer makes the call return false
    // with STRING_OP_NO_BUFFER, even though the two strings are equal.
    char work[8];
    StringOpResultType result = STRING_OP_EQUAL;
    EXPECT_FALSE(fn().stringCompare("a", "a", 0, result, work, nullptr));
    EXPECT_EQ(result, STRING_OP_NO_BUFFER);
    EXPECT_FALSE(fn().stringCompare("a", "a", 0, result, nullptr, work));
    EXPECT_EQ(result, STRING_OP_NO_BUFFER);
}

// A '1' in the mask compares that position and a '0' skips it. "ABCD" against "AXCY" differs at
// positions 1 and 3, so mask "1010" finds them equal while "1111" does not. The marks show '*'
// where a position passed and the character of the first string where it failed, hence "*B*D".
TEST(StringFunctions, MaskedCompare)
{
    const struct {
        const char* a;
        const char* b;
        const char* mask;
        uint32_t qualifiers;
        bool equal;
        const char* marks;  // null: the mark buffer is not touched
    } cases[] = {
        {"ABCD", "AXCY", "1010", 0, true, "****"},
        {"ABCD", "AXCY", "1111", 0, false, "*B*D"},
        {"ABCD", "AXCY", "111", 0, false, nullptr},   // wrong mask length: plain equality
        {"ABCD", "ABCD", "11", 0, true, nullptr},
        {"ABCD", "ABC", "1111", 0, false, nullptr},   // different lengths
        {"abcd", "ABCD", "1111", 0, false, "abcd"},
        {"abcd", "ABCD", "1111", QUAL_IGNORE_CASE, true, "****"},
        {"a b", "ab", "111", QUAL_IGNORE_WHITESPACE, false, nullptr},  // only case folding applies
        {"ABCD", "AXCY", nullptr, 0, false, nullptr},
        {"", "", "", 0, true, nullptr},
    };
    for (const auto& c : cases) {
        char marks[16];
        // The fill makes an untouched mark buffer recognisable. Rows with null marks are those
        // decided without the mask, by plain equality or by a length difference, and the two empty
        // strings.
        std::memset(marks, '#', sizeof marks);
        EXPECT_EQ(fn().maskedStringCompare(c.a, c.b, c.mask, c.qualifiers, marks, sizeof marks), c.equal)
            << c.a << " / " << c.b << " / " << (c.mask ? c.mask : "null");
        // Marks are compared as a terminated string, so the terminator written after them is
        // checked too.
        if (c.marks != nullptr) {
            EXPECT_STREQ(marks, c.marks);
        } else {
            EXPECT_EQ(marks[0], '#');
        }
    }
    // A mark buffer no larger than the length gets no marks.
    char small[4] = {'#', '#', '#', '#'};
    // Four marks need five bytes with the terminator. With four bytes the marks are left out, but
    // the comparison itself still gives its answer.
    EXPECT_FALSE(fn().maskedStringCompare("ABCD", "AXCY", "1111", 0, small, sizeof small));
    EXPECT_EQ(small[0], '#');
    // Marks are optional: a null buffer with size 0 must still give the plain verdict.
    EXPECT_FALSE(fn().maskedStringCompare("ABCD", "AXCY", "1111", 0, nullptr, 0));
}

// The position counts in the text after filtering, not in the original. In "ab c d" without
// whitespace the text is "abcd" and the pattern "cd", found at 2; with no flags "c d" is found at
// 3. An empty pattern is found at 0, and a miss gives -1.
TEST(StringFunctions, FindSubstring)
{
    const struct {
        const char* text;
        const char* pattern;
        uint32_t qualifiers;
        int position;
    } cases[] = {
        {"ab c d", "c d", QUAL_IGNORE_WHITESPACE, 2},
        {"ab c d", "c d", 0, 3},
        {"abcabc", "CA", QUAL_IGNORE_CASE, 2},
        {"abcabc", "CA", 0, -1},
        {"abc", "", 0, 0},
        {"", "a", 0, -1},
    };
    for (const auto& c : cases) {
        // 99 is no expected position, so this shows that the position is written on a miss as
        // well.
        int position = 99;
        // The return value must agree with the position: true from 0 upwards, false for -1.
        EXPECT_EQ(fn().findSubstring(c.text, c.pattern, c.qualifiers, position), c.position >= 0)
            << c.text << " / " << c.pattern;
        EXPECT_EQ(position, c.position) << c.text << " / " << c.pattern;
    }
}

// A field is picked by the identifier it starts with, and QUAL_REMOVE_ADC_ID cuts that identifier
// off the result. In an envelope the separators bound the field, while plain mode checks the
// identifier at the start of the message and returns everything from there, separators included.
TEST(StringFunctions, EnvelopeFields)
{
    // The literals are split because a hex escape takes in all hex digits that follow: "\x1D"
    // directly before "05" or "1P" would be read as a longer escape. This string lacks the RS
    // after "[)>", the next one has 05 in place of 06.
    const std::string plainForm = std::string("[)>") + "06\x1D" + "1PABC\x1D" + "Q12\x1E\x04";
    const std::string otherFormat = std::string("[)>\x1E") + "05\x1D" + "Q12\x1D\x04";
    // Four header characters and five of data make nine, so despite its proper header this message
    // is handled in plain mode.
    const std::string nineChars = std::string("[)>\x1E") + "Q1234";
    // Some expected fields point into the strings declared above, which must therefore outlive the
    // table and stay unchanged. Capacity example: "Q12" needs 4 bytes with its terminator, while
    // "12" needs 3 and is refused at 2.
    const struct {
        std::string message;
        const char* id;
        uint32_t qualifiers;
        unsigned capacity;
        bool ok;
        const char* field;
    } cases[] = {
        {kEnvelope, "Q", 0, 32, true, "Q12"},
        {kEnvelope, "Q", QUAL_REMOVE_ADC_ID, 32, true, "12"},
        {kEnvelope, "1p", 0, 32, false, ""},
        {kEnvelope, "1p", QUAL_IGNORE_CASE, 32, true, "1PABC"},
        {kEnvelope, "X", 0, 32, false, ""},
        {kEnvelope, "\x04", 0, 32, true, "\x04"},  // EOT is no separator
        // The field and its terminator must fit; with the identifier left
        // out, the whole field must still not exceed the capacity.
        {kEnvelope, "Q", 0, 3, false, ""},
        {kEnvelope, "Q", 0, 4, true, "Q12"},
        {kEnvelope, "Q", QUAL_REMOVE_ADC_ID, 3, true, "12"},
        {kEnvelope, "Q", QUAL_REMOVE_ADC_ID, 2, false, ""},
        {otherFormat, "Q", 0, 32, false, ""},
        // Without the RS after the header: plain mode.
        {plainForm, "[)>", 0, 32, true, plainForm.c_str()},
        {plainForm, "[)>", QUAL_REMOVE_ADC_ID, 32, true, plainForm.c_str() + 3},
        {nineChars, "[)>", 0, 32, true, nineChars.c_str()},  // 9 characters: plain mode
        {"Q12", "q", QUAL_IGNORE_CASE | QUAL_REMOVE_ADC_ID, 32, true, "12"},
        {"Q12", "Q123", 0, 32, false, ""},
        {"", "Q", 0, 32, false, ""},
        {"Q12", "", 0, 32, false, ""},
        // Plain mode keeps to the capacity too.
        {"Q12345", "Q", 0, 6, false, ""},
        {"Q12345", "Q", 0, 7, true, "Q12345"},
        {"Q12345", "Q", QUAL_REMOVE_ADC_ID, 6, true, "12345"},
    };
    for (const auto& c : cases) {
        // The identifier and flags come from the row, while the capacity is run()'s own copy, so
        // the row stays as it was for the checks below.
        const Output out = run(c.capacity, [&](char* output, unsigned& capacity) {
            return fn().parseADCString(c.message.c_str(), c.id, c.qualifiers, output, capacity);
        });
        EXPECT_EQ(out.ok, c.ok) << c.id << " cap " << c.capacity;
        EXPECT_EQ(out.text, c.field) << c.id << " cap " << c.capacity;
        // The capacity comes back as the length without the terminator: 3 for "Q12", 2 for "12",
        // and 0 after any failure.
        EXPECT_EQ(out.capacity, c.ok ? std::strlen(c.field) : 0u);
    }
}

// Removal goes on until the pattern no longer occurs, including where a cut joins its halves:
// "aabbx" becomes "abx" and then "x". The source itself must fit with its terminator, even if the
// result is shorter, so "hello" needs 6 bytes although "heo" would need 4.
TEST(StringFunctions, RemoveSubstring)
{
    const struct {
        const char* source;
        const char* pattern;
        unsigned capacity;
        bool removed;
        const char* result;
    } cases[] = {
        {"aabbx", "ab", 16, true, "x"},
        {"ababab", "ab", 16, true, ""},
        {"xaabbaby", "ab", 16, true, "xy"},
        {"hello", "xyz", 16, false, "hello"},
        {"hello", "", 16, false, "hello"},
        {"abcab", "abc", 16, true, "ab"},
        {"hello", "l", 5, false, ""},  // the source does not fit
        {"hello", "l", 6, true, "heo"},
    };
    for (const auto& c : cases) {
        const Output out = run(c.capacity, [&](char* output, unsigned& capacity) {
            return fn().removeSubstring(c.source, c.pattern, 0, output, capacity);
        });
        // False has two meanings here. When nothing matched, the source is still copied out whole;
        // when the source does not fit, the text is empty.
        EXPECT_EQ(out.ok, c.removed) << c.source << " - " << c.pattern;
        EXPECT_EQ(out.text, c.result) << c.source << " - " << c.pattern;
        // Compared with the result length whatever the return value, since "hello" with nothing to
        // remove returns false and still reports 5.
        EXPECT_EQ(out.capacity, std::strlen(c.result));
    }
}

// Removing and keeping treat the edges differently. Removing five or more of five characters
// fails, but keeping nine of five is cut down to the whole string, and keeping none succeeds with
// an empty text.
TEST(StringFunctions, Trims)
{
    enum Op { REMOVE_FIRST, REMOVE_LAST, KEEP_FIRST, KEEP_LAST };
    // Capacity is measured against the result and its terminator, not the source: "abcde" without
    // its first two characters is "cde", refused with 3 bytes and accepted with 4.
    const struct {
        Op op;
        const char* source;
        unsigned n;
        unsigned capacity;
        bool ok;
        const char* result;
    } cases[] = {
        {REMOVE_FIRST, "abcde", 2, 16, true, "cde"},
        {REMOVE_FIRST, "abcde", 5, 16, false, ""},  // removing everything fails
        {REMOVE_FIRST, "abcde", 9, 16, false, ""},
        {REMOVE_FIRST, "", 0, 16, false, ""},
        {REMOVE_FIRST, "abcde", 2, 3, false, ""},
        {REMOVE_FIRST, "abcde", 2, 4, true, "cde"},
        {REMOVE_LAST, "abcde", 2, 16, true, "abc"},
        {REMOVE_LAST, "abcde", 5, 16, false, ""},
        {REMOVE_LAST, "abcde", 0, 5, false, ""},
        {KEEP_FIRST, "abcde", 2, 16, true, "ab"},
        {KEEP_FIRST, "abcde", 9, 16, true, "abcde"},
        {KEEP_FIRST, "abcde", 9, 5, false, ""},
        {KEEP_FIRST, "abcde", 2, 2, false, ""},
        {KEEP_FIRST, "abcde", 2, 3, true, "ab"},
        {KEEP_FIRST, "", 3, 1, true, ""},
        {KEEP_LAST, "abcde", 2, 16, true, "de"},
        {KEEP_LAST, "abcde", 9, 16, true, "abcde"},
        {KEEP_LAST, "abcde", 0, 16, true, ""},
        {KEEP_LAST, "abcde", 4, 4, false, ""},
    };
    for (const auto& c : cases) {
        const Output out = run(c.capacity, [&](char* output, unsigned& capacity) {
            switch (c.op) {
                case REMOVE_FIRST:
                    return fn().removeFirstNChars(c.source, c.n, 0, output, capacity);
                case REMOVE_LAST:
                    return fn().removeLastNChars(c.source, c.n, 0, output, capacity);
                case KEEP_FIRST:
                    return fn().keepFirstNChars(c.source, c.n, 0, output, capacity);
                // Stands for KEEP_LAST. As the default branch it also makes the lambda return on
                // each path.
                default:
                    return fn().keepLastNChars(c.source, c.n, 0, output, capacity);
            }
        });
        EXPECT_EQ(out.ok, c.ok) << c.op << " " << c.source << " " << c.n << " cap " << c.capacity;
        EXPECT_EQ(out.text, c.result) << c.op << " " << c.source << " " << c.n;
        // A successful empty result and a failure both give 0 here, so the check of ok above is
        // what tells them apart.
        EXPECT_EQ(out.capacity, c.ok ? std::strlen(c.result) : 0u);
    }
}

TEST(StringFunctions, ControlCharsAndJoining)
{
    // The length is computed without writing: other characters count one and each control
    // character counts the length of the replacement. "A\r\nB" with "#" is 2 + 2 = 4, with an
    // empty replacement 2, and "A\x7F" with "<DEL>" is 1 + 5 = 6.
    EXPECT_EQ(fn().controlCharsStringLength("A\r\nB", "#", 0), 4u);
    EXPECT_EQ(fn().controlCharsStringLength("A\r\nB", "", 0), 2u);
    EXPECT_EQ(fn().controlCharsStringLength("A\x7F", "<DEL>", 0), 6u);
    EXPECT_EQ(fn().controlCharsStringLength("", "#", 0), 0u);

    // Replacement may lengthen the text, so the capacity must cover the new length and the
    // terminator: "A##B" fails with 4 bytes and fits in 5.
    const struct {
        const char* source;
        const char* replacement;
        unsigned capacity;
        bool ok;
        const char* result;
    } cases[] = {
        {"A\r\nB", "#", 16, true, "A##B"},
        {"A\r\nB", "", 16, true, "AB"},
        {"A\tB\x7F", "<>", 16, true, "A<>B<>"},
        {"A\r\nB", "#", 4, false, ""},
        {"A\r\nB", "#", 5, true, "A##B"},
    };
    for (const auto& c : cases) {
        const Output out = run(c.capacity, [&](char* output, unsigned& capacity) {
            return fn().replaceControlChars(c.source, c.replacement, 0, output, capacity);
        });
        EXPECT_EQ(out.ok, c.ok) << c.replacement << " cap " << c.capacity;
        EXPECT_EQ(out.text, c.result);
        EXPECT_EQ(out.capacity, c.ok ? std::strlen(c.result) : 0u);
    }

    // Three and two characters need six bytes with the terminator. One byte less must give an
    // empty text and length 0, not a shortened string.
    Output out = run(5, [](char* output, unsigned& capacity) {
        return fn().concatenateStrings("abc", "de", 0, output, capacity);
    });
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(out.capacity, 0u);
    out = run(6, [](char* output, unsigned& capacity) {
        return fn().concatenateStrings("abc", "de", 0, output, capacity);
    });
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.text, "abcde");
    EXPECT_EQ(out.capacity, 5u);
}

// Capacity 0 returns false at once and touches nothing.
TEST(StringFunctions, CapacityZeroTouchesNothing)
{
    // Each lambda has a type of its own, so std::function is what lets them share one array. The
    // inputs would succeed with enough room, which leaves the capacity as the reason for the
    // refusal.
    const std::function<bool(char*, unsigned&)> ops[] = {
        [](char* o, unsigned& c) { return fn().parseADCString(kEnvelope.c_str(), "Q", 0, o, c); },
        [](char* o, unsigned& c) { return fn().removeSubstring("ab", "a", 0, o, c); },
        [](char* o, unsigned& c) { return fn().removeFirstNChars("ab", 1, 0, o, c); },
        [](char* o, unsigned& c) { return fn().removeLastNChars("ab", 1, 0, o, c); },
        [](char* o, unsigned& c) { return fn().keepFirstNChars("ab", 1, 0, o, c); },
        [](char* o, unsigned& c) { return fn().keepLastNChars("ab", 1, 0, o, c); },
        [](char* o, unsigned& c) { return fn().replaceControlChars("a\n", "#", 0, o, c); },
        [](char* o, unsigned& c) { return fn().concatenateStrings("a", "b", 0, o, c); },
    };
    for (const auto& op : ops) {
        // With capacity 0 the guard zone starts at the first byte, so even a lone terminator would
        // be noticed.
        const Output out = run(0, op);
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(out.untouched);
        EXPECT_EQ(out.capacity, 0u);
    }
}

// Runs through all 256 byte values, so the classes are also pinned for control characters and for
// bytes from 128, whatever the locale.
TEST(StringFunctions, CharacterClasses)
{
    for (int b = 0; b < 256; ++b) {
        // The conversion keeps values from 128 positive; a signed char could turn them negative.
        const auto c = static_cast<unsigned char>(b);
        const bool upper = b >= 'A' && b <= 'Z';
        const bool alpha = upper || (b >= 'a' && b <= 'z');
        const bool digit = b >= '0' && b <= '9';
        // Only tab and blank count as white space. Line feed and carriage return do not, and fall
        // under special and control.
        const bool white = b == 9 || b == 32;
        EXPECT_EQ(StringFunctions::stringIsTab(c), b == 9) << b;
        EXPECT_EQ(StringFunctions::stringIsSpace(c), b == 32) << b;
        EXPECT_EQ(StringFunctions::stringIsWhiteSpace(c), white) << b;
        EXPECT_EQ(StringFunctions::stringIsAlpha(c), alpha) << b;
        EXPECT_EQ(StringFunctions::stringIsUpper(c), upper) << b;
        EXPECT_EQ(StringFunctions::stringIsNumeric(c), digit) << b;
        // Special is whatever is neither letter nor digit, which takes in blanks, control
        // characters and bytes from 128. The next check takes tab and blank out again, so the
        // "WithWhiteSpace" variant is the narrower one.
        EXPECT_EQ(StringFunctions::stringIsSpecial(c), !alpha && !digit) << b;
        EXPECT_EQ(StringFunctions::stringIsSpecialWithWhiteSpace(c), !alpha && !digit && !white) << b;
        EXPECT_EQ(StringFunctions::stringIsControl(c), b < 32 || b == 127) << b;
        // Upper case letters lie 32 below their lower case forms, as 'A' is 65 and 'a' is 97.
        // Other bytes must come back unchanged.
        EXPECT_EQ(StringFunctions::stringToLower(c), upper ? b + 32 : b) << b;
    }
    // The array has no terminator, so the string comparison relies on the call to write one: 'X'
    // goes to index 1 and the terminator to index 2.
    char buffer[4] = {'a', 'b', 'c', 'd'};
    StringFunctions::markResultString(buffer, 1, 'X');
    EXPECT_STREQ(buffer, "aX");
    EXPECT_EQ(StringFunctions::getInstance(), StringFunctions::getInstance());
}

}  // namespace string_functions_test
