#pragma once
// The result item of a geometric-find tool: scalar results, the best match
// and the match lists. Text lists follow the list size; the PLC store uses
// the smaller of the list size and the match count and prints a line for
// every directive while the two disagree.
#include <cstdint>

#include "tools/output/CommToolDataRecordItem.h"
#include "tools/pattern/GeoTool.h"

namespace lmsx {

class CommToolDataGeo
    : public CommToolDataSearchRecords<TY_GEO_TOOL_PARAMS, TY_GEO_TOOL_RESULTS, TY_GEO_TOOL_STATS> {
public:
    // The records belong to the tool's binding; any pointer may be null.
    CommToolDataGeo(const TY_GEO_TOOL_PARAMS* params, const TY_GEO_TOOL_RESULTS* results,
                    const TY_GEO_TOOL_STATS* stats);

    int GetMinMatchPercent() const { return m_results->min_match_percent; }
    int GetMaxMatchPercent() const { return m_results->max_match_percent; }
    // Element getters do not check i against the list; point getters answer
    // the scratch point, which the next such call overwrites.
    const Point& GetGeoMatchLocations(int i);
    float GetGeoMatchAngles(int i) const;
    float GetGeoMatchPercents(int i) const { return match(i).percent; }
    float GetGeoMatchScales(int i) const { return match(i).scale; }
    int GetGeoMatchExtraEdges(int i) const { return match(i).extra_edges; }
    int GetGeoMatchMissingEdges(int i) const { return match(i).missing_edges; }
    const Point& GetRotationOrigin();
    float GetBestMatchRotation() const;
    const Point& GetBestMatchLocationPoint() { return GetGeoMatchLocations(0); }
    float GetBestMatchPercent() const { return GetGeoMatchPercents(0); }
    float GetBestMatchScale() const { return GetGeoMatchScales(0); }
    int GetBestMatchExtraEdges() const { return GetGeoMatchExtraEdges(0); }
    int GetBestMatchMissingEdges() const { return GetGeoMatchMissingEdges(0); }
    const Point& GetBestMatchOffset();
    int GetThresholdLevel() const { return m_results->threshold_level; }
    float GetAngularResolution() const { return m_results->angular_resolution; }
    float GetMinScaleUsed() const { return m_results->min_scale_used; }
    float GetMaxScaleUsed() const { return m_results->max_scale_used; }
    int GetMaxTimeExceeded() const { return m_results->max_time_exceeded; }

protected:
    std::span<const RecordRow> rows() const override;
    RecordValue itemValue(TY_COMM_TOOL_TOOL_DATA_ID id, int element) override;

private:
    const GEO_MATCH_POINT& match(int i) const { return m_results->matches[static_cast<size_t>(i)]; }
};

}  // namespace lmsx
