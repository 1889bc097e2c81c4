// The PLC register table stores: word order, string layouts, bounds and
// messages, read back as register values and through libmodbus.
#include <modbus.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messaging/RwcConverter.h"
#include "tools/output/CommToolData.h"
#include "tools/output/tests/PlcTableFixture.h"
#include "vxworks/console.h"

namespace lmsx {
namespace {

// A register (table index) and the value it must hold.
struct PlcRegisterExpect {
    // Zero-based. A location covers two registers, so location n starts at index 2 * (n - 1):
    // location 7 is registers 12 and 13, and the last location, 464, is 926 and 927.
    int index;
    uint16_t value;
};

// 0xEE marks registers no store touched.
constexpr uint16_t kUntouchedRegister = 0xEEEE;

// One store call, the word order it runs under and the registers to look at afterwards. Registers
// not listed in expect are not checked.
struct PlcWordCase {
    const char* name;
    // Deferred in a function because the store must run after the test has set up the table, and
    // because the overloads take different value types.
    std::function<void()> store;
    // 0 puts the high half in the first register and 1 the low half; the case with 2 shows the
    // same order as 0.
    int format;
    std::vector<PlcRegisterExpect> expect;
};

class PlcWordStores : public ::testing::TestWithParam<PlcWordCase> {};

TEST_P(PlcWordStores, LayOutTheValueInTheWordOrder)
{
    // The fixture comes first: it provides the table the static stores write to. Without one they
    // only print a null pointer message.
    PlcTableFixture table;
    table.fill(0xEE);
    table.format = GetParam().format;
    ConsoleCapture console;
    GetParam().store();
    // An accepted store prints nothing, and this includes one marked invalid, which writes zeros.
    EXPECT_EQ("", console.text());
    for (const PlcRegisterExpect& expect : GetParam().expect) {
        EXPECT_EQ(expect.value, table.reg(expect.index)) << "register " << expect.index;
    }
}

// 65539 is 0x00010003, so its halves are 1 and 3; 1.0f is 0x3F800000 and -2.0f is 0xC0000000. A
// point takes two locations, x before y, so one at location 3 fills registers 4 to 7 and the last
// that fits starts at 463. The untouched neighbours catch a store that is shifted or too wide.
const PlcWordCase kPlcWordCases[] = {
    {"IntHighHalfFirst", [] { CommToolData::PutPlcData(7, 65539ul, true); }, 0,
     {{11, kUntouchedRegister}, {12, 1}, {13, 3}, {14, kUntouchedRegister}}},
    {"IntLowHalfFirst", [] { CommToolData::PutPlcData(7, 65539ul, true); }, 1,
     {{12, 3}, {13, 1}}},
    {"IntOtherFormatIsHighFirst", [] { CommToolData::PutPlcData(7, 65539ul, true); }, 2,
     {{12, 1}, {13, 3}}},
    {"IntInvalidIsZero", [] { CommToolData::PutPlcData(7, 65539ul, false); }, 0,
     {{12, 0}, {13, 0}}},
    {"IntLastLocation", [] { CommToolData::PutPlcData(464, 0x12345678ul, true); }, 0,
     {{925, kUntouchedRegister}, {926, 0x1234}, {927, 0x5678}}},
    {"FloatLowHalfFirst", [] { CommToolData::PutPlcData(1, 1.0f, true); }, 1,
     {{0, 0}, {1, 0x3F80}, {2, kUntouchedRegister}}},
    {"FloatHighHalfFirst", [] { CommToolData::PutPlcData(1, 1.0f, true); }, 0,
     {{0, 0x3F80}, {1, 0}}},
    {"FloatInvalidIsZero", [] { CommToolData::PutPlcData(1, -2.0f, false); }, 0,
     {{0, 0}, {1, 0}}},
    {"FloatLastLocation", [] { CommToolData::PutPlcData(464, -2.0f, true); }, 0,
     {{926, 0xC000}, {927, 0}}},
    {"PointXThenY", [] { CommToolData::PutPlcData(3, Point{1.0, -2.0}, true); }, 0,
     {{3, kUntouchedRegister}, {4, 0x3F80}, {5, 0}, {6, 0xC000}, {7, 0},
      {8, kUntouchedRegister}}},
    {"PointLastLocation", [] { CommToolData::PutPlcData(463, Point{1.0, -2.0}, true); }, 1,
     {{924, 0}, {925, 0x3F80}, {926, 0}, {927, 0xC000}}},
    {"PointInvalidIsZero", [] { CommToolData::PutPlcData(3, Point{1.0, -2.0}, false); }, 0,
     {{4, 0}, {5, 0}, {6, 0}, {7, 0}}},
    {"InUnitsScalesByTheConverter",
     [] {
         // Scaling by 2 turns 0.5 into 1.0 before the store, so location 2 receives 0x3F80 and 0
         // in registers 2 and 3.
         RwcConverter converter;
         converter.setScaling(2.0f, 1.0f);
         CommToolData::PutPlcDataInUnits(2, 0.5f, converter, true);
     },
     0, {{2, 0x3F80}, {3, 0}}},
};

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, PlcWordStores, ::testing::ValuesIn(kPlcWordCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PlcRefusalCase {
    const char* name;
    std::function<void()> store;
    // The complete console text, including the space before the line break, as it is compared for
    // equality.
    const char* message;
};

class PlcRefusedStores : public ::testing::TestWithParam<PlcRefusalCase> {};

TEST_P(PlcRefusedStores, PrintTheirMessageAndLeaveTheTable)
{
    PlcTableFixture table;
    table.fill(0xEE);
    ConsoleCapture console;
    GetParam().store();
    EXPECT_EQ(GetParam().message, console.text());
    for (int index = 0; index < PlcTableFixture::REGISTERS; ++index) {
        // Every register is compared, not just those near the location; ASSERT stops at the first
        // changed one instead of reporting the rest too.
        ASSERT_EQ(kUntouchedRegister, table.reg(index)) << "register " << index;
    }
}

// Single values accept locations 1 to 464, but a point needs two and is refused at 464 as a whole,
// without storing its x. The location is checked even when the value is marked invalid, as the two
// stores at 465 with false show. Points report under the float name.
const PlcRefusalCase kPlcRefusalCases[] = {
    {"IntLocation0", [] { CommToolData::PutPlcData(0, 1ul, true); },
     "CommTool::PutPlcData int - Invalid location (0) \n"},
    {"IntLocation465", [] { CommToolData::PutPlcData(465, 1ul, false); },
     "CommTool::PutPlcData int - Invalid location (465) \n"},
    {"FloatLocation0", [] { CommToolData::PutPlcData(0, 1.0f, true); },
     "CommTool::PutPlcData float - Invalid location (0) \n"},
    {"FloatLocation465", [] { CommToolData::PutPlcData(465, 1.0f, true); },
     "CommTool::PutPlcData float - Invalid location (465) \n"},
    {"PointLocation464", [] { CommToolData::PutPlcData(464, Point{1, 2}, true); },
     "CommTool::PutPlcData float - Invalid location (464) \n"},
    {"PointLocation0", [] { CommToolData::PutPlcData(0, Point{1, 2}, true); },
     "CommTool::PutPlcData float - Invalid location (0) \n"},
    {"PointLocation465", [] { CommToolData::PutPlcData(465, Point{1, 2}, false); },
     "CommTool::PutPlcData float - Invalid location (465) \n"},
    {"IntNoFormat",
     [] {
         // Cleared inside the store, after the fixture has been built, so the table is present and
         // only the word order is missing.
         CommToolData::plc32BitFormat = nullptr;
         CommToolData::PutPlcData(1, 1ul, true);
     },
     "ERROR CommTool::PutPlcData() - NULL plc32BitFormat pointer \n"},
    {"PointNoFormat",
     [] {
         CommToolData::plc32BitFormat = nullptr;
         CommToolData::PutPlcData(1, Point{1, 2}, true);
     },
     "ERROR CommTool::PutPlcData() - NULL plc32BitFormat pointer \n"},
    {"StringNoProtocol",
     [] {
         CommToolData::plcProtocol = nullptr;
         CommToolData::PutPlcData(1, "ABC", 3, 2, true);
     },
     "ERROR CommTool::PutPlcData() - NULL plcProtocol pointer \n"},
};

INSTANTIATE_TEST_SUITE_P(Table, PlcRefusedStores, ::testing::ValuesIn(kPlcRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds no fixture on purpose. The static table pointer must be null here, so this relies on
// fixtures of earlier tests in the same process having withdrawn their tables.
TEST(PlcTableNotPublished, EveryStorePrintsItsNullPointerMessage)
{
    ConsoleCapture console;
    CommToolData::PutPlcData(1, 1ul, true);
    CommToolData::PutPlcData(1, 1.0f, true);
    CommToolData::PutPlcData(1, Point{1, 2}, true);
    CommToolData::PutPlcData(1, "ABC", 3, 2, true);
    CommToolData::PutPlcDataInUnits(1, 1.0f, RwcConverter(), true);
    // One line for each of the five calls, in call order. The point and the in-units store both
    // report as float.
    EXPECT_EQ("CommTool::PutPlcData int - NULL PLC Data Base pointer \n"
              "CommTool::PutPlcData float - NULL PLC Data Base pointer \n"
              "CommTool::PutPlcData float - NULL PLC Data Base pointer \n"
              "CommTool::PutPlcData string - NULL PLC Data Base pointer \n"
              "CommTool::PutPlcData float - NULL PLC Data Base pointer \n",
              console.text());
}

// What a fieldbus client decodes from the register values with libmodbus's
// float getters, in both word orders. (Its setters lay out wire bytes, not
// register values, so they are no reference here.)
TEST(PlcTableThroughLibmodbus, FloatsReadBackInBothWordOrders)
{
    PlcTableFixture table;
    // Includes values that show up lost bits: a very small number, a negative zero and fractions
    // that have no exact binary form.
    const float values[] = {1.0f, -2.5f, 3.14159f, 1e-30f, -0.0f, 65539.0f};
    for (int format : {0, 1}) {
        table.format = format;
        for (float value : values) {
            SCOPED_TRACE(testing::Message() << "format " << format << " value " << value);
            CommToolData::PutPlcData(9, value, true);
            // Location 9 starts at register 2 * (9 - 1) = 16.
            const std::vector<uint16_t> words = table.registers(16, 2);
            // cdab expects the low half in the first register, which is format 1; abcd expects the
            // high half first, which is format 0.
            const float read = format == 1 ? modbus_get_float_cdab(words.data())
                                           : modbus_get_float_abcd(words.data());
            // Compares the bytes because == treats -0.0f and 0.0f as equal and would miss a lost
            // sign.
            EXPECT_EQ(0, std::memcmp(&value, &read, sizeof value));
            // Checks the fixture's own decoding against the same value, since other tests read the
            // table through it.
            const float held = table.floatValue(9);
            EXPECT_EQ(0, std::memcmp(&value, &held, sizeof value));
        }
    }
}

TEST(PlcTableThroughLibmodbus, PointsReadBackAsTwoFloats)
{
    PlcTableFixture table;
    table.format = 1;
    CommToolData::PutPlcData(100, Point{12.75, -0.1}, true);
    // Location 100 starts at register 198; x takes the first two words and y the next two.
    const std::vector<uint16_t> words = table.registers(198, 4);
    EXPECT_EQ(12.75f, modbus_get_float_cdab(&words[0]));
    // The point holds doubles and the table single floats, so -0.1 is expected after rounding to
    // float.
    EXPECT_EQ(float(-0.1), modbus_get_float_cdab(&words[2]));
    EXPECT_EQ(12.75f, table.floatValue(100));
    // 12.75 is 1.59375 * 2^3, which is 0x414C0000 as a single float; value() gives it with the
    // halves back in order although the low one is stored first.
    EXPECT_EQ(0x414C0000u, table.value(100));
}

struct PlcStringCase {
    const char* name;
    // In the cases below, 0 and 2 give the Modbus layout and 1 and 3 the AB layout.
    int protocol;
    // Affects the Modbus layout only: with 0 the first character of a pair is in the high byte,
    // with 1 in the low byte.
    int lowHigh;
    int location;
    std::string text;
    // Number of bytes to store, which may be less than the text holds: "ABCD" with 2 stores only
    // AB.
    int length;
    // Room in locations, with the length included. Two locations are four registers or eight
    // bytes; Modbus spends two bytes on the length and keeps six characters, AB spends four and
    // keeps four.
    int numLocations;
    // When false, the whole room is zeroed, length included, and even a text of 161 bytes is
    // accepted because it is not stored.
    bool valid;
    std::vector<PlcRegisterExpect> expect;
};

class PlcStringStores : public ::testing::TestWithParam<PlcStringCase> {};

// Each case checks the string's words and the registers just around them.
TEST_P(PlcStringStores, LayOutLengthAndTextInTheirWordsOnly)
{
    const PlcStringCase& c = GetParam();
    PlcTableFixture table;
    table.fill(0xEE);
    table.protocol = c.protocol;
    table.lowHigh = c.lowHigh;
    table.format = 1;  // strings ignore the word order
    ConsoleCapture console;
    CommToolData::PutPlcData(c.location, c.text.c_str(), c.length, c.numLocations, c.valid);
    EXPECT_EQ("", console.text());
    for (const PlcRegisterExpect& expect : c.expect) {
        EXPECT_EQ(expect.value, table.reg(expect.index)) << "register " << expect.index;
    }
}

// Modbus puts the length in the first register and the text right after it: ABC becomes 3, 0x4142,
// 0x4300. AB leaves a zero register after the length and puts the first character in the low byte:
// 3, 0, 0x4241, 0x0043. Unused room is zeroed, and a text that is cut is stored with its shortened
// length. The longest text, 160 bytes, fills 80 registers after its length, so 41 locations leave
// one zero register at the end.
const PlcStringCase kPlcStringCases[] = {
    {"ModbusHighFirst", 0, 0, 10, "ABC", 3, 3, true,
     {{17, kUntouchedRegister}, {18, 3}, {19, 0x4142}, {20, 0x4300}, {21, 0}, {22, 0}, {23, 0},
      {24, kUntouchedRegister}}},
    {"ModbusLowFirst", 0, 1, 10, "ABC", 3, 3, true,
     {{18, 3}, {19, 0x4241}, {20, 0x0043}, {21, 0}, {23, 0}, {24, kUntouchedRegister}}},
    {"Protocol2IsModbus", 2, 0, 10, "ABC", 3, 3, true, {{18, 3}, {19, 0x4142}, {20, 0x4300}}},
    {"AbLayout", 1, 0, 10, "ABC", 3, 3, true,
     {{17, kUntouchedRegister}, {18, 3}, {19, 0}, {20, 0x4241}, {21, 0x0043}, {22, 0}, {23, 0},
      {24, kUntouchedRegister}, {25, kUntouchedRegister}}},
    {"AbIgnoresCharacterOrder", 3, 1, 10, "ABC", 3, 3, true, {{20, 0x4241}, {21, 0x0043}}},
    {"ModbusCutToRoom", 0, 0, 1, "0123456789", 10, 2, true,
     {{0, 6}, {1, 0x3031}, {2, 0x3233}, {3, 0x3435}, {4, kUntouchedRegister}}},
    {"AbCutToRoom", 1, 0, 1, "0123456789", 10, 2, true,
     {{0, 4}, {1, 0}, {2, 0x3130}, {3, 0x3332}, {4, kUntouchedRegister}}},
    {"OnlyLengthBytesStored", 0, 0, 1, "ABCD", 2, 2, true,
     {{0, 2}, {1, 0x4142}, {2, 0}, {3, 0}}},
    {"InvalidClearsTheWords", 0, 0, 10, "ABC", 3, 3, false,
     {{17, kUntouchedRegister}, {18, 0}, {19, 0}, {22, 0}, {23, 0}, {24, kUntouchedRegister}}},
    {"InvalidClearsEvenAnOverlongText", 1, 0, 10, std::string(161, 'x'), 161, 1, false,
     {{18, 0}, {19, 0}, {20, kUntouchedRegister}}},
    {"LastFourWords", 0, 0, 461, "ABCDEFGH", 8, 4, true,
     {{919, kUntouchedRegister}, {920, 8}, {924, 0x4748}, {925, 0}, {927, 0}}},
    {"AbEightBytesInFourLastWords", 1, 0, 460, "ABCDEFGH", 8, 4, true,
     {{918, 8}, {919, 0}, {920, 0x4241}, {923, 0x4847}, {924, 0}, {925, 0}}},
    {"TheCapFits", 0, 0, 1, std::string(160, 'y'), 160, 41, true,
     {{0, 160}, {80, 0x7979}, {81, 0}, {82, kUntouchedRegister}}},
    {"EmptyText", 0, 0, 5, "", 0, 1, true, {{8, 0}, {9, 0}, {10, kUntouchedRegister}}},
};

INSTANTIATE_TEST_SUITE_P(Table, PlcStringStores, ::testing::ValuesIn(kPlcStringCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PlcStringRefusalCase {
    const char* name;
    int protocol;
    int location;
    // May be null, which is one of the refused inputs; the expected message then has empty
    // parentheses.
    const char* text;
    int length;
    int numLocations;
    // 1 stands for a location or room that does not fit the table, 2 for a null text or a length
    // below 0 or above 160.
    int check;  // which "Invalid string store" message
};

class PlcRefusedStrings : public ::testing::TestWithParam<PlcStringRefusalCase> {};

TEST_P(PlcRefusedStrings, PrintTheirMessageAndKeepTheOldString)
{
    const PlcStringRefusalCase& c = GetParam();
    PlcTableFixture table;
    table.fill(0xEE);
    table.protocol = c.protocol;
    // Puts a string where several cases aim, so a store that cleared its room before refusing
    // would be noticed. The snapshot is taken after this.
    CommToolData::PutPlcData(20, "OLD", 3, 2, true);
    const std::vector<uint16_t> before = table.registers();
    // Capture starts after the first store, leaving only the refused store's output to compare.
    ConsoleCapture console;
    CommToolData::PutPlcData(c.location, c.text, c.length, c.numLocations, true);
    EXPECT_EQ("CommTool::PutPlcData - Invalid string store " + std::to_string(c.check) + " (" +
                  (c.text ? c.text : "") + ") location: " + std::to_string(c.location) +
                  " len: " + std::to_string(c.length) +
                  " numLocations: " + std::to_string(c.numLocations) + " \n",
              console.text());
    EXPECT_EQ(before, table.registers());
}

// Must be defined before the table below, which keeps pointers into it, and must live as long as
// that table does.
const std::string kPlcText161(161, 'z');

// The overlong texts get 45 locations, or 90 registers, which is more than 161 bytes need, so the
// length limit refuses them and not the room. Four locations from 462 would end at 465, one too
// far. With INT_MAX locations, a plain int sum of location and room would overflow, yet the store
// must still be refused.
const PlcStringRefusalCase kPlcStringRefusalCases[] = {
    {"ModbusOverTheCap", 0, 20, kPlcText161.c_str(), 161, 45, 2},
    {"AbOverTheCap", 1, 20, kPlcText161.c_str(), 161, 45, 2},
    {"NegativeLength", 0, 20, "ABC", -1, 2, 2},
    {"NoText", 0, 20, nullptr, 3, 2, 2},
    {"Location0", 0, 0, "ABC", 3, 2, 1},
    {"NoWords", 0, 20, "ABC", 3, 0, 1},
    {"PastTheTable", 0, 462, "ABC", 3, 4, 1},
    {"Location465", 1, 465, "ABC", 3, 1, 1},
    {"RoomBeyondAnyTable", 0, 100, "ABC", 3, INT_MAX, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, PlcRefusedStrings, ::testing::ValuesIn(kPlcStringRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lmsx
