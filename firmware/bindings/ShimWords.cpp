/*
 * Converts script words to numbers, flags and table values, escapes and unescapes texts, and words
 * the errors for bad values. The readers named "OfWord" take any word and fall back to 0 or false.
 * The parse functions report failure instead and then leave the caller's value as it was. Table
 * lookups share one search and differ only in how they compare letters.
 */
#include "bindings/ShimWords.h"

#include <tcl.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <strings.h>

#include "bindings/TCLWrapper.h"
#include "script/EscapeChar.h"
#include "vxworks/sensorAtoi.h"

namespace lmsx {

namespace {

// The cast matters for bytes above 127: isspace is undefined for a negative char.
const char* skipBlanks(const char* text)
{
    while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text)) != 0) {
        ++text;
    }
    return text;
}

int setError(Tcl_Interp* interp, const std::string& message)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), static_cast<int>(message.size())));
    return TCL_ERROR;
}

// The length of the decimal real number at the start of `text`: digits with
// an optional fraction, then an optional exponent.
size_t decimalRealLength(const char* text)
{
    size_t n = 0;
    // Moves n past a run of digits and answers how many there were, so the caller can tell an
    // empty run from a real one.
    auto digits = [&] {
        const size_t start = n;
        while (std::isdigit(static_cast<unsigned char>(text[n])) != 0) {
            ++n;
        }
        return n - start;
    };
    if (text[n] == '-' || text[n] == '+') {
        ++n;
    }
    size_t mantissa = digits();
    if (text[n] == '.') {
        ++n;
        mantissa += digits();
    }
    // One digit on either side of the point is enough: ".5" and "5." count, while "-" and "." have
    // length 0.
    if (mantissa == 0) {
        return 0;
    }
    if (text[n] == 'e' || text[n] == 'E') {
        const size_t beforeExponent = n;
        ++n;
        if (text[n] == '-' || text[n] == '+') {
            ++n;
        }
        // An exponent without digits does not belong to the number: "2e+" rewinds to the "2" and
        // has length 1.
        if (digits() == 0) {
            n = beforeExponent;
        }
    }
    return n;
}

}  // namespace

int32_t integerOfWord(const char* text) { return text != nullptr ? sensorAtoi(text) : 0; }

// Only the measured decimal prefix reaches strtod, which by itself would also accept "inf", "nan"
// and hexadecimal. So "12.5mm" reads 12.5 and "0x10" reads 0.
double realOfWord(const char* text)
{
    if (text == nullptr) {
        return 0.0;
    }
    const char* start = skipBlanks(text);
    const std::string number(start, decimalRealLength(start));
    if (number.empty()) {
        return 0.0;
    }
    // "1e999" overflows to infinity here and is answered as 0.
    const double parsed = std::strtod(number.c_str(), nullptr);
    // Beyond a double's range: no number a tool could use.
    return std::isfinite(parsed) ? parsed : 0.0;
}

// "TRUE" counts here but not in exactFlagOfWord. Other words, such as "yes" or "2", are false.
bool flagOfWord(const char* text)
{
    return text != nullptr && (std::strcmp(text, "1") == 0 || strcasecmp(text, "true") == 0);
}

bool exactFlagOfWord(const char* text)
{
    return text != nullptr && (std::strcmp(text, "1") == 0 || std::strcmp(text, "true") == 0);
}

// The whole word must be a number, blanks around it allowed: " 42 " gives 42, while "42x" and
// "2147483648" are refused. The digit test comes first because strtoll answers 0 for a word
// without digits.
bool parseDecimalWord(const char* text, int32_t& value)
{
    if (text == nullptr) {
        return false;
    }
    const char* start = skipBlanks(text);
    const char* digits = (*start == '-' || *start == '+') ? start + 1 : start;
    if (std::isdigit(static_cast<unsigned char>(*digits)) == 0) {
        return false;
    }
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would
    // refuse a good number.
    errno = 0;
    const long long parsed = std::strtoll(start, &end, 10);
    if (errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX || *skipBlanks(end) != '\0') {
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

bool parseFlagWord(const char* text, bool& value)
{
    static constexpr WordValue kFlags[] = {{"1", 1}, {"true", 1}, {"0", 0}, {"false", 0}};
    int32_t flag = 0;
    if (!parseWordChoice(text, kFlags, sizeof kFlags / sizeof kFlags[0], flag)) {
        return false;
    }
    value = flag != 0;
    return true;
}

namespace {

// The first matching entry wins, and value is written only on a match. Null is turned away first
// because the comparisons need a real string.
bool findWord(const char* text, const WordValue* table, size_t count, int32_t& value,
              int (*compare)(const char*, const char*))
{
    if (text == nullptr) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (compare(text, table[i].word) == 0) {
            value = table[i].value;
            return true;
        }
    }
    return false;
}

}  // namespace

bool parseWordChoice(const char* text, const WordValue* table, size_t count, int32_t& value)
{
    return findWord(text, table, count, value, strcasecmp);
}

bool parseExactWord(const char* text, const WordValue* table, size_t count, int32_t& value)
{
    return findWord(text, table, count, value, std::strcmp);
}

// When several words share a value, the first in the table is answered, so the table's order picks
// the word. The pointer belongs to the table and must not be freed.
const char* wordOfValue(int32_t value, const WordValue* table, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (table[i].value == value) {
            return table[i].word;
        }
    }
    return nullptr;
}

// The length is counted first to size the buffer, with one spare byte that the last resize cuts
// off again.
std::string escapedScriptText(const char* text)
{
    if (text == nullptr) {
        return "";
    }
    const int length = Strlen_w_Escape_Char(text);
    std::string out(static_cast<size_t>(length) + 1, '\0');
    Add_Escape_Char(text, out.data(), out.data() + length);
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string unescapedScriptText(const char* text)
{
    if (text == nullptr) {
        return "";
    }
    const int length = Strlen_wo_Escape_Char(text);
    std::string out(static_cast<size_t>(length) + 1, '\0');
    const int written = Remove_Escape_Char(text, out.data(), out.data() + length);
    // The text is cut to the count that was written, not the one estimated; a count of zero or
    // less gives an empty text.
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

// The character becomes a terminated string first; '\0' therefore quotes as an empty text.
std::string characterElement(char c) { return tclQuoteElement(std::string(1, c).c_str()); }

// A null text shows as empty quotes, since appending a null pointer to a std::string is undefined.
// For "angle" and "abc" the result is: bad angle "abc".
int badValue(Tcl_Interp* interp, const char* what, const char* text)
{
    return setError(interp, std::string("bad ") + what + " \"" + (text != nullptr ? text : "") + "\"");
}

int wrongArgs(Tcl_Interp* interp, const char* usage)
{
    return setError(interp, std::string("wrong # args: should be \"") + usage + "\"");
}

}  // namespace lmsx
