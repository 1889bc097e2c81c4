// The blob tool's binding: construction, the parameter list, the run and
// the snapshot.
#include "bindings/BlobShim.h"

#include <tcl.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "bindings/Extract.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionData.h"
#include "runtime/rootwork/ROIData.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// The parameter list is loaded under this array name.
constexpr const char* kBlobShimArray = "tcl_blob";
// Scratch array in the script's interpreter, filled anew for each colour probe and unset when the
// last one is read.
constexpr const char* kProbeArray = "tcl_probe";

// Nothing refers to this object by name: constructing it is what ties TT_BLOB to the maker of this
// binding.
const ShimMakerRegistration blobShimRegistration(TT_BLOB, makeToolShim<BlobShim>);

constexpr WordValue kMorphology[] = {
    {"open", MORPH_OPEN}, {"close", MORPH_CLOSE}, {"erode", MORPH_ERODE}, {"dilate", MORPH_DILATE}};

// The keys read in the order of the parameter list, each through the
// parser the instance call uses.
constexpr const char* kLeadingKeys[] = {"param_threshold",   "param_threshold_type", "param_adaptive_high",
                                        "param_adaptive_low", "param_reject_level",   "param_min_size",
                                        "param_max_blob_size"};
constexpr const char* kBlobShimMiddleKeys[] = {"param_discard_edge_blobs", "param_fill_holes", "param_compute_optional_stats",
                                     "param_generate_annotation", "param_max_hole_size", "param_blob_type"};

// One optional filter: the key and field of its use flag, and the keys of its two limits. The
// member pointer lets a single loop in CreateShim serve the whole table, so a new filter of this
// kind needs a new row there.
struct FilterKeys {
    const char* use;
    int32_t TY_BLOB_TOOL_PARAMS::*flag;
    const char* minimum;
    const char* maximum;
};
constexpr FilterKeys kFilters[] = {
    {"param_use_area", &TY_BLOB_TOOL_PARAMS::use_area, "param_area_min", "param_area_max"},
    {"param_use_perimeter", &TY_BLOB_TOOL_PARAMS::use_perimeter, "param_perimeter_min", "param_perimeter_max"},
    {"param_use_compactness", &TY_BLOB_TOOL_PARAMS::use_compactness, "param_compactness_min",
     "param_compactness_max"},
    {"param_use_major_axis_length", &TY_BLOB_TOOL_PARAMS::use_major_axis_length, "param_major_axis_length_min",
     "param_major_axis_length_max"},
    {"param_use_minor_axis_length", &TY_BLOB_TOOL_PARAMS::use_minor_axis_length, "param_minor_axis_length_min",
     "param_minor_axis_length_max"},
    {"param_use_major_axis_angle", &TY_BLOB_TOOL_PARAMS::use_major_axis_angle, "param_major_axis_angle_min",
     "param_major_axis_angle_max"},
    {"param_use_eccentricity", &TY_BLOB_TOOL_PARAMS::use_eccentricity, "param_eccentricity_min",
     "param_eccentricity_max"},
    {"param_use_min_radius", &TY_BLOB_TOOL_PARAMS::use_min_radius, "param_minradius_min", "param_minradius_max"},
    {"param_use_max_radius", &TY_BLOB_TOOL_PARAMS::use_max_radius, "param_maxradius_min", "param_maxradius_max"},
};

// A snapshot's records, with copies of the regions its parameters name, so
// that a logged entry outlives the binding and its tool.
struct BlobSnapshot {
    TY_BLOB_TOOL_PARAMS params;
    TY_BLOB_TOOL_RESULTS results;
    TY_BLOB_TOOL_STATS stats;
    // These two members own the copied regions; the raw pointers in params.region and in the
    // probes of params point at them and are valid only as long as this block.
    std::unique_ptr<ROIData> region;
    std::vector<std::unique_ptr<AreaROI>> probeRegions;
};

// Clearing each pointer after the delete keeps the probe entries from naming freed regions, and
// makes a second call harmless.
void deleteProbeRegions(std::vector<ColorProbe>& probes)
{
    for (ColorProbe& probe : probes) {
        delete probe.roi;
        probe.roi = nullptr;
    }
}

}  // namespace

BlobShim::BlobShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_BLOB), m_table(table), m_inspmgr(InspMgrTask::Instance())
{
    // On failure the constructor returns with m_tool and m_results still null. Succeeded() allows
    // for that, but the run, the reset and the snapshot dereference them, so such a binding must
    // not be used.
    m_params.region = newFieldOfViewRegion();
    if (m_params.region == nullptr) {
        conPrintf("BlobShim: no field of view, tool %s not created\n", GetName() != nullptr ? GetName() : "");
        return;
    }
    // These values are set before any key is read.
    m_params.min_blob_size = 20;
    m_params.max_blob_size = 307200;
    m_params.threshold = 128;
    m_params.reject_level = 255;
    m_params.adaptive_high = 255;
    m_params.max_hole_size = 1000;
    m_tool = std::make_unique<BlobTool>(GetName());
    m_results = m_tool->get_results_ptr();
    // Until a run supplies another relocation, the results refer to the one inside this binding's
    // own parameters, so the pointer is set from the start.
    m_results->measure_reloc = &m_params.trans_rot;
    m_tool->reset_results();
}

BlobShim::~BlobShim()
{
    // Exactly one side frees the regions. A creation that was refused never reached initialize, so
    // they are still the binding's; after the hand-over a delete here would free them twice.
    if (!m_regions_handed) {
        dropOwnedRegions();
    }
    // The tool frees the regions it was handed.
}

void BlobShim::dropOwnedRegions()
{
    delete m_params.region;
    m_params.region = nullptr;
    deleteProbeRegions(m_params.color_probes);
}

TY_BLOB_TOOL_PARAMS BlobShim::GetParams() const { return m_params; }

int BlobShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    // readFind and readFilter take no interpreter argument and use this member, so it must be set
    // before they are called.
    m_interp = interp;
    ShimParameterList list(interp, kBlobShimArray);
    if (list.load(objc, objv, "blob name parameters") != TCL_OK) {
        return TCL_ERROR;
    }
    // Reads one key through setParameter in its creation form. The result of each apply is not
    // looked at here, because a refusal is reported by list.finish() at the end.
    auto key = [&](const char* name) {
        list.apply(name, [&](const char* text) { return setParameter(interp, name, text); });
    };
    // The region and its masks both go into the one region object that the constructor made.
    list.apply("param_region", [&](const char* text) { return setRegionKey(interp, text, *m_params.region); });
    list.apply("param_masks", [&](const char* text) { return setMasksKey(interp, text, *m_params.region); });
    for (const char* name : kLeadingKeys) {
        key(name);
    }
    list.apply("param_rotation_type", [&](const char* word) { return m_rotation.setType(interp, word); });
    list.apply("param_rotation_tool", [&](const char* name) {
        m_rotation.setTool(m_table, name);
        return TCL_OK;
    });
    for (const char* name : kBlobShimMiddleKeys) {
        key(name);
    }
    list.apply("param_morphology_operations", [&](const char* text) { return setMorphology(text); });
    // Both flags are cleared before their keys are read, so a list that leaves them out ends with
    // them off.
    m_params.remote_teach_enabled = 0;
    m_params.apply_smoothing = 0;
    key("param_remote_teach_enabled");
    key("param_apply_smoothing");
    list.apply("param_color_probes", [&](const char* text) { return setColorProbes(interp, text); });
    readFind(list);
    for (const FilterKeys& filter : kFilters) {
        readFilter(list, filter.use, m_params.*filter.flag, filter.minimum, filter.maximum);
    }
    // As with the flags above, 0 stands for both sort keys when the list does not name them.
    m_params.sort_order = 0;
    m_params.sort_direction = 0;
    key("param_sort_order");
    key("param_sort_direction");
    // Returning before initialize leaves m_regions_handed false, and the destructor then frees the
    // region and any probe regions already read.
    if (list.finish() != TCL_OK) {
        return TCL_ERROR;
    }
    // initialize receives the region pointers within m_params, and from here on the tool owns what
    // they point at. The flag must follow this call directly, so that no return can slip between
    // the two.
    m_tool->initialize(m_params);
    m_regions_handed = true;
    return TCL_OK;
}

void BlobShim::readFind(ShimParameterList& list)
{
    // The flag is cleared first, so a missing key means off. The four keys that depend on it are
    // read only when it ends up set, each starting from zero.
    m_params.find = 0;
    list.apply("param_find", [&](const char* text) { return setParameter(m_interp, "param_find", text); });
    if (m_params.find == 0) {
        return;
    }
    m_params.reference_point = Point{};
    m_params.reference_angle = 0.0;
    m_params.force_absolute = 0;
    m_params.enable_rotation = 0;
    for (const char* name :
         {"param_reference_point", "param_reference_angle", "param_force_absolute", "param_enable_rotation"}) {
        list.apply(name, [&](const char* text) { return setParameter(m_interp, name, text); });
    }
}

void BlobShim::readFilter(ShimParameterList& list, const char* useKey, int32_t& use, const char* minKey,
                          const char* maxKey)
{
    use = 0;
    // The reference is to the field in m_params that setParameter fills for this key, which is why
    // the test below sees the value just read. A new row in kFilters must keep its key and its
    // field matched in the same way.
    list.apply(useKey, [&](const char* text) { return setParameter(m_interp, useKey, text); });
    if (use == 0) {
        return;
    }
    // The limits start from the defaults, so that a list naming one keeps
    // the other open.
    for (const char* name : {minKey, maxKey}) {
        resetParameter(name);
        list.apply(name, [&](const char* text) { return setParameter(m_interp, name, text); });
    }
}

int BlobShim::setMorphology(const char* text)
{
    // Neither a malformed list nor an unknown word refuses the creation: both are reported on the
    // console and TCL_OK is returned. Known operations are appended in list order with repeats
    // kept, so "open bogus erode" adds open and then erode.
    const TclList items(text);
    if (!items.valid()) {
        conPrintf("ERROR: null list length while parsing morphology operations");
        return TCL_OK;
    }
    for (int i = 0; i < items.size(); ++i) {
        const WordValue* known = std::find_if(std::begin(kMorphology), std::end(kMorphology),
                                              [&](const WordValue& w) { return items.text(i) == w.word; });
        if (known == std::end(kMorphology)) {
            conPrintf("ERROR: unrecognized item in list while parsing morphology operations\n");
            continue;
        }
        m_params.morphology_operations.push_back(static_cast<MorphologyOperation>(known->value));
    }
    return TCL_OK;
}

int BlobShim::setColorProbes(Tcl_Interp* interp, const char* text)
{
    // Builds the probes from a list whose items are themselves name and value lists. A faulty
    // probe is skipped and the rest are still read, so the tool can end up with fewer probes than
    // the script named.
    const TclList items(text);
    if (!items.valid()) {
        conPrintf("ERROR: null list length while parsing color probes");
        return TCL_OK;
    }
    for (int i = 0; i < items.size(); ++i) {
        // Each probe starts from an empty array: an earlier probe's colours
        // must not pass for this one's.
        Tcl_UnsetVar(interp, kProbeArray, 0);
        const char* words[] = {"array", "set", kProbeArray, items.text(i).c_str()};
        // The item is unpacked by Tcl's own "array set", which fails on an odd number of words.
        if (TCLWrapper::TclInvoke(interp, 4, words) != TCL_OK) {
            conPrintf("ERROR: null item in list while parsing color probes\n");
            continue;
        }
        ColorProbe probe;
        const char* roi = TCLWrapper::Tcl_GetVar2(interp, kProbeArray, "roi", 0);
        // The region is the one required entry. Once it has been read, this function owns
        // probe.roi until the probe is stored.
        if (roi == nullptr || extractSingleRegion(interp, roi, probe.roi) != 0) {
            continue;
        }
        bool colorsOk = true;
        // A missing colour entry is accepted, while one that is present but unreadable drops the
        // whole probe.
        if (const char* tolerance = TCLWrapper::Tcl_GetVar2(interp, kProbeArray, "color_tolerance", 0)) {
            colorsOk = extractHSIPixel(interp, tolerance, probe.tolerance) == 0;
        }
        if (const char* average = TCLWrapper::Tcl_GetVar2(interp, kProbeArray, "average_color", 0)) {
            const bool known = extractHSIPixel(interp, average, probe.averageColor) == 0;
            // The probe is marked valid only when its average colour was given and could be read;
            // without that entry the record keeps its default.
            probe.valid = known ? 1 : 0;
            colorsOk = colorsOk && known;
        }
        if (!colorsOk) {
            // A dropped probe never reaches color_probes, so no later cleanup would find its
            // region.
            delete probe.roi;
            continue;
        }
        // Storing copies the pointer, not the region. Ownership passes to m_params, and with it to
        // the tool at initialisation.
        m_params.color_probes.push_back(probe);
    }
    Tcl_UnsetVar(interp, kProbeArray, 0);
    return TCL_OK;
}

int BlobShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    // A count of 1 is the command word alone.
    if (objc == 1) {
        run_blob_tool(interp);
        return TCL_OK;
    }
    return ParseTclRegression(interp, objc, objv);
}

int BlobShim::run_blob_tool(Tcl_Interp* interp)
{
    // The order inside the step matters: remoteTeach takes the relocation from m_results, so it is
    // stored first, and the statistics read what execute has just measured.
    runToolStep(*this, m_inspmgr, m_rotation, &m_params.trans_rot, interp, [this](TY_TRANS_ROT_DATA* relocation) {
        m_results->measure_reloc = relocation;
        remoteTeach();
        m_tool->execute(relocation);
        update_stats();
    });
    return 0;
}

int BlobShim::remoteTeach()
{
    // The mode starts as idle, so no teaching happens unless the manager reports remote teach.
    TY_INSPECT_MODE mode = INSPECT_MODE_IDLE;
    m_inspmgr->get_inspection_mode(mode);
    // A tool whose initialisation failed has no region to learn in.
    if (mode == INSPECT_MODE_REMOTE_TEACH && m_results->measure_reloc != nullptr && m_tool->is_initialized()) {
        m_tool->remoteTeach(*m_results->measure_reloc);
    }
    return 1;
}

void BlobShim::update_stats()
{
    // True until one call has completed. It lets widenStatistic tell the first run's values from
    // later ones, so the flag may be set only after the last statistic below.
    const bool first = !m_stats_started;
    const TY_BLOB_TOOL_RESULTS& r = *m_results;
    widenStatistic(m_stats.exec_time_min, m_stats.exec_time_max, r.execution_time, first);
    widenStatistic(m_stats.threshold_min, m_stats.threshold_max, static_cast<uint32_t>(r.actual_threshold), first);
    widenStatistic(m_stats.blob_count_min, m_stats.blob_count_max, static_cast<uint32_t>(r.total_number_of_blobs),
                   first);
    widenStatistic(m_stats.total_area_min, m_stats.total_area_max,
                   static_cast<uint32_t>(r.total_area_for_all_blobs), first);
    widenStatistic(m_stats.largest_area_min, m_stats.largest_area_max, static_cast<uint32_t>(r.largest_blob.area),
                   first);
    widenStatistic(m_stats.smallest_area_min, m_stats.smallest_area_max,
                   static_cast<uint32_t>(r.smallest_blob.area), first);
    m_stats_started = true;
}

int BlobShim::get_relative_reloc_info(TY_TRANS_ROT_DATA** relocation)
{
    *relocation = &m_results->trans_rot;
    // The sense is reversed: 0 means success. The pointer is set in either case and refers to the
    // live results, so a caller must check the return value first and expect the data to change
    // with the next run.
    return m_results->success != 0 ? 0 : 1;
}

int BlobShim::ResetResults()
{
    // Only the tool's results are reset; the minima and maxima in m_stats carry on across this
    // call.
    m_tool->reset_results();
    return 0;
}

int BlobShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    auto copy = std::make_unique<BlobSnapshot>();
    // This copies the region pointers as they are, still naming the live regions. The steps below
    // replace each of them with a pointer to a copy held by the block.
    copy->params = m_params;
    if (m_params.region != nullptr) {
        copy->region = std::make_unique<ROIData>(*m_params.region, 1.0f);
    }
    copy->params.region = copy->region.get();
    // The loop changes the copied probes, not the binding's. A probe without a region gets a null
    // entry, which keeps both lists the same length. Growth of the vector moves only the owning
    // pointers, so addresses stored earlier stay good.
    for (ColorProbe& probe : copy->params.color_probes) {
        copy->probeRegions.emplace_back(probe.roi != nullptr ? probe.roi->clone() : nullptr);
        probe.roi = copy->probeRegions.back().get();
    }
    copy->results = *m_results;
    // The relocation in effect may be another binding's, which the snapshot
    // outlives.
    copy->results.measure_reloc = nullptr;
    copy->stats = m_stats;
    // The address is taken before the block is moved from. It stays valid afterwards because the
    // move passes on ownership and leaves the block where it is.
    const TY_BLOB_TOOL_PARAMS* params = &copy->params;
    return handOverSnapshot(snapshot, std::move(copy), params);
}

}  // namespace lmsx
