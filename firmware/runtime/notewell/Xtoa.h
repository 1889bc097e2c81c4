#pragma once
// Number-to-text and case functions shared across the firmware. They carry C
// linkage so that the shell and other modules find them by their plain names.
#include <cstdint>

namespace lmsx {

extern "C" {

// Writes value in radix 2..36 into buffer (lower-case digits, zero-terminated)
// and returns buffer. A minus sign is written only in radix 10; in any other
// radix the value's 32 bits are converted as unsigned (itoa(-1, b, 16) is
// "ffffffff"). buffer must hold the digits, the sign and the terminator (34
// bytes cover every value). A radix outside 2..36 gives the empty text.
char* itoa(int value, char* buffer, int radix);
char* ltoa(int32_t value, char* buffer, int radix);
// Never writes a sign.
char* ultoa(uint32_t value, char* buffer, int radix);

// Lower-cases text in place; returns it.
char* strlwr(char* text);
// Lower-cases BOTH texts in place, then compares them as strcmp does.
// Callers pass writable texts and see them lower-cased afterwards.
int stricmp(char* a, char* b);

}  // extern "C"

}  // namespace lmsx
