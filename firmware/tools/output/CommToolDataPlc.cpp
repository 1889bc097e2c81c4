// The PLC register table stores of the output items: 32-bit values, floats,
// points and strings in the layouts PLC programs read.
#include "tools/output/CommToolData.h"

#include <atomic>
#include <cstring>

#include "vxworks/console.h"

namespace lmsx {

uint8_t* CommToolData::plcDataBase = nullptr;
const int* CommToolData::plc32BitFormat = nullptr;
const int* CommToolData::plcProtocol = nullptr;
const int* CommToolData::stringByteOrderLowHigh = nullptr;

namespace {

// The longest text a string store accepts: PLC programs size their buffers to it.
constexpr int kMaxPlcStringBytes = 160;

// Writes location's two registers, each high byte first, with one aligned
// 32-bit store, so that the fieldbus task never reads half a word.
void storeWord(int location, uint16_t first, uint16_t second)
{
    const uint8_t bytes[4] = {uint8_t(first >> 8), uint8_t(first), uint8_t(second >> 8),
                              uint8_t(second)};
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    auto* slot = reinterpret_cast<uint32_t*>(CommToolData::plcDataBase + 4 * (location - 1));
    std::atomic_ref<uint32_t>(*slot).store(word, std::memory_order_release);
}

// A 32-bit value in the word order of the format setting (1: low half first).
void storeValue(int location, uint32_t value, int format)
{
    const uint16_t high = uint16_t(value >> 16);
    const uint16_t low = uint16_t(value);
    if (format == 1) {
        storeWord(location, low, high);
    } else {
        storeWord(location, high, low);
    }
}

uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The checks of the 32-bit stores; `kind` names the store in the messages,
// `last` is the last location the value may start at.
bool acceptsWordStore(const char* kind, int location, int last)
{
    if (!CommToolData::plcDataBase) {
        conPrintf("CommTool::PutPlcData %s - NULL PLC Data Base pointer \n", kind);
        return false;
    }
    if (location < 1 || location > last) {
        conPrintf("CommTool::PutPlcData %s - Invalid location (%d) \n", kind, location);
        return false;
    }
    if (!CommToolData::plc32BitFormat) {
        conPrintf("ERROR CommTool::PutPlcData() - NULL plc32BitFormat pointer \n");
        return false;
    }
    return true;
}

// Lays a string's length and text out as the registers of its words.
// Modbus layout: the length in the first register, then the text two
// characters a register in the character order of the setting. AB layout: the
// length as a 32-bit value low half first, then the text low byte first.
void layOutString(uint16_t* registers, const char* text, int length, bool modbus, bool lowFirst)
{
    registers[0] = uint16_t(length);  // the AB layout's high half, register 1, stays 0
    int index = modbus ? 1 : 2;
    for (int k = 0; 2 * k < length; ++k) {
        const uint8_t even = uint8_t(text[2 * k]);
        const uint8_t odd = 2 * k + 1 < length ? uint8_t(text[2 * k + 1]) : 0;
        registers[index++] = lowFirst ? uint16_t(odd << 8 | even) : uint16_t(even << 8 | odd);
    }
}

}  // namespace

void CommToolData::PutPlcData(int location, unsigned long value, bool valid)
{
    if (acceptsWordStore("int", location, PLC_WORDS)) {
        storeValue(location, valid ? uint32_t(value) : 0, *plc32BitFormat);
    }
}

void CommToolData::PutPlcData(int location, float value, bool valid)
{
    if (acceptsWordStore("float", location, PLC_WORDS)) {
        storeValue(location, valid ? floatBits(value) : 0, *plc32BitFormat);
    }
}

void CommToolData::PutPlcData(int location, const Point& point, bool valid)
{
    if (!acceptsWordStore("float", location, PLC_WORDS - 1)) {
        return;
    }
    storeValue(location, valid ? floatBits(float(point.x)) : 0, *plc32BitFormat);
    storeValue(location + 1, valid ? floatBits(float(point.y)) : 0, *plc32BitFormat);
}

// The bound is in words: the string's N words lie inside the table, and only
// they are written (cleared, then filled when valid). A text longer than the
// room is cut to it. Besides the room only the 160-byte cap refuses a text.
void CommToolData::PutPlcData(int location, const char* text, int length, int numLocations,
                              bool valid)
{
    const char* shown = text ? text : "";
    if (!plcDataBase) {
        conPrintf("CommTool::PutPlcData string - NULL PLC Data Base pointer \n");
        return;
    }
    if (location < 1 || numLocations < 1 || numLocations > PLC_WORDS + 1 - location) {
        conPrintf("CommTool::PutPlcData - Invalid string store 1 (%s) location: %d len: %d "
                  "numLocations: %d \n",
                  shown, location, length, numLocations);
        return;
    }
    if (!plcProtocol) {
        conPrintf("ERROR CommTool::PutPlcData() - NULL plcProtocol pointer \n");
        return;
    }
    const bool modbus = *plcProtocol == 0 || *plcProtocol == 2;
    const int room = 4 * numLocations - (modbus ? 2 : 4);
    uint16_t registers[2 * PLC_WORDS] = {};
    if (valid) {
        if (length < 0 || length > kMaxPlcStringBytes || (length > 0 && !text)) {
            conPrintf("CommTool::PutPlcData - Invalid string store 2 (%s) location: %d len: %d "
                      "numLocations: %d \n",
                      shown, location, length, numLocations);
            return;
        }
        // Never true while the room is at least one word; kept as the store's own guard.
        if (room < 0) {
            conPrintf("CommTool::PutPlcData - Not enough space specified to hold truncated "
                      "string: len: %d numLocations: %d\r\n",
                      length, numLocations);
            return;
        }
        const bool lowFirst = !modbus || (stringByteOrderLowHigh && *stringByteOrderLowHigh != 0);
        layOutString(registers, text, length < room ? length : room, modbus, lowFirst);
    }
    for (int word = 0; word < numLocations; ++word) {
        storeWord(location + word, registers[2 * word], registers[2 * word + 1]);
    }
}

void CommToolData::PutPlcDataInUnits(int location, float pixels, const RwcConverter& converter,
                                     bool valid)
{
    PutPlcData(location, converter.distanceToRwc(pixels), valid);
}

}  // namespace lmsx
