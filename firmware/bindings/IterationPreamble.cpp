// The hand-over of PLC text constants to the tools at each iteration.
#include "bindings/IterationPreamble.h"

#include <algorithm>
#include <cstring>

#include "fieldbus/EthernetIP.h"
#include "script/EIPStrings.h"
#include "tools/inspection/BaseTool.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr int kFirstStringRegion = 7;
constexpr int kLastStringRegion = 12;
// Regions 7 to 12 use bits 0 to 5 of the update flags for their texts and bits 10 to 15 for their
// masks, so the last mask takes the top bit of the 16-bit word.
constexpr int kMaskFlagShift = 10;
// Protocol 1 keeps two characters of each region for itself.
constexpr int kProtocolWithReserve = 1;

// A text of the barcode block is valid when its characters, up to the
// first zero within the field, are as many as its length field says.
bool blockTextValid(const char* text, int32_t length)
{
    // The field may be full without a zero, so the search is bounded. "ABC" with length 3 is
    // valid, with length 4 it is not; a negative length turns into a huge count in the last
    // comparison and fails there.
    const size_t characters = strnlen(text, BcrCompareParams_t::TEXT_SIZE);
    return characters != 0 && length != 0 && length <= static_cast<int32_t>(BcrCompareParams_t::TEXT_SIZE) &&
           characters == static_cast<size_t>(length);
}

// Copies count bytes, exchanging the two bytes of every 16-bit register.
void copySwapped(const uint8_t* source, char* target, size_t count)
{
    // Registers holding "BADC" come out as "ABCD". For an odd count the last character lies one
    // byte beyond it, as count 3 reads source[3], so the source must be readable up to the end of
    // the register.
    for (size_t i = 0; i < count; ++i) {
        target[i] = static_cast<char>(source[i ^ 1u]);
    }
}

// These protocols send a 2-byte length and a selectable character order; all others go through the
// form with a 4-byte length.
bool modbusForm(int32_t protocol) { return protocol == 0 || protocol == 2; }

int readRegion(const StringInputParams_t& block, int offset, int max, char* buffer, size_t size, int& length,
               const PlcStringFormat& format)
{
    // Checked before the subtraction below, which would wrap for an offset beyond the data.
    if (offset < 0 || static_cast<size_t>(offset) >= StringInputParams_t::DATA_SIZE) {
        buffer[0] = '\0';
        return 0;
    }
    if (format.protocol == kProtocolWithReserve) {
        // If this leaves nothing or less, stringFits refuses every length.
        max -= 2;
    }
    const uint8_t* source = block.data + offset;
    const size_t available = StringInputParams_t::DATA_SIZE - static_cast<size_t>(offset);
    if (modbusForm(format.protocol)) {
        return IterationPreamble::extractModbusString(source, available, buffer, size, max, length,
                                                      format.byteOrderLowHigh);
    }
    return IterationPreamble::extractABString(source, available, buffer, size, max, length, format.plc32BitFormat);
}

// Whether a string of the length, whose characters take sourceBytes after
// a header of headerBytes, lies within the source and fits the buffer with
// its terminator.
bool stringFits(int length, int max, size_t headerBytes, size_t sourceBytes, size_t available, size_t size)
{
    // The test for a positive length comes first, so the cast at the end never sees a negative
    // one.
    return length > 0 && length <= max && headerBytes + sourceBytes <= available &&
           static_cast<size_t>(length) < size;
}

}  // namespace

IterationPreamble* IterationPreamble::getInstance()
{
    static IterationPreamble* instance = new IterationPreamble();
    return instance;
}

void IterationPreamble::AddEthernetTool(BaseTool* tool, TOOLTYPE type)
{
    if (type == TT_TEST) {
        // Only the first test tool since the last Reset enters the list; other types are added
        // without limit. RemoveEthernetTool and ClearEthernetToolList leave the flag set.
        if (m_test_tool_registered) {
            return;
        }
        m_test_tool_registered = true;
    } else {
        m_string_tool_registered = true;
    }
    m_tools.push_back(tool);
}

void IterationPreamble::AddEthernetTool(BaseTool* tool) { m_tools.push_back(tool); }

void IterationPreamble::RemoveEthernetTool(const BaseTool* tool)
{
    // The list holds plain pointers, so a tool has to be removed before it is destroyed. All
    // entries of the tool go, even if it was added twice.
    m_tools.erase(std::remove(m_tools.begin(), m_tools.end(), tool), m_tools.end());
}

void IterationPreamble::Execute()
{
    if (m_tools.empty()) {
        return;
    }
    EthernetIP* fieldbus = EthernetIP::Instance();
    if (fieldbus == nullptr) {
        return;
    }
    // Read once, so all regions of this pass are decoded by the same settings.
    const PlcStringFormat format{fieldbus->GetPlcProtocol(), fieldbus->GetEIPStringByteOrderLowHigh(),
                                 fieldbus->GetPlc32BitFormat()};
    BcrCompareParams_t barcode;
    fieldbus->BcrCompareStringChanged(&barcode);
    if (barcode.changed != 0 && !updateBarcodeCompare(barcode)) {
        return;  // the string regions stay waiting in the fieldbus object
    }
    StringInputParams_t strings;
    fieldbus->StringInputChanged(&strings);
    // The barcode block has been handled above, so null keeps it from being applied twice.
    UpdateIndustrialEthernet(nullptr, &strings, format);
}

void IterationPreamble::Reset()
{
    ClearEthernetToolList();
    m_test_tool_registered = false;
    m_string_tool_registered = false;
}

void IterationPreamble::ClearEthernetToolList() { m_tools.clear(); }

void IterationPreamble::UpdateIndustrialEthernet(const BcrCompareParams_t* barcode, const StringInputParams_t* strings,
                                                 const PlcStringFormat& format)
{
    // Either block may be null and is then skipped. As in Execute, a rejected barcode block also
    // holds back the string regions.
    if (m_tools.empty()) {
        return;
    }
    if (barcode != nullptr && barcode->changed != 0 && !updateBarcodeCompare(*barcode)) {
        return;
    }
    if (strings != nullptr && strings->changed == 1) {
        updateStringRegions(*strings, format);
    }
}

bool IterationPreamble::updateBarcodeCompare(const BcrCompareParams_t& block)
{
    if (!blockTextValid(block.text, block.length)) {
        conPrintf("###ItP:: UpdateIndustrialEthernet() invalid str param\r\n");
        return false;
    }
    if (block.maskInUse == 1 && !blockTextValid(block.mask, block.maskLength)) {
        conPrintf("###ItP:: UpdateIndustrialEthernet() invalid mask param\r\n");
    }
    // Terminated copies: the block's fields need not end in a zero.
    char text[BcrCompareParams_t::TEXT_SIZE + 1] = {};
    char mask[BcrCompareParams_t::TEXT_SIZE + 1] = {};
    std::memcpy(text, block.text, BcrCompareParams_t::TEXT_SIZE);
    std::memcpy(mask, block.mask, BcrCompareParams_t::TEXT_SIZE);
    // A tool that does not set its region keeps REGION_NONE and is passed over. The barcode block
    // also serves tools bound to region 7, the first string region.
    for (BaseTool* tool : m_tools) {
        int region = REGION_NONE;
        bool masked = false;
        tool->IsEthernetUpdatable(region, masked);
        if (region == kFirstStringRegion || region == REGION_BARCODE_COMPARE) {
            // The lengths go as 0 here, unlike for the string regions; the tool has the terminated
            // text to go by.
            tool->UpdateEthernetConstant(text, mask, block.maskInUse == 1, 0, 0);
        }
    }
    return true;
}

void IterationPreamble::updateStringRegions(const StringInputParams_t& block, const PlcStringFormat& format)
{
    for (BaseTool* tool : m_tools) {
        int region = REGION_NONE;
        bool masked = false;
        tool->IsEthernetUpdatable(region, masked);
        if (region == REGION_NONE || region == REGION_BARCODE_COMPARE) {
            conPrintf("###ItP:: Tool %s reported unused region\n", tool->GetName() != nullptr ? tool->GetName() : "");
            continue;
        }
        // Fresh buffers for each tool, so nothing of the previous tool's region carries over. When
        // only the mask was updated, the tool receives an empty text of length 0 along with it.
        char text[BUFFER_SIZE] = {};
        char mask[BUFFER_SIZE] = {};
        int textLength = 0;
        int maskLength = 0;
        bool newText = false;
        bool newMask = false;
        if (regionUpdated(block.updateFlags, region)) {
            newText = getRegionString(block, text, sizeof text, region, masked, textLength, format) == 1;
        }
        if (masked && maskUpdated(block.updateFlags, region)) {
            newMask = getRegionMask(block, mask, sizeof mask, region, maskLength, format) == 1;
            newText = newText || newMask;
        }
        if (newText || newMask) {
            tool->UpdateEthernetConstant(text, mask, newMask, textLength, maskLength);
        }
    }
}

int IterationPreamble::extractModbusString(const uint8_t* source, size_t available, char* buffer, size_t size,
                                           int max, int& length, bool byteOrderLowHigh)
{
    constexpr size_t kHeader = 2;
    // The header is a length with its high byte first: 00 05 means 5 characters. They occupy 6
    // bytes, so 8 must be available, while the buffer needs only 6 for five characters and the
    // zero.
    length = available >= kHeader ? (source[0] << 8) | source[1] : 0;
    // The characters take whole registers.
    const size_t registerBytes = length > 0 ? (static_cast<size_t>(length) + 1) & ~size_t{1} : 0;
    buffer[0] = '\0';
    if (!stringFits(length, max, kHeader, registerBytes, available, size)) {
        conPrintf("###ItP:: ExtractModbusString() Error - String Size invalid: %d, max = %d \n", length, max);
        return 0;
    }
    // Clearing the whole buffer also supplies the terminator, as only length bytes are copied.
    std::memset(buffer, 0, size);
    if (byteOrderLowHigh) {
        copySwapped(source + kHeader, buffer, static_cast<size_t>(length));
    } else {
        std::memcpy(buffer, source + kHeader, static_cast<size_t>(length));
    }
    return 1;
}

int IterationPreamble::extractABString(const uint8_t* source, size_t available, char* buffer, size_t size, int max,
                                       int& length, int32_t plc32BitFormat)
{
    constexpr size_t kHeader = 4;
    uint32_t value = 0;
    if (available >= kHeader) {
        value = (uint32_t{source[0]} << 24) | (uint32_t{source[1]} << 16) | (uint32_t{source[2]} << 8) | source[3];
    }
    // In this format the two 16-bit halves of the length arrive exchanged: the bytes 00 05 00 00
    // read as 0x00050000 and become 5.
    if (plc32BitFormat == 1) {
        value = (value << 16) | (value >> 16);
    }
    // A value from 0x80000000 up turns negative here and is refused by stringFits.
    length = static_cast<int>(value);
    const size_t wordBytes = length > 0 ? (static_cast<size_t>(length) + 1) & ~size_t{1} : 0;
    buffer[0] = '\0';
    // The whole last word is copied, so it must fit with the terminator too.
    if (!stringFits(length, max, kHeader, wordBytes, available, size) || wordBytes >= size) {
        conPrintf("###ItP:: ExtractABString() Error - String Size invalid: %d, max = %d \n", length, max);
        return 0;
    }
    std::memset(buffer, 0, size);
    // The characters always arrive exchanged within their registers in this form. After an odd
    // length the padding byte is copied too; length tells how many characters count.
    copySwapped(source + kHeader, buffer, wordBytes);
    return 1;
}

int IterationPreamble::getRegionString(const StringInputParams_t& block, char* buffer, size_t size, int regionId,
                                       bool hasMask, int& length, const PlcStringFormat& format)
{
    const EIPStrings* strings = EIPStrings::getInstance();
    const int number = strings->mapEIPRegionIdToNumber(regionId);
    // A masked region shares its room with the mask.
    const int max = hasMask ? strings->getEIPRegionMaskStrlen(number) : strings->getEIPRegionStrlen(number);
    // With an offset outside the block, readRegion returns before it sets the length, so the
    // caller has to initialise it.
    return readRegion(block, strings->getEIPRegionOffset(number), max, buffer, size, length, format);
}

int IterationPreamble::getRegionMask(const StringInputParams_t& block, char* buffer, size_t size, int regionId,
                                     int& length, const PlcStringFormat& format)
{
    const EIPStrings* strings = EIPStrings::getInstance();
    const int number = strings->mapEIPRegionIdToNumber(regionId);
    if (readRegion(block, strings->getEIPRegionMaskOffset(number), strings->getEIPRegionMaskStrlen(number), buffer,
                   size, length, format) != 1) {
        return 0;
    }
    // A mask may hold only the characters 0 and 1: "0110" passes, while "01x0" stops the span at 2
    // of 4 characters and is cleared, so the tool never sees part of it.
    if (std::strspn(buffer, "01") != std::strlen(buffer)) {
        std::memset(buffer, 0, size);
        return 0;
    }
    return 1;
}

bool IterationPreamble::regionUpdated(uint16_t flags, int regionId)
{
    // The range is tested first because a region below 7 would give a negative shift. Region 9 is
    // bit 2.
    return regionId >= kFirstStringRegion && regionId <= kLastStringRegion &&
           (flags & (1u << (regionId - kFirstStringRegion))) != 0;
}

bool IterationPreamble::maskUpdated(uint16_t flags, int regionId)
{
    // The mask of region 9 is bit 9 - 7 + 10 = 12.
    return regionId >= kFirstStringRegion && regionId <= kLastStringRegion &&
           (flags & (1u << (regionId - kFirstStringRegion + kMaskFlagShift))) != 0;
}

}  // namespace lmsx
