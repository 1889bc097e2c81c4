#pragma once
// Pieces of the camera file's text shared by its section readers and writers:
// word tables, tokens, numbers, quoted texts and the section loop. Internal
// to the camera-file sources.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "storage/CameraFileIO.h"
#include "vxworks/sensorAtoi.h"

namespace lmsx::camfile {

constexpr size_t kLineSize = CameraFileIO::LINE_SIZE;

struct WordValue {
    const char* word;
    int32_t value;
};

// The word of a value, or the fallback word for any value not in the table.
template <size_t N>
const char* wordOf(int32_t value, const WordValue (&table)[N], const char* fallback)
{
    for (const auto& entry : table) {
        if (entry.value == value) {
            return entry.word;
        }
    }
    return fallback;
}

// The value of a word; false (value untouched) for a word not in the table.
template <size_t N>
bool valueOf(const char* word, const WordValue (&table)[N], int32_t& value)
{
    for (const auto& entry : table) {
        if (std::strcmp(entry.word, word) == 0) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

template <size_t N>
int32_t valueOr(const char* word, const WordValue (&table)[N], int32_t fallback)
{
    int32_t value = fallback;
    valueOf(word, table, value);
    return value;
}

inline const char* enabledWord(int32_t value) { return value == 1 ? "ENABLED" : "DISABLED"; }
inline int32_t enabledValue(const char* word) { return std::strcmp(word, "ENABLED") == 0 ? 1 : 0; }
inline const char* trueWord(bool value) { return value ? "TRUE" : "FALSE"; }

// The next token of the line.
struct Token {
    char text[kLineSize];
    explicit Token(const char*& cursor) { CameraFileIO::GetString(cursor, text); }
    bool is(const char* word) const { return std::strcmp(text, word) == 0; }
};

// C atoi as on the sensor.
inline int32_t toInt(const char* text)
{
    return sensorAtoi(text);
}

inline int32_t readInt(const char*& cursor) { return toInt(Token(cursor).text); }

inline double readReal(const char*& cursor) { return std::strtod(Token(cursor).text, nullptr); }

// A text between double quotes with its quotes doubled (the reader turns a
// doubled quote back into one) and control characters as blanks (a line end
// would end the setting's line).
inline void appendQuotedChar(std::string& out, char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
        c = ' ';
    }
    out += c;
    if (c == '"' || c == '\'') {
        out += c;
    }
}

inline std::string quotedField(const char* text)
{
    std::string out = "\t\"";
    for (const char* p = text; *p != '\0'; ++p) {
        appendQuotedChar(out, *p);
    }
    out += '"';
    return out;
}

inline void writeSectionStart(FILE* stream, const char* name)
{
    std::fprintf(stream, "%s %s\n", "SECTION", name);
}

inline void writeSectionEnd(FILE* stream) { std::fprintf(stream, "%s\n\n", "ENDSECTION"); }

// Reads the lines of a section up to ENDSECTION, handing every other line's
// first token and the rest of the line to the handler. True when ENDSECTION
// was read, false when the stream ended first.
template <typename Handler>
bool readSection(FILE* stream, Handler handler)
{
    char line[kLineSize];
    while (std::fgets(line, sizeof(line), stream) != nullptr) {
        if (CameraFileIO::IsWhitespaceOrComment(line)) {
            continue;
        }
        const char* cursor = line;
        const Token key(cursor);
        if (key.is("ENDSECTION")) {
            return true;
        }
        handler(key, cursor);
    }
    return false;
}

template <size_t N>
int keyIndex(const Token& key, const char* const (&keys)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (key.is(keys[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace lmsx::camfile
