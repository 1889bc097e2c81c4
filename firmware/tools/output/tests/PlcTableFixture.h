#pragma once
// Test support: installs a zeroed local PLC register table and its three
// settings into CommToolData's statics for the guard's life, and puts the
// null pointers back after. Use one at a time (the statics are global).
// Settings are plain members that tests change between stores.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tools/output/CommToolData.h"

namespace lmsx {

class PlcTableFixture {
public:
    static constexpr int REGISTERS = 2 * CommToolData::PLC_WORDS;

    int format = 0;    // 32-bit word order: 1 = low half first
    int protocol = 0;  // 0, 2: Modbus string layout; else AB
    int lowHigh = 0;   // Modbus layout: nonzero = first character low

    PlcTableFixture()
    {
        CommToolData::plcDataBase = m_table;
        CommToolData::plc32BitFormat = &format;
        CommToolData::plcProtocol = &protocol;
        CommToolData::stringByteOrderLowHigh = &lowHigh;
    }
    ~PlcTableFixture()
    {
        CommToolData::plcDataBase = nullptr;
        CommToolData::plc32BitFormat = nullptr;
        CommToolData::plcProtocol = nullptr;
        CommToolData::stringByteOrderLowHigh = nullptr;
    }
    PlcTableFixture(const PlcTableFixture&) = delete;
    PlcTableFixture& operator=(const PlcTableFixture&) = delete;

    uint8_t* bytes() { return m_table; }
    // Sets every byte, to tell stored registers from untouched ones.
    void fill(uint8_t byte) { std::memset(m_table, byte, sizeof m_table); }

    // Table register 0..927 as a value (held high byte first).
    uint16_t reg(int index) const { return reg(m_table, index); }
    // The same of a copy of the table.
    static uint16_t reg(const uint8_t* table, int index)
    {
        return uint16_t(table[2 * index] << 8 | table[2 * index + 1]);
    }
    // `count` register values from `first` on, as a fieldbus client gets them.
    std::vector<uint16_t> registers(int first = 0, int count = REGISTERS) const
    {
        std::vector<uint16_t> values;
        for (int index = first; index < first + count; ++index) {
            values.push_back(reg(index));
        }
        return values;
    }
    // The 32-bit value at location 1..464, in the current word order.
    uint32_t value(int location) const
    {
        const uint32_t first = reg(2 * location - 2);
        const uint32_t second = reg(2 * location - 1);
        return format == 1 ? second << 16 | first : first << 16 | second;
    }
    float floatValue(int location) const
    {
        const uint32_t bits = value(location);
        float result;
        std::memcpy(&result, &bits, sizeof result);
        return result;
    }

private:
    alignas(4) uint8_t m_table[4 * CommToolData::PLC_WORDS] = {};
};

// Where a table differs from the one expected, for a readable failure: the
// first twelve differing registers with their locations, or the two sizes;
// empty when the tables agree.
inline std::string plcRegisterDifferences(const std::vector<uint16_t>& expected,
                                          const std::vector<uint16_t>& actual)
{
    std::ostringstream out;
    if (expected.size() != actual.size()) {
        out << expected.size() << " registers expected, " << actual.size() << " stored";
        return out.str();
    }
    int shown = 0;
    for (size_t r = 0; r < expected.size() && shown < 12; ++r) {
        if (expected[r] != actual[r]) {
            out << " location " << r / 2 + 1 << " register " << r << ": stored " << std::hex
                << actual[r] << " expected " << expected[r] << std::dec << ";";
            ++shown;
        }
    }
    return out.str();
}

// Register values from a text of four hex digits each.
inline std::vector<uint16_t> plcRegistersOfHex(const std::string& hex)
{
    std::vector<uint16_t> values;
    for (size_t at = 0; at + 4 <= hex.size(); at += 4) {
        values.push_back(static_cast<uint16_t>(std::stoul(hex.substr(at, 4), nullptr, 16)));
    }
    return values;
}

// Register values of a table's bytes (each held high byte first).
inline std::vector<uint16_t> plcRegistersOfBytes(const std::string& bytes)
{
    std::vector<uint16_t> values;
    for (size_t at = 0; at + 2 <= bytes.size(); at += 2) {
        values.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << 8 |
                                               static_cast<uint8_t>(bytes[at + 1])));
    }
    return values;
}

}  // namespace lmsx
