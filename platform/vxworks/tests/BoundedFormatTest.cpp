// Console formatting in bounded pieces: the same text as printf below the
// limit, and at most the limit and the mark for any format, however wide.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "vxworks/boundedFormat.h"

namespace {

// Runs formatInPieces through a variadic wrapper that joins the pieces it hands on, and compares
// the text and the returned count with what vsnprintf gives for the same arguments. The wrapper
// also keeps the length of the longest piece, so that the tests of cut output can hold it against
// kPrintPiece. Above the limit the expected text is the first kPrintLimit characters and then the
// mark, built by hand where printf itself would have to produce some 2 GiB.
struct Printed {
    std::string text;
    int result = 0;
    size_t largestPiece = 0;
};

Printed printed(const char* format, ...)
{
    Printed out;
    va_list args;
    va_start(args, format);
    out.result = formatInPieces(format, args, [&out](const char* text, size_t length) {
        // Spoils errno as soon as a piece is out, so a later %m names the right error only if
        // formatInPieces keeps the value from its entry.
        errno = EAGAIN;  // as a console's write may leave it
        out.text.append(text, length);
        out.largestPiece = std::max(out.largestPiece, length);
    });
    va_end(args);
    return out;
}

// Measures with a null buffer, then formats into a string of that size. Output longer than INT_MAX
// makes vsnprintf return a negative count, so such formats cannot be used here.
std::string byPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the second pass needs its own copy, taken beforehand.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    // One byte more than n, for the terminator vsnprintf writes: "abc" needs 4 bytes, and the
    // resize below brings the text back to 3.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    va_end(args);
    text.resize(static_cast<size_t>(n));
    return text;
}

// The same text and count as snprintf gives.
template <typename... Args>
void expectAsPrintf(const char* format, Args... args)
{
    // printf's text has to come first: printed may leave errno at EAGAIN, and a %m formatted after
    // that would expect the wrong error.
    const std::string expected = byPrintf(format, args...);
    const Printed got = printed(format, args...);
    EXPECT_EQ(got.text, expected) << format;
    EXPECT_EQ(got.result, static_cast<int>(expected.size())) << format;
}

const std::string kMark = kPrintCutMark;

TEST(BoundedFormat, FormatsAsPrintfDoes)
{
    expectAsPrintf("plain text, no conversion\n");
    expectAsPrintf("");
    expectAsPrintf("%d|%+05d|%-6i|% d|%x|%#X|%#o|%u", -42, 42, 7, 3, 255u, 255u, 8u, 4000000000u);
    // 300 and 70000 are too big for their length modifiers and must be narrowed as printf does, to
    // 44 and 4464.
    expectAsPrintf("%hhd %hd %ld %lld %qd %jd %zu %zd %td %Lu", 300, 70000, -5L, 1LL << 40, -3LL, INTMAX_MIN, SIZE_MAX,
                   static_cast<ssize_t>(-1), static_cast<ptrdiff_t>(-9), 18446744073709551615ULL);
    expectAsPrintf("%f %.2f %10.3e %-10g| %G %a %Lf %.0Le %lf", 3.14159, 2.005, 12345.678, 0.0001, 1e20, 1.5,
                   static_cast<long double>(1) / 3, static_cast<long double>(1e300) * 1e300, 2.5);
    expectAsPrintf("[%s] [%s] [%10s] [%-10s] [%.2s] [%c] [%5c] [%ls] [%lc]", "text", "", "right", "left", "cut", 'x',
                   'y', L"wide", static_cast<wint_t>(L'w'));
    // A negative width from an argument means left-justified, so -6 pads 42 on its right; a
    // negative precision counts as none.
    expectAsPrintf("[%*d] [%-*d] [%*d] [%.*f] [%.*d] [%*.*s]", 6, 42, 6, 42, -6, 42, 2, 3.14159, -1, 7, 8, 3, "abcdef");
    expectAsPrintf("%% %p %5p", static_cast<void*>(nullptr), static_cast<const void*>(kMark.data()));
    expectAsPrintf("unknown %y and %5k and a last %");
    errno = ENOENT;
    expectAsPrintf("%m|%20m|%d|%5000d|%m", 1, 2);
}

TEST(BoundedFormat, CountsWhatWasWrittenAtPercentN)
{
    int n = -1;
    signed char small = -1;
    long long big = -1;
    // Each %n stores the characters so far: 3 after "abc", 8 after the five-wide field, 9 after
    // the exclamation mark.
    const Printed got = printed("abc%n%5d%hhn!%lln", &n, 1, &small, &big);
    EXPECT_EQ(got.text, "abc    1!");
    EXPECT_EQ(n, 3);
    EXPECT_EQ(small, 8);
    EXPECT_EQ(big, 9);
}

TEST(BoundedFormat, PositionalConversionsArePrintedAsWritten)
{
    // One argument is passed where the formats name three, so these conversions must not fetch
    // any.
    EXPECT_EQ(printed("%1$d and %*2$d and %.*3$f", 5).text, "%1$d and %*2$d and %.*3$f");
}

// At the limit the text is whole; one character more and it is cut.
TEST(BoundedFormat, TextIsCutAtTheLimitWithTheMark)
{
    const Printed whole = printed("%*d", static_cast<int>(kPrintLimit), 7);
    EXPECT_TRUE(whole.text == byPrintf("%*d", static_cast<int>(kPrintLimit), 7));
    EXPECT_EQ(whole.result, static_cast<int>(kPrintLimit));

    const std::string line(kPrintLimit, 'x');
    const Printed cut = printed("%s%s", line.c_str(), "and more");
    EXPECT_EQ(cut.text.size(), line.size() + kMark.size());
    EXPECT_TRUE(cut.text == line + kMark);
    // The count is of what was handed on, mark included, not the uncut length snprintf would
    // report.
    EXPECT_EQ(cut.result, static_cast<int>(cut.text.size()));
    EXPECT_LE(cut.largestPiece, kPrintPiece);
}

// The limit's worth of fill, after start.
std::string shownAs(const std::string& start, char fill)
{
    std::string shown = start;
    shown.resize(kPrintLimit, fill);
    return shown;
}

// Whatever a format asks for, one call hands on the limit and the mark in
// pieces, and the characters shown are printf's.
TEST(BoundedFormat, HugeFieldsAreCutNotBuilt)
{
    const std::string spaces = shownAs("", ' ');
    // Here shown is the text before the mark. The row of three fields expects nothing but spaces,
    // which holds while kPrintLimit is below 100000, as the first digit is that field's last
    // character.
    const struct {
        const char* what;
        Printed got;
        std::string shown;
    } cases[] = {
        {"a million wide", printed("%1000000d", 1), byPrintf("%1000000d", 1).substr(0, kPrintLimit)},
        {"a million digits", printed("%.1000000f", 1.0), byPrintf("%.1000000f", 1.0).substr(0, kPrintLimit)},
        {"widest int", printed("%2147483647d", 1), spaces},
        {"widest from an argument", printed("%*d", INT_MAX, 1), spaces},
        {"widest, left", printed("%-2147483647d", 1), shownAs("1", ' ')},
        {"widest string", printed("%2147483647s", "text"), spaces},
        {"most digits of an int", printed("%.2147483647d", 1), shownAs("", '0')},
        {"most digits of a double", printed("%.2147483647f", 1.0), shownAs("1.", '0')},
        {"most digits from an argument", printed("%.*e", INT_MAX, 1.0), shownAs("1.", '0')},
        {"most digits of a long double", printed("%.2147483647Lf", static_cast<long double>(1)), shownAs("1.", '0')},
        {"many fields", printed("%100000d%100000d%100000d", 1, 2, 3), spaces},
    };
    for (const auto& c : cases) {
        // Size, start and end together pin down the whole text.
        EXPECT_EQ(c.got.text.size(), kPrintLimit + kMark.size()) << c.what;
        EXPECT_TRUE(c.got.text.starts_with(c.shown)) << c.what;
        EXPECT_TRUE(c.got.text.ends_with(kMark)) << c.what;
        EXPECT_EQ(c.got.result, static_cast<int>(c.got.text.size())) << c.what;
        EXPECT_LE(c.got.largestPiece, kPrintPiece) << c.what;
    }
}

}  // namespace
