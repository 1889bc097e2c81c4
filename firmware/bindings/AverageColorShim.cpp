// The average-colour tool's binding.
#include "bindings/AverageColorShim.h"

#include <tcl.h>

#include <array>
#include <iterator>
#include <memory>
#include <utility>

#include "bindings/BindingKeys.h"
#include "bindings/Extract.h"
#include "bindings/ShimValues.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionData.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Binds the average-colour tool to a Tcl command. CreateShim writes the script's parameters
// straight into the tool's own parameter block and then initialises the tool; a later call of the
// command either runs the tool or reads one key. A run goes through runToolStep, which hands back
// the relocation for the tool to execute with, and the statistics follow from the new results.
// EvaluateTest and UpdateTest walk the same channel table, so the tested keys and their order
// agree. Snapshots are copies, detached from the tool's region.
constexpr const char* kAverageColorShimArray = "tcl_ac";
constexpr WordValue kColorSpaces[] = {
    {"gray", AVGCOLOR_SPACE_GRAY}, {"hsi", AVGCOLOR_SPACE_HSI}, {"rgbi", AVGCOLOR_SPACE_RGBI}};
constexpr ChoiceKey kColorSpace{"param_color_space", kColorSpaces, std::size(kColorSpaces), AVGCOLOR_SPACE_GRAY,
                                kMissingKeyLine};

// A static object: its construction ties the tool type to the maker of this binding, so nothing
// here has to call it.
const ShimMakerRegistration averageColorShimRegistration(TT_AVERAGECOLOR, makeToolShim<AverageColorShim>);

// One allocation holds the three copies, so a snapshot is handed over and released as a whole.
struct AverageColorSnapshot {
    AverageColorToolParams params;
    AverageColorToolResults results;
    AverageColorToolStats stats;
};

// The twelve tested results, in their order.
struct ChannelValue {
    const char* average;
    const char* deviation;
    // A reference into the tool's results, not a copy: the results must outlive the entry, and
    // EvaluateTest recognises the hue by this address.
    const ChannelResult& channel;
};

// Pairs the condition keys with the channels they belong to. The array is returned by value, but
// its entries still refer to the results passed in.
std::array<ChannelValue, 6> channelsOf(const AverageColorToolResults& r)
{
    return {{{"result_red_average", "result_red_std_dev", r.red},
             {"result_green_average", "result_green_std_dev", r.green},
             {"result_blue_average", "result_blue_std_dev", r.blue},
             {"result_hue_average", "result_hue_std_dev", r.hue},
             {"result_saturation_average", "result_saturation_std_dev", r.saturation},
             {"result_intensity_average", "result_intensity_std_dev", r.intensity}}};
}

}  // namespace

// The base class is constructed before the members, so GetName() can already supply the tool's
// name.
AverageColorShim::AverageColorShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_AVERAGECOLOR),
      m_table(table),
      m_tool(std::make_unique<AverageColorTool>(GetName())),
      m_inspmgr(InspMgrTask::Instance())
{
}

AverageColorShim::~AverageColorShim() = default;

int AverageColorShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    m_interp = interp;
    ShimParameterList list(interp, kAverageColorShimArray);
    if (list.load(objc, objv, "averagecolor name parameters") != TCL_OK) {
        return TCL_ERROR;
    }
    // This is the tool's own block, so the keys applied below take effect in place and Initialize
    // needs no argument.
    AverageColorToolParams& params = *m_tool->GetParamsPtr();
    // A region or mask that cannot be parsed is reported on the console and does not end the
    // creation.
    if (extractROIAndMasks(interp, kAverageColorShimArray, params.region) != 0) {
        conPrintf("ERROR: parsing ROI or masks for Average Color tool\n");
    }
    applyChoiceKey(list, kColorSpace, params.colorSpace);
    list.apply("param_lower_reject_level", [&](const char* word) {
        return setByteField(interp, "param_lower_reject_level", word, params.lowerReject);
    });
    list.apply("param_upper_reject_level", [&](const char* word) {
        return setByteField(interp, "param_upper_reject_level", word, params.upperReject);
    });
    applyLenientRotationKeys(list, interp, m_table, m_rotation);
    // Initialisation is passed as a function, which leaves it to finishToolCreation to run it in
    // its place after the list.
    return finishToolCreation(list, interp, "averagecolor", [this] { return m_tool->Initialize(); });
}

int AverageColorShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc == 1) {
        run_averagecolor_tool(interp);
        return TCL_OK;
    }
    // The lambda tells the helper whether a key is known; the helper deals with the word count and
    // the errors.
    return answerReadOnlyCall(interp, objc, objv, "AverageColorShim",
                              [&](const char* key) { return answerKey(interp, key); });
}

bool AverageColorShim::answerKey(Tcl_Interp* interp, const char* key)
{
    const AverageColorToolParams& p = *m_tool->GetParamsPtr();
    const AverageColorToolResults& r = *m_tool->GetResultsPtr();
    // The table is built anew for each call, so it shows the results of the latest run. The
    // numbers are widened to double to share one entry type, and the flag is true for the
    // execution time and the deviations, the values that can have a fraction.
    return answerNumberKey(interp, key,
                           {{"param_lower_reject_level", static_cast<double>(p.lowerReject), false},
                            {"param_upper_reject_level", static_cast<double>(p.upperReject), false},
                            {"result_success", static_cast<double>(r.success), false},
                            {"result_status", static_cast<double>(r.status), false},
                            {"result_execution_time", r.executionTime, true},
                            {"result_red_average", static_cast<double>(r.red.average), false},
                            {"result_green_average", static_cast<double>(r.green.average), false},
                            {"result_blue_average", static_cast<double>(r.blue.average), false},
                            {"result_hue_average", static_cast<double>(r.hue.average), false},
                            {"result_saturation_average", static_cast<double>(r.saturation.average), false},
                            {"result_intensity_average", static_cast<double>(r.intensity.average), false},
                            {"result_red_std_dev", r.red.stdDev, true},
                            {"result_green_std_dev", r.green.stdDev, true},
                            {"result_blue_std_dev", r.blue.stdDev, true},
                            {"result_hue_std_dev", r.hue.stdDev, true},
                            {"result_saturation_std_dev", r.saturation.stdDev, true},
                            {"result_intensity_std_dev", r.intensity.stdDev, true}});
}

int AverageColorShim::run_averagecolor_tool(Tcl_Interp* interp)
{
    // The statistics are updated inside the step and after Execute, so they take in the results of
    // this very run.
    runToolStep(*this, m_inspmgr, m_rotation, &m_identity, interp, [this](TY_TRANS_ROT_DATA* relocation) {
        m_tool->Execute(relocation);
        m_tool->UpdateStats();
    });
    return 0;
}

int AverageColorShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    const AverageColorToolResults& r = *m_tool->GetResultsPtr();
    bool verdict = true;
    // The temporary array lives until the loop ends, as the range expression of a for statement
    // does.
    for (const ChannelValue& c : channelsOf(r)) {
        const auto average = static_cast<float>(c.channel.average);
        // The hue is an angle: its range may run clockwise across 0.
        const bool averagePasses = &c.channel == &r.hue
                                       ? EvaluateAngularCondition(conditions, teach, c.average, average) != 0
                                       : plainConditionPasses(conditions, c.average, average, teach);
        // The verdict stands last, so a failed channel does not keep the later channels from being
        // evaluated. Within a channel the deviation is evaluated only when the average has passed:
        // a red average out of range skips the red deviation, and green is still evaluated.
        verdict = averagePasses && plainConditionPasses(conditions, c.deviation, c.channel.stdDev, teach) && verdict;
    }
    pass = verdict;
    return 0;
}

void AverageColorShim::UpdateTest(std::list<TestCondition>* conditions)
{
    for (const ChannelValue& c : channelsOf(*m_tool->GetResultsPtr())) {
        updateCondition(conditions, c.average, static_cast<float>(c.channel.average));
        updateCondition(conditions, c.deviation, c.channel.stdDev);
    }
}

int AverageColorShim::ResetResults()
{
    // Goes to the tool's results; the return value 0 reports success.
    m_tool->ResetResults();
    return 0;
}

int AverageColorShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    auto copy = std::make_unique<AverageColorSnapshot>();
    // This copies the region pointer too, which is why it is cleared before the block is handed
    // over.
    copy->params = *m_tool->GetParamsPtr();
    // The region stays the tool's.
    copy->params.region = nullptr;
    copy->results = *m_tool->GetResultsPtr();
    copy->stats = *m_tool->GetStatsPtr();
    // Taken before the move: moving the unique_ptr changes the owner but not the address of the
    // block, so the pointer stays valid.
    const AverageColorToolParams* params = &copy->params;
    return handOverSnapshot(snapshot, std::move(copy), params);
}

}  // namespace lmsx
