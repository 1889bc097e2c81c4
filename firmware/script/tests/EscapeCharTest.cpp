#include "script/EscapeChar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TclshRunner.h"

namespace escape_char_test {

using namespace lmsx;

// Add_Escape_Char into a buffer of `size` bytes; the buffer's contents up
// to the result (or the whole buffer for -1).
struct Written {
    int count;
    std::string text;
    std::vector<char> buffer;
};

Written escapeInto(const std::string& source, size_t size, char fill = '#')
{
    Written w{0, {}, std::vector<char>(size + 8, fill)};
    w.count = Add_Escape_Char(source.c_str(), w.buffer.data(), w.buffer.data() + size - 1);
    if (w.count >= 0) {
        w.text.assign(w.buffer.data(), static_cast<size_t>(w.count));
    }
    return w;
}

std::string escaped(const std::string& source)
{
    return escapeInto(source, source.size() * 4 + 1).text;
}

std::string unescaped(const std::string& text)
{
    std::vector<char> buffer(text.size() + 1);
    const int count = Remove_Escape_Char(text.c_str(), buffer.data(), buffer.data() + text.size());
    return count < 0 ? std::string("<fail>") : std::string(buffer.data(), static_cast<size_t>(count));
}

std::string allBytesFrom1()
{
    std::string bytes;
    for (int b = 1; b < 256; ++b) {
        bytes += static_cast<char>(b);
    }
    return bytes;
}

TEST(EscapeChar, EscapedFormsByByte)
{
    struct Case {
        std::string source;
        std::string expected;
    };
    const Case cases[] = {
        {"a{b\"c", "a\\173b\\\"c"},
        {"\xC8", "\\310"},
        {"}", "\\175"},
        {"\\", "\\\\"},
        {"\n\t\r", "\\n\\t\\r"},
        {"$[x]", "\\$\\[x\\]"},
        {"\x01\x1F\x7F\xFF", "\\001\\037\\177\\377"},
        {" ~#;", " ~#;"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escaped(c.source), c.expected) << c.source;
        EXPECT_EQ(unescaped(c.expected), c.source) << c.expected;
        EXPECT_EQ(Strlen_w_Escape_Char(c.source.c_str()), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Strlen_wo_Escape_Char(c.expected.c_str()), static_cast<int>(c.source.size()));
    }
}

TEST(EscapeChar, EveryByteRoundTripsAndLengthsAgree)
{
    for (int b = 1; b < 256; ++b) {
        const std::string source = std::string("x") + static_cast<char>(b) + "y";
        const std::string text = escaped(source);
        EXPECT_EQ(Strlen_w_Escape_Char(source.c_str()), static_cast<int>(text.size())) << b;
        // Bytes of 128 and more escape as \2xx and \3xx and count as one.
        EXPECT_EQ(Strlen_wo_Escape_Char(text.c_str()), 3) << b;
        EXPECT_EQ(unescaped(text), source) << b;
    }
}

TEST(EscapeChar, ReadingEscapes)
{
    struct Case {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"\\x", "x"},
        {"\\{\\}", "{}"},
        {"\\000", std::string(1, '\0')},
        {"\\0411", "!1"},        // three digits at most
        {"\\3", "\x03"},         // a cut-off octal escape reads no further
        {"a\\", std::string("a") + '\0'},  // a final backslash gives a zero byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unescaped(c.text), c.bytes) << c.text;
        EXPECT_EQ(Strlen_wo_Escape_Char(c.text.c_str()), static_cast<int>(c.bytes.size())) << c.text;
    }
}

TEST(EscapeChar, OutputLimits)
{
    char buffer[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(Add_Escape_Char("a", nullptr, buffer), -1);
    EXPECT_EQ(Add_Escape_Char("a", buffer, nullptr), -1);
    EXPECT_EQ(Add_Escape_Char("a", buffer + 1, buffer), -1);
    EXPECT_EQ(Remove_Escape_Char("a", buffer + 1, buffer), -1);
    EXPECT_EQ(Add_Escape_Char("", buffer, buffer), 0);
    EXPECT_EQ(buffer[0], '\0');

    // Room for everything but the terminator: the last character gives way.
    Written w = escapeInto("abc", 3);
    EXPECT_EQ(w.count, 2);
    EXPECT_EQ(std::string(w.buffer.data()), "ab");
    EXPECT_EQ(w.buffer[3], '#');

    // An octal escape that does not fit fails.
    w = escapeInto("ab{", 6);
    EXPECT_EQ(w.count, -1);
    w = escapeInto("ab{", 7);
    EXPECT_EQ(w.count, 6);
}

// However small the buffer, the text stays inside it, is terminated, and is
// a prefix of the full escaped form made of whole escapes, so that Tcl never
// sees a backslash that swallows the closing quote.
TEST(EscapeChar, TruncationKeepsWholeEscapes)
{
    const std::string source = "a\"b\\c$";
    const std::string full = escaped(source);
    for (size_t size = 1; size <= full.size() + 1; ++size) {
        const Written w = escapeInto(source, size);
        ASSERT_GE(w.count, 0) << size;
        EXPECT_LT(static_cast<size_t>(w.count), size);
        EXPECT_EQ(w.buffer[static_cast<size_t>(w.count)], '\0');
        EXPECT_EQ(w.buffer[size], '#') << "written beyond the limit at size " << size;
        EXPECT_EQ(full.compare(0, w.text.size(), w.text), 0) << size;
        const std::string decoded = unescaped(w.text);
        EXPECT_EQ(source.compare(0, decoded.size(), decoded), 0) << size << ": " << w.text;
        EXPECT_EQ(escaped(decoded), w.text) << size;
    }
}

// Tcl reads the escaped text between double quotes back to the same bytes;
// its \000 is the zero byte that a C string cannot carry.
TEST(EscapeChar, TclDecodesEveryByte)
{
    if (!tclsh_runner::tclshAvailable()) {
        GTEST_SKIP() << "tclsh8.6 not installed";
    }
    const std::string source = allBytesFrom1();
    const std::string text = escaped(source);
    ASSERT_EQ(text.find_first_of("{}\n\r"), std::string::npos);
    const std::string script = "fconfigure stdout -translation binary\n"
                               "set s \"" + text + "\\000\"\n"
                               "puts -nonewline [encoding convertto iso8859-1 $s]\n";
    int status = -1;
    const std::string output = tclsh_runner::runTclScript(script, &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output, source + std::string(1, '\0'));
    EXPECT_EQ(unescaped(text + "\\000"), source + std::string(1, '\0'));
}

}  // namespace escape_char_test
