/*
 * Stores a symbol's decoded bytes with their length, hands them out as text or raw bytes, and maps
 * decoder codes and grades to the values that records report. The setter caps the length and
 * writes the terminator, and the readers rely on that stored length, so data may contain zero
 * bytes.
 */
#include "tools/inspection/BarcodeToolRecords.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "script/StringFunctions.h"

namespace lmsx {

TY_SYMBOL_TYPE symbolTypeOfLinearCode(int32_t code)
{
    // Codes 1 to 6 shift up by one, so 6 gives 7; code 7 jumps to 10 because 8 and 9 are ST_ECC200
    // and ST_PDF417.
    if (code >= 1 && code <= 6) {
        return static_cast<TY_SYMBOL_TYPE>(code + 1);  // Code 128 .. EAN-8
    }
    switch (code) {
    case 7:
        return static_cast<TY_SYMBOL_TYPE>(10);  // UPC-E
    case 8:
        return static_cast<TY_SYMBOL_TYPE>(11);  // POSTNET
    case 9:
        return static_cast<TY_SYMBOL_TYPE>(12);  // Intelligent Mail
    case 10:
        return SYMBOL_PHARMACODE;
    case -1:
        return static_cast<TY_SYMBOL_TYPE>(ST_ANY);
    default:
        return SYMBOL_UNKNOWN;
    }
}

char gradeLetter(float grade)
{
    // Beyond int's range a cast is undefined; such a grade is out of range anyway.
    if (!(grade > -2.0f && grade < 5.0f)) {
        return 'F';
    }
    static const char kLetters[] = {'F', 'D', 'C', 'B', 'A'};
    // The cast drops the fraction: 3.9 gives 3 and 'B', and -0.5 gives 0 and 'F'.
    const int whole = static_cast<int>(grade);
    return whole >= 1 && whole <= 4 ? kLetters[whole] : 'F';
}

size_t BarcodeToolRecord::get_ascii_barcode_data(unsigned char* buffer, size_t size) const
{
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    // With 10 bytes stored and size 4, the buffer gets 3 bytes and a 0, and the answer 4 counts
    // that terminator.
    if (size < m_length) {
        std::memcpy(buffer, m_data, size - 1);
        buffer[size - 1] = 0;
        return size;
    }
    std::memcpy(buffer, m_data, m_length);
    if (m_length < size) {
        buffer[m_length] = 0;
    } else {
        buffer[size - 1] = 0;
    }
    return m_length;
}

bool BarcodeToolRecord::is_ascii_barcode_data_same(const char* compare, const char* mask) const
{
    const std::string data(reinterpret_cast<const char*>(m_data), m_length);
    // Passing c_str() ends the compared text at the first zero byte in the data.
    return StringFunctions::getInstance()->maskedStringCompare(data.c_str(), compare ? compare : "", mask, 0,
                                                               nullptr, 0);
}

size_t BarcodeToolRecord::get_barcode_data(unsigned char* buffer, size_t size) const
{
    const size_t n = std::min(size, m_length);
    if (buffer != nullptr && n > 0) {
        std::memcpy(buffer, m_data, n);
    }
    // A null buffer still gets the count, though nothing is copied.
    return n;
}

void BarcodeToolRecord::set_barcode_data(const unsigned char* data, size_t length)
{
    // Null data empties the record.
    m_length = data == nullptr ? 0 : std::min(length, DATA_SIZE - 1);
    if (m_length > 0) {
        std::memcpy(m_data, data, m_length);
    }
    m_data[m_length] = 0;
}

}  // namespace lmsx
