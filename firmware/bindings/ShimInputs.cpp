// Input references of the coordinate, math and string bindings.
#include "bindings/ShimInputs.h"

#include <tcl.h>

#include <cstring>

#include "bindings/Shim.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Stands in the tool name's place to mark a typed constant. The comparison is exact, so another
// letter case is looked up as an instance name.
constexpr const char* kUserConstant = "USERCONST";

// The size test has to come first: for an empty word strchr would be given '\0', find the
// terminator of "xXyY" and answer non-null.
bool selectsCoordinate(const std::string& word)
{
    return word.size() == 1 && std::strchr("xXyY", word[0]) != nullptr;
}

}  // namespace

// Taking the mutex here and giving it back in the destructor releases it on every way out of the
// holder's scope, early returns included.
RunSemHold::RunSemHold(Shim& shim) : m_shim(shim) { m_shim.takeRunSem(); }

RunSemHold::~RunSemHold() { m_shim.giveRunSem(); }

// The console gets the line whole, while the interpreter gets it trimmed: " bad input \n" leaves
// "bad input". A line of blanks only has no first character to cut from, and substr would throw at
// npos, so it gives an empty result.
int refuseWithLine(Tcl_Interp* interp, const std::string& line)
{
    conPuts(line.c_str());
    const size_t first = line.find_first_not_of(" \r\n\t");
    const size_t last = line.find_last_not_of(" \r\n\t");
    setStringResult(interp, first == std::string::npos ? "" : line.substr(first, last - first + 1).c_str());
    return TCL_ERROR;
}

// The reason is copied before consoleRefusal runs, since that replaces the interpreter's result.
int refuseBadInputList(Tcl_Interp* interp, const char* owner, const char* text)
{
    const std::string reason = listParseReason(interp, text);
    return consoleRefusal(interp, "Error parsing TCL inspect script - %s tool invalid inputs list - %s \n %s \n", owner,
                          reason.c_str(), text);
}

// The longest name that fits has 79 characters, leaving the last of the 80 bytes for the
// terminator. A refused name leaves the field untouched.
bool copyInputName(char (&field)[kInputNameSize], const std::string& name)
{
    if (name.size() >= kInputNameSize) {
        return false;
    }
    std::memcpy(field, name.c_str(), name.size() + 1);
    return true;
}

// Lengths are checked before any lookup, so a caller can copy both names into an input record
// afterwards without a failure. On a refusal the outputs are not to be used: shim may already
// point to an instance whose result was not found.
int resolveToolResult(Tcl_Interp* interp, Tcl_HashTable* table, const char* owner, const std::string& toolName,
                      const std::string& resultName, Shim*& shim, ToolResultParams_t& row)
{
    if (toolName.size() >= kInputNameSize || resultName.size() >= kInputNameSize) {
        return consoleRefusal(interp, "Error parsing TCL inspect script - %s tool name longer than %zu characters (%s - %s) \n",
                              owner, kInputNameSize - 1, toolName.c_str(), resultName.c_str());
    }
    shim = FindShim(table, toolName.c_str());
    if (shim == nullptr) {
        return consoleRefusal(interp, "Error parsing TCL inspect script - %s tool invalid tool no shim found (%s) \n",
                              owner, toolName.c_str());
    }
    if (!ToolResults::GetToolResultParams(shim->GetType(), resultName.c_str(), row)) {
        return consoleRefusal(interp,
                              "Error parsing TCL inspect script - (%s tool) tool result not found (%s - %s (%d) ) \n",
                              owner, toolName.c_str(), resultName.c_str(), -1);
    }
    return TCL_OK;
}

// The record is built in a local and assigned to input only on success, so a refusal leaves the
// caller's record as it was.
int parseNumericInput(Tcl_Interp* interp, Tcl_HashTable* table, const char* owner, const TclList& words,
                      MathInputs_t& input)
{
    const std::string& toolName = words.text(0);
    const std::string& resultName = words.text(1);
    const std::string& number = words.text(2);
    const std::string& selector = words.text(3);
    MathInputs_t parsed;
    parsed.coordinate = selector.empty() ? '\0' : selector[0];
    // A constant needs no instance, and its third word is read as a real number, not as an index:
    // {USERCONST offset 2.5 x} stores 2.5 under the name offset, with the coordinate 'x'.
    if (toolName == kUserConstant) {
        const double constant = realOfWord(number.c_str());
        if (!copyInputName(parsed.resultName, resultName)) {
            return consoleRefusal(interp, "Error parsing TCL inspect script - %s tool name longer than %zu characters (%s) \n",
                                  owner, kInputNameSize - 1, resultName.c_str());
        }
        copyInputName(parsed.toolName, kUserConstant);
        parsed.constant = static_cast<float>(constant);
        input = parsed;
        return TCL_OK;
    }
    Shim* shim = nullptr;
    ToolResultParams_t row{};
    if (resolveToolResult(interp, table, owner, toolName, resultName, shim, row) != TCL_OK) {
        return TCL_ERROR;
    }
    const int32_t index = integerOfWord(number.c_str());
    // For a point the whole selector must be one letter, so "xy" is refused even though only its
    // first character would be stored. Other numeric results take any selector.
    if (row.valueType == TR_TEXT || (row.valueType == TR_POINT && !selectsCoordinate(selector))) {
        return consoleRefusal(interp, "Error parsing TCL inspect script - %s tool result gives no number (%s - %s %s) \n",
                              owner, toolName.c_str(), resultName.c_str(), selector.c_str());
    }
    parsed.tool = shim->GetToolPtr();
    parsed.toolType = shim->GetType();
    // Neither copy can fail here, because resolveToolResult has refused names of 80 characters or
    // more.
    copyInputName(parsed.toolName, toolName);
    copyInputName(parsed.resultName, resultName);
    parsed.index = index;
    parsed.resultId = row.resultId;
    parsed.valueType = row.valueType;
    parsed.arrayFlag = row.isArray;
    input = parsed;
    return TCL_OK;
}

}  // namespace lmsx
