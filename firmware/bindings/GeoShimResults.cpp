// The geometric find binding's result keys, test conditions, measured values
// and statistics.
#include <tcl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bindings/GeoShim.h"
#include "bindings/ShimValues.h"
#include "bindings/TCLWrapper.h"

namespace lmsx {

namespace {

// "{", one piece per counted match separated by a blank, "}".
template <class Piece>
std::string matchList(const TY_GEO_TOOL_RESULTS& r, Piece piece)
{
    // An empty list gives "{}", and two matches with pieces a and b give "{a b}".
    std::string text = "{";
    // Stops at the shorter of the list and match_count: a count of 3 with five entries writes
    // three, a count of 7 with five entries writes five. The comparison is signed, so a negative
    // count writes nothing instead of turning into a huge unsigned bound.
    for (size_t i = 0; i < r.matches.size() && static_cast<int64_t>(i) < r.match_count; ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += piece(r.matches[i]);
    }
    return text + "}";
}

// The match a condition's index chooses (1 the first), or null.
const GEO_MATCH_POINT* indexedMatch(const TY_GEO_TOOL_RESULTS& r, const TestCondition& condition)
{
    const int32_t index = condition.elementIndex;
    // Index 1 gives matches[0]; 0, a negative index and one past the end of the list give null.
    // The test for 1 comes first, so the cast to size_t does not see a negative number. The bound
    // is the length of the list, not match_count.
    return index >= 1 && static_cast<size_t>(index) <= r.matches.size() ? &r.matches[static_cast<size_t>(index) - 1]
                                                                         : nullptr;
}

// The plain values, in the order the conditions are checked.
struct PlainValue {
    const char* name;
    // A pointer to member, so that one loop can read each row's field out of the results with
    // r.*value.
    int32_t TY_GEO_TOOL_RESULTS::*value;
};
// EvaluateTest() and UpdateTest() both walk this table, so a row added here is checked and also
// written back to the conditions.
constexpr PlainValue kPlainValues[] = {
    {"result_match_count", &TY_GEO_TOOL_RESULTS::match_count},
    {"result_extra_edges_total", &TY_GEO_TOOL_RESULTS::extra_edges_total},
    {"result_min_extra_edges", &TY_GEO_TOOL_RESULTS::min_extra_edges},
    {"result_max_extra_edges", &TY_GEO_TOOL_RESULTS::max_extra_edges},
    {"result_missing_edges_total", &TY_GEO_TOOL_RESULTS::missing_edges_total},
    {"result_min_missing_edges", &TY_GEO_TOOL_RESULTS::min_missing_edges},
    {"result_max_missing_edges", &TY_GEO_TOOL_RESULTS::max_missing_edges},
};

// The per-match values a condition chooses by its index.
struct MatchValue {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; the
    // edge counts are turned into float so that all rows share one signature.
    float (*value)(const GEO_MATCH_POINT&);
    bool ownLimits;  // the condition's limits in every mode, never the toleranced ones
};
// Only result_match_percents has ownLimits set: its check passes true to withinConditionLimits()
// outside a teach as well, where the two edge rows pass the teach flag.
const MatchValue kMatchValues[] = {
    {"result_match_extra_edges", [](const GEO_MATCH_POINT& m) { return static_cast<float>(m.extra_edges); }, false},
    {"result_match_missing_edges", [](const GEO_MATCH_POINT& m) { return static_cast<float>(m.missing_edges); },
     false},
    {"result_match_percents", [](const GEO_MATCH_POINT& m) { return m.percent; }, true},
};

using GeoResults = TY_GEO_TOOL_RESULTS;

// The best match is the first of the list; without a match its values are zeros.
GEO_MATCH_POINT bestMatch(const GeoResults& r) { return r.matches.empty() ? GEO_MATCH_POINT{} : r.matches.front(); }

void geoShimResultsAnswerText(Tcl_Interp* interp, const std::string& text) { setStringResult(interp, text.c_str()); }

// Each row pairs a key with the function that writes its answer. Location, percent, scale and
// edges of the best match come from the first list entry, so without a match they read as zeros,
// and result_match_count is what tells this from a real value. The offset, the rotation origin and
// the rotation are fields of the results themselves and do not go through bestMatch().
const ResultKey<GeoResults> kGeoShimResultsResultKeys[] = {
    {"result_success", false, [](Tcl_Interp* i, const GeoResults& r) { setIntResult(i, r.success); }},
    {"result_execution_time", false, [](Tcl_Interp* i, const GeoResults& r) { setIntResult(i, r.execution_time); }},
    {"result_max_time_exceeded", false,
     [](Tcl_Interp* i, const GeoResults& r) { setIntResult(i, r.max_time_exceeded); }},
    {"result_status_mask", true, [](Tcl_Interp* i, const GeoResults& r) { setIntResult(i, r.status_mask); }},
    {"result_match_count", true, [](Tcl_Interp* i, const GeoResults& r) { setIntResult(i, r.match_count); }},
    {"result_min_match_percent", true,
     [](Tcl_Interp* i, const GeoResults& r) { setIntResult(i, r.min_match_percent); }},
    {"result_max_match_percent", true,
     [](Tcl_Interp* i, const GeoResults& r) { setIntResult(i, r.max_match_percent); }},
    {"result_threshold_level", true, [](Tcl_Interp* i, const GeoResults& r) { setIntResult(i, r.threshold_level); }},
    {"result_search_level", true, [](Tcl_Interp* i, const GeoResults& r) { setIntResult(i, r.search_level); }},
    {"result_best_match_location_point", false,
     [](Tcl_Interp* i, const GeoResults& r) { geoShimResultsAnswerText(i, pointText(bestMatch(r).x, bestMatch(r).y)); }},
    {"result_best_match_percent", false,
     [](Tcl_Interp* i, const GeoResults& r) { setDoubleResult(i, bestMatch(r).percent); }},
    {"result_best_match_scale", false,
     [](Tcl_Interp* i, const GeoResults& r) { setDoubleResult(i, bestMatch(r).scale); }},
    {"result_best_match_extra_edges", false,
     [](Tcl_Interp* i, const GeoResults& r) { setDoubleResult(i, bestMatch(r).extra_edges); }},
    {"result_best_match_missing_edges", false,
     [](Tcl_Interp* i, const GeoResults& r) { setDoubleResult(i, bestMatch(r).missing_edges); }},
    {"result_best_match_offset_point", false,
     [](Tcl_Interp* i, const GeoResults& r) { geoShimResultsAnswerText(i, pointText(r.best_match_offset_x, r.best_match_offset_y)); }},
    {"result_rotation_origin", false,
     [](Tcl_Interp* i, const GeoResults& r) {
         geoShimResultsAnswerText(i, pointText(r.relative_trans_rot.rotation_origin_x, r.relative_trans_rot.rotation_origin_y));
     }},
    {"result_best_match_rotation", false,
     [](Tcl_Interp* i, const GeoResults& r) { setDoubleResult(i, r.relative_trans_rot.rotation_in_degrees); }},
    {"result_match_locations", true,
     [](Tcl_Interp* i, const GeoResults& r) {
         geoShimResultsAnswerText(i, matchList(r, [](const GEO_MATCH_POINT& m) { return pointText(m.x, m.y); }));
     }},
    {"result_match_angles", true,
     [](Tcl_Interp* i, const GeoResults& r) {
         geoShimResultsAnswerText(i, matchList(r, [](const GEO_MATCH_POINT& m) {
                        char angle[64];
                        // Two decimals, so 12.346 is written as 12.35. The largest float has 39
                        // digits before the point, and 64 characters hold them with sign, point,
                        // decimals and terminator.
                        std::snprintf(angle, sizeof angle, "%.2f", static_cast<double>(m.angle));
                        return std::string(angle);
                    }));
     }},
    {"result_match_profile", true,
     [](Tcl_Interp* i, const GeoResults& r) { setNewedStringResult(i, Shim::Vector2String(r.matches)); }},
};

}  // namespace

bool GeoShim::answerResult(Tcl_Interp* interp, const char* key, bool setting)
{
    return answerResultKey(interp, key, setting, kGeoShimResultsResultKeys, *m_results);
}

// Leaves the verdict in pass alone; the return value is 0 for a failed test too. A failed
// condition does not end the loops, so the remaining conditions are still looked at.
int GeoShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    const TY_GEO_TOOL_RESULTS& r = *m_results;
    pass = true;
    for (const PlainValue& plain : kPlainValues) {
        if (!plainConditionPasses(conditions, plain.name, static_cast<float>(r.*plain.value), teach)) {
            pass = false;
        }
    }
    for (const MatchValue& indexed : kMatchValues) {
        TestCondition condition;
        // A condition that is absent, or whose enabled is not exactly 1, is passed over and cannot
        // fail the test.
        if (!GetSpecificCondition(conditions, indexed.name, condition) || condition.enabled != 1) {
            continue;
        }
        const GEO_MATCH_POINT* match = indexedMatch(r, condition);
        // An enabled condition on a match that was not found fails: index 3 with two matches gives
        // null. The null test must stay first because it guards the dereference.
        if (match == nullptr ||
            !withinConditionLimits(condition, indexed.value(*match), teach || indexed.ownLimits)) {
            pass = false;
        }
    }
    // This condition has no limits to compare: once enabled, any nonzero flag fails the test.
    TestCondition timed;
    if (GetSpecificCondition(conditions, "result_max_time_exceeded", timed) && timed.enabled == 1 &&
        r.max_time_exceeded != 0) {
        pass = false;
    }
    return 0;
}

// Writes the last run's values into the conditions through the same two tables as EvaluateTest(),
// so a condition shows the value it was judged by.
void GeoShim::UpdateTest(std::list<TestCondition>* conditions)
{
    const TY_GEO_TOOL_RESULTS& r = *m_results;
    for (const PlainValue& plain : kPlainValues) {
        updateCondition(conditions, plain.name, r.*plain.value);
    }
    for (const MatchValue& indexed : kMatchValues) {
        TestCondition condition;
        // Unlike in EvaluateTest(), enabled is not asked, so a disabled condition gets its value
        // too.
        if (GetSpecificCondition(conditions, indexed.name, condition)) {
            // When the index chooses no match, the condition is not updated and keeps the value it
            // had.
            if (const GEO_MATCH_POINT* match = indexedMatch(r, condition)) {
                updateCondition(conditions, indexed.name, indexed.value(*match));
            }
        }
    }
}

void GeoShim::update_stats()
{
    const TY_GEO_TOOL_RESULTS& r = *m_results;
    TY_GEO_TOOL_STATS& s = m_stats;
    // Taken before the flag is set at the end. On the first run it tells widenStatistic() that the
    // pairs hold no earlier run, so the initial contents of m_stats do not count as a minimum or
    // maximum.
    const bool first = !m_stats_started;
    widenStatistic(s.exec_time_min, s.exec_time_max, r.execution_time, first);
    widenStatistic(s.match_count_min, s.match_count_max, r.match_count, first);
    // The angle pair takes the run's smallest and largest angle.
    widenStatistic(s.match_angle_min, s.match_angle_max, r.match_angle_min, first);
    // False even on the first run: the call above has already started the pair, and starting it
    // again would lose the smallest angle. A first run with angles from -5 to 12 thus leaves -5
    // and 12.
    widenStatistic(s.match_angle_min, s.match_angle_max, r.match_angle_max, false);
    widenStatistic(s.extra_edges_total_min, s.extra_edges_total_max, r.extra_edges_total, first);
    widenStatistic(s.min_extra_edges_min, s.min_extra_edges_max, r.min_extra_edges, first);
    widenStatistic(s.max_extra_edges_min, s.max_extra_edges_max, r.max_extra_edges, first);
    widenStatistic(s.missing_edges_total_min, s.missing_edges_total_max, r.missing_edges_total, first);
    widenStatistic(s.min_missing_edges_min, s.min_missing_edges_max, r.min_missing_edges, first);
    widenStatistic(s.max_missing_edges_min, s.max_missing_edges_max, r.max_missing_edges, first);
    m_stats_started = true;
}

}  // namespace lmsx
