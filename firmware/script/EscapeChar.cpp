// The script's escaped text form.
#include "script/EscapeChar.h"

#include <cstddef>

namespace lmsx {

namespace {

// The letter of a two-character escape, or 0 when the byte has none.
char shortEscape(unsigned char c)
{
    switch (c) {
        case '"':
        case '\\':
        case '$':
        case '[':
        case ']':
            return static_cast<char>(c);
        case '\n':
            return 'n';
        case '\t':
            return 't';
        case '\r':
            return 'r';
        default:
            return 0;
    }
}

// Bytes that the line model or Tcl would misread even between quotes.
bool needsOctal(unsigned char c)
{
    return c < 32 || c > 126 || c == '{' || c == '}';
}

bool isOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

// One character decoded from the escaped text at `in`; advances `in`. The
// octal form takes up to three digits, as Tcl does, and never reads past
// the terminator.
char decodeOne(const char*& in)
{
    if (*in != '\\') {
        return *in++;
    }
    ++in;
    const char c = *in;
    if (c == '\0') {
        return '\0';  // a backslash at the very end
    }
    if (c >= '0' && c <= '3') {
        unsigned value = 0;
        for (int digits = 0; digits < 3 && isOctalDigit(*in); ++digits) {
            value = value * 8 + static_cast<unsigned>(*in - '0');
            ++in;
        }
        return static_cast<char>(value & 0xFFu);
    }
    ++in;
    switch (c) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'r':
            return '\r';
        default:
            return c;
    }
}

// Terminates the text. When it ran up to the last writable index `room`,
// the last written unit (a character or a whole escape) gives way to the
// terminator, so that no backslash is left without its character: such a
// backslash would escape the closing quote in the script. -1 when nothing
// remains.
int terminate(char* dst, std::ptrdiff_t room, int count, int lastUnitStart)
{
    if (count > room) {
        count = lastUnitStart;
    }
    if (count < 0) {
        return -1;
    }
    dst[count] = '\0';
    return count;
}

}  // namespace

int Add_Escape_Char(const char* source, char* dst, char* last)
{
    if (source == nullptr || dst == nullptr || last == nullptr || dst > last) {
        return -1;
    }
    // Index of the last byte that may be written.
    const std::ptrdiff_t room = last - dst;
    int count = 0;
    int unitStart = -1;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(source); *s != '\0'; ++s) {
        if (count > room) {
            break;
        }
        const unsigned char c = *s;
        if (const char letter = shortEscape(c); letter != 0) {
            if (count + 1 > room) {
                break;  // the escape does not fit whole: left out
            }
            unitStart = count;
            dst[count++] = '\\';
            dst[count++] = letter;
        } else if (needsOctal(c)) {
            if (count + 3 >= room) {
                return -1;
            }
            unitStart = count;
            dst[count++] = '\\';
            dst[count++] = static_cast<char>('0' + (c >> 6));
            dst[count++] = static_cast<char>('0' + ((c >> 3) & 7));
            dst[count++] = static_cast<char>('0' + (c & 7));
        } else {
            unitStart = count;
            dst[count++] = static_cast<char>(c);
        }
    }
    return terminate(dst, room, count, unitStart);
}

int Remove_Escape_Char(const char* source, char* dst, char* last)
{
    if (source == nullptr || dst == nullptr || last == nullptr || dst > last) {
        return -1;
    }
    const std::ptrdiff_t room = last - dst;
    int count = 0;
    const char* in = source;
    while (*in != '\0' && count <= room) {
        dst[count++] = decodeOne(in);
    }
    return terminate(dst, room, count, count - 1);
}

int Strlen_w_Escape_Char(const char* source)
{
    if (source == nullptr) {
        return 0;
    }
    int length = 0;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(source); *s != '\0'; ++s) {
        length += shortEscape(*s) != 0 ? 2 : needsOctal(*s) ? 4 : 1;
    }
    return length;
}

int Strlen_wo_Escape_Char(const char* escaped)
{
    if (escaped == nullptr) {
        return 0;
    }
    int length = 0;
    for (const char* in = escaped; *in != '\0'; ++length) {
        decodeOne(in);
    }
    return length;
}

}  // namespace lmsx
