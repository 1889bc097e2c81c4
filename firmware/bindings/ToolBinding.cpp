// The pieces every tool binding is built from.
#include "bindings/ToolBinding.h"

#include <tcl.h>

#include <cstdio>
#include <cstring>

#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "hal/CamHal.h"
#include "inspection/InspMgrTask.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/rootwork/ROIData.h"
#include "script/ScriptText.h"
#include "storage/TrackingLog.h"

namespace lmsx {

// Covers a creation that returns before finish(); after finish() m_loaded is false and nothing is
// unset twice.
ShimParameterList::~ShimParameterList()
{
    if (m_loaded) {
        Tcl_UnsetVar(m_interp, m_array, 0);
    }
}

int ShimParameterList::load(int objc, Tcl_Obj* const objv[], const char* usage)
{
    if (objc != 3) {
        return wrongArgs(m_interp, usage);
    }
    // Elements an earlier list left behind must not pass for this list's.
    Tcl_UnsetVar(m_interp, m_array, 0);
    const char* words[] = {"array", "set", m_array, Tcl_GetString(objv[2])};
    if (TCLWrapper::TclInvoke(m_interp, 4, words) != TCL_OK) {
        // Removes whatever the failed command may have stored. Without the flag that asks for an
        // error message, Tcl_UnsetVar leaves the interpreter's result alone, so the reason can
        // still be read on the next line.
        Tcl_UnsetVar(m_interp, m_array, 0);
        const std::string reason = Tcl_GetStringResult(m_interp);
        setStringResult(m_interp, ("bad parameter list: " + reason).c_str());
        return TCL_ERROR;
    }
    m_loaded = true;
    return TCL_OK;
}

const char* ShimParameterList::get(const char* key) const
{
    return m_loaded ? TCLWrapper::Tcl_GetVar2(m_interp, m_array, key, 0) : nullptr;
}

// The message is copied at once, since later Tcl calls may replace the interpreter's result. Codes
// after the first failure are ignored, so the first reason survives until finish().
void ShimParameterList::keep(int code)
{
    if (code == TCL_OK || m_failed) {
        return;
    }
    m_failed = true;
    m_first_error = Tcl_GetStringResult(m_interp);
    // A setter may fail without leaving a message; the array's name then stands in, so that the
    // error is never blank.
    if (m_first_error.empty()) {
        m_first_error = std::string("bad parameter in ") + m_array;
    }
}

// A failed load() is not recorded in m_failed, so the caller must act on load()'s own code:
// finish() would clear its message and answer TCL_OK. The array goes first and the result is set
// last, so the result is what the script sees.
int ShimParameterList::finish()
{
    if (m_loaded) {
        Tcl_UnsetVar(m_interp, m_array, 0);
        m_loaded = false;
    }
    if (m_failed) {
        setStringResult(m_interp, m_first_error.c_str());
        return TCL_ERROR;
    }
    Tcl_ResetResult(m_interp);
    return TCL_OK;
}

const char* const kIncorrectArgumentCount = "Incorrect Argument Count";

// For the key param_region the text is "...Finished 'param_region' (?)".
std::string refusedKeyProblem(const std::string& key)
{
    std::string problem;
    scripttext::appendf(problem, "...Finished '%s' (?)", key.c_str());
    return problem;
}

void trackCreationProblem(const char* function, const std::string& problem)
{
    // The problem is passed as an argument, not as the format, so a percent sign in a key is
    // logged as it stands.
    __TrackEntry(TRACK_PERSISTENCE, TRACK_FAILURE, function, "%s", problem.c_str());
}

int ShimRotation::setType(Tcl_Interp* interp, const char* word)
{
    if (std::strcmp(word, "absolute") == 0) {
        type = ROTATION_ABSOLUTE;
    } else if (std::strcmp(word, "relative") == 0) {
        type = ROTATION_RELATIVE;
    } else {
        return badValue(interp, "param_rotation_type", word);
    }
    return TCL_OK;
}

void ShimRotation::setTool(Tcl_HashTable* table, const char* name) { tool = FindShim(table, name); }

// Relative rotation without a rotation tool falls back to the binding's own relocation. On false,
// the caller's pointer is left as it was.
bool ShimRotation::relocation(TY_TRANS_ROT_DATA* own, TY_TRANS_ROT_DATA*& relocation) const
{
    if (type == ROTATION_RELATIVE && tool != nullptr) {
        TY_TRANS_ROT_DATA* followed = nullptr;
        // A success code with a null pointer counts as a failure too, so a true answer in this
        // branch comes with a usable relocation.
        if (tool->get_relative_reloc_info(&followed) != 0 || followed == nullptr) {
            return false;
        }
        relocation = followed;
        return true;
    }
    relocation = own;
    return true;
}

ToolRunStep beginToolRun(InspMgrTask* manager, const ShimRotation& rotation, TY_TRANS_ROT_DATA* own,
                         TY_TRANS_ROT_DATA*& relocation)
{
    {
        MutexHold hold(manager->taskMutex());
        if (!manager->m_tools_may_run) {
            return ToolRunStep::NOT_RUNNING;
        }
    }
    // Asked after the mutex is released, so the rotation tool is not called under it. When the
    // tools may not run it is not asked at all, and the relocation stays unset.
    return rotation.relocation(own, relocation) ? ToolRunStep::RUN : ToolRunStep::NO_RELOCATION;
}

void finishToolRun(InspMgrTask* manager, Tcl_Interp* interp)
{
    MutexHold hold(manager->taskMutex());
    if (interp != nullptr) {
        setIntResult(interp, manager->m_continue ? 1 : 0);
    }
}

// With taught limits 10 to 20 and toleranced limits 9 to 21, a value of 20.5 passes in a run and
// fails in teach mode. A NaN fails both comparisons and so never passes.
bool withinConditionLimits(const TestCondition& condition, float value, bool teach)
{
    const float low = teach ? condition.first.value : condition.toleratedLow;
    const float high = teach ? condition.second.value : condition.toleratedHigh;
    return value >= low && value <= high;
}

bool plainConditionPasses(std::list<TestCondition>* conditions, const char* name, float value, bool teach)
{
    TestCondition condition;
    if (!Shim::GetSpecificCondition(conditions, name, condition) || condition.enabled != 1) {
        return true;
    }
    return withinConditionLimits(condition, value, teach);
}

void widenStatistic(double& minimum, double& maximum, double value, bool first)
{
    // The stored pair is not read on the first run; starting from zeros would leave a minimum of 0
    // under positive values. A first value of 5 gives 5 and 5, then 3 gives 3 and 5.
    if (first) {
        minimum = value;
        maximum = value;
        return;
    }
    if (value < minimum) {
        minimum = value;
    }
    if (value > maximum) {
        maximum = value;
    }
}

bool currentFieldOfView(int32_t& width, int32_t& height)
{
    CamHal* camera = CamHal::Instance();
    if (camera == nullptr || camera->getImager() == nullptr) {
        return false;
    }
    // The caller's variables are handed over before the size check, so their contents count just
    // when the answer is true.
    camera->getCurrentFov(width, height);
    return width > 0 && height > 0;
}

Tcl_Region fullViewRegion(int32_t width, int32_t height)
{
    Tcl_Region region;
    region.shape = TCL_RECTANGLE;
    // The corners are inclusive: a 640 by 480 view ends at 639, 479.
    region.ints[2] = width - 1;
    region.ints[3] = height - 1;
    return region;
}

ROIData* newFieldOfViewRegion()
{
    int32_t width = 0;
    int32_t height = 0;
    if (!currentFieldOfView(width, height)) {
        return nullptr;
    }
    return new ROIData(tagRECT{0, 0, width - 1, height - 1});
}

// The key is ignored: every region key is parsed the same way.
int setRegionKey(Tcl_Interp* interp, const char*, const char* text, ROIData& region)
{
    return Shim::ParseROI(interp, text, region);
}

int setRegionKey(Tcl_Interp* interp, const char* text, ROIData& region)
{
    return setRegionKey(interp, "param_region", text, region);
}

int setSearchRegionKey(Tcl_Interp* interp, const char* text, Tcl_Region& region, const SearchCorners& corners)
{
    Shim::ParseROI(interp, text, region);
    // The corners are copied from the region and not from the text, so a list that leaves the
    // region unchanged gives them its earlier numbers. The struct is const but its members are
    // references, so these assignments reach the tool's fields.
    corners.left = region.ints[0];
    corners.top = region.ints[1];
    corners.right = region.ints[2];
    corners.bottom = region.ints[3];
    return TCL_OK;
}

int setMasksKey(Tcl_Interp* interp, const char* text, ROIData& region)
{
    return Shim::ParseMasks(interp, text, region);
}

Point pointOfWords(const char* text)
{
    const TclList list(text);
    return Point{realOfWord(list.text(0).c_str()), realOfWord(list.text(1).c_str())};
}

// The values 3.14159 and 2 give "{3.14 2.00}".
std::string pointText(double x, double y)
{
    char text[96];
    std::snprintf(text, sizeof text, "{%.2f %.2f}", x, y);
    return text;
}

// The block is already freed when the result is set; the temporary string holds the copy until the
// call ends.
void setNewedStringResult(Tcl_Interp* interp, char* text) { setStringResult(interp, takeNewedText(text).c_str()); }

// Takes ownership: the pointer must come from new[] and must not be used afterwards. The copy is
// made before the delete, and deleting null does nothing.
std::string takeNewedText(char* text)
{
    std::string out = text != nullptr ? text : "";
    delete[] text;
    return out;
}

void answerList(Tcl_Interp* interp, const std::string& text, bool setting)
{
    if (setting) {
        setIntResult(interp, 1);
    } else {
        setStringResult(interp, text.c_str());
    }
}

}  // namespace lmsx
