#pragma once
// The parsers of the words that bindings take as values. The conversions
// (integerOfWord, realOfWord, flagOfWord) read any word as the scripts'
// number and flag rules do and never refuse one; the strict parsers refuse
// a word they do not take (false) and leave the output as it was.
#include <cstddef>
#include <cstdint>
#include <string>

struct Tcl_Interp;

namespace lmsx {

// The decimal integer at the start of the word (leading blanks and a sign
// allowed, anything after the digits ignored), as atoi reads it: a word
// without one gives 0, a number beyond 32 bits the nearest 32-bit value.
int32_t integerOfWord(const char* text);
// The decimal real number at the start of the word, as atof reads it: a word
// without one gives 0; "inf", "nan" and hexadecimal forms are no number.
double realOfWord(const char* text);
// True for "1" or "true" in any letter case, false for any other word.
bool flagOfWord(const char* text);
// True for "1" or "true" as written, false for any other word.
bool exactFlagOfWord(const char* text);

// A decimal 32-bit integer: blanks around it and a sign allowed, nothing else.
bool parseDecimalWord(const char* text, int32_t& value);

// "1" or "true" set, "0" or "false" clear; letter case ignored.
bool parseFlagWord(const char* text, bool& value);

// One entry of a word table: the word and its value.
struct WordValue {
    const char* word;
    int32_t value;
};

// The value of the word (letter case ignored) in a table of `count` entries.
bool parseWordChoice(const char* text, const WordValue* table, size_t count, int32_t& value);
// The same with the letter case as written in the table.
bool parseExactWord(const char* text, const WordValue* table, size_t count, int32_t& value);
template <size_t N>
bool parseExactWord(const char* text, const WordValue (&table)[N], int32_t& value)
{
    return parseExactWord(text, table, N, value);
}
// The word of a value in the table, or null.
const char* wordOfValue(int32_t value, const WordValue* table, size_t count);

// A text in the script's escaped form, to stand between double quotes:
// every byte that could end the quotes or an enclosing braced element is
// escaped (empty for null).
std::string escapedScriptText(const char* text);
// The bytes an escaped text stands for (empty for null); may hold zero
// bytes.
std::string unescapedScriptText(const char* text);
// One character as a list element of its own (a blank or a brace keeps
// the enclosing element's shape).
std::string characterElement(char c);

// Sets the interpreter result to a new string object: "bad <what> "<text>"".
// Returns the interpreter's error code, for `return badValue(...)`.
int badValue(Tcl_Interp* interp, const char* what, const char* text);
// Sets the interpreter result to a new string object:
// "wrong # args: should be "<usage>"". Returns the error code.
int wrongArgs(Tcl_Interp* interp, const char* usage);

}  // namespace lmsx
