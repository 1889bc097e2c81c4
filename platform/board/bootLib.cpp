// Boot line parsing and writing.
#include "board/bootLib.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The key=value fields, in the order the boot line is written. The flags
// field has no text array (size 0).
struct BootField {
    // Compared whole with the text before the equals sign, so table order matters for writing but
    // not for parsing.
    std::string_view key;
    size_t offset;
    int size;
};

// Parsing, the termination check, comparison and writing all walk this table, so a new text field
// needs a row here and nothing else in those loops. The size must be that of the array at the
// offset, since copyText uses it as its bound.
constexpr BootField kFields[] = {
    {"e", offsetof(BOOT_PARAMS, ead), BOOT_ADDR_LEN},
    {"b", offsetof(BOOT_PARAMS, bad), BOOT_ADDR_LEN},
    {"h", offsetof(BOOT_PARAMS, had), BOOT_ADDR_LEN},
    {"g", offsetof(BOOT_PARAMS, gad), BOOT_ADDR_LEN},
    {"u", offsetof(BOOT_PARAMS, usr), BOOT_USR_LEN},
    {"pw", offsetof(BOOT_PARAMS, passwd), BOOT_PASSWORD_LEN},
    {"f", offsetof(BOOT_PARAMS, flags), 0},
    {"tn", offsetof(BOOT_PARAMS, targetName), BOOT_HOST_LEN},
    {"s", offsetof(BOOT_PARAMS, startupScript), BOOT_FILE_LEN},
    {"o", offsetof(BOOT_PARAMS, other), BOOT_OTHER_LEN},
};

char* textOf(BOOT_PARAMS* params, const BootField& field) {
    return reinterpret_cast<char*>(params) + field.offset;
}

const char* textOf(const BOOT_PARAMS* params, const BootField& field) {
    return reinterpret_cast<const char*>(params) + field.offset;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Advances p to the first of the stop characters, a blank or the end.
char* scanTo(char* p, const char* stops) {
    // With empty stops strchr finds nothing, so the scan runs to a blank or the end.
    while (*p != '\0' && !isBlank(*p) && std::strchr(stops, *p) == nullptr) {
        ++p;
    }
    return p;
}

// Text that does not fit is refused, not cut, and the field is left alone: a size of 20 takes at
// most 19 characters. Empty text is accepted.
bool copyText(const char* begin, const char* end, char* field, int size) {
    const auto length = static_cast<size_t>(end - begin);
    if (length >= static_cast<size_t>(size)) {
        return false;
    }
    std::memcpy(field, begin, length);
    field[length] = '\0';
    return true;
}

// Succeeds only if the digits fill the whole range: "12x", an empty range, a minus sign and a
// number beyond 32 bits all fail. from_chars does not take a "0x" prefix, so parseFlags steps over
// it first.
bool parseUnsigned(const char* begin, const char* end, int base, uint32_t* value) {
    if (begin == end) {
        return false;
    }
    const auto result = std::from_chars(begin, end, *value, base);
    return result.ec == std::errc() && result.ptr == end;
}

bool parseDecimal(const char* begin, const char* end, int* value) {
    uint32_t number = 0;
    // The upper bound keeps the conversion to int from turning negative: 2147483648 is refused.
    if (!parseUnsigned(begin, end, 10, &number) || number > INT32_MAX) {
        return false;
    }
    *value = static_cast<int>(number);
    return true;
}

// Flags are a bit set: "0x" and hexadecimal digits, or decimal digits.
bool parseFlags(const char* begin, const char* end, int* value) {
    uint32_t number = 0;
    // At least one character must follow the prefix; a bare "0x" is tried as decimal and fails at
    // the x.
    const bool hex = end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X');
    // All 32 bits are usable: 0xffffffff is stored as -1, and formatLine prints it as unsigned, so
    // it comes back as 0xffffffff.
    if (!parseUnsigned(hex ? begin + 2 : begin, end, hex ? 16 : 10, &number)) {
        return false;
    }
    *value = static_cast<int>(number);
    return true;
}

// "dev(unit,proc)host:file"; returns the position after it, or nullptr.
char* parseHead(char* p, BOOT_PARAMS* params) {
    // In "emac(0,1)host:/a/b" the scans stop in turn at the parenthesis, the comma, the closing
    // parenthesis, the colon and the end. The colon is a stop here too, so a line lacking "("
    // fails at once.
    char* end = scanTo(p, "(:");
    if (*end != '(' || !copyText(p, end, params->bootDev, BOOT_DEV_LEN)) {
        return nullptr;
    }
    p = end + 1;
    end = scanTo(p, ",)");
    if (!parseDecimal(p, end, &params->unitNum)) {
        return nullptr;
    }
    // The second number may be left out: "emac(0)host:file" keeps the procNum of 0 from the
    // initial clearing.
    if (*end == ',') {
        p = end + 1;
        end = scanTo(p, ")");
        if (!parseDecimal(p, end, &params->procNum)) {
            return nullptr;
        }
    }
    if (*end != ')') {
        return nullptr;
    }
    p = end + 1;
    end = scanTo(p, ":");
    if (*end != ':' || !copyText(p, end, params->hostName, BOOT_HOST_LEN)) {
        return nullptr;
    }
    p = end + 1;
    // Only a blank or the end closes the file name, so it may hold colons: "host:a:b" gives the
    // file "a:b".
    end = scanTo(p, "");
    if (!copyText(p, end, params->bootFile, BOOT_FILE_LEN)) {
        return nullptr;
    }
    return end;
}

// "key=value"; returns the position after it, or nullptr.
char* parseField(char* p, BOOT_PARAMS* params) {
    // A blank before the equals sign ends the scan, so "e =1" is malformed.
    char* keyEnd = scanTo(p, "=");
    if (*keyEnd != '=') {
        return nullptr;
    }
    const std::string_view key(p, static_cast<size_t>(keyEnd - p));
    char* value = keyEnd + 1;
    // No stop characters, so a value may itself contain an equals sign: "o=a=b" stores "a=b".
    char* valueEnd = scanTo(value, "");
    // A key given twice is not an error; the later value overwrites the earlier one.
    for (const BootField& field : kFields) {
        if (field.key != key) {
            continue;
        }
        const bool ok = field.size == 0 ? parseFlags(value, valueEnd, &params->flags)
                                       : copyText(value, valueEnd, textOf(params, field), field.size);
        return ok ? valueEnd : nullptr;
    }
    return nullptr;
}

char* skipBlanks(char* p) {
    while (isBlank(*p)) {
        ++p;
    }
    return p;
}

bool terminated(const char* field, int size) {
    return std::memchr(field, '\0', static_cast<size_t>(size)) != nullptr;
}

// Must pass before formatLine and sameParams run, as both read the arrays as C strings and would
// run past one without a terminator.
bool allTerminated(const BOOT_PARAMS* params) {
    if (!terminated(params->bootDev, BOOT_DEV_LEN) || !terminated(params->hostName, BOOT_HOST_LEN) ||
        !terminated(params->bootFile, BOOT_FILE_LEN)) {
        return false;
    }
    for (const BootField& field : kFields) {
        if (field.size != 0 && !terminated(textOf(params, field), field.size)) {
            return false;
        }
    }
    return true;
}

// Compares texts up to their terminators instead of whole structs, because a caller's arrays may
// hold leftover bytes after the terminator while the parsed copy has zeros there.
bool sameParams(const BOOT_PARAMS& a, const BOOT_PARAMS& b) {
    if (std::strcmp(a.bootDev, b.bootDev) != 0 || std::strcmp(a.hostName, b.hostName) != 0 ||
        std::strcmp(a.bootFile, b.bootFile) != 0 || a.unitNum != b.unitNum || a.procNum != b.procNum ||
        a.flags != b.flags) {
        return false;
    }
    for (const BootField& field : kFields) {
        if (field.size != 0 && std::strcmp(textOf(&a, field), textOf(&b, field)) != 0) {
            return false;
        }
    }
    return true;
}

// Built by appending: GCC 12 takes concatenations of temporaries for
// overlapping copies.
std::string formatLine(const BOOT_PARAMS* params) {
    std::string line = params->bootDev;
    line += '(';
    // A negative number is written with its minus sign, which parseDecimal refuses, so
    // bootStructToString answers ERROR for it.
    line += std::to_string(params->unitNum);
    line += ',';
    line += std::to_string(params->procNum);
    line += ')';
    line += params->hostName;
    line += ':';
    line += params->bootFile;
    for (const BootField& field : kFields) {
        if (field.size == 0) {
            if (params->flags != 0) {
                // The longest text is " f=0x" and eight digits, 14 bytes with the terminator.
                char flags[16];
                std::snprintf(flags, sizeof flags, " f=0x%x", static_cast<unsigned>(params->flags));
                line += flags;
            }
        } else if (textOf(params, field)[0] != '\0') {
            line += ' ';
            line += field.key;
            line += '=';
            line += textOf(params, field);
        }
    }
    return line;
}

}  // namespace

char* bootStringToStruct(char* bootString, BOOT_PARAMS* params) {
    // Fields the line leaves out must read as empty or 0; the round trip in bootStructToString
    // relies on this, since formatLine omits them.
    std::memset(params, 0, sizeof *params);
    char* p = skipBlanks(bootString);
    if (*p == '\0') {
        return p;
    }
    char* next = parseHead(p, params);
    if (next == nullptr) {
        return p;
    }
    // p stays at the start of the field being parsed, so a failure reports that field: for
    // "emac(0,0)host:a f=zz" the result points at "f=zz". Fields parsed before it remain stored.
    for (p = skipBlanks(next); *p != '\0'; p = skipBlanks(next)) {
        next = parseField(p, params);
        if (next == nullptr) {
            return p;
        }
    }
    return p;
}

STATUS bootStructToString(char* paramString, const BOOT_PARAMS* params) {
    if (!allTerminated(params)) {
        return ERROR;
    }
    std::string line = formatLine(params);
    // 255 characters still pass; with the terminator they fill the caller's 256 bytes exactly.
    if (line.size() > static_cast<size_t>(BOOT_LINE_SIZE)) {
        return ERROR;
    }
    // A value that would not read back as written (a blank inside it, a
    // separator in the head) would change other fields: refuse it.
    BOOT_PARAMS check;
    char* end = bootStringToStruct(line.data(), &check);
    // Both tests are needed. A usr of "a b" stops the parser at "b", but "a f=0x1" parses to the
    // end and shows only as a changed usr and flags.
    if (*end != '\0' || !sameParams(check, *params)) {
        return ERROR;
    }
    std::memcpy(paramString, line.c_str(), line.size() + 1);
    return OK;
}
