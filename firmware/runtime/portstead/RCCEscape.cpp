// Escaping of the remote command channel's bytes and delimiters.
#include "runtime/portstead/RCCEscape.h"

#include <cstdio>

namespace lmsx {

namespace {

// Converts between raw bytes and printable text, one byte at a time and with no state kept between
// calls. rccStrLenWithEscChar gives the buffer size that rccOutAddEscChar needs for its full
// output; both rest on isPlain and kEscapeLength, so the two must keep the same rule.
// rccDelimRemoveEscChar goes the other way.
constexpr int kEscapeLength = 4;  // "\xHH"

bool isPlain(unsigned char byte) { return byte >= 32 && byte <= 126 && byte != '\\' && byte != '"'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

void rccOutAddEscChar(const char* source, int count, char* dest, int size) {
    if (count == 0 || size <= 0) {
        return;
    }
    int written = 0;
    for (int i = 0; i < count && written < size - 1; ++i) {
        // Unsigned, since a negative char would be sign-extended and print more than two
        // hexadecimal digits.
        const auto byte = static_cast<unsigned char>(source[i]);
        if (isPlain(byte)) {
            dest[written++] = static_cast<char>(byte);
            continue;
        }
        // With size 5 and nothing written, 0 + 4 >= 5 is false and the escape plus terminator just
        // fills dest; with size 4 the loop ends here.
        if (written + kEscapeLength >= size) {
            break;
        }
        std::snprintf(dest + written, kEscapeLength + 1, "\\x%02X", byte);
        written += kEscapeLength;
    }
    dest[written] = '\0';
}

int rccStrLenWithEscChar(const char* source, int count) {
    if (count == 0) {
        return 0;
    }
    if (count < 0) {
        return 1;
    }
    // Starts at 1 for the terminator: the letter A followed by byte 10 gives 1 + 1 + 4 = 6.
    int length = 1;
    for (int i = 0; i < count; ++i) {
        length += isPlain(static_cast<unsigned char>(source[i])) ? 1 : kEscapeLength;
    }
    return length;
}

int rccDelimRemoveEscChar(const char* text, int length, char* dest, int size) {
    if (length == 0 || size == 0) {
        return 0;
    }
    if (length < 0 || size < 0) {
        dest[0] = '\0';
        return 0;
    }
    int pos = 0;
    int written = 0;
    // Reads past length give zero, which is neither an escape letter nor a hexadecimal digit, so a
    // truncated escape ends in the literal branch.
    auto at = [&](int i) { return i < length ? text[i] : '\0'; };
    while (written < size && pos < length && text[pos] != '\0') {
        const char c = text[pos];
        if (c != '\\') {
            dest[written++] = c;
            ++pos;
            continue;
        }
        const char next = at(pos + 1);
        switch (next) {
        case 'r': dest[written++] = '\r'; pos += 2; continue;
        case 'n': dest[written++] = '\n'; pos += 2; continue;
        case 't': dest[written++] = '\t'; pos += 2; continue;
        case '"':
        case '\\': dest[written++] = next; pos += 2; continue;
        default: break;
        }
        const int high = (next == 'x' || next == 'X') ? hexValue(at(pos + 2)) : -1;
        const int low = high >= 0 ? hexValue(at(pos + 3)) : -1;
        if (low >= 0) {
            // "\x1B" gives 1 * 16 + 11 = 27.
            dest[written++] = static_cast<char>(high * 16 + low);
            pos += 4;
        } else {
            // Not a known escape: the backslash is kept as data and the characters after it are
            // read as ordinary ones.
            dest[written++] = '\\';
            ++pos;
        }
    }
    dest[written] = '\0';
    return written;
}

}  // namespace lmsx
