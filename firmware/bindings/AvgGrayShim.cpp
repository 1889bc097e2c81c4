// The average-grey tool's binding.
#include "bindings/AvgGrayShim.h"

#include <tcl.h>

#include <cstring>
#include <memory>

#include "bindings/Extract.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionData.h"
#include "runtime/rootwork/ROIData.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Binds the average-grey tool to a Tcl command. The constructor builds a region over the field of
// view and the tool; CreateShim fills the binding's own parameters from the script's array and
// hands them to the tool once the whole list is accepted. After that a call runs the tool or reads
// a result through m_results, which points into the tool. The binding keeps the statistics itself
// and updates them after each execution.
constexpr const char* kAvgGrayShimArray = "tcl_avggray";
constexpr int32_t kAvgGrayShimGreyMax = 255;

const ShimMakerRegistration avgGrayShimRegistration(TT_AVGGRAY, makeToolShim<AvgGrayShim>);

struct AvgGraySnapshot {
    TY_AVGGRAY_TOOL_RESULTS results;
    TY_AVGGRAY_TOOL_STATS stats;
};

}  // namespace

AvgGrayShim::AvgGrayShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_AVGGRAY), m_table(table), m_inspmgr(InspMgrTask::Instance())
{
    // The region is made before the tool, so a missing field of view leaves both m_tool and
    // m_results null.
    m_params.region = newFieldOfViewRegion();
    if (m_params.region == nullptr) {
        conPrintf("AvgGrayShim: no field of view, tool %s not created\n", GetName() != nullptr ? GetName() : "");
        return;
    }
    m_tool = std::make_unique<AvgGrayTool>(GetName());
    // Borrowed from the tool and valid as long as m_tool lives; each run is read through this same
    // pointer.
    m_results = m_tool->get_results_ptr();
    m_tool->reset_results();
}

AvgGrayShim::~AvgGrayShim()
{
    // A region never handed over is still the binding's to free. After a constructor that found no
    // field of view it is null, and deleting null does nothing.
    if (!m_region_handed) {
        delete m_params.region;
    }
}

int AvgGrayShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    m_interp = interp;
    // Set before the list is read, so a missing key leaves the full range from 0 to 255.
    m_params.lowReject = 0;
    m_params.highReject = kAvgGrayShimGreyMax;
    ShimParameterList list(interp, kAvgGrayShimArray);
    if (list.load(objc, objv, "avggray name parameters") != TCL_OK) {
        return TCL_ERROR;
    }
    list.apply("param_region", [&](const char* text) { return setRegionKey(interp, text, *m_params.region); });
    list.apply("param_masks", [&](const char* text) { return setMasksKey(interp, text, *m_params.region); });
    list.apply("param_rotation_type", [&](const char* word) { return m_rotation.setType(interp, word); });
    list.apply("param_rotation_tool", [&](const char* name) {
        m_rotation.setTool(m_table, name);
        return TCL_OK;
    });
    list.apply("param_reject_level_high", [&](const char* word) {
        return setRejectLevel(word, m_params.highReject);
    });
    list.apply("param_reject_level_low", [&](const char* word) {
        return setRejectLevel(word, m_params.lowReject);
    });
    // A refusal returns before the hand-over, so the region still belongs to the binding and the
    // destructor frees it.
    if (list.finish() != TCL_OK) {
        return TCL_ERROR;
    }
    m_tool->initialize(m_params);
    // From here on the destructor must leave the region alone, or it would be freed twice.
    m_region_handed = true;
    return TCL_OK;
}

int AvgGrayShim::setRejectLevel(const char* word, int32_t& level)
{
    // Read as atoi reads it, so that stored inspections load whatever they
    // hold; the tool takes the level as a grey value of its own.
    parseInt(word, level);
    // The answer is TCL_OK for any text, so a reject level cannot make the creation fail.
    return TCL_OK;
}

int AvgGrayShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc == 1) {
        run_avggray_tool(interp);
        return TCL_OK;
    }
    if (objc > 3) {
        return wrongArgs(interp, "avggray ?key? ?value?");
    }
    const char* key = Tcl_GetString(objv[1]);
    if (std::strcmp(key, "result_average") == 0) {
        setIntResult(interp, m_results->average);
    } else if (std::strcmp(key, "result_execution_time") == 0) {
        setIntResult(interp, m_results->executionTime);
    } else if (std::strcmp(key, "result_success") == 0) {
        setIntResult(interp, m_results->success);
    } else if (std::strcmp(key, "result_std_dev") == 0) {
        setDoubleResult(interp, m_results->stdDev);
    } else {
        // An unknown key gives an empty result and no error.
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}

int AvgGrayShim::run_avggray_tool(Tcl_Interp* interp)
{
    runToolStep(*this, m_inspmgr, m_rotation, &m_identity, interp, [this](TY_TRANS_ROT_DATA* relocation) {
        m_tool->execute(relocation);
        update_stats();
    });
    return 0;
}

void AvgGrayShim::update_stats()
{
    // Both ranges need the flag as it was before this run, so it is set only after the two calls.
    // Averages of 120, 100 and 130 in turn give a range from 100 to 130.
    const bool first = !m_stats_started;
    widenStatistic(m_stats.exec_time_min, m_stats.exec_time_max, m_results->executionTime, first);
    widenStatistic(m_stats.average_min, m_stats.average_max, m_results->average, first);
    m_stats_started = true;
}

int AvgGrayShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    // Both conditions are evaluated before they are combined, so a failed average does not skip
    // the deviation, nor its teaching.
    const bool average = plainConditionPasses(conditions, "result_average", static_cast<float>(m_results->average), teach);
    const bool deviation = plainConditionPasses(conditions, "result_std_dev", m_results->stdDev, teach);
    pass = average && deviation;
    return 0;
}

void AvgGrayShim::UpdateTest(std::list<TestCondition>* conditions)
{
    updateCondition(conditions, "result_average", static_cast<float>(m_results->average));
    updateCondition(conditions, "result_std_dev", m_results->stdDev);
}

int AvgGrayShim::ResetResults()
{
    // The statistics are kept; only the tool's results are reset.
    m_tool->reset_results();
    return 0;
}

int AvgGrayShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    auto copy = std::make_unique<AvgGraySnapshot>();
    copy->results = *m_results;
    copy->stats = m_stats;
    // The null pointer is cast because the helper takes the parameter type from its argument; this
    // snapshot carries no parameters.
    return handOverSnapshot(snapshot, std::move(copy), static_cast<const TY_AVGGRAY_TOOL_PARAMS*>(nullptr));
}

}  // namespace lmsx
