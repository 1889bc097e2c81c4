#pragma once
// Text operations behind the string tool and the verification of read
// strings: filtered and masked comparison, search, trims, replacement,
// joining, and the extraction of one data field from an ISO/IEC 15434
// format-06 message envelope. Strings are zero-terminated byte strings;
// bytes are examined as unsigned values in the C locale (letters A-Z and
// a-z, digits 0-9, control characters 0-31 and 127). Every operation works on
// the caller's buffers only, so all are reentrant.
// Plain C++: the updater compiles it too.
#include <cstdint>

namespace lmsx {

// Bits of the qualifier word.
enum StringQualifier : uint32_t {
    QUAL_IGNORE_CASE = 1,        // fold upper-case letters to lower case
    QUAL_IGNORE_SPECIAL = 2,     // drop what is not a letter, digit, tab or space
    QUAL_IGNORE_NUMERIC = 4,     // drop digits
    QUAL_IGNORE_ALPHA = 8,       // drop letters
    QUAL_IGNORE_WHITESPACE = 16, // drop tab and space
    QUAL_REMOVE_ADC_ID = 32,     // parseADCString: leave the identifier out
};

// Outcome of stringCompare.
enum StringOpResultType : int32_t {
    STRING_OP_EQUAL = 0,
    STRING_OP_NOT_EQUAL = 1,
    STRING_OP_NO_BUFFER = 4,  // a work buffer is missing
};

// The format-06 envelope: header "[)>" RS, format "06" GS, trailer GS EOT.
extern const char ADC_COMPLIANCE_HEADER[];
extern const char ADC_FORMAT_06_INDICATOR[];
extern const char ADC_MESSAGE_TRAILER[];

// Output capacity, for the operations that produce a string: on entry the
// size of the output buffer in bytes, terminator included; on success the
// length of the result; on failure 0 (with an empty output). A capacity of 0
// on entry returns false at once and touches nothing.
class StringFunctions {
public:
    static StringFunctions* getInstance();
    virtual ~StringFunctions() = default;

    // Copies source into output (at least strlen(source) + 1 bytes), dropping
    // and folding bytes as the qualifier bits 1, 2, 4, 8 and 16 say; returns
    // the bytes written without the terminator.
    int stringFilter(const char* source, char* output, uint32_t qualifiers) const;

    // Filters a into workA and b into workB (each at least its string's
    // length + 1) and compares them: result 0 equal, 1 different. False with
    // result 4 when a work buffer is missing.
    bool stringCompare(const char* a, const char* b, uint32_t qualifiers, StringOpResultType& result,
                       char* workA, char* workB) const;
    bool stringCompare(const char* a, const char* b, uint32_t qualifiers,
                       StringOpResultType& result) const;

    // Compares a and b (only case folding applies) at the positions where
    // mask holds '1'; a missing mask or one of another length compares
    // whole. True when equal. With a mask of the filtered length and a mark
    // buffer larger than it, writes one mark per position: the character of
    // a where a compared position differs, '*' elsewhere.
    bool maskedStringCompare(const char* a, const char* b, const char* mask, uint32_t qualifiers,
                             char* marks, unsigned markSize, char* workA, char* workB) const;
    bool maskedStringCompare(const char* a, const char* b, const char* mask, uint32_t qualifiers,
                             char* marks, unsigned markSize) const;

    // First occurrence of the filtered pattern in the filtered text: its
    // offset in the filtered text, or -1 and false.
    bool findSubstring(const char* text, const char* pattern, uint32_t qualifiers, int& position,
                       char* workText, char* workPattern) const;
    bool findSubstring(const char* text, const char* pattern, uint32_t qualifiers,
                       int& position) const;

    // The field of a format-06 envelope that begins with identifier (bit 1:
    // case-blind; bit 32: the identifier left out), or, for a message that
    // is no envelope, the message when it begins with identifier. The result
    // must fit the capacity in both forms.
    bool parseADCString(const char* message, const char* identifier, uint32_t qualifiers,
                        char* output, unsigned& capacity) const;

    // Removes every occurrence of pattern, also those that a removal forms;
    // true when something was removed.
    bool removeSubstring(const char* source, const char* pattern, uint32_t qualifiers, char* output,
                         unsigned& capacity) const;
    bool removeFirstNChars(const char* source, unsigned n, uint32_t qualifiers, char* output,
                           unsigned& capacity) const;
    bool removeLastNChars(const char* source, unsigned n, uint32_t qualifiers, char* output,
                          unsigned& capacity) const;
    bool keepFirstNChars(const char* source, unsigned n, uint32_t qualifiers, char* output,
                         unsigned& capacity) const;
    bool keepLastNChars(const char* source, unsigned n, uint32_t qualifiers, char* output,
                        unsigned& capacity) const;
    // Puts replacement in place of every control character (an empty one
    // deletes them).
    bool replaceControlChars(const char* source, const char* replacement, uint32_t qualifiers,
                             char* output, unsigned& capacity) const;
    // Length of replaceControlChars' result.
    unsigned controlCharsStringLength(const char* source, const char* replacement,
                                      uint32_t qualifiers) const;
    bool concatenateStrings(const char* first, const char* second, uint32_t qualifiers,
                            char* output, unsigned& capacity) const;

    static bool stringIsTab(unsigned char c);
    static bool stringIsSpace(unsigned char c);
    static bool stringIsWhiteSpace(unsigned char c);
    // Neither letter nor digit (tab and space included).
    static bool stringIsSpecial(unsigned char c);
    // Neither letter, digit, tab nor space.
    static bool stringIsSpecialWithWhiteSpace(unsigned char c);
    static bool stringIsNumeric(unsigned char c);
    static bool stringIsControl(unsigned char c);
    static bool stringIsAlpha(unsigned char c);
    static bool stringIsUpper(unsigned char c);
    static unsigned char stringToLower(unsigned char c);
    // Writes c at position and a terminator after it.
    static void markResultString(char* buffer, int position, char c);

private:
    StringFunctions() = default;
};

}  // namespace lmsx
