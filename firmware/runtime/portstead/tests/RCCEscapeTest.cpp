// The remote command channel's escaped text form, both ways.
#include <gtest/gtest.h>

#include <string>

#include "runtime/portstead/RCCEscape.h"

namespace lmsx {
namespace {

// Cuts the result at the terminator that rccOutAddEscChar writes. A raw zero byte comes out as the
// four characters \x00, so it cannot end the text early. Needs a nonempty raw: with a count of 0
// nothing is written, and the '#' filler would come back.
std::string escape(const std::string& raw, int size = 1024) {
    std::string out(static_cast<size_t>(size), '#');
    rccOutAddEscChar(raw.data(), static_cast<int>(raw.size()), out.data(), size);
    return out.c_str();
}

// The size leaves out the terminator, hence the extra byte: size 4 yields "ABCD" with the zero at
// index 4. The returned count sets the length, so a decoded zero byte survives.
std::string unescape(const std::string& text, int size = 64) {
    std::string out(static_cast<size_t>(size) + 1, '#');
    const int n = rccDelimRemoveEscChar(text.data(), static_cast<int>(text.size()), out.data(), size);
    EXPECT_EQ(out[static_cast<size_t>(n)], '\0');
    return out.substr(0, static_cast<size_t>(n));
}

TEST(RCCEscape, EscapesEveryByteOutsidePrintableAsciiAndTheQuotes) {
    const struct {
        std::string raw;
        const char* escaped;
    } cases[] = {
        {"AB 1~", "AB 1~"},
        {std::string("\t") + "A\\", "\\x09A\\x5C"},
        {"\r\n", "\\x0D\\x0A"},
        {"say \"hi\"", "say \\x22hi\\x22"},
        {std::string(1, '\0') + "\x7f\xff", "\\x00\\x7F\\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(escape(c.raw), c.escaped);
        // The length includes the terminator: "\r\n" takes 8 characters plus 1, so 9.
        EXPECT_EQ(rccStrLenWithEscChar(c.raw.data(), static_cast<int>(c.raw.size())),
                  static_cast<int>(std::string(c.escaped).size()) + 1);
    }
}

TEST(RCCEscape, LengthOfNothingAndOfANegativeCount) {
    EXPECT_EQ(rccStrLenWithEscChar("x", 0), 0);
    EXPECT_EQ(rccStrLenWithEscChar("x", -3), 1);
}

// Here the size includes the terminator, and an escape is written whole or left out. After "A",
// \x0D needs four characters plus the terminator, so size 5 stops at "A" and size 6 holds both.
TEST(RCCEscape, OutputStopsWhereTheNextCharacterWouldNotFit) {
    const struct {
        int size;
        const char* expected;
    } cases[] = {
        {1, ""}, {2, "A"}, {5, "A"}, {6, "A\\x0D"}, {7, "A\\x0DB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string out(16, '#');
        rccOutAddEscChar("A\rB", 3, out.data(), c.size);
        EXPECT_STREQ(out.c_str(), c.expected);
        EXPECT_EQ(out[static_cast<size_t>(c.size)], '#') << "wrote past the buffer";
    }
    // With no room or no input not even a terminator is written, so the caller's buffer keeps its
    // old content.
    std::string untouched(4, '#');
    rccOutAddEscChar("A", 1, untouched.data(), 0);
    rccOutAddEscChar("A", 0, untouched.data(), 4);
    EXPECT_EQ(untouched, "####");
}

TEST(RCCEscape, DelimiterTextsTurnIntoBytes) {
    // Hex digits may be in either case. An unknown or incomplete escape stays as typed, backslash
    // included.
    const struct {
        const char* text;
        std::string raw;
    } cases[] = {
        {"\\x0D\\x0A", "\r\n"},
        {"\\x0d\\x0a", "\r\n"},
        {"\\r\\n\\t", "\r\n\t"},
        {"\\\\\\\"", "\\\""},
        {"\\q", "\\q"},
        {"\\x4", "\\x4"},
        {"\\xG1", "\\xG1"},
        {"END\\", "END\\"},
        {"\\x00", std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(unescape(c.text), c.raw);
    }
}

TEST(RCCEscape, DelimiterConversionStopsAtTheDestinationSize) {
    EXPECT_EQ(unescape("ABCDEF", 4), "ABCD");
    EXPECT_EQ(unescape("\\x41\\x42\\x43", 2), "AB");
    char out[4] = {'#', '#', '#', '#'};
    // A count of 0 leaves the buffer alone, while a negative one still writes the terminator; both
    // return 0.
    EXPECT_EQ(rccDelimRemoveEscChar("AB", 0, out, 3), 0);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(rccDelimRemoveEscChar("AB", -1, out, 3), 0);
    EXPECT_EQ(out[0], '\0');
}

TEST(RCCEscape, EscapedBytesReadBackUnchanged) {
    std::string every;
    for (int b = 0; b < 256; ++b) {
        every.push_back(static_cast<char>(b));
    }
    const std::string texts[] = {every, "plain", "\r\n", "\"\\\"", std::string("\x01\x1f\x20\x7e\x7f", 5)};
    for (const std::string& raw : texts) {
        const std::string escaped = escape(raw);
        // Equal lengths show that the 1024-byte buffer did not cut the text, which the round trip
        // below relies on.
        ASSERT_EQ(static_cast<int>(escaped.size()) + 1, rccStrLenWithEscChar(raw.data(), static_cast<int>(raw.size())));
        EXPECT_EQ(unescape(escaped, 1024), raw);
    }
}

}  // namespace
}  // namespace lmsx
