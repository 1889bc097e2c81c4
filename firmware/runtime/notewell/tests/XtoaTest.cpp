// Number-to-text and case functions.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "runtime/notewell/Xtoa.h"

namespace lmsx {
namespace {

// Runs the number-to-text and case functions over tables of inputs with known results, and checks
// that the returned pointer is the caller's own buffer. Number rows go through convert, which
// picks the function under test, and are compared as text. Text rows are copied first, because
// stricmp rewrites both arguments.
enum class Fn { Itoa, Ltoa, Ultoa };

struct NumberCase {
    Fn fn;
    // 64 bits wide so that one field can carry both INT_MIN and 4294967295; convert narrows it to
    // the argument type of the tested function.
    int64_t value;
    int radix;
    const char* expected;
};

std::string convert(const NumberCase& c, char* buffer) {
    switch (c.fn) {
    case Fn::Itoa:
        return itoa(static_cast<int>(c.value), buffer, c.radix);
    case Fn::Ltoa:
        return ltoa(static_cast<int32_t>(c.value), buffer, c.radix);
    case Fn::Ultoa:
        return ultoa(static_cast<uint32_t>(c.value), buffer, c.radix);
    }
    return "";
}

// Outside radix ten the 32-bit pattern is written unsigned: -255 in radix 16 is 4294967296 - 255 =
// 4294967041, or ffffff01. Radix 0, 1 and 37 expect an empty text.
TEST(Xtoa, WritesDigitsSignOnlyInRadixTen) {
    const NumberCase cases[] = {
        {Fn::Itoa, -255, 10, "-255"},
        {Fn::Itoa, -255, 16, "ffffff01"},
        {Fn::Itoa, 0, 10, "0"},
        {Fn::Itoa, INT_MIN, 10, "-2147483648"},
        {Fn::Itoa, INT_MAX, 16, "7fffffff"},
        {Fn::Itoa, -1, 2, "11111111111111111111111111111111"},
        {Fn::Itoa, 35, 36, "z"},
        {Fn::Ltoa, -1, 16, "ffffffff"},
        {Fn::Ltoa, -42, 10, "-42"},
        {Fn::Ltoa, INT32_MIN, 8, "20000000000"},
        {Fn::Ultoa, 255, 2, "11111111"},
        {Fn::Ultoa, 4294967295u, 10, "4294967295"},
        {Fn::Ultoa, 4294967295u, 36, "1z141z3"},
        {Fn::Itoa, 5, 1, ""},
        {Fn::Itoa, 5, 37, ""},
        {Fn::Ultoa, 5, 0, ""},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " in radix " << c.radix);
        char buffer[34];
        // With no zero byte in the buffer beforehand, the empty text for a refused radix has to
        // come from a terminator the function wrote.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(convert(c, buffer), c.expected);
    }
}

TEST(Xtoa, ReturnsTheCallersBuffer) {
    char buffer[34];
    EXPECT_EQ(itoa(7, buffer, 10), buffer);
    EXPECT_EQ(ultoa(7, buffer, 10), buffer);
}

TEST(Strlwr, LowerCasesInPlace) {
    // The byte C4 hex lies outside ASCII A to Z and has to come back unchanged.
    char text[] = "MiXeD 123 \xC4Z";
    EXPECT_EQ(strlwr(text), text);
    EXPECT_STREQ(text, "mixed 123 \xC4z");
}

struct CompareCase {
    const char* a;
    const char* b;
    int sign;
    const char* lowerA;
    const char* lowerB;
};

TEST(Stricmp, ComparesCaseBlindAndLowerCasesBothTexts) {
    const CompareCase cases[] = {
        {"ABC", "abc", 0, "abc", "abc"},
        {"abd", "ABC", 1, "abd", "abc"},
        {"A", "ab", -1, "a", "ab"},
        {"", "", 0, "", ""},
        {"Tffs0", "TFFS", 1, "tffs0", "tffs"},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        std::string a = c.a;
        std::string b = c.b;
        const int result = stricmp(a.data(), b.data());
        // Reduces the result to -1, 0 or 1, so the test fixes its sign but not its size.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
        EXPECT_EQ(a, c.lowerA);
        EXPECT_EQ(b, c.lowerB);
    }
}

}  // namespace
}  // namespace lmsx
