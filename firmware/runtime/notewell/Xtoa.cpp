// Number-to-text and case functions.
#include "runtime/notewell/Xtoa.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace lmsx {

namespace {

// Converts 32-bit numbers to text in a chosen radix and lower-cases or compares texts, all in
// buffers the caller owns. The signed entry points meet in convertSigned, which settles the sign;
// it and ultoa check the radix, then leave the digits to convert.
constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

bool validRadix(int radix) {
    return radix >= 2 && radix <= 36;
}

// Digits of magnitude after an optional sign, least significant first, then
// reversed in place so that the sign stays in front.
char* convert(uint32_t magnitude, bool negative, char* buffer, int radix) {
    char* p = buffer;
    if (negative) {
        *p++ = '-';
    }
    char* first = p;
    const auto base = static_cast<uint32_t>(radix);
    do {
        *p++ = kDigits[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    *p = '\0';
    // Division yields the lowest digit first: 26 in radix 16 is stored as "a1" and turned into
    // "1a".
    std::reverse(first, p);
    return buffer;
}

char* convertSigned(int32_t value, char* buffer, int radix) {
    if (!validRadix(radix)) {
        buffer[0] = '\0';
        return buffer;
    }
    const auto bits = static_cast<uint32_t>(value);
    if (radix == 10 && value < 0) {
        // Negating as unsigned is defined even for -2147483648, whose magnitude 2147483648 does
        // not fit an int32_t.
        return convert(0u - bits, true, buffer, radix);
    }
    return convert(bits, false, buffer, radix);
}

}  // namespace

extern "C" {

char* itoa(int value, char* buffer, int radix) {
    return convertSigned(static_cast<int32_t>(value), buffer, radix);
}

char* ltoa(int32_t value, char* buffer, int radix) {
    return convertSigned(value, buffer, radix);
}

char* ultoa(uint32_t value, char* buffer, int radix) {
    if (!validRadix(radix)) {
        buffer[0] = '\0';
        return buffer;
    }
    return convert(value, false, buffer, radix);
}

char* strlwr(char* text) {
    // tolower needs a value in the range of unsigned char, so a char that may be negative is cast
    // first.
    for (char* p = text; *p != '\0'; ++p) {
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    return text;
}

int stricmp(char* a, char* b) {
    return std::strcmp(strlwr(a), strlwr(b));
}

}  // extern "C"

}  // namespace lmsx
