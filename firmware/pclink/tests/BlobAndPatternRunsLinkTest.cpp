// The blob run and the two pattern searches over the command port: the PC
// client lays out each request and the reply it expects with python's struct
// from the message tables, the reply's fields coming from the same tool run
// through its own interface on the same image; requests that break their
// layouts and runs outside snap-on-request answer their zero-filled refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "pclink/tests/ToolRunTestSupport.h"
#include "runtime/rootwork/ROIData.h"
#include "tools/inspection/BlobTool.h"
#include "tools/pattern/GeoTool.h"
#include "tools/pattern/PatternFindTool.h"
#include "tools/inspection/tests/ColourImageSource.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/console.h"

namespace lmsx::test::blob_and_pattern_runs_link_test {
namespace {

using tool_run_support::hex;
using tool_run_support::jsonList;

// The frame size here bounds the regions built by regionOf and sizes the colour picture. The
// hard-coded boxes and shapes below are placed inside 640 by 480, so a smaller scene would mean
// moving them too.
constexpr int kSceneW = 640;
constexpr int kSceneH = 480;
// The taught patch: 64 x 64, textured, copied at both centres.
constexpr int kPatchHalf = 32;
// Index 0 is the taught copy: the default pattern and geometric regions are built round (170,
// 160). The copy at (420, 300) is there to be found. Moving either one means checking the search
// boxes, the match counts the tests assert and the empty box of the no-match case.
constexpr int kPatchX[2] = {170, 420};
constexpr int kPatchY[2] = {160, 300};

// A number as JSON with every bit kept (a negative zero too).
std::string num(double value)
{
    // "%.17g" would print a negative zero as "-0", which Python's json reads as the integer 0, so
    // the sign bit would be lost before struct packs it. "-0.0" is read as a float and keeps it.
    if (value == 0.0 && std::signbit(value)) {
        return "-0.0";
    }
    char text[40];
    // Seventeen significant digits bring any double back exactly, and floats widen to double
    // without loss, so the client packs the same bits. Values must be finite: "inf" and "nan" as
    // printf writes them are not accepted by the JSON reader.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string nums(std::initializer_list<double> values)
{
    std::string text = "[";
    for (double value : values) {
        // A size above 1 means that something already follows the opening bracket, so a comma is
        // due. An empty list comes out as "[]". The other list builders here use the same test.
        if (text.size() > 1) {
            text += ',';
        }
        text += num(value);
    }
    return text + "]";
}

// The patch's grey value at (u, v) from its centre: no symmetry, soft
// spots and a ramp, well below the bright blobs.
double patchValue(double u, double v)
{
    struct Spot {
        double u, v, sigma, amplitude;
    };
    static const Spot kSpots[] = {{-14, -10, 6, 60}, {12, -16, 4, -50}, {8, 14, 8, 45}, {-18, 18, 3, -55}};
    // The ramp alone runs from 71.6 at (-32, 32) to 148.4 at (32, -32). With the spots added the
    // patch still stays under the blob dialog's default threshold of 200, so patches do not turn
    // into bright blobs.
    double value = 110.0 + 0.8 * u - 0.4 * v;
    for (const Spot& s : kSpots) {
        value += s.amplitude * std::exp(-((u - s.u) * (u - s.u) + (v - s.v) * (v - s.v)) / (2.0 * s.sigma * s.sigma));
    }
    return value;
}

// Two patches and three bright blobs (a disc, a bar and a small disc) on a
// gently waving background.
unsigned char sceneValue(int x, int y)
{
    // The background stays between 40 and 80. The patches overwrite it and the blobs overwrite
    // both, so the order of these steps decides what wins if shapes are ever moved onto each
    // other.
    double value = 60.0 + 20.0 * std::sin(x * 0.031) * std::cos(y * 0.043);
    for (int i = 0; i < 2; ++i) {
        if (std::abs(x - kPatchX[i]) <= kPatchHalf && std::abs(y - kPatchY[i]) <= kPatchHalf) {
            value = patchValue(x - kPatchX[i], y - kPatchY[i]);
        }
    }
    const auto inDisc = [x, y](int cx, int cy, int r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
    // The blob tests depend on these sizes in pixels: the large disc covers 1257, the small disc
    // 197 and the bar 51 by 16, which is 816. Changing a radius or an edge can push a blob across
    // the area limits that the tests set.
    if (inDisc(540, 90, 20) || inDisc(300, 420, 8) || (x >= 60 && x <= 110 && y >= 390 && y <= 405)) {
        value = 230.0;
    }
    return static_cast<unsigned char>(std::lround(std::clamp(value, 1.0, 254.0)));
}

// One region-list entry: shape, four integers, three floats.
struct RegionItem {
    // Zero makes a rectangle and any other value an ellipse, as addItems reads it. The four
    // integers are then passed on in order as the first four members of the matching ROIData
    // shape.
    int32_t shape;
    int32_t a, b, c, d;
    float pivotX, pivotY, angle;
    std::string json() const
    {
        // The floats come from nums with its opening bracket cut off, so its closing bracket ends
        // the whole entry. The default blob region gives "[0,20,20,620,460," followed by "0,0,0]".
        return "[" + std::to_string(shape) + "," + std::to_string(a) + "," + std::to_string(b) + "," +
               std::to_string(c) + "," + std::to_string(d) + "," + nums({pivotX, pivotY, angle}).substr(1);
    }
};

std::string regionsJson(const std::vector<RegionItem>& items)
{
    std::string text = "[";
    for (const RegionItem& item : items) {
        if (text.size() > 1) {
            text += ',';
        }
        text += item.json();
    }
    return text + "]";
}

// The region through the rasteriser's own calls: the first entry defines
// it, the others are masks.
void addItems(ROIData& region, const std::vector<RegionItem>& items)
{
    // Position carries meaning: swapping the first entry with a later one turns a mask into the
    // region itself. An empty list makes no call at all and leaves the region as it was
    // constructed.
    for (size_t i = 0; i < items.size(); ++i) {
        const RegionItem& it = items[i];
        if (it.shape == 0) {
            ROIData::RECTANGLE r{it.a, it.b, it.c, it.d, it.pivotX, it.pivotY, it.angle};
            i == 0 ? region.SetROI(&r) : region.AddMask(&r);
        } else {
            ROIData::ELLIPSE e{it.a, it.b, it.c, it.d, it.pivotX, it.pivotY, it.angle};
            i == 0 ? region.SetROI(&e) : region.AddMask(&e);
        }
    }
}

ROIData* regionOf(const std::vector<RegionItem>& items)
{
    // Each call allocates a new region, so two parameter records never share one, and masks added
    // to one record's region leave the others unchanged.
    auto* region = new ROIData(tagRECT{0, 0, kSceneW, kSceneH});
    addItems(*region, items);
    return region;
}

// ---- Blob run ----

struct ProbeItem {
    // In the request a probe becomes nine numbers: the three tolerances, a fixed zero, the four
    // box edges and another fixed zero. The box edges become the two corners of an unrotated
    // rectangle in the tool's record.
    uint16_t hue;
    uint8_t saturation, intensity;
    int32_t left, top, right, bottom;
};

// The default is a filter that is switched off and has the widest finite limits. Infinities would
// not do here, because num has to write the limits as JSON numbers.
struct RangeItem {
    int32_t use = 0;
    float min = -FLT_MAX;
    float max = FLT_MAX;
};

// The settings of the PC's blob dialog, as the request carries them.
struct BlobSettings {
    uint32_t minSize = 10;
    uint32_t maxSize = 100000;
    uint8_t threshold = 200;
    uint8_t reject = 255;
    uint8_t type = BLOB_BRIGHT;
    uint8_t discardEdges = 0;
    std::vector<RegionItem> regions = {{0, 20, 20, 620, 460, 0, 0, 0}};
    uint8_t thresholdType = BLOB_THRESHOLD_ABSOLUTE;
    uint8_t adaptiveHigh = 0;
    uint8_t adaptiveLow = 0;
    uint8_t fillHoles = 0;
    uint32_t maxHole = 0;
    uint8_t optionalStats = 1;
    uint8_t annotate = 0;
    std::vector<uint8_t> morphology;
    uint8_t remoteTeach = 0;
    uint8_t smoothing = 0;
    std::vector<ProbeItem> probes;
    int32_t find = 0;
    float reference[2] = {0, 0};
    float angle = 0;
    int32_t useArea = 0;
    int32_t areaMin = INT32_MIN;
    int32_t areaMax = INT32_MAX;
    RangeItem ranges[8];
    int32_t sortOrder = 0;
    int32_t sortDirection = 0;

    std::string json() const
    {
        std::ostringstream out;
        // The unary plus promotes the uint8_t fields to int. Without it the stream would write
        // them as characters, so a threshold of 200 would become a raw byte and break the JSON.
        out << "{\"min_size\":" << minSize << ",\"max_size\":" << maxSize << ",\"threshold\":" << +threshold
            << ",\"reject\":" << +reject << ",\"type\":" << +type << ",\"discard_edges\":" << +discardEdges
            << ",\"regions\":" << regionsJson(regions) << ",\"threshold_type\":" << +thresholdType
            << ",\"adaptive_high\":" << +adaptiveHigh << ",\"adaptive_low\":" << +adaptiveLow
            << ",\"fill_holes\":" << +fillHoles << ",\"max_hole\":" << maxHole
            << ",\"optional_stats\":" << +optionalStats << ",\"annotate\":" << +annotate
            << ",\"morphology\":" << jsonList(morphology) << ",\"remote_teach\":" << +remoteTeach
            << ",\"smoothing\":" << +smoothing << ",\"probes\":[";
        for (size_t i = 0; i < probes.size(); ++i) {
            const ProbeItem& p = probes[i];
            out << (i ? "," : "") << "[" << p.hue << "," << +p.saturation << "," << +p.intensity << ",0," << p.left
                << "," << p.top << "," << p.right << "," << p.bottom << ",0]";
        }
        // force_absolute and rotation go out as fixed zeros and have no setting here, so these
        // tests cannot vary them. params() does not assign them either.
        out << "],\"filters\":{\"find\":" << find << ",\"reference\":" << nums({reference[0], reference[1]})
            << ",\"angle\":" << num(angle) << ",\"force_absolute\":0,\"rotation\":0,\"use_area\":" << useArea
            << ",\"area_min\":" << areaMin << ",\"area_max\":" << areaMax << ",\"ranges\":[";
        for (int i = 0; i < 8; ++i) {
            out << (i ? "," : "") << "[" << ranges[i].use << "," << num(ranges[i].min) << "," << num(ranges[i].max)
                << "]";
        }
        out << "],\"sort_order\":" << sortOrder << ",\"sort_direction\":" << sortDirection << "}}";
        return out.str();
    }

    // The tool's record as the request fills it; regions new each time.
    TY_BLOB_TOOL_PARAMS params() const
    {
        TY_BLOB_TOOL_PARAMS p;
        p.min_blob_size = static_cast<int32_t>(minSize);
        p.max_blob_size = static_cast<int32_t>(maxSize);
        p.threshold = threshold;
        p.reject_level = reject;
        p.blob_type = type;
        p.discard_edge_blobs = discardEdges != 0;
        // The region is built afresh by the same addItems order that the request's list describes:
        // the first entry is the region, the rest are masks cut from it.
        p.region = regionOf(regions);
        p.blob_threshold_type = thresholdType;
        p.adaptive_high = adaptiveHigh;
        p.adaptive_low = adaptiveLow;
        p.fill_holes = fillHoles != 0;
        p.max_hole_size = static_cast<int32_t>(maxHole);
        p.compute_optional_stats = optionalStats != 0;
        p.generate_annotation = annotate != 0;
        for (uint8_t op : morphology) {
            p.morphology_operations.push_back(static_cast<MorphologyOperation>(op));
        }
        p.remote_teach_enabled = remoteTeach != 0;
        p.apply_smoothing = smoothing != 0;
        for (const ProbeItem& item : probes) {
            ColorProbe probe;
            probe.tolerance = HSIPixel{static_cast<int16_t>(item.hue), item.saturation, item.intensity};
            probe.roi = new RectangularROI(FloatCartesianPoint(static_cast<float>(item.left), static_cast<float>(item.top)),
                                           FloatCartesianPoint(static_cast<float>(item.right), static_cast<float>(item.bottom)),
                                           0.0f);
            p.color_probes.push_back(probe);
        }
        p.reference_image_available = 1;
        p.find = find;
        p.reference_point = Point{reference[0], reference[1]};
        p.reference_angle = angle;
        p.use_area = useArea;
        p.area_min = areaMin;
        p.area_max = areaMax;
        // The three tables run in parallel and follow the order of the request's ranges list, so
        // index i must mean the same measure in all of them. For example, ranges[0] = {1, 20,
        // 1000} switches on the perimeter filter from 20 to 1000, and ranges[7] is the largest
        // radius.
        double* mins[] = {&p.perimeter_min, &p.compactness_min, &p.major_axis_length_min, &p.minor_axis_length_min,
                          &p.major_axis_angle_min, &p.eccentricity_min, &p.minradius_min, &p.maxradius_min};
        double* maxs[] = {&p.perimeter_max, &p.compactness_max, &p.major_axis_length_max, &p.minor_axis_length_max,
                          &p.major_axis_angle_max, &p.eccentricity_max, &p.minradius_max, &p.maxradius_max};
        int32_t* uses[] = {&p.use_perimeter, &p.use_compactness, &p.use_major_axis_length, &p.use_minor_axis_length,
                           &p.use_major_axis_angle, &p.use_eccentricity, &p.use_min_radius, &p.use_max_radius};
        for (int i = 0; i < 8; ++i) {
            *uses[i] = ranges[i].use;
            *mins[i] = ranges[i].min;
            *maxs[i] = ranges[i].max;
        }
        p.sort_order = sortOrder;
        p.sort_direction = sortDirection;
        return p;
    }
};

// Writes the area as an integer and then 18 numbers in a fixed order: centre, bounding box, six
// shape measures, two radii and the two radius positions. The list is positional, so reordering it
// here would shift values into the wrong fields on the client's side. Leading bracket handling is
// as in RegionItem::json.
std::string blobRecord(const TY_BLOB_DATA& b)
{
    return "[" + std::to_string(b.area) + "," +
           nums({b.location.x, b.location.y, b.boundingBox[0], b.boundingBox[1], b.boundingBox[2], b.boundingBox[3],
                 b.perimeter, b.compactness, b.majorAxisLength, b.minorAxisLength, b.majorAxisAngle, b.eccentricity,
                 b.minRadius, b.maxRadius, b.minRadiusPosition.x, b.minRadiusPosition.y, b.maxRadiusPosition.x,
                 b.maxRadiusPosition.y})
               .substr(1);
}

// ---- Pattern find ----

struct PatternSettings {
    std::vector<uint16_t> search = {60, 60, 520, 400};
    uint16_t type = 1;
    uint16_t count = 5;
    uint16_t acceptance = 70;
    uint16_t tolerance = 0;
    uint16_t rotation = 1;
    // This count goes into the request alone. params() always builds exactly one region, so
    // raising it to 2 changes what the link is asked without changing the expected matches.
    uint16_t regionsNamed = 1;
    RegionItem region = {0, kPatchX[0] - kPatchHalf, kPatchY[0] - kPatchHalf, kPatchX[0] + kPatchHalf,
                         kPatchY[0] + kPatchHalf, 0, 0, 0};

    std::string json() const
    {
        return "{\"search\":" + jsonList(search) + ",\"type\":" + std::to_string(type) + ",\"count\":" +
               std::to_string(count) + ",\"acceptance\":" + std::to_string(acceptance) + ",\"tolerance\":" +
               std::to_string(tolerance) + ",\"rotation\":" + std::to_string(rotation) + ",\"regions\":" +
               std::to_string(regionsNamed) + ",\"region\":" + region.json() + "}";
    }

    TY_PATTERN_FIND_TOOL_PARAMS params() const
    {
        TY_PATTERN_FIND_TOOL_PARAMS p;
        p.pattern_region = regionOf({region});
        p.search_left = search[0];
        p.search_top = search[1];
        p.search_right = search[2];
        p.search_bottom = search[3];
        p.search_type = type;
        // The record holds eight bits where the request holds sixteen, so settings above 255 would
        // wrap here: 300 would become 44. The values used in the tests stay below that.
        p.search_count = static_cast<uint8_t>(count);
        p.acceptance_level = static_cast<uint8_t>(acceptance);
        p.acceptance_level_tolerance = static_cast<uint8_t>(tolerance);
        p.enable_rotation = rotation != 0;
        p.generate_status_and_search_level = 1;
        p.top_search_level = 0;
        p.inspection_number = -1;
        return p;
    }
};

// ---- Geometric find ----

struct GeoSettings {
    // The default box spans both patches in full: they cover x 138 to 202 with y 128 to 192, and x
    // 388 to 452 with y 268 to 332. That is why the counting case expects two matches.
    std::vector<int32_t> search = {90, 90, 500, 380};
    int32_t type = GEO_SEARCH_COUNT;
    int32_t count = 5;
    int32_t acceptance = 60;
    float scales[2] = {1.0f, 1.0f};
    int32_t adaptive = 1;
    int32_t threshold = 6;
    // The PC's limits: counter-clockwise then clockwise, in degrees.
    int32_t ccw = -10;
    int32_t cw = 40;
    int32_t maxTime = 20000;
    // The second entry is a mask from (178, 168) to (200, 190), lying within the taught patch.
    // Dropping it with resize(1) gives the unmasked case.
    std::vector<RegionItem> regions = {
        {0, kPatchX[0] - kPatchHalf, kPatchY[0] - kPatchHalf, kPatchX[0] + kPatchHalf, kPatchY[0] + kPatchHalf, 0, 0, 0},
        {0, kPatchX[0] + 8, kPatchY[0] + 8, kPatchX[0] + kPatchHalf - 2, kPatchY[0] + kPatchHalf - 2, 0, 0, 0}};

    std::string json() const
    {
        std::ostringstream out;
        // The edge lengths, the allow flags and the brightness limits are literals here and are
        // repeated in params(). Change them in both places, or the two runs will differ.
        out << "{\"search\":" << jsonList(search) << ",\"type\":" << type << ",\"count\":" << count
            << ",\"acceptance\":" << acceptance << ",\"scales\":" << nums({scales[0], scales[1]})
            << ",\"adaptive\":" << adaptive << ",\"threshold\":" << threshold << ",\"ccw\":" << ccw << ",\"cw\":" << cw
            << ",\"extra_length\":5,\"extra\":1,\"missing_length\":5,\"missing\":1,\"reference_length\":5"
            << ",\"upper\":250,\"lower\":3,\"max_time\":" << maxTime << ",\"regions\":" << regionsJson(regions) << "}";
        return out.str();
    }

    TY_GEO_TOOL_PARAMS params() const
    {
        TY_GEO_TOOL_PARAMS p;
        p.search_roi_left = search[0];
        p.search_roi_top = search[1];
        p.search_roi_right = search[2];
        p.search_roi_bottom = search[3];
        p.search_type = type;
        p.search_count = count;
        p.acceptance_level = acceptance;
        p.min_scaling_factor = scales[0];
        p.max_scaling_factor = scales[1];
        p.using_adaptive_threshold = adaptive;
        p.fixed_threshold = threshold;
        // The request's range changes sign for the tool, so its two ends trade places. With ccw =
        // -10 and cw = 40 the record gets a clockwise limit of 10 and a counter-clockwise limit of
        // -40, which turns the range from -10 to 40 into -40 to 10.
        p.rotation_degree_cw = -ccw;
        p.rotation_degree_ccw = -cw;
        p.min_extra_edge_length = 5;
        p.allow_extra_edge = 1;
        p.min_missing_edge_length = 5;
        p.allow_missing_edges = 1;
        p.min_reference_edge_length = 5;
        p.brightness_limit_upper = 250;
        p.brightness_limit_lower = 3;
        p.max_time_ms = maxTime;
        p.local_minima_mode = 2;
        p.inspection_number = -1;
        p.ref_image_name[0] = '\0';
        p.generate_edge_list = 1;
        p.roi_mask_segments_ptr = regionOf(regions);
        // Starts from the first region and masks out the already masked one, which leaves just the
        // area the masks cover. roi_mask_segments_ptr must therefore be complete before this step,
        // and the region list must hold at least one entry because front() is used.
        p.mask_only_segments_ptr = regionOf({regions.front()});
        p.mask_only_segments_ptr->AddMask(p.roi_mask_segments_ptr);
        return p;
    }
};

// One case of the client: the request's fields, how it is cut or
// lengthened, and the reply's fields (none for a refusal).
struct LinkCase {
    std::string what;
    std::string kind;
    uint32_t id;
    uint32_t replyId;
    int32_t status;
    std::string request;
    std::string reply;     // JSON object, empty for a refusal
    // This text is pasted in just before the closing brace, so a non-empty value must begin with
    // its own comma, as in ",\"cut\":187".
    std::string shaping;   // further JSON members: "set", "cut", "extra", "tag", "length"

    std::string json() const
    {
        // The strings are joined without escaping, so a case name containing a quote or a
        // backslash would break the JSON. An empty reply leaves out the "reply" member altogether
        // instead of sending an empty one.
        return "{\"what\":\"" + what + "\",\"kind\":\"" + kind + "\",\"id\":" + std::to_string(id) +
               ",\"reply_id\":" + std::to_string(replyId) + ",\"status\":" + std::to_string(status) +
               ",\"request\":" + request + (reply.empty() ? "" : ",\"reply\":" + reply) + shaping + "}";
    }
};

class BlobAndPatternRunsLinkTest : public tool_run_support::ToolRunTest {
protected:
    void SetUp() override
    {
        ToolRunTest::SetUp();
        // The scene is painted again for every test, and it has to be complete before showPicture
        // is called.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                images.gray.pixels[y * kW + x] = sceneValue(x, y);
        showPicture();
    }

    void runCases(const std::vector<LinkCase>& cases) { runTable("blob_and_pattern_client.py", "runs", cases); }

    // The blob tool's own run and the reply fields it gives.
    std::string blobReply(const BlobSettings& settings, size_t* blobCount = nullptr)
    {
        TY_BLOB_TOOL_PARAMS p = settings.params();
        BlobTool tool(nullptr);
        tool.initialize(p);
        tool.execute(&p.trans_rot);
        hal->resetTemplate();
        const TY_BLOB_TOOL_RESULTS& r = *tool.get_results_ptr();
        if (blobCount != nullptr) {
            *blobCount = r.blobs.size();
        }
        std::vector<uint8_t> annotation;
        // The annotation is sized first and then encoded into a buffer of exactly that length.
        // When none was asked for, or the tool has none, the buffer stays empty and so does the
        // hex text.
        if (p.generate_annotation != 0 && tool.getAnnotation() != nullptr) {
            annotation.resize(tool.getAnnotation()->computeEncodedLength());
            EXPECT_TRUE(tool.getAnnotation()->encode(annotation.data(), static_cast<uint32_t>(annotation.size())));
        }
        std::string blobs = "[";
        for (const TY_BLOB_DATA& b : r.blobs) {
            blobs += (blobs.size() > 1 ? "," : "") + blobRecord(b);
        }
        std::string probes = "[";
        // The average colours are read from the parameter record's probes and not from the
        // results, so p must outlive the run. Hue goes through uint16_t because the reply's field
        // is unsigned: a hue of -1 would be written as 65535.
        for (const ColorProbe& probe : p.color_probes) {
            probes += (probes.size() > 1 ? ",[" : "[") + std::to_string(static_cast<uint16_t>(probe.averageColor.hue)) +
                      "," + std::to_string(probe.averageColor.saturation) + "," +
                      std::to_string(probe.averageColor.intensity) + "]";
        }
        // Nine flags, area first and then the eight measures in the same order as the ranges. They
        // are copied into ints so that the list holds 0 and 1.
        const bool flags[] = {r.filtered_by_area,           r.filtered_by_perimeter,         r.filtered_by_compactness,
                              r.filtered_by_major_axis_length, r.filtered_by_minor_axis_length,
                              r.filtered_by_major_axis_angle, r.filtered_by_eccentricity,     r.filtered_by_min_radius,
                              r.filtered_by_max_radius};
        return "{\"total\":" + std::to_string(r.total_area_for_all_blobs) + ",\"largest\":" +
               blobRecord(r.largest_blob) + ",\"smallest\":" + blobRecord(r.smallest_blob) +
               ",\"largest_index\":" + std::to_string(r.largest_blob_index) + ",\"smallest_index\":" +
               std::to_string(r.smallest_blob_index) + ",\"success\":" + std::to_string(r.success) +
               ",\"threshold\":" + std::to_string(r.actual_threshold) + ",\"status\":" + std::to_string(r.status) +
               ",\"blobs\":" + blobs + "],\"probes\":" + probes + "],\"annotation\":\"" + hex(annotation) +
               "\",\"flags\":" + jsonList(std::vector<int>(std::begin(flags), std::end(flags))) + "}";
    }

    // The pattern find tool's own run and the reply fields it gives.
    std::string patternReply(const PatternSettings& settings, size_t* matchCount = nullptr)
    {
        TY_PATTERN_FIND_TOOL_PARAMS p = settings.params();
        PatternFindTool tool(nullptr);
        // A zero from initialize means failure, and the tool is then not executed. The reply is
        // still built from whatever the results hold, so a failed set-up is compared over the link
        // as well. geoReply works the same way.
        if (tool.initialize(p) != 0) {
            tool.execute(&p.identity_trans_rot);
        }
        hal->resetTemplate();
        const TY_PATTERN_FIND_TOOL_RESULTS& r = *tool.get_results_ptr();
        if (matchCount != nullptr) {
            *matchCount = r.matches.size();
        }
        std::string matches = "[";
        // The angle comes before the position in each match, and the client receives the values by
        // position. An empty match list leaves "[]".
        for (const NGC_POINT_F& m : r.matches) {
            if (matches.size() > 1) {
                matches += ',';
            }
            matches += nums({m.angle, m.x, m.y, m.ngc_percent});
        }
        return "{\"success\":" + std::to_string(r.success) + ",\"level\":" + std::to_string(r.search_level) +
               ",\"status\":" + std::to_string(r.status_mask) + ",\"min\":" +
               std::to_string(r.match_acceptance_level_range_min) + ",\"max\":" +
               std::to_string(r.match_acceptance_level_range_max) + ",\"tx\":" + num(r.trans_rot.translation_x) +
               ",\"ty\":" + num(r.trans_rot.translation_y) + ",\"matches\":" + matches + "]}";
    }

    // The geometric find tool's own run and the reply fields it gives.
    std::string geoReply(const GeoSettings& settings, size_t* matchCount = nullptr)
    {
        TY_GEO_TOOL_PARAMS p = settings.params();
        GeoTool tool(nullptr);
        if (tool.initialize(p) != 0) {
            tool.execute(&p.abs_trans_rot_data);
        }
        hal->resetTemplate();
        const TY_GEO_TOOL_RESULTS& r = *tool.get_results_ptr();
        if (matchCount != nullptr) {
            *matchCount = r.matches.size();
        }
        std::string matches = "[";
        for (const GEO_MATCH_POINT& m : r.matches) {
            matches += (matches.size() > 1 ? "," : "") +
                       nums({m.angle, m.x, m.y, m.percent, m.scale, static_cast<double>(m.aux),
                             static_cast<double>(m.extra_edges), static_cast<double>(m.missing_edges),
                             static_cast<double>(m.oof)});
        }
        std::string edges = "[";
        // Edges are written row first, then column, which is y before x and so the reverse of the
        // matches above.
        for (const EDGE_LOCATION& e : tool.GetAnnotations()) {
            edges += (edges.size() > 1 ? ",[" : "[") + std::to_string(e.row) + "," + std::to_string(e.column) + "," +
                     std::to_string(e.strength) + "]";
        }
        // The adaptive flag and the upper brightness limit are taken from the tool's own
        // parameters after the run, not from the settings, so a value the tool changed would show
        // up in the expected reply.
        const TY_GEO_SEARCH_PARAMETERS& used = *tool.get_params_ptr();
        return "{\"success\":" + std::to_string(r.success) + ",\"min\":" + std::to_string(r.min_match_percent) +
               ",\"max\":" + std::to_string(r.max_match_percent) + ",\"status\":" + std::to_string(r.status_mask) +
               ",\"level\":" + std::to_string(r.search_level) + ",\"tx\":" + num(r.relative_trans_rot.translation_x) +
               ",\"ty\":" + num(r.relative_trans_rot.translation_y) + ",\"threshold\":" +
               std::to_string(r.threshold_level) + ",\"after_threshold\":" +
               jsonList(std::vector<int32_t>{r.longest_segment_a, r.longest_segment_b, r.best_match_index}) +
               ",\"angular_resolution\":" + num(r.angular_resolution) + ",\"adaptive\":" +
               std::to_string(used.using_adaptive_threshold) + ",\"upper\":" +
               std::to_string(used.brightness_limit_upper) + ",\"exceeded\":" + std::to_string(r.max_time_exceeded) +
               ",\"after_exceeded\":" + std::to_string(r.local_minima_used) + ",\"matches\":" + matches +
               "],\"edges\":" + edges + "]}";
    }
};

// The first four cases compare full replies and the rest are refusals made by damaging good
// requests. Expected replies are computed while the table is being built, so the direct runs are
// finished before the client starts.
TEST_F(BlobAndPatternRunsLinkTest, BlobRunAnswersWhatTheToolFinds)
{
    BlobSettings holed;
    holed.regions = {{0, 20, 20, 620, 460, 0, 0, 0}, {1, 540, 90, 30, 30, 0, 0, 0}};
    holed.annotate = 1;
    holed.useArea = 1;
    // The small disc covers 197 pixels and the bar 816, so a limit of 300 separates them.
    holed.areaMin = 300;  // the small disc is filtered out
    holed.sortOrder = 1;
    holed.sortDirection = 1;
    size_t found = 0;
    const std::string holedReply = blobReply(holed, &found);
    ASSERT_GE(found, 2u);  // the picture shows what it should

    BlobSettings plain;  // one rectangle, no morphology, no probes
    // From 250 to 1000 the bar's 816 pixels pass, while the small disc's 197 and the large disc's
    // 1257 fall outside.
    plain.minSize = 250;   // the bar only
    plain.maxSize = 1000;
    BlobSettings none;
    // The brightest painted value is 230, so a threshold of 250 leaves no blob. The two probes
    // must still be answered, which covers a reply with an empty blob list and a filled probe
    // list.
    none.threshold = 250;
    none.probes = {{10, 20, 30, 100, 100, 120, 120}, {5, 6, 7, 300, 300, 310, 310}};
    BlobSettings shaped;
    shaped.morphology = {MORPH_OPEN, MORPH_DILATE};
    shaped.discardEdges = 1;
    shaped.thresholdType = BLOB_THRESHOLD_ADAPTIVE;
    shaped.adaptiveLow = 60;
    shaped.adaptiveHigh = 220;
    shaped.ranges[0] = {1, 20.0f, 1000.0f};
    // The offsets belong to the layout. Two 32-bit sizes and four single bytes fill 0 to 11, so
    // the region count sits at byte 12, which one case cuts off and another overwrites with 5. The
    // plain request is 188 bytes long, hence the cut at 187. Adding a field ahead of these points
    // shifts all of them.
    runCases({
        {"a holed rectangle, area-filtered and sorted, with its annotation", "blob", 1133, 1133, 0, holed.json(),
         holedReply, ""},
        {"one rectangle and nothing else", "blob", 1133, 1133, 0, plain.json(), blobReply(plain), ",\"length\":188"},
        {"nothing found, two grey probes", "blob", 1133, 1133, 0, none.json(), blobReply(none), ""},
        {"adaptive threshold, morphology and a perimeter filter", "blob", 1133, 1133, 0, shaped.json(),
         blobReply(shaped), ""},
        {"one byte short", "blob", 1133, 1133, 1, plain.json(), "", ",\"cut\":187"},
        {"one byte over", "blob", 1133, 1133, 1, plain.json(), "", ",\"extra\":1"},
        {"cut before the region count", "blob", 1133, 1133, 1, plain.json(), "", ",\"cut\":12"},
        {"cut inside the region list", "blob", 1133, 1133, 1, holed.json(), "", ",\"cut\":40"},
        {"cut before the probe count", "blob", 1133, 1133, 1, none.json(), "", ",\"cut\":47"},
        {"a region count past the end", "blob", 1133, 1133, 1, plain.json(), "", ",\"set\":[[12,5]]"},
        {"words instead of bytes", "blob", 1133, 1133, 1, plain.json(), "", ",\"tag\":8195"},
    });
}

// The three probe boxes lie inside the three filled squares, in the same order, so an exchanged
// pair of answers would show as a wrong colour. The third square is blue while the first two are
// slightly different reds.
TEST_F(BlobAndPatternRunsLinkTest, ColourBlobRunAnswersTheProbesColoursInOrder)
{
    inspection_test_support::ColourImageSource colour(kSceneW, kSceneH);
    colour.fill(100, 100, 139, 139, RGBPixel(200, 30, 30));
    colour.fill(300, 200, 329, 229, RGBPixel(205, 35, 25));
    colour.fill(450, 300, 479, 329, RGBPixel(30, 30, 200));
    // The grey picture is derived from the colours, so this has to follow the last fill.
    colour.makeGray();
    ActiveImageSource::setCurrent(&colour);
    BlobSettings red;
    red.type = BLOB_COLOR;
    red.probes = {{20, 30, 60, 110, 110, 125, 125}, {20, 30, 60, 305, 205, 320, 220}, {15, 25, 50, 455, 305, 470, 320}};
    size_t found = 0;
    const std::string reply = blobReply(red, &found);
    ASSERT_GE(found, 2u);
    runCases({{"three colour probes", "blob", 1133, 1133, 0, red.json(), reply, ""}});
    // The current source points at a local object, so the fixture's picture is put back before
    // that object goes out of scope.
    ActiveImageSource::setCurrent(&images);
}

// Each match count is checked on the direct run first. Otherwise a scene that no longer shows the
// pattern could still give equal replies on both sides and hide the loss.
TEST_F(BlobAndPatternRunsLinkTest, PatternFindAnswersTheMatchesOfTheTool)
{
    PatternSettings both;
    size_t matches = 0;
    const std::string bothReply = patternReply(both, &matches);
    ASSERT_EQ(matches, 2u);
    PatternSettings twoNamed = both;
    twoNamed.regionsNamed = 2;
    PatternSettings elliptical;
    elliptical.region = {1, kPatchX[0], kPatchY[0], 50, 40, kPatchX[0], kPatchY[0], 30};  // turned about its centre
    elliptical.rotation = 0;
    elliptical.type = 0;
    PatternSettings elsewhere;
    elsewhere.type = 0;
    // This box ends at x = 380, before the second patch starts at 388, and begins at 250, after
    // the first one ends at 202. No part of either copy lies within it. The counter below starts
    // at 1 so that a zero must come from the run.
    elsewhere.search = {250, 20, 380, 130};
    size_t ellipticalMatches = 0;
    const std::string ellipticalReply = patternReply(elliptical, &ellipticalMatches);
    EXPECT_EQ(ellipticalMatches, 1u);
    size_t elsewhereMatches = 1;
    const std::string elsewhereReply = patternReply(elsewhere, &elsewhereMatches);
    EXPECT_EQ(elsewhereMatches, 0u);
    // The full request is 21 elements, so a cut at 20 removes just the last one. Surplus elements
    // are ignored, but missing ones or a wrong element type are refused with status 1.
    runCases({
        {"both copies counted", "pattern", 1152, 1152, 0, both.json(), bothReply, ""},
        {"an elliptical pattern, first match, no rotation", "pattern", 1152, 1152, 0, elliptical.json(),
         ellipticalReply, ""},
        {"no match: 17 bytes", "pattern", 1152, 1152, 0, elsewhere.json(), elsewhereReply, ""},
        {"two regions named, the first one used", "pattern", 1152, 1152, 0, twoNamed.json(), bothReply, ""},
        {"a longer request is read up to its layout", "pattern", 1152, 1152, 0, both.json(), bothReply,
         ",\"extra\":3"},
        {"one element short", "pattern", 1152, 1152, 1, both.json(), "", ",\"cut\":20"},
        {"32-bit elements instead of 16-bit ones", "pattern", 1152, 1152, 1, both.json(), "", ",\"tag\":8211"},
    });
    // twoNamed is the one case that names more than one region, so this console message belongs to
    // it. The run still succeeds with the first region.
    EXPECT_NE(console->text().find("Pattern Tool only allows one ROI\n"), std::string::npos);
}

TEST_F(BlobAndPatternRunsLinkTest, GeometricFindAnswersTheMatchesAndEdgesOfTheTool)
{
    GeoSettings masked;
    size_t matches = 0;
    const std::string maskedReply = geoReply(masked, &matches);
    ASSERT_EQ(matches, 2u);
    GeoSettings whole;
    whole.regions.resize(1);  // no mask: the masks-only region is empty
    whole.type = GEO_SEARCH_FIRST;
    whole.adaptive = 0;
    whole.threshold = 5;
    size_t wholeMatches = 0;
    const std::string wholeReply = geoReply(whole, &wholeMatches);
    EXPECT_EQ(wholeMatches, 1u);
    // Twenty-one words come before the region count, so the count is word 21: a cut at 21 removes
    // it and the set case makes it -1. Two entries of eight words follow, giving 22 + 16 = 38, and
    // a cut at 37 leaves the mask's entry one word short. Requests under 1230 are answered, or
    // refused, with id 1220.
    runCases({
        {"a masked pattern counted", "geo", 1220, 1220, 0, masked.json(), maskedReply, ""},
        {"the second id answers under the first", "geo", 1230, 1220, 0, masked.json(), maskedReply, ""},
        {"an unmasked pattern, fixed threshold", "geo", 1220, 1220, 0, whole.json(), wholeReply, ""},
        {"a longer request is read up to its layout", "geo", 1220, 1220, 0, masked.json(), maskedReply,
         ",\"extra\":2"},
        {"no region count", "geo", 1220, 1220, 1, masked.json(), "", ",\"cut\":21"},
        {"the mask's entry one word short", "geo", 1230, 1220, 1, masked.json(), "", ",\"cut\":37"},
        {"a negative region count", "geo", 1220, 1220, 1, masked.json(), "", ",\"set\":[[21,-1]]"},
        {"16-bit elements instead of words", "geo", 1220, 1220, 1, masked.json(), "", ",\"tag\":8210,\"cut\":4"},
    });
}

// The first three requests are well formed, so their status 3 comes from the snap mode alone. The
// shortened one gets 1 in the same mode, which fixes the order of the two checks.
TEST_F(BlobAndPatternRunsLinkTest, RunsWaitForSnapsOnRequest)
{
    CamTask::Instance()->set_snap_mode(SNAP_AUTOMATIC);
    runCases({
        {"blob", "blob", 1133, 1133, 3, BlobSettings().json(), "", ""},
        {"pattern", "pattern", 1152, 1152, 3, PatternSettings().json(), "", ""},
        {"geo", "geo", 1230, 1220, 3, GeoSettings().json(), "", ""},
        // A request that breaks its layout is refused for it before the modes are read.
        {"short blob", "blob", 1133, 1133, 1, BlobSettings().json(), "", ",\"cut\":100"},
    });
    // CamTask is reached through a shared instance, so the mode would carry over into later code
    // if it were not set back here.
    CamTask::Instance()->set_snap_mode(SNAP_ON_REQUEST);
}

}  // namespace
}  // namespace lmsx::test::blob_and_pattern_runs_link_test
