// String operations of the string tool and the read-string checks.
#include "script/StringFunctions.h"

#include <cstring>
#include <memory>
#include <new>

namespace lmsx {

// The three constants frame an enveloped message: header, format indicator, fields parted by GS,
// trailer. parseADCString compares the first two byte for byte.
const char ADC_COMPLIANCE_HEADER[] = "[)>\x1E";
const char ADC_FORMAT_06_INDICATOR[] = "06\x1D";
const char ADC_MESSAGE_TRAILER[] = "\x1D\x04";

namespace {

// sizeof counts the literal's terminator, hence the minus one. The lengths are 4 for the header, 3
// for the indicator and 2 for the trailer, so MIN_COMPL_LEN is 9 and an envelope has at least 10
// characters.
constexpr size_t kHeaderLength = sizeof(ADC_COMPLIANCE_HEADER) - 1;
constexpr size_t kFormatLength = sizeof(ADC_FORMAT_06_INDICATOR) - 1;
// Header, format indicator and trailer: an envelope is longer than this.
constexpr size_t MIN_COMPL_LEN = kHeaderLength + kFormatLength + sizeof(ADC_MESSAGE_TRAILER) - 1;
constexpr char GS = 0x1D;
constexpr char RS = 0x1E;

const char* orEmpty(const char* text)
{
    // Null is treated as empty text, so the callers can use strlen and loop over the result
    // without a check of their own.
    return text != nullptr ? text : "";
}

// A failed string operation: empty output, capacity 0.
bool fail(char* output, unsigned& capacity)
{
    // Callers have already made sure that output is not null and capacity is at least 1.
    // Throughout these operations capacity goes in as the buffer size, terminator included, and
    // comes out as the length of the text without it.
    output[0] = '\0';
    capacity = 0;
    return false;
}

// Copies length bytes and a terminator; the caller has checked that
// length < capacity.
bool succeed(const char* from, size_t length, char* output, unsigned& capacity)
{
    // memmove rather than memcpy, so the text may be a part of the output buffer itself, as when a
    // prefix is removed in place.
    std::memmove(output, from, length);
    output[length] = '\0';
    capacity = static_cast<unsigned>(length);
    return true;
}

// Whether text begins with prefix (length bytes), folding case when asked.
bool startsWith(const char* text, const char* prefix, size_t length, bool ignoreCase)
{
    for (size_t i = 0; i < length; ++i) {
        unsigned char a = static_cast<unsigned char>(text[i]);
        unsigned char b = static_cast<unsigned char>(prefix[i]);
        if (ignoreCase) {
            // Both sides are folded, so neither the text nor the prefix has to be in lower case
            // beforehand.
            a = StringFunctions::stringToLower(a);
            b = StringFunctions::stringToLower(b);
        }
        if (a != b) {
            return false;
        }
    }
    return true;
}

enum TrimKind { TRIM_REMOVE_FIRST, TRIM_REMOVE_LAST, TRIM_KEEP_FIRST, TRIM_KEEP_LAST };

// The four trims. Removing needs a non-empty source and leaves at least one
// character; keeping more than the source holds keeps it whole.
bool trim(const char* source, unsigned n, TrimKind kind, char* output, unsigned& capacity)
{
    // With no buffer there is nowhere to put an empty text, so this returns without going through
    // fail and leaves capacity as it was.
    if (capacity == 0 || output == nullptr) {
        return false;
    }
    source = orEmpty(source);
    const size_t length = std::strlen(source);
    const bool remove = kind == TRIM_REMOVE_FIRST || kind == TRIM_REMOVE_LAST;
    // Taking away all characters, or more than there are, is refused. This also keeps length - n
    // below from wrapping around.
    if (remove && (length == 0 || n >= length)) {
        return fail(output, capacity);
    }
    // For "ABCDE" and n = 2, removing keeps 3 characters and keeping keeps 2: remove first gives
    // "CDE", remove last "ABC", keep first "AB" and keep last "DE".
    const size_t kept = remove ? length - n : (n >= length ? length : n);
    // Equality fails too, because the terminator needs a byte: 3 kept characters require a
    // capacity of 4.
    if (kept >= capacity) {
        return fail(output, capacity);
    }
    // Removing the last characters and keeping the first both retain the start of the source; the
    // other two kinds copy its tail.
    const bool fromStart = kind == TRIM_REMOVE_LAST || kind == TRIM_KEEP_FIRST;
    return succeed(fromStart ? source : source + (length - kept), kept, output, capacity);
}

// A work buffer for one string, or null when it cannot be had.
std::unique_ptr<char[]> workBufferFor(const char* text)
{
    // Filtering drops or folds characters but never adds one, so the source length plus the
    // terminator is enough for stringFilter.
    return std::unique_ptr<char[]>(new (std::nothrow) char[std::strlen(orEmpty(text)) + 1]);
}

}  // namespace

// The one instance is built on the first call and lives until the program ends; callers must not
// delete it.
StringFunctions* StringFunctions::getInstance()
{
    static StringFunctions instance;
    return &instance;
}

// The output size is not passed in: the caller must provide at least the source length plus one.
// The write position never runs ahead of the read position, so source and output may be the same
// buffer. Returns the number of characters kept, 0 for a null output.
int StringFunctions::stringFilter(const char* source, char* output, uint32_t qualifiers) const
{
    if (output == nullptr) {
        return 0;
    }
    int count = 0;
    for (const char* s = orEmpty(source); *s != '\0'; ++s) {
        const unsigned char c = static_cast<unsigned char>(*s);
        // Blanks and tabs do not count as special here; they go only when QUAL_IGNORE_WHITESPACE
        // is set as well.
        if ((qualifiers & QUAL_IGNORE_SPECIAL) != 0 && stringIsSpecialWithWhiteSpace(c)) {
            continue;
        }
        if ((qualifiers & QUAL_IGNORE_WHITESPACE) != 0 && stringIsWhiteSpace(c)) {
            continue;
        }
        if ((qualifiers & QUAL_IGNORE_NUMERIC) != 0 && stringIsNumeric(c)) {
            continue;
        }
        if ((qualifiers & QUAL_IGNORE_ALPHA) != 0 && stringIsAlpha(c)) {
            continue;
        }
        output[count++] =
            static_cast<char>((qualifiers & QUAL_IGNORE_CASE) != 0 ? stringToLower(c) : c);
    }
    output[count] = '\0';
    return count;
}

// The return value tells whether the comparison could be made; the answer is in result. Both texts
// are filtered first, so "Ab 1" and "ab1" are equal when case and white space are ignored, and two
// texts left empty by the filter are equal too. Each work buffer must hold its source and a
// terminator.
bool StringFunctions::stringCompare(const char* a, const char* b, uint32_t qualifiers,
                                    StringOpResultType& result, char* workA, char* workB) const
{
    if (workA == nullptr || workB == nullptr) {
        result = STRING_OP_NO_BUFFER;
        return false;
    }
    stringFilter(a, workA, qualifiers);
    stringFilter(b, workB, qualifiers);
    result = std::strcmp(workA, workB) == 0 ? STRING_OP_EQUAL : STRING_OP_NOT_EQUAL;
    return true;
}

bool StringFunctions::stringCompare(const char* a, const char* b, uint32_t qualifiers,
                                    StringOpResultType& result) const
{
    // The buffers are freed on return. If either allocation fails, its null pointer reaches the
    // overload above, which reports STRING_OP_NO_BUFFER.
    const auto workA = workBufferFor(a);
    const auto workB = workBufferFor(b);
    return stringCompare(a, b, qualifiers, result, workA.get(), workB.get());
}

bool StringFunctions::maskedStringCompare(const char* a, const char* b, const char* mask,
                                          uint32_t qualifiers, char* marks, unsigned markSize,
                                          char* workA, char* workB) const
{
    if (workA == nullptr || workB == nullptr) {
        return false;
    }
    // Only case folding is taken over. Qualifiers that drop characters would shift the texts
    // against the mask, whose positions must line up with them.
    const uint32_t caseOnly = qualifiers & QUAL_IGNORE_CASE;
    const int length = stringFilter(a, workA, caseOnly);
    if (stringFilter(b, workB, caseOnly) != length) {
        return false;
    }
    // Without a mask of exactly the texts' length every position counts, and marks is left
    // untouched.
    if (mask == nullptr || std::strlen(mask) != static_cast<size_t>(length)) {
        return std::strcmp(workA, workB) == 0;
    }
    // The marks need one byte per character and the terminator, so 4 characters require a markSize
    // of 5. A smaller buffer is skipped without affecting the result.
    const bool writeMarks = marks != nullptr && markSize > static_cast<unsigned>(length);
    bool equal = true;
    // The loop goes on after a difference so that the marks cover the whole text. "AB12" against
    // "AC13" with mask "1101" gives "*B*2" and false: position 2 is masked out, and positions 1
    // and 3 show the character of a.
    for (int i = 0; i < length; ++i) {
        char mark = '*';
        if (mask[i] == '1' && workA[i] != workB[i]) {
            equal = false;
            mark = workA[i];
        }
        if (writeMarks) {
            markResultString(marks, i, mark);
        }
    }
    return equal;
}

bool StringFunctions::maskedStringCompare(const char* a, const char* b, const char* mask,
                                          uint32_t qualifiers, char* marks,
                                          unsigned markSize) const
{
    const auto workA = workBufferFor(a);
    const auto workB = workBufferFor(b);
    return maskedStringCompare(a, b, mask, qualifiers, marks, markSize, workA.get(), workB.get());
}

bool StringFunctions::findSubstring(const char* text, const char* pattern, uint32_t qualifiers,
                                    int& position, char* workText, char* workPattern) const
{
    // Set before anything can fail, so every false return leaves -1.
    position = -1;
    if (workText == nullptr || workPattern == nullptr) {
        return false;
    }
    stringFilter(text, workText, qualifiers);
    stringFilter(pattern, workPattern, qualifiers);
    // A pattern that is empty after filtering matches at 0, as strstr defines it.
    const char* found = std::strstr(workText, workPattern);
    if (found == nullptr) {
        return false;
    }
    // The position counts in the filtered text, not in the original: "BC" in "A B C" with white
    // space ignored is found at 1, although the B stands at index 2 of the source.
    position = static_cast<int>(found - workText);
    return true;
}

bool StringFunctions::findSubstring(const char* text, const char* pattern, uint32_t qualifiers,
                                    int& position) const
{
    // A failed allocation arrives as null in the overload above and gives false with position -1.
    const auto workText = workBufferFor(text);
    const auto workPattern = workBufferFor(pattern);
    return findSubstring(text, pattern, qualifiers, position, workText.get(), workPattern.get());
}

bool StringFunctions::parseADCString(const char* message, const char* identifier,
                                     uint32_t qualifiers, char* output, unsigned& capacity) const
{
    if (capacity == 0 || output == nullptr) {
        return false;
    }
    message = orEmpty(message);
    identifier = orEmpty(identifier);
    const size_t messageLength = std::strlen(message);
    const size_t idLength = std::strlen(identifier);
    // An empty identifier is refused because it would match any field. The length check lets the
    // prefix comparison in plain mode stay inside the message.
    if (messageLength == 0 || idLength == 0 || messageLength < idLength) {
        return fail(output, capacity);
    }
    const bool ignoreCase = (qualifiers & QUAL_IGNORE_CASE) != 0;
    const bool removeId = (qualifiers & QUAL_REMOVE_ADC_ID) != 0;

    // The length is tested first, so that this memcmp and the one on the format indicator stay
    // within the message.
    const bool envelope = messageLength > MIN_COMPL_LEN &&
                          std::memcmp(message, ADC_COMPLIANCE_HEADER, kHeaderLength) == 0;
    if (!envelope) {
        // Plain mode: the whole message when it begins with the identifier.
        if (!startsWith(message, identifier, idLength, ignoreCase)) {
            return fail(output, capacity);
        }
        const size_t skip = removeId ? idLength : 0;
        if (messageLength - skip >= capacity) {
            return fail(output, capacity);
        }
        return succeed(message + skip, messageLength - skip, output, capacity);
    }

    // A message with the header but another format fails; it does not fall back to plain mode.
    if (std::memcmp(message + kHeaderLength, ADC_FORMAT_06_INDICATOR, kFormatLength) != 0) {
        return fail(output, capacity);
    }
    const char* end = message + messageLength;
    // Each round takes one field up to the next GS, RS or the end of the message, and the first
    // field that begins with the identifier wins. With identifier "1P", the fields "Q5" and
    // "1PABC" give "1PABC", or "ABC" when the identifier is removed.
    for (const char* field = message + kHeaderLength + kFormatLength; field < end;) {
        const char* fieldEnd = field;
        while (fieldEnd < end && *fieldEnd != GS && *fieldEnd != RS) {
            ++fieldEnd;
        }
        const size_t fieldLength = static_cast<size_t>(fieldEnd - field);
        if (fieldLength >= idLength && startsWith(field, identifier, idLength, ignoreCase)) {
            // With the identifier left out, the field's whole length must
            // still fit; otherwise the field and its terminator.
            const bool fits = removeId ? fieldLength <= capacity : fieldLength < capacity;
            if (!fits) {
                return fail(output, capacity);
            }
            const size_t skip = removeId ? idLength : 0;
            return succeed(field + skip, fieldLength - skip, output, capacity);
        }
        // Steps over the separator. After the last field this lies one past end, and the loop
        // condition stops there.
        field = fieldEnd + 1;
    }
    return fail(output, capacity);
}

bool StringFunctions::removeSubstring(const char* source, const char* pattern,
                                      uint32_t /*qualifiers*/, char* output,
                                      unsigned& capacity) const
{
    if (capacity == 0 || output == nullptr) {
        return false;
    }
    source = orEmpty(source);
    pattern = orEmpty(pattern);
    const size_t sourceLength = std::strlen(source);
    if (sourceLength >= capacity) {
        return fail(output, capacity);
    }
    // The removal works on the copy in output, so the source must fit whole even if the result
    // would be much shorter. The call also sets capacity to the full length.
    succeed(source, sourceLength, output, capacity);
    const size_t patternLength = std::strlen(pattern);
    // strstr finds an empty pattern everywhere, so the loop below would never end. The output
    // keeps the unchanged copy.
    if (patternLength == 0) {
        return false;
    }
    // Removing at p can form a new occurrence only from p - (m - 1) on, and
    // none starts before that: searching from there finds the same first
    // occurrence as a search from the start.
    size_t length = sourceLength;
    size_t from = 0;
    while (const char* found = std::strstr(output + from, pattern)) {
        const size_t at = static_cast<size_t>(found - output);
        // The + 1 moves the terminator along with the tail, which keeps output a proper string for
        // the next strstr.
        std::memmove(output + at, output + at + patternLength, length - at - patternLength + 1);
        length -= patternLength;
        // Stepping back finds occurrences that a removal creates: "aabb" without "ab" becomes "ab"
        // after the match at 1, the search resumes at 0, and the result is empty. The condition
        // keeps the unsigned subtraction from wrapping near the start.
        from = at >= patternLength - 1 ? at - (patternLength - 1) : 0;
    }
    capacity = static_cast<unsigned>(length);
    // False also when the pattern does not occur; output and capacity then hold the complete
    // source.
    return length < sourceLength;
}

bool StringFunctions::removeFirstNChars(const char* source, unsigned n, uint32_t /*qualifiers*/,
                                        char* output, unsigned& capacity) const
{
    return trim(source, n, TRIM_REMOVE_FIRST, output, capacity);
}

bool StringFunctions::removeLastNChars(const char* source, unsigned n, uint32_t /*qualifiers*/,
                                       char* output, unsigned& capacity) const
{
    return trim(source, n, TRIM_REMOVE_LAST, output, capacity);
}

bool StringFunctions::keepFirstNChars(const char* source, unsigned n, uint32_t /*qualifiers*/,
                                      char* output, unsigned& capacity) const
{
    return trim(source, n, TRIM_KEEP_FIRST, output, capacity);
}

bool StringFunctions::keepLastNChars(const char* source, unsigned n, uint32_t /*qualifiers*/,
                                     char* output, unsigned& capacity) const
{
    return trim(source, n, TRIM_KEEP_LAST, output, capacity);
}

// Gives the length, without terminator, that replaceControlChars will produce. "A<tab>B" with the
// replacement "[T]" counts 1 + 3 + 1 = 5; with an empty or null replacement the tab adds nothing
// and the result is 2.
unsigned StringFunctions::controlCharsStringLength(const char* source, const char* replacement,
                                                   uint32_t /*qualifiers*/) const
{
    const unsigned replacementLength = static_cast<unsigned>(std::strlen(orEmpty(replacement)));
    unsigned length = 0;
    for (const char* s = orEmpty(source); *s != '\0'; ++s) {
        // Unsigned arithmetic: an empty replacement takes one away.
        length += stringIsControl(static_cast<unsigned char>(*s)) ? replacementLength : 1;
    }
    return length;
}

bool StringFunctions::replaceControlChars(const char* source, const char* replacement,
                                          uint32_t qualifiers, char* output,
                                          unsigned& capacity) const
{
    // The length is worked out with the same control character test as the copy loop below, which
    // therefore needs no bounds check. A change to one must be made to the other.
    const unsigned length = controlCharsStringLength(source, replacement, qualifiers);
    if (capacity == 0 || output == nullptr) {
        return false;
    }
    if (length >= capacity) {
        return fail(output, capacity);
    }
    replacement = orEmpty(replacement);
    const size_t replacementLength = std::strlen(replacement);
    size_t count = 0;
    for (const char* s = orEmpty(source); *s != '\0'; ++s) {
        if (stringIsControl(static_cast<unsigned char>(*s))) {
            // The source must not share the output buffer: a replacement longer than one character
            // would overwrite source characters not yet read.
            std::memcpy(output + count, replacement, replacementLength);
            count += replacementLength;
        } else {
            output[count++] = *s;
        }
    }
    output[count] = '\0';
    capacity = static_cast<unsigned>(count);
    return true;
}

bool StringFunctions::concatenateStrings(const char* first, const char* second,
                                         uint32_t /*qualifiers*/, char* output,
                                         unsigned& capacity) const
{
    if (capacity == 0 || output == nullptr) {
        return false;
    }
    first = orEmpty(first);
    second = orEmpty(second);
    const size_t firstLength = std::strlen(first);
    const size_t secondLength = std::strlen(second);
    // The sum must leave a byte for the terminator: 3 and 4 characters need a capacity of 8.
    if (firstLength + secondLength >= capacity) {
        return fail(output, capacity);
    }
    // first may already stand at the start of output, which makes this an append in place. second
    // must not lie where this move writes, since it is read afterwards.
    std::memmove(output, first, firstLength);
    std::memmove(output + firstLength, second, secondLength);
    output[firstLength + secondLength] = '\0';
    capacity = static_cast<unsigned>(firstLength + secondLength);
    return true;
}

bool StringFunctions::stringIsTab(unsigned char c)
{
    return c == '\t';
}

bool StringFunctions::stringIsSpace(unsigned char c)
{
    return c == ' ';
}

bool StringFunctions::stringIsWhiteSpace(unsigned char c)
{
    return stringIsTab(c) || stringIsSpace(c);
}

bool StringFunctions::stringIsSpecial(unsigned char c)
{
    // Everything but ASCII letters and digits counts, including blanks, control characters and
    // bytes above 127.
    return !stringIsAlpha(c) && !stringIsNumeric(c);
}

bool StringFunctions::stringIsSpecialWithWhiteSpace(unsigned char c)
{
    return stringIsSpecial(c) && !stringIsWhiteSpace(c);
}

bool StringFunctions::stringIsNumeric(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool StringFunctions::stringIsControl(unsigned char c)
{
    // The range 0 to 31 includes tab, line feed, GS and RS; 127 is DEL. Bytes from 128 up are not
    // control characters.
    return c < 32 || c == 127;
}

bool StringFunctions::stringIsAlpha(unsigned char c)
{
    // Plain range comparisons keep the result independent of the C locale, unlike isalpha.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool StringFunctions::stringIsUpper(unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}

unsigned char StringFunctions::stringToLower(unsigned char c)
{
    // Only A to Z change: 'Q' is 81 - 65 + 97 = 113, which is 'q'. Accented letters stay as they
    // are.
    return stringIsUpper(c) ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

void StringFunctions::markResultString(char* buffer, int position, char c)
{
    // Two bytes are written, so position + 1 must be inside the buffer too. Positions must be
    // filled in ascending order, because each terminator is overwritten by the next mark.
    buffer[position] = c;
    buffer[position + 1] = '\0';
}

}  // namespace lmsx
