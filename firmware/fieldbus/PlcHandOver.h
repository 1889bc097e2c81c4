#pragma once
// The blocks in which the fieldbus task hands a PLC's strings to the script
// side: filled by the fieldbus task on a control-bit edge, copied and emptied
// by the Tcl task at the start of an inspection iteration.
#include <cstddef>
#include <cstdint>

namespace lmsx {

// The barcode compare string and its mask.
struct BcrCompareParams_t {
    static constexpr size_t TEXT_SIZE = 400;
    int32_t changed = 0;
    int32_t length = 0;
    int32_t maskLength = 0;
    char text[TEXT_SIZE] = {};
    char mask[TEXT_SIZE] = {};
    int32_t maskInUse = 0;
};

// The string regions: update bit n (0-5) for region n + 1's text, bit 10 + n
// for its mask; the data as the PLC wrote it (input words 39 to 238, each
// word high byte first).
struct StringInputParams_t {
    static constexpr size_t DATA_SIZE = 400;
    int32_t changed = 0;
    uint16_t updateFlags = 0;
    int32_t length = 0;
    uint8_t data[DATA_SIZE] = {};
};

}  // namespace lmsx
