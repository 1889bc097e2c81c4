/*
 * Pins the wording and line layout of the program's messages. The first tests feed lines and
 * numbered items to MessageText and compare the joined result; the others ask GetErrorText for a
 * code and check the text it fills in. Two codes are compared in full, and the table of known
 * codes by first line and number of actions. For an unknown code the result is false, yet the
 * caller still gets a usable notice.
 */
#include "ui/MessageText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ErrorText.h"

namespace flashlane {
namespace {

// Plain lines are joined by a single break. A change from line to item or back puts an empty line
// between them, while items in a row follow each other directly.
TEST(MessageTextTest, LinesAndNumberedRunsAreSetOffByOneBlankLine)
{
    MessageText text;
    text.AddLine("first");
    text.AddLine("second");
    text.AddItem("one");
    text.AddItem("two");
    text.AddLine("after");
    text.AddItem("again");
    // "again" is number 1 because the line "after" ended the first run of items.
    EXPECT_EQ(text.Text(), "first\nsecond\n\n  1.) one\n  2.) two\n\nafter\n\n  1.) again");
}

// The first item writes its two breaks even when nothing stands before it, so a text built this
// way can be appended directly to a heading.
TEST(MessageTextTest, TextStartingWithAnItemBeginsWithTwoLineBreaks)
{
    MessageText text;
    EXPECT_TRUE(text.IsEmpty());
    text.AddItem("only");
    EXPECT_EQ(text.Text(), "\n\n  1.) only");
    // Clear must reset the item count together with the text, or the next item would be number 2.
    text.Clear();
    EXPECT_TRUE(text.IsEmpty());
    text.AddItem("numbering starts again");
    EXPECT_EQ(text.Text(), "\n\n  1.) numbering starts again");
}

TEST(ErrorTextTest, ConnectionErrorGivesItsLinesThenNumberedActions)
{
    // The usual shape of an error text: code line, empty line, description, then the numbered
    // actions after another empty line, indented by two blanks.
    std::string text;
    EXPECT_TRUE(GetErrorText(201, text));
    EXPECT_EQ(text,
              "(ErrorCode=201)\n\n"
              "The connection to the sensor could not be established.\n"
              "Recommended Action(s):\n\n"
              "  1.) Verify the correct IP address is entered.\n"
              "  2.) Verify the sensor is energized.\n"
              "  3.) Verify the PC Network settings are properly configured.");
}

// Here the empty line stands before "Recommended Action(s):" and not after it, and the numbers are
// indented by one blank instead of two. The lettered steps belong to action 2 and do not take
// numbers of their own.
TEST(ErrorTextTest, FlashSpaceErrorKeepsItsOwnNumberingAndEmptyLine)
{
    std::string text;
    EXPECT_TRUE(GetErrorText(103, text));
    EXPECT_EQ(text,
              "(ErrorCode=103)\n\n"
              "Firmware update process was not started due to insufficient flash space.\n\n"
              "Recommended Action(s):\n"
              " 1.) Delete unused inspections using Lumisight then retry the firmware update.\n"
              " 2.) Temporarily delete an inspection from the sensor:\n"
              "      a) Copy an inspection to your local drive using Lumisight.\n"
              "      b) Delete this inspection from the sensor using Lumisight.\n"
              "      c) Retry the firmware update.\n"
              "      d) Copy the inspection back to sensor using Lumisight.\n"
              " 3.) Verify the correct sensor and IP address are being used.\n"
              " 4.) Verify the correct firmware update utility is being used.\n"
              " 5.) Contact Mervane Customer Support if the problem cannot be resolved.");
}

// Every code of the table: its first line (typos are the program's own) and how many actions it lists.
TEST(ErrorTextTest, EveryKnownCodeHasItsFirstLineAndActions)
{
    // items counts the actions indented by two blanks, as the scan below finds them, not whatever
    // list the text may hold.
    struct Row {
        int code;
        const char* firstLine;
        int items;
    };
    // Code 103 has 0 items although it lists five actions: with one blank before the number they
    // do not match the scan. Its lettered steps do match the line break and two blanks, but a
    // further blank follows where a digit is needed.
    const std::vector<Row> rows{
        {100, "The update media lacks compatible firmware for the detected sensor.", 2},
        {101, "A unknown (or invalid) sensor configuration was detected.", 3},
        {102, "The detected sensor product type is not recognized by this utility.", 2},
        {103, "Firmware update process was not started due to insufficient flash space.", 0},
        {104, "Reboot Sensor Failed", 1},
        {200, "There was an error initializing the PC communication interface.", 3},
        {201, "The connection to the sensor could not be established.", 3},
        {202, "A sensor connection has been established, but refused by the device.", 2},
        {203, "An error was detected while accessing the sensor firmware.", 3},
        {204, "An error was detected while accessing the sensor firmware.", 3},
        {205, "An error was detected while accessing the sensor firmware.", 3},
        {206, "An error was detected while accessing the sensor firmware.", 3},
        {300, "There was an error initializing the PC communication interface.", 3},
        {303, "The connection to the sensor could not be established.", 4},
        {304, "A sensor connection has been established, but refused by the device.", 5},
        {306, "A error was detected while communicating with the sensor.", 5},
        {350, "An error occured placing the sensor into safe update mode.", 4},
        {351, "An error occured placing the sensor into safe update mode.", 4},
        {352, "An error occured placing the sensor into safe update mode.", 4},
        {401, "A error was detected while erasing local working files from the PC.", 3},
        {402, "A error was detected while writing local working files to the PC.", 3},
        {500, "File verification failed during the firmware update.", 4},
        {501, "File verification failed during the firmware update.", 4},
        {502, "The Physical Address detected during 'Connect' differs from 'Update'.", 1},
        {503, "File verification failed during the firmware update.", 4},
        {504, "File verification failed during the firmware update.", 4},
        {550, "The sensor failed to properly start up after the verification reboot.", 3},
        {551, "The sensor failed to properly start up after the verification reboot.", 3},
        {552, "The sensor failed to properly start up after the verification reboot.", 3},
        {800, "The target firmware media is missing required files.", 2},
        {801, "The target firmware media is missing required files.", 2},
        {802, "No available update media (firmware release) was found for this sensor.", 2},
        {1005, "Possible Incompatible Issue(s) Detected", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        std::string text;
        EXPECT_TRUE(GetErrorText(row.code, text));
        // For code 100 this is 17 characters long, so the first line of the message starts at
        // index 17.
        const std::string head = "(ErrorCode=" + std::to_string(row.code) + ")\n\n";
        // Ends the test on a mismatch, because the offsets used below are counted from the end of
        // this head.
        ASSERT_EQ(text.substr(0, head.size()), head);
        // Takes the text from the end of the head to the next line break. If there is none, the
        // count is still huge and substr stops at the end of the text.
        EXPECT_EQ(text.substr(head.size(), text.find('\n', head.size()) - head.size()), row.firstLine);
        int items = 0;
        // Moves on by one character after a match, so a line break directly after another is not
        // skipped.
        for (size_t at = text.find("\n  "); at != std::string::npos; at = text.find("\n  ", at + 1)) {
            // The character after the break and two blanks must be a digit; the size check comes
            // first so that a text ending in blanks is not read past its end.
            if (at + 3 < text.size() && text[at + 3] >= '0' && text[at + 3] <= '9') {
                // The numbers must run from 1 without gaps: with one item already counted, the
                // next has to read "2.) ".
                const std::string number = std::to_string(items + 1) + ".) ";
                EXPECT_EQ(text.substr(at + 3, number.size()), number);
                ++items;
            }
        }
        EXPECT_EQ(items, row.items);
    }
}

TEST(ErrorTextTest, ConnectionLossCodesShareTheirTextApartFromTheCode)
{
    std::string base;
    GetErrorText(204, base);
    // The doubled "and" is part of the stored wording and is checked as it stands.
    EXPECT_NE(base.find("energized and and properly connected."), std::string::npos);
    for (const int code : {205, 206}) {
        std::string text;
        GetErrorText(code, text);
        // Both texts are compared from their first line break on, which leaves out just the line
        // with the code. Since the whole texts must differ, the difference has to be in that line.
        EXPECT_EQ(text.substr(text.find('\n')), base.substr(base.find('\n')));
        EXPECT_NE(text, base);
    }
}

TEST(ErrorTextTest, UnknownCodesGetTheGenericNotice)
{
    // Zero, a negative number and values between the known codes all take the same way out; for -1
    // the first line reads "(ErrorCode=-1)".
    for (const int code : {999, 0, -1, 1000}) {
        SCOPED_TRACE(code);
        std::string text;
        // False means that the code is not known, not that the text is empty, so a caller may show
        // the text without looking at the result.
        EXPECT_FALSE(GetErrorText(code, text));
        EXPECT_EQ(text, "(ErrorCode=" + std::to_string(code) +
                            ")\n\n"
                            "A error was detected while configuring the sensor firmware.\n"
                            "Recommended Action(s):\n\n"
                            "  1.) Verify the correct sensor and IP address are being used.\n"
                            "  2.) Verify the sensor is energized and communication cables properly attached.\n"
                            "  3.) Verify the correct firmware update media is being used.\n"
                            "  4.) Contact Mervane Customer Support if the problem persists.");
    }
}

}  // namespace
}  // namespace flashlane
