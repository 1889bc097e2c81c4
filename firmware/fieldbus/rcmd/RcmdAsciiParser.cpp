/*
 * Turns one line of text into an RcmdCommand. parse hands the line to a FieldReader, parseLine
 * picks the family from the first field, and parseExec, parseGet or parseSet takes further fields
 * from the same reader, so the order of the next() calls is the grammar. The helpers fill the
 * command as they go and report failure with false, at which parse sets the command to
 * RCMD_INVALID. The line is cut in place, so the caller's text is changed. The separators must be
 * set with setRcmdDelim before a line is parsed.
 */
#include "fieldbus/rcmd/RcmdAsciiParser.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "runtime/portstead/RCCEscape.h"

namespace lmsx {

namespace {

// Cuts a text into fields in place, left to right. Runs of separators count
// as one; separators at the start count as nothing.
class FieldReader {
public:
    // Both the text and the separators are used where they are, not copied, so they must outlive
    // the reader, and the fields it returns point into the text.
    FieldReader(char* text, const std::string& separators) : m_pos(text), m_separators(separators) {}

    // The next field, or nullptr at the end of the text.
    char* next() {
        while (*m_pos != '\0' && isSeparator(*m_pos)) {
            ++m_pos;
        }
        if (*m_pos == '\0') {
            return nullptr;
        }
        char* const start = m_pos;
        while (*m_pos != '\0' && !isSeparator(*m_pos)) {
            ++m_pos;
        }
        // Stepping past the new terminator lets the next call go on with the rest. At the end of
        // the text the position stays on its zero, so further calls keep returning nullptr.
        if (*m_pos != '\0') {
            *m_pos++ = '\0';
        }
        return start;
    }

    // Everything after the separator that ended the last field.
    char* rest() const { return m_pos; }

private:
    bool isSeparator(char c) const { return m_separators.find(c) != std::string::npos; }

    char* m_pos;
    const std::string& m_separators;
};

// Only the field is converted to upper case, so keywords must be written in upper case in the
// code. Both texts must end together: neither GAI nor GAINS matches GAIN.
bool isKeyword(const char* field, const char* keyword) {
    for (; *field != '\0' && *keyword != '\0'; ++field, ++keyword) {
        if (std::toupper(static_cast<unsigned char>(*field)) != *keyword) {
            return false;
        }
    }
    return *field == '\0' && *keyword == '\0';
}

// Values must not be negative, because keywordValue and itemValue return -1 for no match.
struct Keyword {
    const char* word;
    int32_t value;
};

// The value of the keyword the field matches, or -1.
template <size_t N>
int32_t keywordValue(const char* field, const Keyword (&table)[N]) {
    for (const Keyword& entry : table) {
        if (isKeyword(field, entry.word)) {
            return entry.value;
        }
    }
    return -1;
}

// Digits only, and the value fits 32 bits signed.
bool readNumber(const char* field, int32_t& value) {
    // 64 bits leave room for one step past the limit: the number is at most 2147483647 before a
    // step and so at most 21474836479 after it. The check then refuses 2147483648 without any
    // overflow.
    int64_t number = 0;
    if (*field == '\0') {
        return false;
    }
    for (; *field != '\0'; ++field) {
        // A sign is refused like any other character, so -5 is not a number here. On failure value
        // keeps what it held.
        if (!std::isdigit(static_cast<unsigned char>(*field))) {
            return false;
        }
        number = number * 10 + (*field - '0');
        if (number > INT32_MAX) {
            return false;
        }
    }
    // Written only after the whole field has passed, so a caller's default survives a refusal.
    value = static_cast<int32_t>(number);
    return true;
}

// A leading minus gives the sign; the longest leading decimal number of the
// rest is converted (0 when there is none).
float readValue(const char* field) {
    // The end of the number is found by hand, and only that part is given to strtod. This keeps
    // out the other forms strtod accepts: 0x10 and inf both give 0 here. Text after the number is
    // ignored, so -1.5e3x gives -1500.
    double sign = 1.0;
    if (*field == '-') {
        sign = -1.0;
        ++field;
    }
    const char* end = field;
    // A second sign after the leading minus belongs to the converted part, so --5 gives 5.
    if (*end == '+' || *end == '-') {
        ++end;
    }
    const char* const digitsStart = end;
    while (std::isdigit(static_cast<unsigned char>(*end))) {
        ++end;
    }
    if (*end == '.') {
        ++end;
        while (std::isdigit(static_cast<unsigned char>(*end))) {
            ++end;
        }
    }
    // Either nothing was scanned or just a point, which is no number without a digit beside it.
    // Both 5. and .5 pass.
    if (end - digitsStart == 0 || (end - digitsStart == 1 && *digitsStart == '.')) {
        // No number: the sign still applies, so a lone "-" is -0.
        return static_cast<float>(sign * 0.0);
    }
    if (*end == 'e' || *end == 'E') {
        const char* exponent = end + 1;
        if (*exponent == '+' || *exponent == '-') {
            ++exponent;
        }
        // The exponent counts only with at least one digit: 2e and 2e+ are read as 2.
        if (std::isdigit(static_cast<unsigned char>(*exponent))) {
            while (std::isdigit(static_cast<unsigned char>(*exponent))) {
                ++exponent;
            }
            end = exponent;
        }
    }
    const std::string number(field, end);
    return static_cast<float>(sign * std::strtod(number.c_str(), nullptr));
}

// A number field selects a tool by number, any other field by name.
bool readToolReference(const char* field, RcmdCommand& command) {
    // Whatever readNumber refuses becomes a name: 12 selects tool 12, while 12a is stored as _12a.
    // A number too large for 32 bits, such as 3000000000, is taken as a name as well.
    if (readNumber(field, command.operand)) {
        command.toolName[0] = '\0';
        return true;
    }
    const size_t length = std::strlen(field);
    // The two extra bytes are for the leading underscore and the terminator. A longer name is
    // refused, not cut, so it cannot select another tool.
    if (length + 2 > sizeof command.toolName) {
        return false;
    }
    command.operand = 0;
    command.toolName[0] = '_';
    // The length + 1 bytes include the field's terminator.
    std::memcpy(command.toolName + 1, field, length + 1);
    return true;
}

// The optional tail of the waiting commands: NOWAIT or a time-out in ms.
bool readTimeoutTail(FieldReader& fields, RcmdCommand& command) {
    // With no field left the timeout stays as it is, so callers set their default before the call.
    const char* field = fields.next();
    if (field == nullptr) {
        return true;
    }
    if (isKeyword(field, "NOWAIT")) {
        command.timeout = 0;
        return true;
    }
    return readNumber(field, command.timeout);
}

constexpr Keyword kResetVariants[] = {
    {"SYSERRFLG", RCMD_RESET_SYSERRFLG},
    {"PASSFAILCNT", RCMD_RESET_PASSFAILCNT},
    {"MISSTRIGCNT", RCMD_RESET_MISSTRIGCNT},
};

// Each branch sets the command and its defaults first and then lets the optional fields replace
// them. A branch need not look for surplus fields, since parseLine refuses a line with any left
// over.
bool parseExec(FieldReader& fields, RcmdCommand& command) {
    const char* word = fields.next();
    if (word == nullptr) {
        return false;
    }
    if (isKeyword(word, "TRIGGER")) {
        command.command = RCMD_EXEC_TRIGGER;
        command.timeout = RCMD_DEFAULT_TIMEOUT;
        const char* field = fields.next();
        if (field == nullptr) {
            return true;
        }
        // RELEASE takes no time-out after it: in EXEC TRIGGER RELEASE 500 the 500 is left over and
        // the line is refused.
        if (isKeyword(field, "RELEASE")) {
            command.operand = RCMD_TRIGGER_RELEASE;
            command.timeout = 0;
            return true;
        }
        if (isKeyword(field, "NOWAIT")) {
            command.timeout = 0;
            return true;
        }
        return readNumber(field, command.timeout);
    }
    if (isKeyword(word, "PRODCHANGE")) {
        command.command = RCMD_EXEC_PRODCHANGE;
        command.timeout = RCMD_DEFAULT_TIMEOUT;
        const char* field = fields.next();
        // The product number is required and comes first: PRODCHANGE 3 500 gives operand 3 and
        // timeout 500, while PRODCHANGE NOWAIT fails because NOWAIT is not a number.
        return field != nullptr && readNumber(field, command.operand) && readTimeoutTail(fields, command);
    }
    if (isKeyword(word, "RTEACH")) {
        command.command = RCMD_EXEC_RTEACH;
        const char* field = fields.next();
        if (field == nullptr) {
            return true;
        }
        // A time-out is accepted only after TRIGGER, so RTEACH 500 is refused.
        if (!isKeyword(field, "TRIGGER")) {
            return false;
        }
        // Operand 1 tells a teach with a trigger from a plain one, which leaves the operand and
        // the timeout as constructed.
        command.operand = 1;
        command.timeout = RCMD_DEFAULT_TIMEOUT;
        return readTimeoutTail(fields, command);
    }
    if (isKeyword(word, "RESET")) {
        command.command = RCMD_EXEC_RESET;
        const char* field = fields.next();
        if (field == nullptr) {
            return true;
        }
        // An unknown variant stores -1 in the operand, and the test below turns that into a
        // refusal.
        command.operand = keywordValue(field, kResetVariants);
        return command.operand >= 0;
    }
    return false;
}

// These words stand alone. GET GAIN 5 finds its word here, but parseLine then refuses it for the
// field left over.
constexpr Keyword kPlainGets[] = {
    {"ONLINESTS", RCMD_GET_ONLINESTS},   {"READYFLG", RCMD_GET_READYFLG},     {"INSPNUM", RCMD_GET_INSPNUM},
    {"PASSFAILFLG", RCMD_GET_PASSFAILFLG}, {"SYSERRFLG", RCMD_GET_SYSERRFLG}, {"FRAMENUM", RCMD_GET_FRAMENUM},
    {"PASSCNT", RCMD_GET_PASSCNT},       {"FAILCNT", RCMD_GET_FAILCNT},       {"ITERCNT", RCMD_GET_ITERCNT},
    {"SYSERRCNT", RCMD_GET_SYSERRCNT},   {"MISSTRIGCNT", RCMD_GET_MISSTRIGCNT}, {"GAIN", RCMD_GET_GAIN},
    {"EXPOSURE", RCMD_GET_EXPOSURE},     {"FRAMETAG", RCMD_GET_FRAMETAG},     {"TRIGGERSTS", RCMD_GET_TRIGGERSTS},
};

constexpr Keyword kCoordItems[] = {{"X", RCMD_ITEM_X}, {"Y", RCMD_ITEM_Y}, {"ANGLE", RCMD_ITEM_ANGLE}};
constexpr Keyword kOperandItems[] = {{"OPERAND_1", 0}, {"OPERAND_2", 1}};
constexpr Keyword kOcvItems[] = {{"EXP_STRING", 0}};

// One row per tool command, shared by GET and SET. RCMD_INVALID as set means there is no SET form,
// and null items mean that GET takes no item word.
struct ToolCommand {
    const char* word;
    RcmdCommands_t get;
    RcmdCommands_t set;
    const Keyword* items;
    size_t itemCount;
};

constexpr ToolCommand kToolCommands[] = {
    {"COMMTOOL", RCMD_GET_COMMTOOL, RCMD_INVALID, nullptr, 0},
    {"COORDTOOL", RCMD_GET_COORDTOOL, RCMD_SET_COORDTOOL, kCoordItems, std::size(kCoordItems)},
    {"MATHTOOL", RCMD_GET_MATHTOOL, RCMD_SET_MATHTOOL, kOperandItems, std::size(kOperandItems)},
    {"STRINGTOOL", RCMD_GET_STRINGTOOL, RCMD_SET_STRINGTOOL, kOperandItems, std::size(kOperandItems)},
    {"OCVTOOL", RCMD_GET_OCVTOOL, RCMD_SET_OCVTOOL, kOcvItems, std::size(kOcvItems)},
};

const ToolCommand* toolCommandOf(const char* word) {
    for (const ToolCommand& tool : kToolCommands) {
        if (isKeyword(word, tool.word)) {
            return &tool;
        }
    }
    return nullptr;
}

// The value of the tool command's item word, or -1.
int32_t itemValue(const ToolCommand& tool, const char* field) {
    for (size_t i = 0; i < tool.itemCount; ++i) {
        if (isKeyword(field, tool.items[i].word)) {
            return tool.items[i].value;
        }
    }
    return -1;
}

// GET <tool command> [tool [item]]: both may be left off from the right.
bool parseToolGet(FieldReader& fields, const ToolCommand& tool, RcmdCommand& command) {
    command.command = tool.get;
    // The default when no tool is named: GET MATHTOOL asks for tool 1. readToolReference replaces
    // it with the given number, or with 0 for a name.
    command.operand = 1;
    const char* field = fields.next();
    if (field == nullptr) {
        return true;
    }
    if (!readToolReference(field, command)) {
        return false;
    }
    // The test for null items comes first so that an extra field stays unread. In GET COMMTOOL 2 X
    // the X is then found by parseLine and refused.
    if (tool.items == nullptr || (field = fields.next()) == nullptr) {
        return true;
    }
    // Held in a local so that the -1 of an unknown word never reaches command.item.
    const int32_t item = itemValue(tool, field);
    if (item < 0) {
        return false;
    }
    command.item = item;
    return true;
}

bool parseGet(FieldReader& fields, RcmdCommand& command) {
    const char* word = fields.next();
    if (word == nullptr) {
        return false;
    }
    // Plain words are tried first, then the tool commands, then IOSTS. The words differ, so the
    // order does not affect the result.
    if (const int32_t plain = keywordValue(word, kPlainGets); plain >= 0) {
        command.command = static_cast<RcmdCommands_t>(plain);
        return true;
    }
    if (const ToolCommand* tool = toolCommandOf(word)) {
        return parseToolGet(fields, *tool, command);
    }
    if (isKeyword(word, "IOSTS")) {
        command.command = RCMD_GET_IOSTS;
        const char* field = fields.next();
        return field != nullptr && readNumber(field, command.operand);
    }
    return false;
}

constexpr Keyword kFrameTagWords[] = {{"ENABLE", 1}, {"DISABLE", 0}};
// Indexed by the item's distance from RCMD_ITEM_X, so the order here must follow the values of the
// X, Y and ANGLE items, and these must be consecutive.
const char* const kCoordParameters[] = {"param_coordinate_x", "param_coordinate_y", "param_coordinate_angle"};

void setStringOperand(RcmdCommand& command, const char* text) {
    // strncpy writes no terminator when the text fills the space, so the last byte is set
    // separately.
    std::strncpy(command.stringOperand, text, sizeof command.stringOperand - 1);
    command.stringOperand[sizeof command.stringOperand - 1] = '\0';
}

// The value that follows a tool command's item word.
bool parseToolSetValue(FieldReader& fields, const ToolCommand& tool, int32_t item, RcmdCommand& command) {
    // This must come before fields.next(), which would overwrite the first separator inside the
    // string with a zero and cut it there.
    if (tool.set == RCMD_SET_STRINGTOOL) {
        command.item = item;
        // The rest of the line: the string may hold separators.
        return RcmdAsciiParser::extractInputString(fields.rest(), command);
    }
    const char* field = fields.next();
    if (field == nullptr) {
        return false;
    }
    // Here the string is a single field, so both quotes must lie within it.
    if (tool.set == RCMD_SET_OCVTOOL) {
        command.item = item;
        return RcmdAsciiParser::extractInputString(field, command);
    }
    if (tool.set == RCMD_SET_COORDTOOL) {
        // The coordinate is passed on by parameter name in stringOperand, and command.item is left
        // alone. For the Y item the index is 1, which gives param_coordinate_y.
        setStringOperand(command, kCoordParameters[item - RCMD_ITEM_X]);
    } else {
        command.item = item;
    }
    command.value = readValue(field);
    return true;
}

// SET <tool command> tool [item value]: the tool is required.
bool parseToolSet(FieldReader& fields, const ToolCommand& tool, RcmdCommand& command) {
    command.command = tool.set;
    const char* field = fields.next();
    if (field == nullptr || !readToolReference(field, command)) {
        return false;
    }
    // Item and value may be left off only together: SET MATHTOOL 2 is accepted, but SET MATHTOOL 2
    // OPERAND_1 is refused for want of a value.
    if ((field = fields.next()) == nullptr) {
        return true;
    }
    const int32_t item = itemValue(tool, field);
    return item >= 0 && parseToolSetValue(fields, tool, item, command);
}

bool parseSet(FieldReader& fields, RcmdCommand& command) {
    const char* word = fields.next();
    if (word == nullptr) {
        return false;
    }
    if (isKeyword(word, "GAIN") || isKeyword(word, "EXPOSURE")) {
        command.command = isKeyword(word, "GAIN") ? RCMD_SET_GAIN : RCMD_SET_EXPOSURE;
        const char* field = fields.next();
        return field != nullptr && readNumber(field, command.operand);
    }
    if (isKeyword(word, "FRAMETAG")) {
        command.command = RCMD_SET_FRAMETAG;
        const char* field = fields.next();
        // The assignment happens before the comparison. DISABLE gives 0 and passes; an unknown
        // word gives -1 and fails.
        return field != nullptr && (command.operand = keywordValue(field, kFrameTagWords)) >= 0;
    }
    const ToolCommand* tool = toolCommandOf(word);
    // COMMTOOL is in the table but has no SET form, so it is stopped here before any further field
    // is read.
    return tool != nullptr && tool->set != RCMD_INVALID && parseToolSet(fields, *tool, command);
}

bool parseLine(FieldReader& fields, RcmdCommand& command) {
    // A line that is empty or holds nothing but separators has no family and is refused.
    const char* family = fields.next();
    if (family == nullptr) {
        return false;
    }
    bool read = false;
    if (isKeyword(family, "EXEC")) {
        read = parseExec(fields, command);
    } else if (isKeyword(family, "GET")) {
        read = parseGet(fields, command);
    } else if (isKeyword(family, "SET")) {
        read = parseSet(fields, command);
    } else if (isKeyword(family, "HELP")) {
        command.command = RCMD_HELP;
        read = true;
    }
    if (!read) {
        return false;
    }
    // SET STRINGTOOL has taken the whole line; any other command ends here.
    return command.command == RCMD_SET_STRINGTOOL || fields.next() == nullptr;
}

}  // namespace

// A std::string must not be built from a null pointer, so null is replaced by an empty text.
void RcmdAsciiParser::setRcmdDelim(const char* delim) { m_delim = delim != nullptr ? delim : ""; }

// The text must end with a zero and be writable. The length is not used, so reading stops at the
// first zero byte.
RcmdCommand RcmdAsciiParser::parse(char* text, int /*length*/) {
    RcmdCommand command;
    if (text == nullptr) {
        return command;
    }
    FieldReader fields(text, m_delim);
    if (!parseLine(fields, command)) {
        // Only the command is reset. Operands read before the failure may still be set, so callers
        // must check the command before using them.
        command.command = RCMD_INVALID;
    }
    return command;
}

// The output needs room for maximum characters and a terminator. Backslashes are copied as they
// stand, so a string written as "a\"b" yields the four characters a\"b, to be decoded later.
bool RcmdAsciiParser::extractQuotedString(const char* text, char* output, int maximum) {
    output[0] = '\0';
    const char* open = std::strchr(text, '"');
    if (open == nullptr) {
        return false;
    }
    int copied = 0;
    for (const char* pos = open + 1; *pos != '\0'; ++pos) {
        // On the first pass pos[-1] is the opening quote, so the look back stays inside the text,
        // and "" closes at once as an empty string. The closing quote is tested before the limit,
        // so with a maximum of 3 "abc" is accepted and "abcd" is not.
        if (*pos == '"' && pos[-1] != '\\') {
            output[copied] = '\0';
            return true;
        }
        if (copied == maximum) {
            break;
        }
        output[copied++] = *pos;
    }
    // Reached when the closing quote is missing or the string is too long. The part copied so far
    // is dropped, so a failed call leaves an empty output.
    output[0] = '\0';
    return false;
}

// The quotes are found in the text as received, and only what lies between them is decoded into
// stringOperand.
bool RcmdAsciiParser::extractInputString(const char* text, RcmdCommand& command) {
    char quoted[MAX_QUOTED + 1];
    if (!extractQuotedString(text, quoted, MAX_QUOTED)) {
        return false;
    }
    const int decoded = rccDelimRemoveEscChar(quoted, static_cast<int>(std::strlen(quoted)), command.stringOperand,
                                              RcmdCommand::TEXT_SIZE - 1);
    // An empty string is refused too: "" passes the quote search but decodes to nothing.
    return decoded > 0;
}

}  // namespace lmsx
