// The output format: its defaults, the end-of-line types and the delimiter,
// including the "EOL" delimiter that takes the end of line set before it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/output/CommToolDataFormat.h"

namespace lmsx {
namespace comm_tool_data_format_test {

// Checks the output format object by itself: its defaults, the four end-of-line types, and how the
// delimiter is stored. The two helpers read a string together with its stored length, so a length
// that does not fit the text shows up as a failure. Several tests depend on call order, because
// the delimiter "EOL" is replaced by the end of line in force at that moment.
std::string eolOf(const CommToolDataFormat& format)
{
    return std::string(format.get_eol_string_ptr(), static_cast<size_t>(format.get_eol_string_length()));
}

std::string delimiterOf(const CommToolDataFormat& format)
{
    // The stored length has to agree with the terminator, since callers may use either one.
    EXPECT_EQ(std::strlen(format.get_delimiter_string_ptr()),
              static_cast<size_t>(format.get_delimiter_string_length()));
    return format.get_delimiter_string_ptr();
}

TEST(CommToolDataFormat, Defaults)
{
    CommToolDataFormat format;
    EXPECT_STREQ(format.get_eol_string_ptr(), "\r\n");
    EXPECT_EQ(format.get_eol_string_length(), 0);  // until an end of line is chosen
    EXPECT_EQ(format.get_eol_type(), EOL_CR_LF);
    EXPECT_EQ(delimiterOf(format), "");
    EXPECT_FALSE(format.get_labels_enabled_flag());
    EXPECT_FALSE(format.get_rcc_enabled_flag());
    EXPECT_EQ(format.get_output_data_type(), COMM_OUTPUT_ASCII);
}

struct EolCase {
    TY_EOL_TYPE type;
    const char* eol;
};

const EolCase kEols[] = {{EOL_CR_LF, "\r\n"}, {EOL_LF_CR, "\n\r"}, {EOL_CR, "\r"}, {EOL_LF, "\n"}};

TEST(CommToolDataFormat, EndOfLineTypesAndTheirDelimiter)
{
    for (const EolCase& c : kEols) {
        SCOPED_TRACE(c.type);
        CommToolDataFormat format;
        // Starting from two characters shows that a shorter type really shortens the string: going
        // from "\n\r" to EOL_CR must leave "\r" with length 1, not a leftover second character.
        format.set_eol_string(EOL_LF_CR);  // a two-character end of line first
        format.set_eol_string(c.type);
        EXPECT_EQ(eolOf(format), c.eol);
        EXPECT_STREQ(format.get_eol_string_ptr(), c.eol);
        EXPECT_EQ(format.get_eol_type(), c.type);
        format.set_delimiter_string("EOL");
        EXPECT_EQ(delimiterOf(format), c.eol);
    }
}

TEST(CommToolDataFormat, UnknownEndOfLineTypeChangesNothing)
{
    CommToolDataFormat format;
    format.set_eol_string(EOL_CR);
    // Values on both sides of the valid range are tried; the earlier "\r" and its type must
    // survive both.
    format.set_eol_string(static_cast<TY_EOL_TYPE>(4));
    format.set_eol_string(static_cast<TY_EOL_TYPE>(-1));
    EXPECT_EQ(eolOf(format), "\r");
    EXPECT_EQ(format.get_eol_type(), EOL_CR);
}

TEST(CommToolDataFormat, DelimiterIsAnOwnCopyReplacedOnEachSet)
{
    CommToolDataFormat format;
    char text[] = ", ";
    format.set_delimiter_string(text);
    // Changes the caller's array after the call; a format that kept only the pointer would now
    // return "X ".
    text[0] = 'X';
    EXPECT_EQ(delimiterOf(format), ", ");
    format.set_delimiter_string("eol");  // only the exact word means the end of line
    EXPECT_EQ(delimiterOf(format), "eol");
    format.set_delimiter_string("");
    EXPECT_EQ(delimiterOf(format), "");
    // A tab is set first so that the null call has something to clear; an empty result then proves
    // that null empties the delimiter rather than leaving it alone.
    format.set_delimiter_string("\t");
    format.set_delimiter_string(nullptr);
    EXPECT_EQ(delimiterOf(format), "");
}

TEST(CommToolDataFormat, EolDelimiterIsTakenWhenSetNotLater)
{
    CommToolDataFormat format;
    format.set_eol_string(EOL_LF);
    format.set_delimiter_string("EOL");
    // Changing the end of line afterwards does not reach the delimiter, which stays "\n" and does
    // not become "\r\n".
    format.set_eol_string(EOL_CR_LF);
    EXPECT_EQ(delimiterOf(format), "\n");
}

}  // namespace comm_tool_data_format_test
}  // namespace lmsx
