// The communication binding's output list: the grammar that names, in
// order, what a run sends. Elements:
//   param_eol                     an end of line
//   param_string <text>           a fixed text
//   inspection_results <list>     the inspection's own results (frame_count)
//   <instance> <list>             that tool's results
// A directive list names, element by element, one result of the item's
// tool each (as the script model's table lists them for its tool type):
//   name                          the result; a whole decimal number after
//                                 it is its PLC location (count, length 0)
//   {name location ?count? ?length?}  count and length left out take the
//                                 list's last ones (first 1 and 40); a part
//                                 that is no whole number counts as 0
//   param_eol                     an end of line
// Nothing in the list is refused: a name that is no instance is skipped
// alone (its directive list is read as the next element), a tool without an
// output item is skipped with its list, a result name of no row adds
// nothing, and a text that is no list is reported and adds nothing.
#include "bindings/CommShim.h"

#include <tcl.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bindings/CommOutputItems.h"
#include "bindings/ShimInputs.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "script/ToolResults.h"
#include "tools/output/CommToolDataEOL.h"
#include "tools/output/CommToolDataInspResults.h"
#include "tools/output/CommToolDataString.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr int kFirstCount = 1;
constexpr int kFirstLength = 40;

// A whole decimal number, or nothing.
bool wholeNumber(const std::string& word, int32_t& value)
{
    return !word.empty() && word.find_first_not_of("+-0123456789") == std::string::npos &&
           parseDecimalWord(word.c_str(), value);
}

int32_t numberOrZero(const std::string& word)
{
    int32_t value = 0;
    return wholeNumber(word, value) ? value : 0;
}

// A text the interpreter cannot split: the console line, and nothing of it
// is added.
void reportList(Tcl_Interp* interp, const std::string& element)
{
    conPrintf("Error parsing TCL inspect script - Comm Tool invalid inputs list - %s \n %s \n",
              listParseReason(interp, element.c_str()).c_str(), element.c_str());
}

}  // namespace

void CommShim::ParseOutputList(Tcl_Interp* interp, const char* text)
{
    const TclList elements(text);
    if (!elements.valid()) {
        reportList(interp, text);
        return;
    }
    for (int i = 0; i < elements.size(); ++i) {
        const std::string& word = elements.text(i);
        if (word == "param_eol") {
            m_params.items->push_back(new CommToolDataEOL);
            continue;
        }
        // A word at the end has no element after it: an empty one.
        const std::string next = i + 1 < elements.size() ? elements.text(i + 1) : std::string();
        if (word == "param_string") {
            m_params.items->push_back(new CommToolDataString(next.c_str()));
            ++i;
        } else if (word == "inspection_results") {
            auto* item = new CommToolDataInspResults;
            m_params.items->push_back(item);
            addDirectives(interp, *item, "", next);
            ++i;
        } else if (addToolItem(interp, word, next)) {
            ++i;
        }
    }
}

bool CommShim::addToolItem(Tcl_Interp* interp, const std::string& name, const std::string& directives)
{
    Tcl_ResetResult(interp);
    Shim* tool = GetShimPtr(m_table, interp, name.c_str());
    if (tool == nullptr) {
        // Skipped alone: its directive list is read as the next element.
        return false;
    }
    CommToolData* item = makeOutputItem(*tool);
    if (item == nullptr) {
        return true;
    }
    m_params.items->push_back(item);
    // The name as it is output: without a leading underscore.
    const std::string shown = !name.empty() && name[0] == '_' ? name.substr(1) : name;
    addDirectives(interp, *item, shown, directives);
    return true;
}

void CommShim::addDirectives(Tcl_Interp* interp, CommToolData& item, const std::string& toolName,
                             const std::string& text)
{
    const TclList elements(text.c_str());
    if (!elements.valid()) {
        reportList(interp, text);
        return;
    }
    int count = kFirstCount;
    int length = kFirstLength;
    for (int i = 0; i < elements.size(); ++i) {
        const std::string& element = elements.text(i);
        if (element == "param_eol") {
            item.add_tool_data_eol();
            continue;
        }
        const TclList words(element.c_str());
        if (!words.valid()) {
            reportList(interp, element);
            continue;
        }
        if (words.size() <= 1) {
            int32_t location = 0;
            if (i + 1 < elements.size() && wholeNumber(elements.text(i + 1), location)) {
                ++i;
            }
            addDirective(item, toolName, words, location, 0, 0);
        } else {
            count = words.size() > 2 ? numberOrZero(words.text(2)) : count;
            length = words.size() > 3 ? numberOrZero(words.text(3)) : length;
            addDirective(item, toolName, words, numberOrZero(words.text(1)), count, length);
        }
    }
}

void CommShim::addDirective(CommToolData& item, const std::string& toolName, const TclList& words, int location,
                            int count, int length)
{
    ToolResultParams_t row{};
    // A name without a row adds nothing.
    if (ToolResults::GetToolResultParams(item.toolType(), words.text(0).c_str(), row)) {
        item.AddDirective(row.resultId, row.kind, location, count, length,
                          row.resultId == TR_PARAM_TOOL_NAME ? toolName.c_str() : nullptr);
    }
}

}  // namespace lmsx
