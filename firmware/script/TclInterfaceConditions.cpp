// Test-tool conditions in the script (see TclInterface.h).
#include <cctype>
#include <cstring>

#include "script/ScriptText.h"
#include "script/TclInterface.h"

namespace lmsx {

using scripttext::appendf;

namespace {

// Closes a condition list, both a newly created one and one that is opened up from a single line.
constexpr const char* kConditionClosing = "}\n";

// Kept in the same order as the input names in SetTestToolSignalInput, which pairs the two arrays
// by index.
const char* const kInvertKeys[] = {"param_invert_input1", "param_invert_input2", "param_invert_input3",
                                   "param_invert_input4"};

// The line's first word is name followed only by decimal digits: an element
// of a signal input.
bool isSignalElementOf(const std::string& line, const char* name)
{
    // With the name "tool", the line "  tool12" is accepted, while "tool" without a number and
    // "tool12a" are not. An empty name is refused, since it would otherwise match any line that
    // starts with a number.
    const size_t at = line.find_first_not_of(" \t");
    const size_t n = std::strlen(name);
    if (n == 0 || at == std::string::npos || line.compare(at, n, name) != 0) {
        return false;
    }
    size_t end = at + n;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) {
        ++end;
    }
    return end > at + n && (end == line.size() || line[end] == ' ' || line[end] == '\n');
}

}  // namespace

std::string TclInterface::characterField(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // The range test comes first because strchr would also find the terminating zero of its set. A
    // space becomes \040 and an opening brace \173; the cast to unsigned keeps the value within
    // three octal digits for bytes above 127.
    if (byte > 32 && byte < 127 && std::strchr("{}\"\\[]$", c) == nullptr) {
        return std::string(1, c);
    }
    std::string field;
    appendf(field, "\\%03o", byte);
    return field;
}

// All condition writers that change the script end here. The list is located, opened up if it
// stands on one line, and created if absent; then the element is inserted and the whole block is
// checked. Block and line positions come from findTestList through m_block and m_line, so the
// lookup must be repeated after each step that may add lines.
bool TclInterface::writeCondition(bool typed, const char* tool, const char* input,
                                  const std::function<bool(const std::string&)>& isElement, Block element)
{
    const char* listKey = conditionListKey(input, typed);
    ListPlace place;
    if (listKey == nullptr || !findTestList(tool, listKey, isElement, place)) {
        return false;
    }
    // openBlockEnd changes nothing when it fails.
    Block before = block(m_block);
    if (!openBlockEnd(block(m_block))) {
        return false;
    }
    // Opening the block's end may have given it one more line.
    findTestList(tool, listKey, isElement, place);
    Block& lines = block(m_block);
    if (place.listFound && place.closing == place.header) {
        // A list written on one line is opened up so that elements go inside
        // it, when its last closing brace is the one that closes the list.
        std::string& header = lines[place.header];
        // For "k {a {1 2}}" the text before the last brace is "k {a {1 2}", in which only the
        // list's own brace is still open, so the balance is 1 and the line can be split there. Any
        // other balance means that the last brace does not close this list.
        const size_t last = header.rfind('}');
        const std::string opened = last == std::string::npos ? std::string() : header.substr(0, last);
        if (last == std::string::npos || readBalance(opened) != 1) {
            // Damaged: a new list goes before the tool block's closing line.
            place.listFound = false;
            m_line = lines.size() - 1;
        } else {
            // The header must be assigned before the insert, which can move the lines and leave
            // this reference dangling. The new closing line shifts what follows, hence the fresh
            // lookup.
            header = opened + '\n';
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.header) + 1, kConditionClosing);
            findTestList(tool, listKey, isElement, place);
        }
    }
    // The insertion point for a new list, or for a new element in a list that has none of that
    // name.
    size_t at = m_line;
    if (!place.listFound) {
        // A new list is wrapped around the element, so one insertion below serves both cases: a
        // one-line element becomes three lines, namely the key with its opening brace, the element
        // and the closing brace.
        element.insert(element.begin(), std::string(listKey) + " {\n");
        element.emplace_back(kConditionClosing);
    } else if (place.elementFound) {
        // The old element up to where its braces close; a damaged one, or one
        // that would reach past the list, stays and the new one goes before it.
        const ValueSpan span = valueSpan(lines, place.element);
        if (span.closed && span.last < place.closing) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(place.element),
                        lines.begin() + static_cast<std::ptrdiff_t>(span.last + 1));
        }
        at = place.element;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(element.begin()),
                 std::make_move_iterator(element.end()));
    // The copy was taken before the block's end was opened, so restoring it undoes that step and
    // the splitting of a one-line list too, not just the insertion.
    if (!readsBackWhole(lines)) {
        lines = std::move(before);
        return false;
    }
    return true;
}

// A non-null buffer selects composition and returns before the model is looked at. Otherwise the
// element becomes one line, for example name "c" with text "1 2 A B 0" gives "c {1 2 A B 0}", and
// replaces an element whose first word is that name.
bool TclInterface::writeConditionText(bool typed, char*& buffer, int32_t& length, const char* tool,
                                      const char* input, const char* name, const std::string& text)
{
    if (tool == nullptr || input == nullptr || name == nullptr) {
        return false;
    }
    if (buffer != nullptr) {
        std::string composed;
        appendf(composed, "%s %s %s %s ", tool, input, name, text.c_str());
        // The sign is tested before the cast, since a negative length would turn into a huge
        // capacity. On success length changes its meaning from the buffer's size to the text
        // length without the terminator.
        if (length <= 0 || !scripttext::copyBounded(composed, buffer, static_cast<size_t>(length))) {
            return false;
        }
        length = static_cast<int32_t>(composed.size());
        return true;
    }
    std::string line(name);
    line += " {";
    line += text;
    line += "}\n";
    return writeCondition(
        typed, tool, input, [name](const std::string& l) { return isWordAtStart(l, name); }, Block{std::move(line)});
}

// Plain conditions go to the untyped list and carry no type digit; every other kind is handed to
// the typed writer.
bool TclInterface::SetTestToolCondition(const char* tool, const char* input, const TestCondition* condition)
{
    if (condition == nullptr) {
        return false;
    }
    if (condition->kind != TEST_CONDITION_PLAIN) {
        return SetTestToolConditionElement(tool, input, condition);
    }
    std::string text;
    // %-7g keeps six significant digits and pads on the right to seven characters: 0.5 is followed
    // by four spaces, and 1234567 is written as 1.23457e+06. The extra spaces do not matter to
    // Tcl, which separates list fields by any run of white space.
    appendf(text, "%d %-7g %-7g %d %d %-7g %-7g", condition->enabled, static_cast<double>(condition->first.value),
            static_cast<double>(condition->second.value), condition->tolerance, condition->elementIndex,
            static_cast<double>(condition->toleratedLow), static_cast<double>(condition->toleratedHigh));
    // A null buffer makes the shared writers below edit the script rather than compose text.
    char* buffer = nullptr;
    int32_t length = 0;
    return SetTestToolConditionString(buffer, length, tool, input, condition->name, text.c_str());
}

bool TclInterface::SetTestToolConditionElement(const char* tool, const char* input, const TestCondition* condition)
{
    if (condition == nullptr) {
        return false;
    }
    char* buffer = nullptr;
    int32_t length = 0;
    const bool enabled = condition->enabled != 0;
    // The kind decides which member of first and second is read, so it must match the way the
    // condition was filled. A plain condition falls into the default branch and is refused, as it
    // has no typed form.
    switch (condition->kind) {
    case TEST_CONDITION_NUMERIC:
        return SetTestToolConditionElement(buffer, length, tool, input, condition->name, enabled,
                                           condition->first.value, condition->second.value, condition->tolerance,
                                           condition->elementIndex, condition->toleratedLow,
                                           condition->toleratedHigh);
    case TEST_CONDITION_CHARACTER:
        return SetTestToolConditionElement(buffer, length, tool, input, condition->name, enabled,
                                           condition->first.character, condition->second.character,
                                           condition->elementIndex);
    case TEST_CONDITION_TEXT:
        return SetTestToolConditionElement(buffer, length, tool, input, condition->name, enabled,
                                           condition->first.text, condition->second.text, condition->elementIndex);
    default:
        return false;
    }
}

bool TclInterface::SetTestToolConditionElement(char*& buffer, int32_t& length, const char* tool, const char* input,
                                               const char* name, bool enabled, float low, float high,
                                               int32_t tolerance, int32_t index, float tolLow, float tolHigh)
{
    std::string text;
    // The second field is the type digit: 1 for numbers, 2 for characters and 3 for texts. An
    // enabled range from 1.5 to 2 with tolerance 0, index 3 and zero tolerated limits gives "1 1
    // 1.500000 2.000000 0 3 0.000000 0.000000".
    appendf(text, "%d 1 %0.6f %0.6f %d %d %0.6f %0.6f", enabled ? 1 : 0, static_cast<double>(low),
            static_cast<double>(high), tolerance, index, static_cast<double>(tolLow), static_cast<double>(tolHigh));
    return SetTestToolConditionElementString(buffer, length, tool, input, name, text.c_str());
}

bool TclInterface::SetTestToolConditionElement(char*& buffer, int32_t& length, const char* tool, const char* input,
                                               const char* name, bool enabled, float low, float high,
                                               int32_t tolerance, int32_t index)
{
    std::string text;
    // Six fields instead of eight: the two tolerated limits are left out, not written as zero.
    appendf(text, "%d 1 %0.6f %0.6f %d %d", enabled ? 1 : 0, static_cast<double>(low), static_cast<double>(high),
            tolerance, index);
    return SetTestToolConditionElementString(buffer, length, tool, input, name, text.c_str());
}

bool TclInterface::SetTestToolConditionElement(char*& buffer, int32_t& length, const char* tool, const char* input,
                                               const char* name, bool enabled, char first, char second,
                                               int32_t index)
{
    std::string text;
    // Each character must remain exactly one field, or the index after them would be read from the
    // wrong place. An enabled condition on 'A' and a space with index 0 gives "1 2 A \040 0".
    appendf(text, "%d 2 %s %s %d", enabled ? 1 : 0, characterField(first).c_str(), characterField(second).c_str(),
            index);
    return SetTestToolConditionElementString(buffer, length, tool, input, name, text.c_str());
}

// The element takes four lines: the name with an opening brace, the enable flag and type 3; the
// quoted compare text; the quoted mask; and the index with the closing brace. Because it spans
// lines, replacing it depends on writeCondition following the braces to the element's end.
bool TclInterface::SetTestToolConditionElement(char*& buffer, int32_t& length, const char* tool, const char* input,
                                               const char* name, bool enabled, const char* compare,
                                               const char* mask, int32_t index)
{
    // Composition succeeds with an empty result whatever the arguments are. The terminator is
    // written only when the buffer has room for at least one byte.
    if (buffer != nullptr) {
        if (length > 0) {
            buffer[0] = '\0';
        }
        length = 0;
        return true;
    }
    // This writer calls writeCondition directly, without the null checks of writeConditionText, so
    // the name has to be tested before it is formatted.
    if (name == nullptr) {
        return false;
    }
    Block element;
    std::string first;
    appendf(first, "%s {%d 3\n", name, enabled ? 1 : 0);
    element.push_back(std::move(first));
    // A null text is written as an empty pair of quotes, which keeps the number of fields
    // constant.
    element.push_back(quotedText(compare != nullptr ? compare : "", "", "\n"));
    element.push_back(quotedText(mask != nullptr ? mask : "", "", "\n"));
    std::string last;
    appendf(last, "%d}\n", index);
    element.push_back(std::move(last));
    return writeCondition(
        true, tool, input, [name](const std::string& l) { return isWordAtStart(l, name); }, std::move(element));
}

bool TclInterface::SetTestToolConditionElementString(char*& buffer, int32_t& length, const char* tool,
                                                     const char* input, const char* name, const char* text)
{
    // A null text gives an element with empty braces rather than a failure. The first argument
    // selects the typed list; SetTestToolConditionString passes false for the plain one.
    return writeConditionText(true, buffer, length, tool, input, name, text != nullptr ? text : "");
}

bool TclInterface::SetTestToolConditionString(char*& buffer, int32_t& length, const char* tool, const char* input,
                                              const char* name, const char* text)
{
    return writeConditionText(false, buffer, length, tool, input, name, text != nullptr ? text : "");
}

// Uses the same list and the same first-word match as the typed writers, so it tells whether a
// write under this name would meet an existing element. Both flags are set even when the result is
// false.
bool TclInterface::FindTestToolParamLineNewCondType(const char* tool, const char* input, const char* name,
                                                    bool& listFound, bool& elementFound)
{
    ListPlace place;
    const bool found = findTestList(tool, conditionListKey(input, true),
                                    [name](const std::string& l) { return isWordAtStart(l, name); }, place);
    listFound = place.listFound;
    elementFound = place.elementFound;
    return found;
}

bool TclInterface::SetTestToolInput(const char* tool, const char* key, int32_t input)
{
    std::string value;
    if (input == SYSTEM_ERROR_INPUT) {
        value = "system_error_input";
    } else {
        appendf(value, "signal_input%d", input);
    }
    return writeLine(tool, key, value);
}

bool TclInterface::SetTestToolInputInvert(const char* tool, const char* key, bool invert)
{
    return writeLine(tool, key, invert ? "true" : "false");
}

// The list element is written first, and the inversion line follows only if that succeeded, so a
// refused edit leaves both as they were.
bool TclInterface::SetTestToolSignalInput(const char* tool, const char* input, const char* name, int32_t number,
                                          bool invert)
{
    if (name == nullptr) {
        return false;
    }
    // The element is a bare word without braces: the name "tool" with number 12 gives the line
    // "tool12".
    std::string line(name);
    appendf(line, "%d\n", number);
    // The element of the signal is found whatever number it held, so a later
    // call replaces it; the list is the input's plain condition list.
    if (!writeCondition(
            false, tool, input, [name](const std::string& l) { return isSignalElementOf(l, name); },
            Block{std::move(line)})) {
        return false;
    }
    static const char* const inputs[] = {"param_input1", "param_input2", "param_input3", "param_input4"};
    // The match is by position, so "param_input2" sets "param_invert_input2". An input with
    // another name gets no inversion line.
    for (size_t i = 0; i < 4; ++i) {
        if (std::strcmp(input, inputs[i]) == 0) {
            SetToolCharParam(tool, kInvertKeys[i], invert ? "true" : "false");
        }
    }
    return true;
}

}  // namespace lmsx
