// The profile tools' binding.
#include "bindings/ProfileShim.h"

#include <tcl.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "bindings/BindingKeys.h"
#include "bindings/Extract.h"
#include "bindings/ShimValues.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "bindings/ToolRunSupport.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionData.h"
#include "vision/ImageProcessing/ROI/Ribbon.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Binds the line and circle profile commands to one ProfileTool, with the tool type choosing the
// ribbon, the tested values and the sample rate's axis. Creation writes the script's words
// straight into the tool's own parameter record, adds the ribbon and then initializes the tool
// from it. A call without further words runs the tool; a longer one reads a parameter or a result.
// Tests, answers and snapshots take their values from the tool's records, so they show what the
// last run or reset left there.
constexpr const char* kProfileShimArray = "tcl_prof";
constexpr WordValue kPolarities[] = {{"dark_to_bright_edge", PROFILE_RISING},
                                     {"bright_to_dark_edge", PROFILE_FALLING},
                                     {"any_edge", PROFILE_RISING_OR_FALLING}};
constexpr WordValue kSearches[] = {{"search_for_line_all_points", PROFILE_LINE_ALL_POINTS},
                                   {"search_for_line_best_points", PROFILE_LINE_BEST_POINTS},
                                   {"search_for_circle_all_points", PROFILE_CIRCLE_ALL_POINTS},
                                   {"search_for_circle_best_points", PROFILE_CIRCLE_BEST_POINTS},
                                   {"search_for_circular_arc", PROFILE_CIRCULAR_ARC}};
// The table's length is passed along because a pointer to its first entry does not carry it;
// std::size keeps it right when a word is added.
constexpr ChoiceKey kPolarity{"param_polarity", kPolarities, std::size(kPolarities), PROFILE_FALLING, kMissingKeyLine};
constexpr ChoiceKey kSearchFor{"param_search_for", kSearches, std::size(kSearches), PROFILE_LINE_ALL_POINTS,
                               kMissingKeyLine};

// The two commands build one class; the maker passes the word's type.
template <TOOLTYPE Type>
struct ProfileOfType : ProfileShim {
    ProfileOfType(const char* name, Tcl_HashTable* table) : ProfileShim(name, table, Type) {}
};

// One registration for each type, made when the file's static objects are constructed. The
// template argument fixes the type, since the maker calls a constructor that takes just a name and
// a table.
const ShimMakerRegistration circleRegistration(TT_PROFILE_CIRCLE, makeToolShim<ProfileOfType<TT_PROFILE_CIRCLE>>);
const ShimMakerRegistration lineRegistration(TT_PROFILE_LINE, makeToolShim<ProfileOfType<TT_PROFILE_LINE>>);

// The block owns the snapshot whole, not its results record: the
// snapshot gives back its use of the pooled annotation itself.
struct ProfileSnapshot {
    ProfileToolParams params;
    ProfileToolResults results;
    ProfileToolStats stats;
    ProfileSnapshot() = default;
    // Runs for the full life of the record, so the results must hold a counted use of the
    // annotation by the time a copy is destroyed; take_tool_snapshot arranges that right after
    // copying them.
    ~ProfileSnapshot() { releaseSnapshotRecord(results); }
    // A copied snapshot would give back the same use of the annotation twice, once from each
    // destructor.
    ProfileSnapshot(const ProfileSnapshot&) = delete;
    ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;
};

bool validProfileType(TOOLTYPE type) { return type == TT_PROFILE_CIRCLE || type == TT_PROFILE_LINE; }

// The sample rate a script gave, from the ribbon's rate on its axis.
double scriptSampleRate(float ribbonRate) { return ribbonRate > 0.0f ? 1.0 / static_cast<double>(ribbonRate) : 0.0; }

void profileShimAnswerPoint(Tcl_Interp* interp, const Point& point)
{
    // A single point is written as an array of one, which gives it the same text form as a point
    // list.
    setNewedStringResult(interp, Shim::PointArray2String(&point, 1));
}

// The status as the one word of its report.
int32_t statusWord(const StatusReport& status)
{
    // Component, generic and specific code take the top three bytes and the lowest byte stays 0:
    // codes 2, 3 and 4 give 0x02030400, or 33752064. The codes are not masked, so each must fit in
    // 8 bits. Shifting as unsigned keeps a component of 128 or more from overflowing a signed int;
    // the word then reads as negative.
    return static_cast<int32_t>(static_cast<uint32_t>(status.GetComponentId()) << 24 |
                                static_cast<uint32_t>(status.GetGenericCode()) << 16 |
                                static_cast<uint32_t>(status.GetSpecificCode()) << 8);
}

}  // namespace

ProfileShim::ProfileShim(const char* name, Tcl_HashTable* table, TOOLTYPE type)
    : Shim(name, type),
      m_table(table),
      m_tool(std::make_unique<ProfileTool>(GetName())),
      m_inspmgr(InspMgrTask::Instance())
{
    if (!validProfileType(type)) {
        // A constructor has no result to return, so a wrong type is just reported here; CreateShim
        // checks it again and refuses the creation.
        conPrintf("ERROR: ProfileShim constructor got unexpected tool type, '%d'\n", static_cast<int>(type));
    }
    m_tool->ResetResults();
}

ProfileShim::~ProfileShim() = default;

// Builds the ribbon from the script array by name, so the list must have been loaded before. A
// failure is printed and not returned, and CreateShim carries on to the tool's initialization.
void ProfileShim::readRibbon(Tcl_Interp* interp)
{
    const bool circle = isCircle();
    // A reference to the pointer in the tool's parameters, so whatever the extraction builds lands
    // in the tool's record without a further assignment.
    Ribbon*& ribbon = m_tool->GetParamsPtr()->roi;
    const int built =
        circle ? extractCircularRibbonROI(interp, kProfileShimArray, ribbon) : extractLinearRibbonROI(interp, kProfileShimArray, ribbon);
    if (built != 0) {
        conPrintf(circle ? "ERROR: invalid circular ribbon defined in profile tool tcl\n"
                         : "ERROR: invalid linear ribbon defined in profile tool tcl\n");
    }
}

int ProfileShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    m_interp = interp;
    // Three words are the command, the instance name and the list. For any other count this prints
    // a line and skips the type check, and the call goes on to list.load, which gets the same
    // words and usage text.
    if (objc != 3) {
        conPrintf("ERROR: ProfileShim::CreateShim wrong number of arguments\n");
    } else if (!validProfileType(GetType())) {
        conPrintf("ERROR: ProfileShim::CreateShim had unexpected tool type, '%d'\n", static_cast<int>(GetType()));
        setStringResult(interp, "bad profile tool type");
        return TCL_ERROR;
    }
    ShimParameterList list(interp, kProfileShimArray);
    if (list.load(objc, objv, "profile_line|profile_circle name parameters") != TCL_OK) {
        return TCL_ERROR;
    }
    // This is the tool's own record, not a copy. The keys below take effect in place, which is why
    // Initialize needs no arguments.
    ProfileToolParams& params = *m_tool->GetParamsPtr();
    params.toolType = isCircle() ? PROFILE_CIRCLE_DETECT : PROFILE_LINE_DETECT;
    applyChoiceKey(list, kPolarity, params.polarity);
    list.apply("param_edge_strength_threshold", [&](const char* word) {
        return setIntegerField(interp, "param_edge_strength_threshold", word, params.edgeStrengthThreshold);
    });
    applyChoiceKey(list, kSearchFor, params.searchFor);
    applyLenientRotationKeys(list, interp, m_table, m_rotation);
    readRibbon(interp);
    // Initialize comes last because it works from the record that the keys and the ribbon have
    // just filled. Its outcome is passed back as a bool for finishToolCreation to turn into the
    // command's result.
    return finishToolCreation(list, interp, "profile", [this] {
        if (m_tool->Initialize()) {
            return true;
        }
        conPrintf("ERROR: ProfileShim::CreateShim tool initialization failed\n");
        return false;
    });
}

// The run's own outcome does not show in the Tcl code: it is TCL_OK after a run, and the script
// learns of success through result_success.
int ProfileShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc == 1) {
        run_profile_tool(interp);
        return TCL_OK;
    }
    return answerReadOnlyCall(interp, objc, objv, "ProfileShim",
                              [&](const char* key) { return answerKey(interp, key); });
}

// Looks the key up among the points first and then among the numbers, since a point is answered as
// text and the rest as one number.
bool ProfileShim::answerKey(Tcl_Interp* interp, const char* key)
{
    const ProfileToolParams& p = *m_tool->GetParamsPtr();
    const ProfileToolResults& r = *m_tool->GetResultsPtr();
    // The entries refer to the points in the results record, so building the table copies no
    // point.
    const struct {
        const char* key;
        const Point& point;
    } points[] = {{"result_line_mid_point", r.lineMidPoint},
                  {"result_line_start_point", r.lineStartPoint},
                  {"result_line_end_point", r.lineEndPoint},
                  {"result_line_worst_point", r.lineWorstPoint},
                  {"result_circle_center", r.circleCenter},
                  {"result_circle_min_radius_point", r.circleMinRadiusPoint},
                  {"result_circle_max_radius_point", r.circleMaxRadiusPoint}};
    for (const auto& entry : points) {
        if (std::strcmp(key, entry.key) == 0) {
            profileShimAnswerPoint(interp, entry.point);
            return true;
        }
    }
    // The tool may have no ribbon. Width and rate are then answered as 0 instead of following a
    // null pointer. A circle takes its rate along the spine, a line along the span.
    const Ribbon* ribbon = p.roi;
    const float ribbonRate =
        ribbon == nullptr ? 0.0f : (isCircle() ? ribbon->getSpineSampleRate() : ribbon->getSpanSampleRate());
    // The script's sample rate is the reciprocal of the ribbon's: 0.25 on the ribbon is answered
    // as 4, and a rate of 0 or less as 0. Everything passes as a double to share one table, with
    // the flag false on the entries cast here from another type; a 32-bit status word fits a
    // double exactly.
    return answerNumberKey(interp, key,
                           {{"param_roi_width", ribbon != nullptr ? ribbon->getSpan() : 0.0, true},
                            {"param_profile_sample_rate", scriptSampleRate(ribbonRate), true},
                            {"param_edge_strength_threshold", static_cast<double>(p.edgeStrengthThreshold), false},
                            {"result_success", static_cast<double>(r.success), false},
                            {"tool_status", static_cast<double>(statusWord(r.status)), false},
                            {"result_execution_time", r.executionTime, true},
                            {"result_fit_quality", r.fitQuality, true},
                            {"result_profile_found", static_cast<double>(r.profileFound), false},
                            {"result_line_angle_degrees", r.lineAngleDegrees, true},
                            {"result_line_length", r.lineLength, true},
                            {"result_line_worst_point_distance", r.lineWorstPointDistance, true},
                            {"result_circle_radius", r.circleRadius, true},
                            {"result_circle_start_angle_degrees", r.circleStartAngleDegrees, true},
                            {"result_circle_end_angle_degrees", r.circleEndAngleDegrees, true},
                            {"result_circle_arc_angle_degrees", r.circleArcAngleDegrees, true},
                            {"result_circle_arc_length", r.circleArcLength, true},
                            {"result_circle_circumference", r.circleCircumference, true},
                            {"result_circle_min_radius", r.circleMinRadius, true},
                            {"result_circle_max_radius", r.circleMaxRadius, true}});
}

int ProfileShim::run_profile_tool(Tcl_Interp* interp)
{
    // runToolStep picks the relocation and calls back with it. The annotation flag is set before
    // each Execute because the manager's wish may have changed since the last run, and the
    // statistics follow because they take in the new results.
    runToolStep(*this, m_inspmgr, m_rotation, &m_identity, interp, [this](TY_TRANS_ROT_DATA* relocation) {
        m_tool->SetParam("param_generate_annotation", annotationWanted(*m_inspmgr), 0);
        m_tool->Execute(relocation);
        m_tool->UpdateStats();
    });
    return 0;
}

// EvaluateTest and UpdateTest both walk this list, so a value added here is tested and updated
// alike. It is built anew on each call from the current results. The flag marks an angle compared
// by the angular rule; the line's angle has it, while the circle's arc angle is compared as a
// plain number.
std::vector<ProfileShim::TestedValue> ProfileShim::testedValues() const
{
    const ProfileToolResults& r = *m_tool->GetResultsPtr();
    if (isCircle()) {
        return {{"result_fit_quality", r.fitQuality, false},
                {"result_circle_radius", r.circleRadius, false},
                {"result_circle_circumference", r.circleCircumference, false},
                {"result_circle_arc_length", r.circleArcLength, false},
                {"result_circle_min_radius", r.circleMinRadius, false},
                {"result_circle_max_radius", r.circleMaxRadius, false},
                {"result_circle_arc_angle_degrees", r.circleArcAngleDegrees, false}};
    }
    return {{"result_fit_quality", r.fitQuality, false},
            {"result_line_angle_degrees", r.lineAngleDegrees, true},
            {"result_line_length", r.lineLength, false},
            {"result_line_worst_point_distance", r.lineWorstPointDistance, false}};
}

int ProfileShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    bool verdict = true;
    for (const TestedValue& v : testedValues()) {
        const bool holds = v.angular ? EvaluateAngularCondition(conditions, teach, v.name, v.value) != 0
                                     : plainConditionPasses(conditions, v.name, v.value, teach);
        // The condition is evaluated in its own statement above, so a failure does not stop the
        // later ones from being evaluated. If the fit quality fails and the radius holds, the
        // verdict stays false and the remaining conditions still get their turn.
        verdict = holds && verdict;
    }
    pass = verdict;
    return 0;
}

// Angles are stored like the other values here; the angular rule matters for comparing, not for
// showing the measured number.
void ProfileShim::UpdateTest(std::list<TestCondition>* conditions)
{
    for (const TestedValue& v : testedValues()) {
        updateCondition(conditions, v.name, v.value);
    }
}

int ProfileShim::ResetResults()
{
    m_tool->ResetResults();
    return 0;
}

int ProfileShim::ResetAnnotations()
{
    m_tool->ResetAnnotations();
    return 0;
}

int ProfileShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    auto copy = std::make_unique<ProfileSnapshot>();
    copy->params = *m_tool->GetParamsPtr();
    // The ribbon stays the tool's.
    copy->params.roi = nullptr;
    // Copies the record as it stands, so for a moment the copy names the tool's annotation buffer
    // without a use of its own.
    copy->results = *m_tool->GetResultsPtr();
    ProfileToolResults& results = copy->results;
    // Registers the copy's use of the shared annotation, which the snapshot's destructor later
    // gives back. Without this step that destructor would give back a use belonging to the tool.
    shareCopiedAnnotation(results.annotationBuffer, results.annotationValid, results.annotationSize,
                          "ProfileToolResults");
    copy->stats = *m_tool->GetStatsPtr();
    // Taken before the move, because copy is empty afterwards and the order in which arguments are
    // evaluated is not fixed. The snapshot object itself does not move in memory, so the address
    // stays good.
    const ProfileToolParams* params = &copy->params;
    return handOverSnapshot(snapshot, std::move(copy), params);
}

}  // namespace lmsx
