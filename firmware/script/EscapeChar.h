#pragma once
// The escaped text form that lets any bytes stand between double quotes in
// an inspection script and on one line of the script model: the double
// quote, backslash, $, [ and ] get a backslash; line feed, tab and carriage
// return are written \n, \t and \r; every other byte below 32 or above 126,
// and the braces, as a backslash and three octal digits ({ is \173). Tcl's
// backslash rules read the form back to the same bytes.
// Plain C++: the updater compiles it too.

namespace lmsx {

// The output limit `last` points at the last byte that may be written: a
// buffer of n + 1 bytes at dst is passed as dst, dst + n. Both write a
// terminator after the text and never write beyond last.

// Writes the escaped form of source. Returns the characters written without
// the terminator; when the text does not fit, as many whole escapes as fit
// with the terminator. -1 when source, dst or last is null, dst lies beyond
// last, or an octal escape would reach last; in the last case no terminator
// is written.
int Add_Escape_Char(const char* source, char* dst, char* last);

// Reads an escaped text back: a backslash and an octal digit 0-3 starts a
// three-digit octal escape; \n, \t and \r give line feed, tab and carriage
// return; a backslash and any other character gives that character; a
// backslash at the end gives a zero byte. The result may hold zero bytes:
// use the returned count. Same limits and results as Add_Escape_Char.
int Remove_Escape_Char(const char* source, char* dst, char* last);

// Characters that Add_Escape_Char writes for source, without the terminator
// (0 for null).
int Strlen_w_Escape_Char(const char* source);

// Bytes that Remove_Escape_Char reads out of an escaped text (0 for null).
int Strlen_wo_Escape_Char(const char* escaped);

}  // namespace lmsx
