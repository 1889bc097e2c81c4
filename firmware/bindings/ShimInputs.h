#pragma once
// Input references of the bindings whose tools read other tools' results
// (coordinate, math, string): an instance name and one of its results as
// the script model's table lists it for that tool's type, or a typed
// constant. The references are resolved when the binding is created, so
// the tools they name must exist by then.
//
// Every refusal prints the console line the bindings have always printed
// and answers a Tcl error with the same text (Tcl task only).
#include <tcl.h>

#include <cstddef>
#include <string>

#include "bindings/TCLWrapper.h"
#include "inspection/InspMgrTask.h"
#include "runtime/portstead/MutexHold.h"
#include "script/ScriptText.h"
#include "script/ToolResults.h"
#include "tools/inspection/MathTool.h"

struct Tcl_Interp;
struct Tcl_HashTable;

namespace lmsx {

class Shim;
class TclList;

// Holds a binding's run mutex for one instance command.
class RunSemHold {
public:
    explicit RunSemHold(Shim& shim);
    ~RunSemHold();
    RunSemHold(const RunSemHold&) = delete;
    RunSemHold& operator=(const RunSemHold&) = delete;

private:
    Shim& m_shim;
};

// The run of the coordinate, math and string bindings, all under the
// inspection manager's task mutex: the tool's results cleared, then, when
// the tools may run, the tool run and its statistics updated. The
// interpreter's result is 1 when it ran, 0 otherwise.
template <class Tool>
void runHeldToolStep(InspMgrTask* manager, Tcl_Interp* interp, Tool& tool)
{
    bool ran = false;
    {
        MutexHold hold(manager->taskMutex());
        tool.ResetResults();
        if (manager->m_tools_may_run) {
            tool.Execute();
            tool.UpdateStats();
            ran = true;
        }
    }
    setIntResult(interp, ran ? 1 : 0);
}

// The instance command of a binding without keys (coordinate, string):
// under the binding's run mutex, one word runs the tool as above; more do
// nothing and leave the result empty. TCL_OK.
template <class Tool>
int runOnlyCommand(Shim& shim, InspMgrTask* manager, Tcl_Interp* interp, int objc, Tool& tool)
{
    RunSemHold hold(shim);
    if (objc == 1) {
        runHeldToolStep(manager, interp, tool);
    } else {
        setStringResult(interp, "");
    }
    return TCL_OK;
}

// Room of the tool and result names of an input record, terminator included.
constexpr size_t kInputNameSize = 80;

// Prints the line on the console and sets the interpreter result to it
// without the blanks and line ends around it. TCL_ERROR.
int refuseWithLine(Tcl_Interp* interp, const std::string& line);
// The same for a printf format and its values.
template <class... Args>
int consoleRefusal(Tcl_Interp* interp, const char* format, Args... args)
{
    if constexpr (sizeof...(Args) == 0) {
        // A line without values is no format: printed as it is written.
        return refuseWithLine(interp, format);
    } else {
        std::string line;
        scripttext::appendf(line, format, args...);
        return refuseWithLine(interp, line);
    }
}

// A text that is no Tcl list: "Error parsing TCL inspect script - <owner>
// tool invalid inputs list - <the interpreter's reason> \n <text> \n".
int refuseBadInputList(Tcl_Interp* interp, const char* owner, const char* text);

// Copies a name into an input record's field; false when it does not fit
// with its terminator.
bool copyInputName(char (&field)[kInputNameSize], const std::string& name);

// The instance `toolName` and the table row of `resultName` for its tool
// type. `owner` is the binding's word in the console lines ("coordinate",
// "math", "string"). A missing instance, a result the type does not have or
// a name longer than an input record holds is refused.
int resolveToolResult(Tcl_Interp* interp, Tcl_HashTable* table, const char* owner, const std::string& toolName,
                      const std::string& resultName, Shim*& shim, ToolResultParams_t& row);

// One numeric input reference of the coordinate or math tool: the words
// {tool result index selector} or {USERCONST name constant selector}. The
// index is a decimal number, the constant a real number; a point result
// needs the selector x or y (any letter case). TCL_OK with `input` filled,
// or a refusal.
int parseNumericInput(Tcl_Interp* interp, Tcl_HashTable* table, const char* owner, const TclList& words,
                      MathInputs_t& input);

}  // namespace lmsx
