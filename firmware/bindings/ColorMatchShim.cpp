// The colour-match tool's binding.
#include "bindings/ColorMatchShim.h"

#include <tcl.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "bindings/BindingKeys.h"
#include "bindings/ShimValues.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "bindings/ToolRunSupport.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionData.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Makes the colour-match tool available as a Tcl command: creation reads a parameter list into the
// tool, and the resulting command then runs the tool, reads a key or sets one. Creation and later
// calls share setKey, with range checks during creation alone. A run leaves its results in the
// tool, where answerKey, EvaluateTest and the snapshot pick them up. The tool's parameters hold
// the region, the reference inspection and the relocation of the current run.
constexpr const char* kColorMatchShimArray = "tcl_colormatch";
constexpr int32_t kPercentMax = 100;
constexpr int32_t kGreyMax = 255;
// The answer of setKey for a key that cannot be set.
constexpr int kNotSettable = -1;

// Constructed during static initialisation; nothing refers to it by name, its construction is what
// enters the maker for this tool type.
const ShimMakerRegistration colorMatchShimRegistration(TT_COLORMATCH, makeToolShim<ColorMatchShim>);

using ColorMatchSnapshot = ResultsSnapshot<ColorMatchToolResults, TY_TOOL_STATS>;

// A limit of the tool as the creation reads it: a number outside 0..high is
// reported on the console with `line` and the field keeps its value.
void setLimit(const char* text, int32_t high, const char* line, int32_t& field)
{
    const int32_t value = integerOfWord(text);
    // Both ends are allowed: for a limit of 100, the numbers 0 and 100 are stored, while 101 and
    // -1 are reported and change nothing.
    if (value < 0 || value > high) {
        conPrintf(line, static_cast<int>(value));
        return;
    }
    field = value;
}

}  // namespace

ColorMatchShim::ColorMatchShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_COLORMATCH), m_table(table), m_inspmgr(InspMgrTask::Instance())
{
    ROIData* region = newFieldOfViewRegion();
    // The region comes first because the tool's parameters need it; without one, m_tool stays
    // empty.
    if (region == nullptr) {
        conPrintf("ColorMatch shim contructor error - unable to create tool \n");
        return;
    }
    m_tool = std::make_unique<ColorMatchTool>(GetName());
    ColorMatchToolParams& params = *m_tool->GetParamsPtr();
    params.region = region;
    params.remoteTeachable = 0;
    // The inspection current at this moment becomes the reference; setKey has no key to select
    // another.
    m_inspmgr->get_current_inspection(params.referenceInspection);
}

ColorMatchShim::~ColorMatchShim() = default;

// Stores one of the three settable parameters and returns TCL_OK, or kNotSettable for other keys.
// A number out of range at creation still returns TCL_OK, so the creation goes on with the earlier
// value.
int ColorMatchShim::setKey(const char* key, const char* text, bool creation)
{
    ColorMatchToolParams& params = *m_tool->GetParamsPtr();
    const bool percent = std::strcmp(key, "param_match_percent_threshold") == 0;
    if (percent || std::strcmp(key, "param_brightness_tolerance") == 0) {
        int32_t& field = percent ? params.matchPercentThreshold : params.brightnessTolerance;
        if (!creation) {
            // An instance call stores the number as it is.
            field = integerOfWord(text);
        } else if (percent) {
            setLimit(text, kPercentMax, "ColorMatchShim::CreateShim() ERROR - Invalid Match Percent Threshold: %d \n",
                     field);
        } else {
            setLimit(text, kGreyMax, "ColorMatchShim::CreateShim() ERROR - Invalid Brightness Tolerance: %d \n", field);
        }
        return TCL_OK;
    }
    if (std::strcmp(key, "param_remote_teachable") == 0) {
        // Exactly the word true switches it on; any other text, 1 or TRUE included, switches it
        // off.
        params.remoteTeachable = std::strcmp(text, "true") == 0 ? 1 : 0;
        return TCL_OK;
    }
    return kNotSettable;
}

int ColorMatchShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    m_interp = interp;
    ShimParameterList list(interp, kColorMatchShimArray);
    if (list.load(objc, objv, "colormatch name parameters") != TCL_OK) {
        return TCL_ERROR;
    }
    ColorMatchToolParams& params = *m_tool->GetParamsPtr();
    // These calls fix the order in which the keys take effect: region, masks, rotation type,
    // rotation tool, then the plain numbers.
    list.apply("param_region", [&](const char* text) { return setRegionKey(interp, text, *params.region); });
    list.apply("param_masks", [&](const char* text) { return setMasksKey(interp, text, *params.region); });
    list.apply("param_rotation_type", [&](const char* word) {
        const int code = m_rotation.setType(interp, word);
        if (code != TCL_OK) {
            // The message is additional: the error code is still returned to the list.
            conPrintf("ColorMatchShim::CreateShim() ERROR - Invalid rotation value %s \n", word);
        }
        return code;
    });
    list.apply("param_rotation_tool", [&](const char* name) {
        m_rotation.setTool(m_table, name);
        // An unknown location tool is reported but returns TCL_OK, so it does not count as an
        // error of this key.
        if (m_rotation.tool == nullptr) {
            conPrintf("ColorMatchShim::CreateShim() ERROR - Unable to location shim for location tool: %s \n", name);
        }
        return TCL_OK;
    });
    for (const char* key : {"param_match_percent_threshold", "param_brightness_tolerance", "param_remote_teachable"}) {
        list.apply(key, [&](const char* text) { return setKey(key, text, true); });
    }
    // The closing step gets the tool's initialisation as a callback, since Initialize needs the
    // parameters applied above; its verdict is whether the tool is initialised.
    return finishToolCreation(list, interp, "colormatch", [&] {
        params.annotate = 0;
        m_tool->Initialize();
        // Without a region or a reference the tool could never match.
        return m_tool->IsInitialized();
    });
}

// One word runs the tool, two read a key, three set a key and then read it back.
int ColorMatchShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc == 1) {
        run_colormatch_tool(interp);
        return TCL_OK;
    }
    if (objc > 3) {
        return wrongArgs(interp, "colormatch ?key? ?value?");
    }
    const char* key = Tcl_GetString(objv[1]);
    if (objc == 3) {
        // The answer is ignored on purpose of the read that follows: setting a result key such as
        // result_success changes nothing and just returns its current value.
        setKey(key, Tcl_GetString(objv[2]), false);
    }
    // An unknown key gives an empty result and TCL_OK, not a Tcl error.
    if (!answerKey(interp, key)) {
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}

bool ColorMatchShim::answerKey(Tcl_Interp* interp, const char* key)
{
    const ColorMatchToolParams& p = *m_tool->GetParamsPtr();
    const ColorMatchToolResults& r = *m_tool->GetResultsPtr();
    if (std::strcmp(key, "result_color_match_test_result") == 0) {
        // The length is bounded by the array, so a text that fills it without a terminator is not
        // read past its end.
        setStringResult(interp, std::string(r.resultText, strnlen(r.resultText, sizeof r.resultText)).c_str());
        return true;
    }
    return answerNumberKey(interp, key,
                           {{"param_match_percent_threshold", static_cast<double>(p.matchPercentThreshold), false},
                            {"param_brightness_tolerance", static_cast<double>(p.brightnessTolerance), false},
                            {"param_remote_teachable", static_cast<double>(p.remoteTeachable), false},
                            {"result_execution_time", r.executionTime, true},
                            {"result_match_percent", static_cast<double>(r.matchPercent), false},
                            {"result_success", static_cast<double>(r.success), false},
                            {"result_status", static_cast<double>(r.status), false},
                            {"result_brightness", static_cast<double>(r.brightness), false},
                            {"result_reference_brightness", static_cast<double>(r.referenceBrightness), false},
                            {"result_brightness_lower_limit", static_cast<double>(r.brightnessLowerLimit), false},
                            {"result_brightness_upper_limit", static_cast<double>(r.brightnessUpperLimit), false}});
}

int ColorMatchShim::run_colormatch_tool(Tcl_Interp* interp)
{
    ColorMatchToolParams& params = *m_tool->GetParamsPtr();
    // The run support calls the step below with the relocation it worked out; teaching and
    // execution both get that same relocation.
    runToolStep(*this, m_inspmgr, m_rotation, &params.transRot, interp, [&](TY_TRANS_ROT_DATA* relocation) {
        // The reference is learnt again where this run looks.
        if (params.remoteTeachable != 0 && inRemoteTeachMode(*m_inspmgr)) {
            m_tool->RemoteTeach(relocation);
        }
        // Comes after the teaching, so the run is compared with the reference just learnt, and
        // before the statistics, which take in its results.
        m_tool->Execute(relocation);
        m_tool->UpdateStats();
    });
    return 0;
}

// Starts from the tool's own verdict and lets each condition turn it to false; none can turn a
// failure back into a pass.
int ColorMatchShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    const ColorMatchToolResults& r = *m_tool->GetResultsPtr();
    bool verdict = r.testResult != 0;
    // The braces form a list only if the pairs have one common type, so a result of another number
    // type would need a cast.
    for (const auto& [name, value] :
         {std::pair{"result_match_percent", r.matchPercent}, std::pair{"result_brightness", r.brightness},
          std::pair{"result_color_match_test_result", r.testResult}}) {
        // The condition stands left of the && so that it is evaluated even after an earlier
        // failure; the other way round it would be skipped.
        verdict = plainConditionPasses(conditions, name, static_cast<float>(value), teach) && verdict;
    }
    pass = verdict;
    return 0;
}

int ColorMatchShim::ResetResults()
{
    m_tool->ResetResults();
    return 0;
}

int ColorMatchShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    auto copy = std::make_unique<ColorMatchSnapshot>();
    // Results and statistics are copied by value, so the next run does not change a snapshot
    // already taken.
    copy->results = *m_tool->GetResultsPtr();
    copy->stats = *m_tool->GetStatsPtr();
    // Ownership of the copy moves into the call. The null pointer is cast to give the parameter
    // type while passing no parameters.
    return handOverSnapshot(snapshot, std::move(copy), static_cast<const ColorMatchToolParams*>(nullptr));
}

}  // namespace lmsx
