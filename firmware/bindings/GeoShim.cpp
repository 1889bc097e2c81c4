// The geometric find tool's binding: construction, the parameter list, the
// settable keys, the run, remote teach and the snapshot.
#include "bindings/GeoShim.h"

#include <tcl.h>

#include <cstring>
#include <string>

#include "bindings/ShimValues.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionData.h"
#include "runtime/rootwork/ROIData.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr const char* kGeoShimArray = "tcl_geo";
constexpr const char* kCreateFunction = "GeoShim::CreateShim()";
constexpr const char* kCreateUsage = "geo name parameters";

constexpr WordValue kGeoShimSearchTypes[] = {{"first", GEO_SEARCH_FIRST}, {"count", GEO_SEARCH_COUNT}};
constexpr WordValue kThresholdTypes[] = {{"adaptive", 1}, {"edge_strength", 0}};
// Any other word lets the tool decide.
constexpr WordValue kLocalMinima[] = {{"disabled", 0}, {"enabled", 1}};
constexpr int32_t kLocalMinimaDecide = 2;

const ShimMakerRegistration geoShimRegistration(TT_GEO, makeToolShim<GeoShim>);

// The parameters an instance call may change; the others only the creation.
constexpr const char* kGeoShimSettable[] = {"param_search_type",      "param_search_count",
                                     "param_acceptance_level", "param_top_search_level",
                                     "param_max_time",         "param_generate_status_and_search_level",
                                     "param_remote_teachable", "param_reference_point"};

}  // namespace

// Without a field of view the constructor returns before the tool is made, so m_tool and m_results
// stay null; the methods that run the tool or read its results need a binding that got past this
// point.
GeoShim::GeoShim(const char* name, Tcl_HashTable* table) : TeachingShim(name, TT_GEO, table)
{
    int32_t width = 0;
    int32_t height = 0;
    if (!currentFieldOfView(width, height)) {
        return;
    }
    m_params.roi_mask_segments_ptr = new ROIData(tagRECT{0, 0, width, height});
    // The search limits name the last column and row: a view of 640 x 480 gives right 639 and
    // bottom 479, while the rectangle above is built from the full width and height.
    m_params.search_roi_right = width - 1;
    m_params.search_roi_bottom = height - 1;
    m_inspmgr->get_current_inspection(m_params.inspection_number);
    m_search_region = fullViewRegion(width, height);
    m_tool = std::make_unique<GeoTool>(GetName());
    // Borrowed from the tool and not freed by the destructor; the pointer is of use only while
    // m_tool lives.
    m_results = m_tool->get_results_ptr();
    // Until the first run brings its own relocation, the results refer to the binding's absolute
    // one.
    m_results->applied_trans_rot_ptr = &m_params.abs_trans_rot_data;
    ResetResults();
}

GeoShim::~GeoShim()
{
    // A creation refused before the teach still owns the region and frees it here. After the teach
    // the tool has it, and a delete would free it a second time although m_params still holds the
    // pointer.
    if (!m_region_handed) {
        delete m_params.roi_mask_segments_ptr;
    }
}

// Loads the list into the Tcl array, feeds the keys to their fields one by one and asks finish()
// for the collected outcome. The teach comes last because it hands over the pattern region and
// passes on m_params as the keys have left it.
int GeoShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3) {
        trackCreationProblem(kCreateFunction, kIncorrectArgumentCount);
        return wrongArgs(interp, kCreateUsage);
    }
    ShimParameterList list(interp, kGeoShimArray);
    if (list.load(objc, objv, kCreateUsage) != TCL_OK) {
        // A list that did not load skips the keys, but its failure is kept so that the common exit
        // through finish() reports it.
        list.keep(TCL_ERROR);
    } else {
        ROIData& region = *m_params.roi_mask_segments_ptr;
        list.apply("param_pattern_region", [&](const char* t) { return setRegionKey(interp, "param_pattern_region", t, region); });
        list.apply("param_search_region", [&](const char* t) {
            return setSearchRegionKey(interp, t, m_search_region,
                                      {m_params.search_roi_left, m_params.search_roi_top, m_params.search_roi_right,
                                       m_params.search_roi_bottom});
        });
        // The masks go into the same ROIData as the pattern region, so they are read after it and
        // act on the region that key has left.
        list.apply("param_masks", [&](const char* t) { return setMasksKey(interp, t, region); });
        // The order of the keys matters: param_threshold_value and param_expanded_threshold_value
        // share one field, fixed_threshold. With 40 for the first and 55 for the second, the later
        // one wins and the tool gets 55.
        for (const char* key : {"param_search_type", "param_search_count", "param_acceptance_level",
                                "param_scaling_factor_min", "param_scaling_factor_max", "param_threshold_type",
                                "param_threshold_value", "param_expanded_threshold_value",
                                "param_brightness_limit_upper", "param_brightness_limit_lower"}) {
            applyParameter(list, interp, key);
        }
        readRotationLimits(list, interp);
        for (const char* key : {"param_extra_edges", "param_extra_edge_length", "param_missing_edges",
                                "param_missing_edge_length", "param_reference_edge_length",
                                "param_generate_status_and_search_level", "param_top_search_level",
                                "param_remote_teachable", "param_reference_point"}) {
            applyParameter(list, interp, key);
        }
        applyRotationKeys(list, interp, m_table, m_rotation);
        applyParameter(list, interp, "param_max_time");
        list.apply("param_avoid_local_minima", [&](const char* t) {
            // This key has no refusal: a word outside the table is stored as kLocalMinimaDecide
            // and the step still reports TCL_OK.
            if (!parseExactWord(t, kLocalMinima, m_params.local_minima_mode)) {
                m_params.local_minima_mode = kLocalMinimaDecide;
            }
            return TCL_OK;
        });
    }
    if (list.finish() != TCL_OK) {
        // The tracked problem names the refused key when there is one; otherwise it takes the
        // interpreter's message, which must be read before anything else replaces the result.
        trackCreationProblem(kCreateFunction, list.refusedKey().empty() ? std::string(Tcl_GetStringResult(interp))
                                                                        : refusedKeyProblem(list.refusedKey()));
        return TCL_ERROR;
    }
    teach();
    return TCL_OK;
}

// Reads one generation of keys, not a mix. The counter clockwise key alone decides which: when
// param_rotation_ccw_v2 is present, the old pair is not looked at.
void GeoShim::readRotationLimits(ShimParameterList& list, Tcl_Interp* interp)
{
    // The newer keys count the other way round.
    auto negated = [&](const char* key, int32_t& field) {
        // Parsed into a local first, so a refused word leaves the limit as it was while its code
        // still reaches the list.
        int32_t value = 0;
        const int code = setIntegerField(interp, key, list.get(key), value);
        if (code == TCL_OK) {
            field = -value;
        }
        list.keep(code);
    };
    if (list.get("param_rotation_ccw_v2") != nullptr) {
        // The opposite sense crosses the names as well as the sign: a param_rotation_ccw_v2 of 30
        // is stored as -30 in rotation_degree_cw, and a param_rotation_cw_v2 of -15 as 15 in
        // rotation_degree_ccw.
        negated("param_rotation_ccw_v2", m_params.rotation_degree_cw);
        if (list.get("param_rotation_cw_v2") != nullptr) {
            negated("param_rotation_cw_v2", m_params.rotation_degree_ccw);
        } else {
            // Only a warning: the creation goes on and rotation_degree_ccw keeps the value it had.
            conPrintf("GeoShim::CreateShim: Warning, found counter clockwise rotation but no clockwise rotation.\n");
        }
    } else if (list.get("param_rotation_ccw") != nullptr) {
        // The old keys go to the fields of the same name with their sign unchanged.
        const KeyedField<int32_t> limits[] = {{"param_rotation_ccw", m_params.rotation_degree_ccw},
                                              {"param_rotation_cw", m_params.rotation_degree_cw}};
        applyKeyedFields(list, interp, limits, setIntegerField);
        if (list.get("param_rotation_cw") == nullptr) {
            conPrintf("GeoShim::CreateShim: Warning, found old counter clockwise rotation but no old clockwise "
                      "rotation.\n");
        }
    }
}

void GeoShim::teach()
{
    // A teach leaves the region's rows relative to the pattern: a new teach
    // needs them drawn again where the region lies in the image.
    if (m_region_handed) {
        m_params.roi_mask_segments_ptr->ApplyTranslationRotation(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    // Set before initialize(), so that from this call on the destructor leaves the region to the
    // tool.
    m_region_handed = true;
    m_tool->initialize(m_params);
}

// The return value tells whether the key is known here, and code whether its word was accepted. A
// known key with a bad word therefore returns true with an error in code, while false means that
// no field belongs to the key. The creation flag matters to param_search_type alone.
bool GeoShim::setParameter(Tcl_Interp* interp, const char* key, const char* word, bool creation, int& code)
{
    code = TCL_OK;
    // The entries hold references into m_params, so a setter that writes an entry's field changes
    // the parameter directly. The tables are built anew on each call for this binding.
    const KeyedField<int32_t> integers[] = {{"param_search_count", m_params.search_count},
                                            {"param_acceptance_level", m_params.acceptance_level},
                                            {"param_threshold_value", m_params.fixed_threshold},
                                            {"param_expanded_threshold_value", m_params.fixed_threshold},
                                            {"param_brightness_limit_upper", m_params.brightness_limit_upper},
                                            {"param_brightness_limit_lower", m_params.brightness_limit_lower},
                                            {"param_extra_edge_length", m_params.min_extra_edge_length},
                                            {"param_missing_edge_length", m_params.min_missing_edge_length},
                                            {"param_reference_edge_length", m_params.min_reference_edge_length},
                                            {"param_top_search_level", m_params.top_search_level},
                                            {"param_max_time", m_params.max_time_ms}};
    const KeyedField<int32_t> flags[] = {
        {"param_generate_status_and_search_level", m_params.generate_status_and_search_level},
        {"param_remote_teachable", m_params.remote_teachable}};
    const KeyedField<float> reals[] = {{"param_scaling_factor_min", m_params.min_scaling_factor},
                                       {"param_scaling_factor_max", m_params.max_scaling_factor}};
    // No key stands in two of the tables; the first table that knows the key ends the search, and
    // its setter has then filled code.
    if (setKeyedField(interp, key, word, integers, setIntegerField, code) ||
        setKeyedField(interp, key, word, flags, setFlagField, code) ||
        setKeyedField(interp, key, word, reals, setRealField, code)) {
        return true;
    }
    // The edge allowances take only the four flag words.
    const KeyedField<int32_t> strictFlags[] = {{"param_extra_edges", m_params.allow_extra_edge},
                                               {"param_missing_edges", m_params.allow_missing_edges}};
    for (const KeyedField<int32_t>& flag : strictFlags) {
        if (std::strcmp(key, flag.key) == 0) {
            bool value = false;
            // A refused word leaves the allowance unchanged.
            if (parseFlagWord(word, value)) {
                flag.field = value ? 1 : 0;
            } else {
                code = badValue(interp, key, word);
            }
            return true;
        }
    }
    if (std::strcmp(key, "param_search_type") == 0) {
        // An instance call keeps the type for a word of no table.
        if (!parseExactWord(word, kGeoShimSearchTypes, m_params.search_type) && creation) {
            code = badValue(interp, key, word);
        }
        return true;
    }
    if (std::strcmp(key, "param_threshold_type") == 0) {
        if (!parseExactWord(word, kThresholdTypes, m_params.using_adaptive_threshold)) {
            code = badValue(interp, key, word);
        }
        return true;
    }
    if (std::strcmp(key, "param_reference_point") == 0) {
        // Starts from the current point because the write back below is unconditional: a
        // coordinate that ParsePoint() does not write keeps its value, even when the text is
        // refused.
        Point point{m_params.reference_point_x, m_params.reference_point_y};
        code = ParsePoint(interp, word, point);
        m_params.reference_point_x = point.x;
        m_params.reference_point_y = point.y;
        return true;
    }
    return false;
}

// Answers from m_params, so a script reads back what is stored. The search type comes back as its
// number, not as the word "first" or "count". A false return leaves the key to the caller.
bool GeoShim::answerParameter(Tcl_Interp* interp, const char* key)
{
    if (answerInteger(interp, key,
                      {{"param_search_type", m_params.search_type},
                       {"param_search_count", m_params.search_count},
                       {"param_top_search_level", m_params.top_search_level},
                       {"param_max_time", m_params.max_time_ms},
                       {"param_generate_status_and_search_level", m_params.generate_status_and_search_level},
                       {"param_remote_teachable", m_params.remote_teachable}})) {
        return true;
    }
    if (std::strcmp(key, "param_reference_point") == 0) {
        setNewedStringResult(interp, Point2String(Point{m_params.reference_point_x, m_params.reference_point_y}));
        return true;
    }
    return false;
}

bool GeoShim::isSettable(const char* key) const { return isKeyOf(key, kGeoShimSettable); }

// The relocation is noted in the results before the run, and the statistics are taken after it,
// because update_stats() reads the values the tool has just written.
void GeoShim::execute(TY_TRANS_ROT_DATA* relocation)
{
    m_results->applied_trans_rot_ptr = relocation;
    m_tool->execute(relocation);
    update_stats();
}

void GeoShim::remoteTeach()
{
    if (!inRemoteTeach()) {
        return;
    }
    TY_TRANS_ROT_DATA* relocation = nullptr;
    // The order of the tests matters: m_rotation is asked for a relocation only for a counting,
    // teachable tool, and its answer fills the pointer handed to the tool. If one test fails, the
    // learned pattern stays and only the reload below follows.
    if (m_params.search_type == GEO_SEARCH_COUNT && m_params.remote_teachable != 0 &&
        m_rotation.relocation(&m_params.abs_trans_rot_data, relocation)) {
        m_tool->remote_teach(m_params, relocation);
    }
    reload_FPGA();
}

int GeoShim::get_relative_reloc_info(TY_TRANS_ROT_DATA** relocation)
{
    *relocation = &m_results->relative_trans_rot;
    // The pointer is set even after a failed run, so callers must go by this code. It points into
    // the tool's results rather than to a copy, so the next run changes what it shows.
    return m_results->success != 0 ? 0 : 1;
}

int GeoShim::ResetResults()
{
    m_tool->reset_results();
    return 0;
}

void GeoShim::reload_FPGA() { m_tool->reload_FPGA(); }

// Copies parameters, results and statistics into one block that can outlive the run. The pointers
// to regions and relocation are cleared in the copies, so the snapshot does not refer to data that
// the tool or a later run may change or free.
int GeoShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    // The regions stay the tool's.
    auto params = std::make_unique<TY_GEO_TOOL_PARAMS>(m_params);
    params->mask_only_segments_ptr = nullptr;
    params->roi_mask_segments_ptr = nullptr;
    auto results = std::make_unique<TY_GEO_TOOL_RESULTS>(*m_results);
    results->applied_trans_rot_ptr = nullptr;
    auto block = std::make_unique<ToolDataBlock>();
    block->adopt(ToolDataBlock::PARAMETERS, std::move(params));
    block->adopt(ToolDataBlock::RESULTS, std::move(results));
    block->adopt(ToolDataBlock::STATISTICS, std::make_unique<TY_GEO_TOOL_STATS>(m_stats));
    // Ownership passes to the snapshot only once all three parts are adopted; up to here the
    // unique pointers free everything if an allocation throws.
    snapshot->block = block.release();
    return 0;
}

}  // namespace lmsx
