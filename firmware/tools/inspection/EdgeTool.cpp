#include "tools/inspection/EdgeTool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "hal/CamHal.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/BlobToolTypes.h"
#include "vision/ImageProcessing/PathEdgeFinders.h"
#include "vision/Math/CartesianEllipse.h"

namespace lmsx {

namespace {

constexpr double kDegreesToRadians = 0.017453292519944444;

// Edge locations are reported to 0.01 pixel, rounded as blob measures are.
void roundLocations(std::vector<TY_EDGE_ELEMENT>& edges)
{
    for (TY_EDGE_ELEMENT& e : edges) {
        e.x = roundBlobResult(e.x);
        e.y = roundBlobResult(e.y);
    }
}

}  // namespace

void lineStatsEdge(const LineEdgeScan& scan, float* statistics, std::vector<TY_EDGE_ELEMENT>& edges)
{
    int32_t* marks = scan.marks;
    const int32_t n = scan.positions;
    const int32_t w = scan.minEdgeWidth * scan.sampleRate;

    // The start: the first position with at least W positions after the
    // last mark before it. Marks before it lie too close to the line's start.
    int32_t g = 0;
    int32_t start = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (g >= w) {
            start = i;
            break;
        }
        g = marks[i] != 0 ? 1 : g + 1;
    }
    if (start == 0)
        start = -1;

    if (start > 0) {
        // Opposite marks closer than W are dropped in pairs; of a run of one
        // polarity the first mark stays. g counts positions since the last
        // accepted mark (p) plus one.
        int32_t p = 0;
        int32_t gp = 0;
        g += 1;
        for (int32_t i = start + 1; i < n; ++i) {
            ++g;
            const int32_t m = marks[i];
            const bool last = i == n - 1;
            if (m == 0 && !last)
                continue;
            if (m != 0 && marks[p] * m > 0) {
                marks[i] = 0;
                continue;
            }
            float c = 0.0f;
            if (m == 2 || m == -2)
                c += 0.5f;
            if (marks[p] == 2 || marks[p] == -2)
                c -= 0.5f;
            const bool tooClose = m != 0 ? static_cast<float>(g - 1) + c < static_cast<float>(w)
                                         : static_cast<float>(g) + c < static_cast<float>(w);
            if (tooClose) {
                marks[i] = 0;
                marks[p] = 0;
                g += gp;
            } else if (m != 0) {
                gp = g;
                p = i;
                g = 1;
            }
        }
        if (g < w)
            marks[p] = 0;
    }

    int32_t brightToDark = 0;
    int32_t darkToBright = 0;
    int32_t total = 0;
    if (start > 0) {
        for (int32_t i = start; i < n; ++i) {
            const int32_t m = marks[i];
            if (m == 0 || (scan.edgeType == EDGE_DARK_TO_BRIGHT && m < 0) ||
                (scan.edgeType == EDGE_BRIGHT_TO_DARK && m > 0))
                continue;
            const int32_t polarity = (m % 2 != 0) ? m : m / 2;
            const float q = (scan.thresholdSum == 0 && (m == 2 || m == -2)) ? static_cast<float>(i) + 0.5f
                                                                           : static_cast<float>(i);
            const float sign = scan.reversed == 0 ? 1.0f : -1.0f;
            TY_EDGE_ELEMENT e;
            e.polarity = polarity;
            e.x = scan.startX + sign * q * scan.stepX;
            e.y = scan.startY + sign * q * scan.stepY;
            ++total;
            if (polarity == -1)
                ++brightToDark;
            else
                ++darkToBright;
            edges.push_back(e);
        }
    }
    statistics[0] = static_cast<float>(brightToDark);
    statistics[1] = static_cast<float>(darkToBright);
    statistics[2] = static_cast<float>(total);
    statistics[12] = static_cast<float>(scan.thresholdSum);
}

EdgeTool::EdgeTool(const char* name) : LineTool(), BaseTool(name) {}

EdgeTool::~EdgeTool() = default;

void EdgeTool::reset_results()
{
    TY_TRANS_ROT_DATA* const trans = m_results.trans_rot;
    m_results = TY_EDGE_TOOL_RESULTS{};
    m_results.trans_rot = trans;
}

void EdgeTool::clearProfiles()
{
    m_results.edge_locations.clear();
    m_results.line_profile.clear();
    m_results.edge_strength_profile.clear();
    m_results.edge_profile.clear();
}

int32_t EdgeTool::FilterLength(int32_t filterType)
{
    switch (filterType) {
    case FILTER_SMOOTHING_1: return 3;
    case FILTER_SMOOTHING_2: return 7;
    case FILTER_SMOOTHING_3: return 11;
    case FILTER_SMOOTHING_4: return 15;
    case FILTER_SMOOTHING_5: return 19;
    default: return 0;
    }
}

void EdgeTool::fillLineSettings()
{
    int32_t* s = m_lineSettings;
    const TY_EDGE_TOOL_PARAMS& p = m_params;
    set_common_settings(s, LINE_KIND_EDGE, p.start_point, p.end_point, p.sample_rate, p.roi_width, p.detection_type,
                        p.detection_value, p.filter_type);
    s[LS_EDGE_TYPE] = p.edge_type;
    s[LS_MIN_EDGE_WIDTH] = p.min_edge_width;
}

int EdgeTool::initialize()
{
    reset_results();
    m_initialized = false;
    m_params.sample_rate = clamp_sample_rate(m_params.sample_rate);
    if (!m_work.allocate(max_samples)) {
        std::printf("EdgeTool::initialize() ERROR - profile memory not created \n");
        return 0;
    }

    if (m_params.region_type != EDGE_REGION_ARC) {
        fillLineSettings();
        m_initialized = true;
        return 1;
    }

    const FloatCartesianEllipse ellipse(FloatCartesianPoint(m_params.center_x, m_params.center_y),
                                        m_params.x_axle * 0.5, m_params.y_axle * 0.5,
                                        m_params.theta * kDegreesToRadians);
    m_pathRoi.reset();
    m_hwPoints.clear();
    m_hwPointCount = 0;
    m_pathRoi = std::make_unique<EllipticalArcROI>(
        ellipse, static_cast<float>(m_params.start_angle * kDegreesToRadians),
        static_cast<float>(m_params.stop_angle * kDegreesToRadians), m_params.direction_cw, m_params.roi_width,
        m_params.sample_rate);
    m_pathRoi->computePaths();
    // Parameters the region refuses leave it without samples.
    if (m_pathRoi->getWidth() <= 0 || m_pathRoi->getHeight() <= 0) {
        std::printf("EdgeTool::initialize() ERROR - NULL ROI object \n");
        m_pathRoi.reset();
        return 0;
    }
    if (m_useHwAssist != 0 && !loadArcTable()) {
        std::printf("EdgeTool::initialize() ERROR - Unable to load the FPGA HW Assist Memory \n");
        return 0;
    }
    m_initialized = true;
    return 1;
}

bool EdgeTool::loadArcTable()
{
    m_hwPointCount =
        2u * static_cast<uint32_t>(m_pathRoi->getWidth()) * static_cast<uint32_t>(m_pathRoi->getHeight());
    m_hwPoints.assign(m_hwPointCount, 0);
    m_hwHandle = m_hal != nullptr ? m_hal->LoadLineToolHwAssist(*m_pathRoi, m_hwPoints.data()) : 0u;
    if (m_hwHandle == 0)
        m_hwPointCount = 0;
    return m_hwHandle != 0;
}

int EdgeTool::execute(TY_TRANS_ROT_DATA* trans)
{
    TY_TRANS_ROT_DATA* record = trans ? trans : &m_params.trans_rot;
    return m_params.region_type == EDGE_REGION_ARC ? ExecuteEdgeToolVC(record) : ExecuteEdgeTool(record);
}

int32_t EdgeTool::maxStrength(const std::vector<int32_t>& strengths) const
{
    int32_t largest = 0;
    int32_t smallest = 0;
    for (int32_t v : strengths) {
        if (v < -255 || v > 255) {
            std::printf("EdgeTool::execute() - Error, invalid edge strength: %d \n", static_cast<int>(v));
            continue;
        }
        largest = std::max(largest, v);
        smallest = std::min(smallest, v);
    }
    return std::max(largest, -smallest);
}

int EdgeTool::ExecuteEdgeTool(TY_TRANS_ROT_DATA* trans)
{
    if (!m_initialized) {
        m_results.success = 0;
        return 0;
    }
    StartTiming();
    clearProfiles();

    if (scan_line(trans, m_lineGeometry, m_lineSettings, m_work, &m_results.edge_locations) != 0) {
        reset_results();
        return 0;
    }
    const int32_t positions = std::min(m_lineSettings[LS_SAMPLES], static_cast<int32_t>(m_work.marks.size()));
    const int32_t summed = std::max(m_lineSettings[LS_ROWS], 1);
    LineEdgeScan scan{m_work.marks.data(),
                      positions,
                      m_params.min_edge_width,
                      m_params.sample_rate,
                      m_params.edge_type,
                      m_lineSettings[LS_THRESHOLD],
                      m_lineSettings[LS_REVERSED],
                      static_cast<float>(m_lineGeometry[LG_X0]),
                      static_cast<float>(m_lineGeometry[LG_Y0]),
                      static_cast<float>(m_lineGeometry[LG_STEP_X]),
                      static_cast<float>(m_lineGeometry[LG_STEP_Y])};
    lineStatsEdge(scan, m_work.stats.data(), m_results.edge_locations);

    m_results.line_profile.reserve(static_cast<size_t>(positions));
    for (int32_t i = 0; i < positions; ++i)
        m_results.line_profile.push_back(static_cast<uint8_t>(m_work.profile[static_cast<size_t>(i)] / summed));
    m_results.max_edge_strength = 0;
    if (m_params.detection_type == EDGE_DETECT_STRENGTH) {
        std::vector<int32_t> strengths;
        strengths.reserve(static_cast<size_t>(positions));
        for (int32_t i = 0; i < positions; ++i) {
            const int32_t v = m_work.strength[static_cast<size_t>(i)] / summed;
            strengths.push_back(v);
            m_results.edge_strength_profile.push_back(static_cast<int16_t>(v));
            m_results.edge_profile.push_back(static_cast<uint8_t>(m_work.marks[static_cast<size_t>(i)]));
        }
        m_results.max_edge_strength = maxStrength(strengths);
    }
    m_results.bright_to_dark_edge_count = static_cast<int32_t>(m_work.stats[0]);
    m_results.dark_to_bright_edge_count = static_cast<int32_t>(m_work.stats[1]);
    m_results.total_edge_count = static_cast<int32_t>(m_work.stats[2]);
    m_results.delta_x = static_cast<float>(m_lineGeometry[LG_STEP_X]);
    m_results.delta_y = static_cast<float>(m_lineGeometry[LG_STEP_Y]);
    m_results.success = 1;
    roundLocations(m_results.edge_locations);
    m_results.execution_time = ComputeExecutionTime();
    return 1;
}

int EdgeTool::ExecuteEdgeToolVC(TY_TRANS_ROT_DATA* trans)
{
    if (!m_initialized) {
        std::printf("EdgeTool::ExecuteEdgeToolVC() ERROR - tool not initialized \n");
        m_results.success = 0;
        return 0;
    }
    StartTiming();
    clearProfiles();
    const bool ok = m_useHwAssist != 0 ? RunToolFPGA(trans) : RunTool(trans);
    if (!ok) {
        reset_results();
        return 0;
    }
    m_results.execution_time = ComputeExecutionTime();
    return 1;
}

bool EdgeTool::RunToolFPGA(TY_TRANS_ROT_DATA* trans)
{
    const PointTransform transform = MakePointTransform(*trans);
    if (!m_initialized || m_pathRoi == nullptr) {
        std::printf("EdgeTool::RunTool() ERROR - not initialized \n");
        m_results.success = 0;
        return false;
    }
    const int32_t samples = m_pathRoi->getWidth();
    const int32_t paths = m_pathRoi->getHeight();
    const std::unique_ptr<unsigned char[]> buffer(
        new (std::nothrow) unsigned char[static_cast<size_t>(samples) * static_cast<size_t>(paths) + 16]());
    if (!buffer) {
        std::printf("EdgeTool::RunToolFPGA() - Unable to malloc image buf \n");
        m_results.success = 0;
        return false;
    }
    Image<unsigned char> sampled(samples, paths, buffer.get(), false);
    placeArc(transform);
    int32_t width = 0;
    int32_t height = 0;
    if (m_hal == nullptr)
        return false;
    m_hal->getCurrentFov(width, height);
    if (!m_pathRoi->fitsWithinFOV(0, width - 1, 0, height - 1))
        return false;
    if (m_hal->RunLineToolHwAssist(m_hwHandle, m_hwPointCount, transform, sampled) != 0) {
        std::printf("EdgeTool::RunTool() ERROR - Line Tool HW assist failed \n");
        m_results.success = 0;
        return false;
    }
    return findEdgesInSamples(sampled);
}

bool EdgeTool::RunTool(TY_TRANS_ROT_DATA* trans)
{
    if (!m_initialized) {
        std::printf("EdgeTool::RunTool() ERROR - not initialized \n");
        m_results.success = 0;
        return false;
    }
    if (m_pathRoi == nullptr) {
        std::printf("EdgeTool::RunTool() ERROR - NULL ROI pointer \n");
        return false;
    }
    placeArc(MakePointTransform(*trans));
    ActiveImageSource* source = ActiveImageSource::current();
    const Image<unsigned char>* gray = source ? source->getGrayImage() : nullptr;
    int32_t width = 0;
    int32_t height = 0;
    if (gray == nullptr || !source->getCurrentFov(width, height) ||
        !m_pathRoi->fitsWithinFOV(0, width - 1, 0, height - 1))
        return false;
    Image<unsigned char> sampled;
    if (!SampleAlongPaths(*gray, *m_pathRoi, sampled)) {
        std::printf("EdgeTool::RunTool() - Error sampling along paths \n");
        return false;
    }
    return findEdgesInSamples(sampled);
}

void EdgeTool::placeArc(const PointTransform& transform)
{
    m_pathRoi->applyTransform(transform);
    m_pathRoi->StoreTform(transform);
}

bool EdgeTool::findEdgesInSamples(const Image<unsigned char>& sampled)
{
    PathProfile profile;
    CreateLineProfile(sampled, profile);
    if (profile.count <= 0) {
        std::printf("EdgeTool::RunTool() ERROR - Empty line profile \n");
        return false;
    }
    FindEdges(profile);
    return true;
}

void EdgeTool::FindEdges(PathProfile& profile)
{
    SmoothLineProfile(profile, FilterLength(m_params.filter_type));
    PathProfile strength;
    PathProfile edges;
    const int32_t value = m_params.detection_value;
    switch (m_params.detection_type) {
    case EDGE_DETECT_ABSOLUTE:
        FindEdgesFromLineProfile(profile, edges, value);
        applied_level = value;
        break;
    case EDGE_DETECT_RELATIVE: {
        const int32_t* begin = profile.values.get();
        const auto [low, high] = std::minmax_element(begin, begin + profile.count);
        const int32_t range = *high - *low;
        const int32_t threshold = range > 10 ? *low + (range * value + 50) / 100 : -100;
        FindEdgesFromLineProfile(profile, edges, threshold);
        applied_level = threshold;
        break;
    }
    case EDGE_DETECT_STRENGTH:
        FindEdgesFromEdgeStrengthProfile(profile, strength, edges, value, m_params.sample_rate);
        DilateAndThinLocationProfile(edges, m_params.sample_rate == 1 ? 1 : 2);
        applied_level = value;
        break;
    default:
        std::printf("EdgeTool::RunTool() ERROR - Invalid detection type (%d) \n",
                    static_cast<int>(m_params.detection_type));
        edges.resize(profile.count);
        break;
    }
    VCEdgeToolParams params;
    params.minimumSpacing = m_params.min_edge_width;
    params.edgeWidth = m_params.sample_rate;
    params.polarity = m_params.edge_type;
    VCEdgeToolResults summary;
    std::vector<VCEdge> found;
    VCEdgeFind(edges, *m_pathRoi, params, summary, found);
    std::vector<TY_EDGE_ELEMENT> located;
    located.reserve(found.size());
    for (const VCEdge& e : found)
        located.push_back(TY_EDGE_ELEMENT{e.polarity, e.x, e.y});
    int32_t counts[3] = {summary.fallingEdgeCount, summary.risingEdgeCount, summary.edgeCount};
    PopulateResultStructs(profile, strength, edges, located, counts);
}

void EdgeTool::PopulateResultStructs(const PathProfile& line, const PathProfile& strength, const PathProfile& edges,
                                     const std::vector<TY_EDGE_ELEMENT>& found, int32_t counts[3])
{
    for (int32_t i = 0; i < line.count; ++i)
        m_results.line_profile.push_back(static_cast<uint8_t>(line[i]));
    m_results.edge_locations.insert(m_results.edge_locations.end(), found.begin(), found.end());
    m_results.max_edge_strength = 0;
    if (m_params.detection_type == EDGE_DETECT_STRENGTH) {
        std::vector<int32_t> strengths;
        for (int32_t i = 0; i < strength.count; ++i) {
            strengths.push_back(strength[i]);
            m_results.edge_strength_profile.push_back(static_cast<int16_t>(strength[i]));
            m_results.edge_profile.push_back(static_cast<uint8_t>(i < edges.count ? edges[i] : 0));
        }
        m_results.max_edge_strength = maxStrength(strengths);
    }
    m_results.bright_to_dark_edge_count = counts[0];
    m_results.dark_to_bright_edge_count = counts[1];
    m_results.total_edge_count = counts[2];
    m_results.delta_x = 0.0f;
    m_results.delta_y = 0.0f;
    m_results.success = 1;
    roundLocations(m_results.edge_locations);
}

void EdgeTool::reload_FPGA()
{
    if (!m_initialized || m_params.region_type != EDGE_REGION_ARC || m_useHwAssist == 0)
        return;
    if (m_pathRoi == nullptr) {
        std::printf("EdgeTool::reload_FPGA() ERROR - NULL ROI object \n");
        return;
    }
    m_pathRoi->applyTransform(PointTransform());
    if (!loadArcTable()) {
        std::printf("EdgeTool::reload_FPGA() ERROR - Unable to load the FPGA HW Assist Memory \n");
        m_initialized = false;
        // A tool that cannot run answers no earlier run's results either.
        reset_results();
    }
}

bool EdgeTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int)
{
    const TY_EDGE_TOOL_RESULTS& r = m_results;
    return lookup_int_result(id, value, r.success,
                             {{TR_RESULT_BRIGHT_TO_DARK_EDGE_COUNT, r.bright_to_dark_edge_count},
                              {TR_RESULT_DARK_TO_BRIGHT_EDGE_COUNT, r.dark_to_bright_edge_count},
                              {TR_RESULT_TOTAL_EDGE_COUNT, r.total_edge_count},
                              {TR_RESULT_MAX_EDGE_STRENGTH, r.max_edge_strength}},
                             [](TY_COMM_TOOL_TOOL_DATA_ID unknown) {
                                 printInvalidResult("ERROR EdgeTool::GetResult() - Invalid int result id: %d (%s) \n",
                                                    TT_EDGE, unknown);
                             });
}

bool EdgeTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int, bool)
{
    if (m_results.success == 0)
        return false;
    if (id == TR_RESULT_EXECUTION_TIME) {
        value = static_cast<float>(m_results.execution_time / 10.0);
        return true;
    }
    printInvalidResult("ERROR EdgeTool::GetResult() - Invalid float result id: %d (%s)\n", TT_EDGE, id);
    return false;
}

bool EdgeTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc)
{
    if (m_results.success == 0)
        return false;
    if (id != TR_RESULT_EDGE_LOCATIONS) {
        printInvalidResult("ERROR EdgeTool::GetResult() - Invalid POINT result id: %d (%s) \n", TT_EDGE, id);
        return false;
    }
    if (index < 0) {
        std::printf("ERROR GeoTool::GetResult() - TCL syntax error, invalid array index (%d) \n", index);
        return false;
    }
    if (static_cast<size_t>(index) >= m_results.edge_locations.size())
        return false;
    const TY_EDGE_ELEMENT& e = m_results.edge_locations[static_cast<size_t>(index)];
    tagFPOINT p{e.x, e.y};
    if (rwc)
        m_converter.locationToRwc(p.x, p.y);
    value = p;
    return true;
}

bool EdgeTool::GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size)
{
    if (id != TR_RESULT_EDGE_LOCATIONS) {
        size = 0;
        std::printf("ERROR EdgeTool::GetArraySize() - Result is not an array \n");
        return false;
    }
    size = static_cast<int>(m_results.edge_locations.size());
    return true;
}

int EdgeTool::GetMeasureLocation(Point& location, unsigned long which, TY_TRANS_ROT_DATA*& trans, bool)
{
    location = Point{};
    trans = m_results.trans_rot;
    if (m_results.success == 0 || which < 1 || which > m_results.edge_locations.size())
        return 1;
    const TY_EDGE_ELEMENT& e = m_results.edge_locations[which - 1];
    location = Point{static_cast<double>(e.x), static_cast<double>(e.y)};
    return 0;
}

}  // namespace lmsx
