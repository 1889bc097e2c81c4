// The PLC data map: control-bit edges, the barcode compare string in both
// layouts, the string input, the output refresh and the PLC table copy.
#include <cstring>
#include <string>
#include <vector>

#include "fieldbus/tests/FieldbusTestSupport.h"
#include "storage/LMSXFileIO.h"
#include "tools/output/CommToolData.h"
#include "tools/output/PlcTableSequence.h"

namespace lmsx::test::fieldbus_support {
namespace {

// Characters in order from input word `first`, high byte first (Modbus).
void putModbusText(uint16_t* area, size_t first, const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const uint16_t byte = static_cast<uint8_t>(text[i]);
        uint16_t& word = area[first + i / 2];
        // Each write replaces one half of the word and keeps the other. "ABCDE" gives 0x4142,
        // 0x4344 and 0x45 in the high half of the third word, whose low half keeps what it held.
        word = i % 2 == 0 ? static_cast<uint16_t>((word & 0x00FF) | byte << 8) : static_cast<uint16_t>((word & 0xFF00) | byte);
    }
}

// Characters two per word from input word `first`, low byte first (AB).
void putABText(uint16_t* area, size_t first, const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const uint16_t byte = static_cast<uint8_t>(text[i]);
        uint16_t& word = area[first + i / 2];
        // The halves are swapped against the Modbus helper: "10101" gives 0x3031 twice, then 0x31
        // in the low half of a third word whose high half is kept.
        word = i % 2 == 0 ? static_cast<uint16_t>((word & 0xFF00) | byte) : static_cast<uint16_t>((word & 0x00FF) | byte << 8);
    }
}

size_t occurrences(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    // Goes on one character after each hit, so overlapping hits count as well. The console text
    // keeps growing during a test, so the tests compare counts from before and after a step
    // instead of looking for a text once.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

class DataMapEdges : public FieldbusTest {
protected:
    // Runs one cycle per value of input word 0.
    void cycles(std::initializer_list<uint16_t> words)
    {
        // An edge is the difference between the words of two successive cycles, so the order of
        // the values is the stimulus. The last value stays in the input area after the call.
        for (uint16_t word : words) {
            input()[0] = word;
            fieldbus.AssemblyProcess();
        }
    }
};

struct TriggerCase {
    const char* name;
    std::vector<uint16_t> words;
    std::vector<uint32_t> posted;
};

TEST_F(DataMapEdges, TriggerBitEdgesPostTriggerAndRelease)
{
    // The words follow a cycle with 0, so a leading 1 is a rising edge. {1, 1, 0, 0} has one rise
    // and one fall and posts two messages; the repeated values post none.
    const TriggerCase cases[] = {
        {"HeldFromPowerUpTriggersOnce", {1, 1, 1}, {EthernetIP::kTrigger}},
        {"ClearedAfterwardsReleases", {1, 1, 0, 0}, {EthernetIP::kTrigger, EthernetIP::kTriggerRelease}},
        {"TwoPulses", {1, 0, 1, 0}, {1235, 1352, 1235, 1352}},
        {"OtherBitsDoNotTrigger", {0x0010, 0x0030}, {}},
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.name);
        cycles({0});
        // Cleared after the zero cycle, so that only messages caused by this case's own words are
        // compared.
        trigger.clear();
        for (uint16_t word : c.words) {
            cycles({word});
        }
        EXPECT_EQ(trigger.ids(), c.posted);
        // Lowers the bit again for a case that ended with it set; the release this posts is
        // dropped by the next case's clear.
        cycles({0});
    }
}

TEST_F(DataMapEdges, ToggleBetweenTwoCyclesIsNotSeen)
{
    cycles({0});
    input()[0] = 1;
    input()[0] = 0;  // the PLC set and cleared it before the next cycle
    // The cycle samples word 0 once and finds the same 0 as the cycle before, so there is no edge
    // to act on.
    fieldbus.AssemblyProcess();
    EXPECT_TRUE(trigger.ids().empty());
}

TEST_F(DataMapEdges, RemoteTeachOnRisingEdgeOnly)
{
    // Two rises in four cycles, the first and the last, make two messages; neither the held bit
    // nor its fall adds one.
    cycles({EthernetIP::kRemoteTeachBit, EthernetIP::kRemoteTeachBit, 0, EthernetIP::kRemoteTeachBit});
    EXPECT_EQ(manager.ids(), (std::vector<uint32_t>{EthernetIP::kRemoteTeach, EthernetIP::kRemoteTeach}));
}

TEST_F(DataMapEdges, ProductSelectAcceptsInspectionNumbersAndRefusesLarger)
{
    struct Case {
        uint16_t product;
        uint16_t current;  // output word 2 at the edge
        bool sent;
    };
    // The limit of 1000 is itself accepted, and so is 0. Choosing the product that is already
    // current (7 while 7 runs) is still sent, and 65535 is taken as a large number, not as -1.
    const Case cases[] = {
        {999, 1, true}, {1000, 1, true}, {1001, 1, false}, {0, 1, true}, {7, 7, true}, {65535, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        facts.counters.inspection = c.current;
        // Does two things: it lowers the select bit, so that the next cycle sees a rise, and it
        // refreshes output word 2 with the current inspection set just above.
        cycles({0});
        const size_t messages = occurrences(console.text(), "Product Select Value");
        const size_t before = selectedProducts().size();
        // The number must be in word 1 before the bit rises, since the edge cycle is the one that
        // acts on it.
        input()[1] = c.product;
        cycles({EthernetIP::kProductSelectBit});
        const std::vector<int> products = selectedProducts();
        if (c.sent) {
            ASSERT_EQ(products.size(), before + 1);
            EXPECT_EQ(products.back(), c.product);
        } else {
            EXPECT_EQ(products.size(), before);
            // A refusal must add exactly one message; messages of earlier cases are still in the
            // captured text.
            EXPECT_EQ(occurrences(console.text(), "Product Select Value"), messages + 1);
            EXPECT_NE(console.text().find("Value: " + std::to_string(c.product) + " > 1000 selected"), std::string::npos);
        }
    }
}

TEST_F(DataMapEdges, BarcodeStringModbusLayoutWithMask)
{
    // Modbus layout: the string's length is in word 39 and its characters start at word 40; the
    // mask has the same form 100 words later, at 139 and 140.
    input()[39] = 5;
    putModbusText(input(), 40, "ABCDE");
    input()[139] = 5;
    putModbusText(input(), 140, "11011");
    cycles({EthernetIP::kBarcodeStringBit});

    BcrCompareParams_t block;
    EXPECT_EQ(fieldbus.BcrCompareStringChanged(&block), 1);
    EXPECT_STREQ(block.text, "ABCDE");
    EXPECT_STREQ(block.mask, "11011");
    EXPECT_EQ(block.length, 5);
    EXPECT_EQ(block.maskInUse, 1);
    // Reading the block uses up the change: a second call without a new edge returns 0.
    EXPECT_EQ(fieldbus.BcrCompareStringChanged(&block), 0);

    // A mask of another length is delivered invalid; the old mask stays.
    input()[139] = 4;
    // Four mask characters against a string of five. The characters themselves are valid, so only
    // the length can make the mask invalid.
    putModbusText(input(), 140, "0000");
    // The 0 is needed: the bit is still set from the cycle before, and without a fall there would
    // be no new edge.
    cycles({0, EthernetIP::kBarcodeStringBit});
    EXPECT_EQ(fieldbus.BcrCompareStringChanged(&block), 1);
    EXPECT_EQ(block.maskInUse, 0);
    EXPECT_STREQ(block.mask, "11011");

    // A mask of other characters than 0 and 1 too.
    input()[139] = 5;
    // Here the length of 5 fits again, which leaves the x as the only reason for the refusal.
    putModbusText(input(), 140, "11x11");
    cycles({0, EthernetIP::kBarcodeStringBit});
    EXPECT_EQ(fieldbus.BcrCompareStringChanged(&block), 1);
    EXPECT_EQ(block.maskInUse, 0);
}

TEST_F(DataMapEdges, BarcodeStringABLayoutBothWordOrders)
{
    struct Case {
        int format;
        uint16_t word39;
        uint16_t word40;
    };
    // The AB layout gives the length two words, and the format tells their order: format 1 puts
    // the low word first (5, 0), format 0 the high word (0, 5). The characters do not depend on
    // it.
    for (const Case& c : {Case{1, 5, 0}, Case{0, 0, 5}}) {
        SCOPED_TRACE(c.format);
        fieldbus.SetPlcProtocol(1);
        fieldbus.SetPlc32BitFormat(c.format);
        input()[39] = c.word39;
        input()[40] = c.word40;
        // The low byte comes first, so 0x4241 is "AB" and 0x0045 ends the string with a single E.
        // The two-word length moves the text to word 41 and the mask to word 141.
        input()[41] = 0x4241;
        input()[42] = 0x4443;
        input()[43] = 0x0045;
        input()[139] = c.word39;
        input()[140] = c.word40;
        putABText(input(), 141, "10101");
        cycles({0, EthernetIP::kBarcodeStringBit});
        BcrCompareParams_t block;
        EXPECT_EQ(fieldbus.BcrCompareStringChanged(&block), 1);
        EXPECT_STREQ(block.text, "ABCDE");
        EXPECT_STREQ(block.mask, "10101");
        EXPECT_EQ(block.maskInUse, 1);
    }
}

// A string may not run into the mask's length word: 198 characters fit the
// Modbus field, 196 the AB one.
TEST_F(DataMapEdges, BarcodeStringLengthsBoundedByTheirField)
{
    struct Case {
        int protocol;
        int32_t length;
        bool taken;
    };
    // The limits follow from the layout. Modbus text fills words 40 to 138, 99 words or 198
    // characters; AB text starts one word later and has 98 words or 196 characters. Protocol 2 is
    // bounded like protocol 0, and an empty string is refused as well.
    const Case cases[] = {{0, 0, false}, {0, 198, true}, {0, 199, false}, {0, 400, false}, {0, 401, false},
                          {1, 196, true}, {1, 197, false}, {1, -3, false}, {2, 198, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.protocol << "/" << c.length);
        fieldbus.SetPlcProtocol(c.protocol);
        fieldbus.SetPlc32BitFormat(1);
        // Clears words 39 to 238, so no text, mask or mask length is left from the case before.
        std::memset(input() + 39, 0, 200 * sizeof(uint16_t));
        // A negative length cannot size a string, so it gets an empty text; only the length words
        // then carry the value.
        const std::string text(c.length > 0 ? static_cast<size_t>(c.length) : 0, 'Q');
        if (c.protocol == 1) {
            input()[39] = static_cast<uint16_t>(c.length);
            // The upper half matters for the negative case: -3 is sent as 0xFFFD and 0xFFFF, and
            // must not be taken for 65533.
            input()[40] = static_cast<uint16_t>(static_cast<uint32_t>(c.length) >> 16);
            // Cut to the field, so that a length that is too large does not also write characters
            // over the mask's length word.
            putABText(input(), 41, text.substr(0, 196));
        } else {
            input()[39] = static_cast<uint16_t>(c.length);
            putModbusText(input(), 40, text.substr(0, 198));
        }
        BcrCompareParams_t block;
        // Its result is ignored: it only uses up a change that may still be pending, so that the
        // call after the edge reports this case alone.
        fieldbus.BcrCompareStringChanged(&block);
        const size_t messages = occurrences(console.text(), "BCR String Size invalid");
        cycles({0, EthernetIP::kBarcodeStringBit});
        EXPECT_EQ(fieldbus.BcrCompareStringChanged(&block), c.taken ? 1 : 0);
        if (c.taken) {
            EXPECT_EQ(std::string(block.text), text);
        } else {
            EXPECT_EQ(occurrences(console.text(), "BCR String Size invalid"), messages + 1);
        }
    }
}

TEST_F(DataMapEdges, StringInputCopiesTheStringDataHighByteFirst)
{
    for (size_t word = 39; word < 239; ++word) {
        // Every byte tells its place: word 39 holds 0x2728, word 40 holds 0x2829. The last word is
        // 238 and its low byte 239, so no value overflows a byte.
        input()[word] = static_cast<uint16_t>(word << 8 | (word + 1));
    }
    input()[2] = 0x0C03;
    cycles({EthernetIP::kStringInputBit});
    StringInputParams_t block;
    EXPECT_EQ(fieldbus.StringInputChanged(&block), 1);
    EXPECT_EQ(block.length, 400);
    EXPECT_EQ(block.updateFlags, 0x0C03);
    for (size_t i = 0; i < StringInputParams_t::DATA_SIZE; ++i) {
        // Two bytes per word: bytes 0 and 1 come from word 39 and must be 39 and 40, bytes 2 and 3
        // from word 40 and must be 40 and 41. Swapped halves would fail at byte 0.
        const size_t word = 39 + i / 2;
        ASSERT_EQ(block.data[i], static_cast<uint8_t>(i % 2 == 0 ? word : word + 1)) << i;
    }
    EXPECT_EQ(fieldbus.StringInputChanged(&block), 0);
    cycles({EthernetIP::kStringInputBit});
    EXPECT_EQ(fieldbus.StringInputChanged(&block), 0) << "held bit: no new edge";
}

class DataMapRefresh : public FieldbusTest {};

TEST_F(DataMapRefresh, CountersInBothWordOrders)
{
    // Values chosen to show lost halves: 70000 is 0x00011170 and needs both words, while the error
    // count 0x10005 has one word only and arrives as 5.
    facts.counters = {12, 70000, 3, 0xFFFFFFFF};
    facts.frame = 0x00020001;
    facts.errors = 0x10005;
    for (int format : {1, 0}) {
        SCOPED_TRACE(format);
        fieldbus.SetPlc32BitFormat(format);
        fieldbus.AssemblyProcess();
        const uint16_t* out = output();
        EXPECT_EQ(out[2], 12);
        EXPECT_EQ(out[3], 5);
        // Takes the halves as high and low and looks for them in the order of the current format:
        // low word first for 1, high word first for 0.
        auto pair = [&](size_t word, uint16_t high, uint16_t low) {
            EXPECT_EQ(out[word], format == 1 ? low : high) << word;
            EXPECT_EQ(out[word + 1], format == 1 ? high : low) << word;
        };
        pair(4, 0x0002, 0x0001);
        pair(6, 0x0001, 0x1170);
        pair(8, 0x0000, 0x0003);
        pair(10, 0xFFFF, 0xFFFF);
        // The sum of the last three counters: 70000 + 3 + 0xFFFFFFFF wraps to 70002, which is
        // 0x00011172.
        pair(12, 0x0001, 0x1172);  // modulo 2^32
    }
}

TEST_F(DataMapRefresh, StatusWordFromLedsPinsAndExecution)
{
    facts.leds = 0xFF;
    facts.pins = 0xFF;
    facts.executing = true;
    fieldbus.AssemblyProcess();
    // With every input bit set, the word shows which ones get through: bits 5 to 7 stay clear, and
    // of the eight pins only six appear, from bit 8 up.
    EXPECT_EQ(output()[0], 0x0017 | 0x0008 | 0x3F00);
    facts.leds = 0x02;
    facts.pins = 0x01;
    facts.executing = false;
    fieldbus.AssemblyProcess();
    EXPECT_EQ(output()[0], 0x0002 | 0x0100);
}

TEST_F(DataMapRefresh, AcknowledgeEchoesControlBitsOneRefreshLater)
{
    // Sets all bits, so the echo shows its mask: only 0x0307 comes back, bits 0 to 2, 8 and 9.
    input()[0] = 0xFFFF;
    fieldbus.AssemblyProcess();
    // The refresh writes the bits known from the cycle before, which are still 0 here; the new
    // ones follow with the next refresh.
    EXPECT_EQ(output()[1], 0);
    fieldbus.AssemblyProcess();
    EXPECT_EQ(output()[1], 0x0307);

    // A refresh skipped while the manager is busy delays the echo too.
    input()[0] = 0x0001;
    // While the manager is busy the outputs keep their old values, however many cycles run:
    // neither the echo nor the inspection number moves.
    facts.busy = true;
    facts.counters.inspection = 44;
    fieldbus.AssemblyProcess();
    fieldbus.AssemblyProcess();
    EXPECT_EQ(output()[1], 0x0307);
    EXPECT_NE(output()[2], 44);
    facts.busy = false;
    fieldbus.AssemblyProcess();
    // The first refresh after the pause brings the inspection number up to date but still echoes
    // the old bits; 0x0001 needs one more.
    EXPECT_EQ(output()[1], 0x0307);
    EXPECT_EQ(output()[2], 44);
    fieldbus.AssemblyProcess();
    EXPECT_EQ(output()[1], 0x0001);
}

// The communication tools' stores reach the output area only as they stood
// between two runs.
TEST_F(DataMapRefresh, PlcTableCopiedBetweenToolRunsOnly)
{
    ASSERT_NE(CommToolData::plcDataBase, nullptr);
    fieldbus.SetPlc32BitFormat(1);
    PlcTableSequence::beginStores();
    // An entry takes two output words from word 32 on: entry 1 is at 32 and 33, entry 464 at 32 +
    // 2 * 463 = 958 and 959. Both ends are tested, so a copy that stops short would show.
    CommToolData::PutPlcData(1, 0x11223344ul, true);
    CommToolData::PutPlcData(464, 0x55667788ul, true);
    PlcTableSequence::endStores();
    fieldbus.AssemblyProcess();
    EXPECT_EQ(output()[32], 0x3344);  // format 1: low half first
    EXPECT_EQ(output()[33], 0x1122);
    EXPECT_EQ(output()[958], 0x7788);
    EXPECT_EQ(output()[959], 0x5566);

    // Opens a second run and leaves it open across a cycle; the output must keep both halves of
    // the old value, not a mix of old and new.
    PlcTableSequence::beginStores();
    CommToolData::PutPlcData(1, 0xAAAABBBBul, true);
    fieldbus.AssemblyProcess();  // a run is half way through its stores
    EXPECT_EQ(output()[32], 0x3344);
    EXPECT_EQ(output()[33], 0x1122);
    PlcTableSequence::endStores();
    // The skipped copy is made up for by the first cycle after the run has closed, without another
    // store.
    fieldbus.AssemblyProcess();
    EXPECT_EQ(output()[32], 0xBBBB);
    EXPECT_EQ(output()[33], 0xAAAA);
}

TEST_F(DataMapRefresh, SettingsReachTheCameraFileAndTheTools)
{
    // Values chosen so that the three settings can be told apart when each is read back from the
    // fieldbus, the camera file and the tools.
    fieldbus.SetPlcProtocol(3);
    fieldbus.SetPlc32BitFormat(0);
    fieldbus.SetEIPStringByteOrderLowHigh(true);
    EXPECT_EQ(fieldbus.GetPlcProtocol(), 3);
    EXPECT_EQ(fieldbus.GetPlc32BitFormat(), 0);
    EXPECT_TRUE(fieldbus.GetEIPStringByteOrderLowHigh());
    // Starts at a value that no setting here has, so a read that leaves it untouched fails the
    // check.
    int32_t stored = -1;
    LMSXFileIO::Instance()->GetPlcProtocol(stored);
    EXPECT_EQ(stored, 3);
    LMSXFileIO::Instance()->GetPlc32BitFormat(stored);
    EXPECT_EQ(stored, 0);
    EXPECT_TRUE(LMSXFileIO::Instance()->GetEIPStringByteOrderLowHigh());
    // The tools see the settings through pointers, so a change is visible to them without any
    // further call.
    EXPECT_EQ(*CommToolData::plcProtocol, 3);
    EXPECT_EQ(*CommToolData::plc32BitFormat, 0);
    EXPECT_EQ(*CommToolData::stringByteOrderLowHigh, 1);
}

// A plain TEST on purpose: the FieldbusTest fixture brings a fieldbus object along, and this case
// needs the state without one.
TEST(EthernetIPInstance, NullBeforeConstructionWithAMessage)
{
    ConsoleCapture console;
    EXPECT_EQ(EthernetIP::Instance(), nullptr);
    EXPECT_NE(console.text().find("Instance ptr is NULL"), std::string::npos);
}

}  // namespace
}  // namespace lmsx::test::fieldbus_support
