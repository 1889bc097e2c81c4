#pragma once
// The pieces every tool binding is built from: the parameter list's array,
// the rotation tool a binding follows, the run step under the inspection
// manager's flags, the plain condition check, the statistics range and the
// maker that refuses a binding whose tool could not be made.
//
// Everything runs in the Tcl task.
#include <cstdint>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "bindings/Shim.h"
#include "inspection/InspectionData.h"
#include "tools/inspection/BaseTool.h"
#include "vxworks/console.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;

// The creation sequence of a binding: the parameter list (word 2) loaded
// into the binding's global array, its elements read, the array unset. A
// key's setter answers TCL_OK, or a Tcl error with the reason in the
// result; keys after the first refusal are not applied, and that refusal
// is the answer of finish(), so that the tool is not initialised.
class ShimParameterList {
public:
    ShimParameterList(Tcl_Interp* interp, const char* array) : m_interp(interp), m_array(array) {}
    ~ShimParameterList();
    ShimParameterList(const ShimParameterList&) = delete;
    ShimParameterList& operator=(const ShimParameterList&) = delete;

    // TCL_OK when objc is 3 and word 2 is a list of key-value pairs; a Tcl
    // error naming the usage or the bad list otherwise.
    int load(int objc, Tcl_Obj* const objv[], const char* usage);
    // The element's text, or null when the list does not hold the key. Valid
    // until the array is unset.
    const char* get(const char* key) const;
    // Calls setter(text) when the key is present and no key was refused
    // before, and keeps its refusal.
    template <class Setter>
    void apply(const char* key, Setter&& setter)
    {
        if (m_failed) {
            return;
        }
        if (const char* text = get(key)) {
            keep(setter(text));
            if (m_failed) {
                m_refused_key = key;
            }
        }
    }
    // Keeps the message of the first code that is not TCL_OK.
    void keep(int code);
    bool failed() const { return m_failed; }
    // The key of the first refusal when apply() made it; empty otherwise.
    const std::string& refusedKey() const { return m_refused_key; }
    // Unsets the array. TCL_OK, or TCL_ERROR with the first refusal as the
    // result.
    int finish();

private:
    Tcl_Interp* m_interp;
    const char* m_array;
    bool m_loaded = false;
    bool m_failed = false;
    std::string m_first_error;
    std::string m_refused_key;
};

// The problems of a creation as the tracking log records them (class
// PERSISTENCE, type FAILURE, under the creating function's name, e.g.
// "GeoShim::CreateShim()"): a word count other than three, and a key whose
// word no rule takes.
extern const char* const kIncorrectArgumentCount;
std::string refusedKeyProblem(const std::string& key);
void trackCreationProblem(const char* function, const std::string& problem);

// The locating tool a binding follows. With relative rotation and a
// rotation tool, each run takes that tool's relocation; otherwise the
// binding's own (the identity).
struct ShimRotation {
    ROTATIONTYPE type = ROTATION_ABSOLUTE;
    Shim* tool = nullptr;

    // "param_rotation_type": exactly "absolute" or "relative"; any other
    // word is a Tcl error and changes nothing.
    int setType(Tcl_Interp* interp, const char* word);
    // "param_rotation_tool": the instance of that name; a name that is no
    // instance leaves no rotation tool (as a script without one).
    void setTool(Tcl_HashTable* table, const char* name);
    // The relocation of this run into `relocation`: the rotation tool's, or
    // `own`. False when the rotation tool cannot give one.
    bool relocation(TY_TRANS_ROT_DATA* own, TY_TRANS_ROT_DATA*& relocation) const;
};

// The run step of a tool binding. beginToolRun reads the inspection
// manager's tools-may-run flag under its task mutex (not held while the
// tool runs, so that a stop may clear the flags meanwhile) and picks the
// relocation; the binding runs its tool on RUN, and clears its results
// (success 0) otherwise. finishToolRun then answers the manager's continue
// flag, 1 or 0, in the interpreter.
enum class ToolRunStep { RUN, NO_RELOCATION, NOT_RUNNING };
ToolRunStep beginToolRun(InspMgrTask* manager, const ShimRotation& rotation, TY_TRANS_ROT_DATA* own,
                         TY_TRANS_ROT_DATA*& relocation);
void finishToolRun(InspMgrTask* manager, Tcl_Interp* interp);
// The whole step: run(relocation) when the tool may run; otherwise the
// binding's results are reset (success 0). Then the continue flag as the
// result.
template <class Run>
void runToolStep(Shim& binding, InspMgrTask* manager, const ShimRotation& rotation, TY_TRANS_ROT_DATA* own,
                 Tcl_Interp* interp, Run&& run)
{
    TY_TRANS_ROT_DATA* relocation = nullptr;
    if (beginToolRun(manager, rotation, own, relocation) == ToolRunStep::RUN) {
        run(relocation);
    } else {
        binding.ResetResults();
    }
    finishToolRun(manager, interp);
}

// A plain condition on one value: passes when no condition of the name
// exists or it is not enabled; otherwise the value must lie within the
// limits, both included: the taught limits in teach mode, the toleranced
// ones otherwise.
bool plainConditionPasses(std::list<TestCondition>* conditions, const char* name, float value, bool teach);
// The limits alone, for a condition already found.
bool withinConditionLimits(const TestCondition& condition, float value, bool teach);

// One minimum/maximum pair of a binding's statistics: the first run sets
// both, later runs lower the minimum or raise the maximum.
void widenStatistic(double& minimum, double& maximum, double value, bool first);

// The current imager's field of view; false without a camera (or its
// imager) or for an empty view.
bool currentFieldOfView(int32_t& width, int32_t& height);
// The rectangle over a whole view: 0, 0, width - 1, height - 1.
Tcl_Region fullViewRegion(int32_t width, int32_t height);
// A new empty region over the current field of view, the same rectangle
// (the caller owns it); null where currentFieldOfView is false.
ROIData* newFieldOfViewRegion();

// A region key ("param_region", "param_pattern_region") and "param_masks"
// into a region as Shim::ParseROI and Shim::ParseMasks read them (a shape
// word they do not know leaves the region as it was); TCL_OK. The form
// without a key is "param_region".
int setRegionKey(Tcl_Interp* interp, const char* key, const char* text, ROIData& region);
int setRegionKey(Tcl_Interp* interp, const char* text, ROIData& region);
int setMasksKey(Tcl_Interp* interp, const char* text, ROIData& region);

// The corner fields of a tool's search rectangle.
struct SearchCorners {
    int32_t& left;
    int32_t& top;
    int32_t& right;
    int32_t& bottom;
};
// "param_search_region" of the searching tools: the region list into
// `region` (Shim::ParseROI), its first four numbers into the corners;
// TCL_OK.
int setSearchRegionKey(Tcl_Interp* interp, const char* text, Tcl_Region& region, const SearchCorners& corners);

// Hands a snapshot that a binding built to the union as a new block (the
// caller owns it): its `results` and `stats` members, and `params` when
// given (a member of the snapshot, or null).
template <class Snapshot, class Params>
int handOverSnapshot(TY_TOOL_DATA_UNION* snapshot, std::unique_ptr<Snapshot> copy, const Params* params)
{
    auto block = std::make_unique<ToolDataBlock>();
    block->borrow(ToolDataBlock::PARAMETERS, params);
    block->adoptSnapshot(std::move(copy));
    snapshot->block = block.release();
    return 0;
}

// An {x y} list as Shim::ParsePoint reads it: each element through
// realOfWord, a missing one 0.
Point pointOfWords(const char* text);
// A point as the result keys answer it: "{x y}" with two decimals.
std::string pointText(double x, double y);

// The snapshot of a binding that logs no parameters.
template <class Results, class Stats>
struct ResultsSnapshot {
    Results results;
    Stats stats;
};

// Sets the interpreter result to a text made with new[] and frees it.
void setNewedStringResult(Tcl_Interp* interp, char* text);
// The text made with new[] (null: empty), freed.
std::string takeNewedText(char* text);
// A list result key: its text when read, 1 when a value was given (a
// result is not set).
void answerList(Tcl_Interp* interp, const std::string& text, bool setting);

// A binding's tool, made with the instance name; null, after the console
// line `failure` (the binding's own), when memory ran out.
template <class Tool>
std::unique_ptr<Tool> makeBindingTool(const char* name, const char* failure)
{
    try {
        return std::make_unique<Tool>(name);
    } catch (const std::bad_alloc&) {
        conPuts(failure);
        return nullptr;
    }
}

// The maker of a binding whose constructor makes its tool: a binding that
// could not be made, or was left without a tool, is deleted and the
// creation fails, rather than a half-made instance running. Memory running
// out is such a failure; no exception leaves the tool-type command.
template <class Binding>
Shim* makeToolShim(const char* name, Tcl_HashTable* table, TOOLTYPE)
{
    try {
        auto shim = std::make_unique<Binding>(name, table);
        return shim->GetToolPtr() != nullptr ? shim.release() : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace lmsx
