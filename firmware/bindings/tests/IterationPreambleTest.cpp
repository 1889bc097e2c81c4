// The hand-over of PLC strings to registered tools: the two string forms,
// the update flags, the barcode compare string and the string regions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bindings/IterationPreamble.h"
#include "fieldbus/EthernetIP.h"
#include "fieldbus/tests/FieldbusTestSupport.h"
#include "tools/inspection/BaseTool.h"
#include "vxworks/console.h"

namespace {

using namespace lmsx;

// A tool that reports one region and records what it is handed.
class PreambleProbeTool : public BaseTool {
public:
    // One call of UpdateEthernetConstant as the probe received it. Text and mask are copied into
    // strings, so a record stays readable whatever happens later to the buffers behind the
    // pointers.
    struct Update {
        std::string text;
        std::string mask;
        bool maskGiven;
        int textLength;
        int maskLength;
    };

    PreambleProbeTool(const char* name, int region, bool masked) : BaseTool(name), m_region(region), m_masked(masked)
    {
    }

    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID, int&, int) override { return false; }
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID, float&, int, bool) override { return false; }
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID, tagFPOINT&, int, bool) override { return false; }
    // Region 0 makes the probe answer false, but both outputs are written all the same.
    // StringRegionsWithMasks uses this to play a tool without a region.
    bool IsEthernetUpdatable(int& region, bool& masked) override
    {
        region = m_region;
        masked = m_masked;
        return m_region != 0;
    }
    // Both pointers must lead to a terminated string even when maskGiven is false, because
    // std::string cannot be built from a null pointer.
    bool UpdateEthernetConstant(const char* text, const char* mask, bool maskGiven, int count, int value) override
    {
        updates.push_back({text, mask, maskGiven, count, value});
        return true;
    }

    std::vector<Update> updates;

private:
    int m_region;
    bool m_masked;
};

class IterationPreambleTest : public ::testing::Test {
protected:
    // The preamble is one shared instance that outlives each test, so the fixture empties it
    // before and after. The member initialiser below has already set the pointer when this body
    // runs.
    IterationPreambleTest() { preamble->Reset(); }
    // The preamble keeps plain pointers to probes that are locals of the test body. They are gone
    // by the time the fixture is destroyed, so the list must be emptied before the next test uses
    // it.
    ~IterationPreambleTest() override { preamble->Reset(); }

    // A Modbus string (big-endian length, then the characters) at offset.
    void putModbus(StringInputParams_t& block, size_t offset, const std::string& text)
    {
        // The high byte goes first: 48 characters are written as 0, 48. No terminator is added and
        // no bound is checked, so offset + 2 + text.size() must stay within block.data.
        block.data[offset] = static_cast<uint8_t>(text.size() >> 8);
        block.data[offset + 1] = static_cast<uint8_t>(text.size());
        std::memcpy(block.data + offset + 2, text.data(), text.size());
    }

    IterationPreamble* preamble = IterationPreamble::getInstance();
    PlcStringFormat modbus{};
};

// One row for either extractor. The source holds the length field and the characters, max is the
// longest length accepted, and length is what the extractor must report, even for a string it
// refuses.
struct StringCase {
    const char* name;
    std::vector<uint8_t> source;
    bool modbus;
    int32_t option;  // byte order low-high, or the 32-bit format
    int max;
    int result;
    const char* text;
    int length;
};

TEST_F(IterationPreambleTest, ModbusAndAbStringForms)
{
    // Low-high order swaps the characters of each word but not the length: EH LL 0O gives HELLO,
    // so an odd length needs its whole last word. The AB form copies whole words: length 7 takes
    // four words and yields eight characters while 7 is still reported. With halves exchanged, 0 3
    // 0 0 reads as 3. FF FF FF FE is -2 and is refused, as is a length over max or beyond the
    // source.
    const StringCase cases[] = {
        {"modbus as written", {0, 5, 'H', 'E', 'L', 'L', 'O', 0}, true, 0, 98, 1, "HELLO", 5},
        {"modbus low-high, odd", {0, 5, 'E', 'H', 'L', 'L', 0, 'O'}, true, 1, 98, 1, "HELLO", 5},
        {"modbus empty", {0, 0, 'X', 'Y'}, true, 0, 98, 0, "", 0},
        {"modbus over max", {0, 4, 'A', 'B', 'C', 'D'}, true, 0, 3, 0, "", 4},
        {"modbus past the data", {0, 9, 'A', 'B', 'C', 'D'}, true, 0, 98, 0, "", 9},
        {"ab length 7 copies four words", {0, 0, 0, 7, 'b', 'a', 'd', 'c', 'f', 'e', 'h', 'g'}, false, 0, 98, 1,
         "abcdefgh", 7},
        {"ab halves exchanged", {0, 3, 0, 0, 'Y', 'X', 0, 'Z'}, false, 1, 98, 1, "XYZ", 3},
        {"ab negative", {0xFF, 0xFF, 0xFF, 0xFE, 'A', 'B'}, false, 0, 98, 0, "", -2},
        {"ab past the data", {0, 0, 0, 3, 'A', 'B'}, false, 0, 98, 0, "", 3},
        {"no room for a length", {0}, false, 0, 98, 0, "", 0},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        char buffer[IterationPreamble::BUFFER_SIZE];
        // The filler makes a missing terminator visible: a refused string must still leave an
        // empty one in the buffer, not the old contents.
        std::memset(buffer, 'Q', sizeof buffer);
        // No row expects -100, so an extractor that leaves the length unset is caught, even when
        // the source is too short to hold a length.
        int length = -100;
        const int result =
            c.modbus ? IterationPreamble::extractModbusString(c.source.data(), c.source.size(), buffer, sizeof buffer,
                                                              c.max, length, c.option != 0)
                     : IterationPreamble::extractABString(c.source.data(), c.source.size(), buffer, sizeof buffer,
                                                          c.max, length, c.option);
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(length, c.length);
        // A message is printed exactly when the result is 0. An empty Modbus string counts as
        // refused here, so it prints one too.
        EXPECT_EQ(console.text().empty(), c.result == 1);
    }
}

TEST_F(IterationPreambleTest, UpdateFlagsSelectRegionsAndMasks)
{
    // Bit 0 stands for region 7 and each higher bit for the next region, so 0x0020, bit 5, is
    // region 12. The mask flags start ten bits higher: 0x0400 is the mask of region 7 and 0x8000
    // that of region 12.
    EXPECT_TRUE(IterationPreamble::regionUpdated(0x0001, 7));
    EXPECT_TRUE(IterationPreamble::regionUpdated(0x0020, 12));
    EXPECT_FALSE(IterationPreamble::regionUpdated(0x0020, 11));
    // Region 19 has no flag even with all sixteen bits set; its text comes from the barcode
    // compare string instead.
    EXPECT_FALSE(IterationPreamble::regionUpdated(0xFFFF, 19));
    EXPECT_TRUE(IterationPreamble::maskUpdated(0x0400, 7));
    EXPECT_TRUE(IterationPreamble::maskUpdated(0x8000, 12));
    EXPECT_FALSE(IterationPreamble::maskUpdated(0x0001, 7));
    EXPECT_FALSE(IterationPreamble::maskUpdated(0xFFFF, 6));
}

TEST_F(IterationPreambleTest, OnlyTheFirstTestToolRegisters)
{
    PreambleProbeTool first("first", 7, false);
    PreambleProbeTool second("second", 7, false);
    PreambleProbeTool text("text", 8, false);
    preamble->AddEthernetTool(&first, TT_TEST);
    preamble->AddEthernetTool(&second, TT_TEST);
    preamble->AddEthernetTool(&text, TT_STR);
    // The limit of one applies to test tools alone. The same text tool is entered a second time
    // under another type and then appears twice in the list.
    preamble->AddEthernetTool(&text, TT_OCR);
    EXPECT_EQ(preamble->tools(), (std::vector<BaseTool*>{&first, &text, &text}));
    EXPECT_TRUE(preamble->testToolRegistered());
    // One removal takes out both entries of the tool, so no pointer to it is left behind.
    preamble->RemoveEthernetTool(&text);
    EXPECT_EQ(preamble->tools(), (std::vector<BaseTool*>{&first}));
    preamble->Reset();
    EXPECT_TRUE(preamble->tools().empty());
    EXPECT_FALSE(preamble->testToolRegistered());
}

TEST_F(IterationPreambleTest, BarcodeCompareStringReachesRegions7And19)
{
    PreambleProbeTool compare("compare", 19, false);
    PreambleProbeTool first("first", 7, true);
    PreambleProbeTool other("other", 8, false);
    for (PreambleProbeTool* tool : {&compare, &first, &other}) {
        preamble->AddEthernetTool(tool);
    }
    BcrCompareParams_t barcode;
    barcode.changed = 1;
    barcode.length = 6;
    std::strcpy(barcode.text, "LOT-42");
    barcode.maskInUse = 1;
    barcode.maskLength = 6;
    std::strcpy(barcode.mask, "111100");
    // Without string regions the barcode block is handled alone. Its changed mark is not cleared
    // by the call, which is why the second call further down delivers again without setting it.
    preamble->UpdateIndustrialEthernet(&barcode, nullptr, modbus);
    for (PreambleProbeTool* tool : {&compare, &first}) {
        ASSERT_EQ(tool->updates.size(), 1u);
        EXPECT_EQ(tool->updates[0].text, "LOT-42");
        // The compare probe reports that it takes no mask and still receives this one: on the
        // barcode path the mask follows maskInUse, not the tool's answer.
        EXPECT_EQ(tool->updates[0].mask, "111100");
        EXPECT_TRUE(tool->updates[0].maskGiven);
        // The barcode path passes 0 as the text length, whereas a string region passes the real
        // one, as the 3 for NEW in the next test shows.
        EXPECT_EQ(tool->updates[0].textLength, 0);
    }
    EXPECT_TRUE(other.updates.empty());

    // A field of 400 characters without a terminator arrives terminated.
    std::memset(barcode.text, 'Z', sizeof barcode.text);
    barcode.length = 400;
    barcode.maskInUse = 0;
    preamble->UpdateIndustrialEthernet(&barcode, nullptr, modbus);
    ASSERT_EQ(compare.updates.size(), 2u);
    EXPECT_EQ(compare.updates[1].text, std::string(400, 'Z'));
}

TEST_F(IterationPreambleTest, InvalidBarcodeStringPostponesTheRegions)
{
    PreambleProbeTool region("region", 8, false);
    preamble->AddEthernetTool(&region);
    BcrCompareParams_t barcode;
    barcode.changed = 1;
    // The length claims five characters but the text ends after four, and this mismatch makes the
    // block invalid.
    barcode.length = 5;
    std::strcpy(barcode.text, "ABCD");
    StringInputParams_t strings;
    strings.changed = 1;
    strings.updateFlags = 0x0002;
    // Region 8 has its text at offset 100 and is selected by flag 0x0002.
    putModbus(strings, 100, "NEW");
    ConsoleCapture console;
    preamble->UpdateIndustrialEthernet(&barcode, &strings, modbus);
    EXPECT_EQ(console.text(), "###ItP:: UpdateIndustrialEthernet() invalid str param\r\n");
    // The valid region string is held back together with the bad barcode. Its block stays marked
    // as changed, so the next call can deliver it once the barcode no longer stands in the way.
    EXPECT_TRUE(region.updates.empty());

    barcode.changed = 0;
    preamble->UpdateIndustrialEthernet(&barcode, &strings, modbus);
    ASSERT_EQ(region.updates.size(), 1u);
    EXPECT_EQ(region.updates[0].text, "NEW");
    EXPECT_EQ(region.updates[0].textLength, 3);
}

TEST_F(IterationPreambleTest, StringRegionsWithMasks)
{
    PreambleProbeTool unused("unused", 0, false);
    PreambleProbeTool plain("plain", 12, false);
    PreambleProbeTool masked("masked", 7, true);
    PreambleProbeTool badMask("badmask", 9, true);
    PreambleProbeTool untouched("untouched", 10, false);
    for (PreambleProbeTool* tool : {&unused, &plain, &masked, &badMask, &untouched}) {
        preamble->AddEthernetTool(tool);
    }
    StringInputParams_t strings;
    strings.changed = 1;
    // Text flags for regions 12, 7 and 9, then mask flags 0x0400 for region 7 and 0x1000 for
    // region 9. Region 10 would need 0x0008, so its probe must stay untouched.
    strings.updateFlags = 0x0020 | 0x0001 | 0x0400 | 0x0004 | 0x1000;
    // With its two length bytes this string fills offsets 350 to 399.
    putModbus(strings, 350, std::string(48, 'R'));  // region 6 at its longest
    putModbus(strings, 0, "AB12");
    putModbus(strings, 50, "1101");
    putModbus(strings, 200, "TXT");
    // The digit 2 makes this mask invalid, as only 0 and 1 are accepted.
    putModbus(strings, 224, "1021");
    ConsoleCapture console;
    preamble->UpdateIndustrialEthernet(nullptr, &strings, modbus);
    // The whole console text is compared, so this also proves that the bad mask of region 9 is
    // dropped without a message.
    EXPECT_EQ(console.text(), "###ItP:: Tool unused reported unused region\n");
    EXPECT_TRUE(unused.updates.empty());
    EXPECT_TRUE(untouched.updates.empty());
    ASSERT_EQ(plain.updates.size(), 1u);
    EXPECT_EQ(plain.updates[0].text, std::string(48, 'R'));
    ASSERT_EQ(masked.updates.size(), 1u);
    EXPECT_EQ(masked.updates[0].text, "AB12");
    EXPECT_EQ(masked.updates[0].mask, "1101");
    EXPECT_TRUE(masked.updates[0].maskGiven);
    EXPECT_EQ(masked.updates[0].maskLength, 4);
    // A mask with another digit is dropped; the text still goes.
    ASSERT_EQ(badMask.updates.size(), 1u);
    EXPECT_EQ(badMask.updates[0].text, "TXT");
    EXPECT_EQ(badMask.updates[0].mask, "");
    EXPECT_FALSE(badMask.updates[0].maskGiven);

    // Nothing changed, or nobody registered: nothing happens.
    strings.changed = 0;
    // The update flags are still set, so it is the changed mark alone that stops the delivery.
    preamble->UpdateIndustrialEthernet(nullptr, &strings, modbus);
    EXPECT_EQ(plain.updates.size(), 1u);
    preamble->Reset();
    strings.changed = 1;
    preamble->UpdateIndustrialEthernet(nullptr, &strings, modbus);
    EXPECT_EQ(plain.updates.size(), 1u);
}

TEST_F(IterationPreambleTest, ProtocolSelectsTheFormAndItsReserve)
{
    PreambleProbeTool region("region", 8, false);
    preamble->AddEthernetTool(&region);
    StringInputParams_t strings;
    strings.changed = 1;
    strings.updateFlags = 0x0002;
    // The AB form: a 32-bit length, then byte-swapped words.
    const uint8_t ab[] = {0, 0, 0, 4, 'B', 'A', 'D', 'C'};
    std::memcpy(strings.data + 100, ab, sizeof ab);
    PlcStringFormat format;
    // Protocol 3 selects the AB form, while 1 and 2 below both read the Modbus form.
    format.protocol = 3;
    preamble->UpdateIndustrialEthernet(nullptr, &strings, format);
    ASSERT_EQ(region.updates.size(), 1u);
    EXPECT_EQ(region.updates[0].text, "ABCD");

    // Protocol 1 keeps two characters back: 97 no longer fits region 2's 98.
    putModbus(strings, 100, std::string(97, 'M'));
    format.protocol = 2;
    preamble->UpdateIndustrialEthernet(nullptr, &strings, format);
    ASSERT_EQ(region.updates.size(), 2u);
    // The limit drops to 98 - 2 = 96 characters, so the string of 97 that protocol 2 has just
    // delivered is refused and the update count stays at 2.
    format.protocol = 1;
    ConsoleCapture console;
    preamble->UpdateIndustrialEthernet(nullptr, &strings, format);
    EXPECT_EQ(region.updates.size(), 2u);
}

// The PLC's compare string travels from the fieldbus object's input area to
// the registered tool at the next iteration, once.
TEST_F(IterationPreambleTest, ExecuteFetchesTheFieldbusBlocks)
{
    TempDataRoot root;
    lmsx::test::fieldbus_support::SensorFacts facts;
    EthernetIP fieldbus(std::make_unique<lmsx::test::fieldbus_support::FakeSensorView>(facts));
    fieldbus.SetPlcProtocol(0);
    PreambleProbeTool compare("compare", 19, false);
    preamble->AddEthernetTool(&compare);
    // Nothing has been received yet, so an iteration must not hand over an empty string.
    preamble->Execute();
    EXPECT_TRUE(compare.updates.empty());

    uint16_t* input = fieldbus.GetInput1AsmPtr();
    // Word 39 holds the length and the characters follow from word 40, high byte first: AB is
    // 0x4142, and the odd C sits in the high byte of word 41.
    input[39] = 3;
    input[40] = 'A' << 8 | 'B';
    input[41] = 'C' << 8;
    input[0] = EthernetIP::kBarcodeStringBit;
    // The input words reach the preamble only after this step has taken them over from the input
    // area.
    fieldbus.AssemblyProcess();
    preamble->Execute();
    // The second iteration finds nothing new, which the single update expected below confirms.
    preamble->Execute();
    ASSERT_EQ(compare.updates.size(), 1u);
    EXPECT_EQ(compare.updates[0].text, "ABC");
}

}  // namespace
