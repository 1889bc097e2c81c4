#pragma once
// Test support: installs a zeroed local PLC register table and its three
// settings into CommToolData's statics for the guard's life, and puts the
// null pointers back after. Use one at a time (the statics are global).
// Settings are plain members that tests change between stores.
#include <cstdint>
#include <cstring>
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

}  // namespace lmsx
