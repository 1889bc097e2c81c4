// The one-shot runs of the barcode, colour-match, average-colour, bead and
// profile tools over the command port. The python peer builds each request
// with struct from the message layout and lays out the reply it expects
// from the results the same tool gives through its own interface on the
// same image; short, miscounted and longer requests and refusals are
// checked against their zero-filled arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/CamTask.h"
#include "pclink/tests/ToolRunTestSupport.h"
#include "runtime/rootwork/ROIData.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/AverageColorTool.h"
#include "tools/inspection/BarcodeTool.h"
#include "tools/inspection/BeadTool.h"
#include "tools/inspection/ColorMatchTool.h"
#include "tools/inspection/ProfileTool.h"
#include "tools/inspection/tests/GreyImageSource.h"
#include "vxworks/console.h"
#include "vision/ImageProcessing/ColorAnalysis.h"
#include "vision/ImageProcessing/ROI/CircularRibbon.h"
#include "vision/ImageProcessing/ROI/EllipticalROI.h"
#include "vision/ImageProcessing/ROI/LinearRibbon.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vision/Math/CartesianEllipse.h"

namespace lmsx::test::symbol_colour_path_runs_test {
namespace {

using tool_run_support::hex;
using tool_run_support::real;

// Checks tool runs by comparing the answer over the port with a run straight through the tool's
// class. The request helpers write a request as JSON, and the result helpers run the tool here and
// write its figures as JSON. PeerCase joins the two, and runAll() hands the table to the python
// peer. Both runs read the picture that is current at the time, so a test has to show its picture
// first, work out the results next and call runAll() before it changes the picture.
constexpr const char* kPeer = "symbol_colour_path_peer.py";

// JSON text is built through streams: joining string temporaries trips
// the compiler's overflow warnings in optimised builds.

// A JSON array of items already in JSON.
std::string list(const std::vector<std::string>& items)
{
    // Items go in as they are, so strings among them must already carry their quotes; no items
    // give [].
    std::ostringstream out;
    out << '[';
    for (size_t i = 0; i < items.size(); ++i) {
        out << (i ? "," : "") << items[i];
    }
    out << ']';
    return out.str();
}

// A JSON array of numbers.
template <typename T>
std::string numbers(const std::vector<T>& values)
{
    std::vector<std::string> items;
    for (const T& value : values) {
        // A double holds each 32-bit integer and each float exactly, so neither loses digits on
        // this way; a 64-bit integer could lose some past 2^53.
        items.push_back(real(static_cast<double>(value)));
    }
    return list(items);
}

// A JSON object written member by member.
class Json {
public:
    Json& raw(const char* name, const std::string& json)
    {
        // The first member opens the brace and later ones bring a comma: number("count", 2) and
        // then raw("types", "[1]") leave {"count":2,"types":[1] in the stream, with the brace
        // still open. The value must be finished JSON.
        m_out << (m_empty ? "{\"" : ",\"") << name << "\":" << json;
        m_empty = false;
        return *this;
    }
    Json& number(const char* name, double value) { return raw(name, real(value)); }
    std::string text() const
    {
        // The closing brace goes on a copy, so members can still be added afterwards; an object
        // without members gives {}.
        std::ostringstream out;
        out << (m_empty ? "{" : m_out.str()) << '}';
        return out.str();
    }

private:
    std::ostringstream m_out;
    bool m_empty = true;
};

// Adds no escapes, which suits the hex digits it is given here; a text with a quote or a backslash
// would break the JSON.
std::string quoted(const std::string& text)
{
    std::ostringstream out;
    out << '"' << text << '"';
    return out.str();
}

// One case for the peer: the run, its request fields, how the request is
// cut or lengthened, and the reply expected (fields of the tool's own run,
// or the refusal that the status word brings).
struct PeerCase {
    std::string what;
    std::string run;
    std::string request;  // JSON object of the layout's fields
    // In the tables below 0 goes with a run that is answered, 1 with a request of the wrong
    // length, count or tag, 2 with a bead tool that does not initialise, and 3 with a run asked
    // for in automatic snap mode.
    int32_t status = 0;
    // Stays null for a refusal, as there are no figures to compare.
    std::string result = "null";  // JSON object of the reply's fields
    // Elements are the units of the run's array: words for the barcode and colour-match runs,
    // bytes for the others.
    int cut = 0;                  // elements dropped from the end
    int extra = 0;                // zero elements appended
    std::string tag = "null";     // another variant tag than the run's

    std::string json() const
    {
        std::ostringstream out;
        // The name and the run get their quotes here and are not escaped; request, result and tag
        // are pasted in as JSON, so tag is either null or a bare number.
        out << "{\"what\":\"" << what << "\",\"run\":\"" << run << "\",\"request\":" << request
            << ",\"status\":" << status << ",\"result\":" << result << ",\"cut\":" << cut << ",\"extra\":" << extra
            << ",\"tag\":" << tag << "}";
        return out.str();
    }
};

PeerCase refused(const std::string& what, const std::string& run, const std::string& request, int32_t status,
                 int cut = 0)
{
    // The members not listed keep their defaults, so the result stays null and nothing is added to
    // the request.
    PeerCase c{what, run, request, status};
    c.cut = cut;
    return c;
}

// The request sent with another variant tag than its run's.
PeerCase withTag(PeerCase c, int tag)
{
    c.tag = std::to_string(tag);
    return c;
}

// A request longer than its layout, by `extra` zero elements.
PeerCase withExtra(PeerCase c, int extra)
{
    c.extra = extra;
    return c;
}

// Encodes in two steps: the annotation tells its length, the buffer is sized to it, and encode()
// fills it. A null annotation gives an empty string in quotes. A failed encode is reported, but
// the bytes still go into the result.
template <typename Annotation>
std::string annotationHex(const Annotation* annotation)
{
    std::vector<uint8_t> bytes;
    if (annotation != nullptr) {
        bytes.resize(annotation->computeEncodedLength());
        EXPECT_TRUE(annotation->encode(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
    return quoted(hex(bytes));
}

std::string pointJson(const Point& p) { return numbers(std::vector<double>{p.x, p.y}); }

// The default bead path comes out as [[100,240],[500,240]].
std::string pointsJson(const std::vector<Point>& points)
{
    std::vector<std::string> items;
    for (const Point& p : points) {
        items.push_back(pointJson(p));
    }
    return list(items);
}

// ---- Barcode ----

// The settings words 0-16 of a barcode request: the whole picture, view and
// colour either, two symbols, robust decoding, grades on.
const std::vector<int32_t> kBarcodeSettings = {0, 0, 639, 479, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 1, 0};

// The declared count is written apart from the list, so a request can claim more or fewer
// symbologies than it carries, such as -1 for a list of one.
std::string barcodeRequest(const std::vector<int32_t>& types, int32_t declared)
{
    return Json()
        .raw("settings", numbers(kBarcodeSettings))
        .number("count", declared)
        .raw("types", numbers(types))
        .text();
}

// The plain form, in which the count agrees with the list.
std::string barcodeRequest(const std::vector<int32_t>& types)
{
    return barcodeRequest(types, static_cast<int32_t>(types.size()));
}

using QualityGetter = float (BarcodeToolData::*)() const;

// The print-quality record in the reply's word order, read through the
// symbol's getters.
std::vector<QualityGetter> qualityOrder(TY_BARCODE_TYPE type)
{
    using D = BarcodeToolData;
    switch (type) {
    case BARCODE_DATAMATRIX:
        // The grades do not follow the order of the values: here the values run fixed pattern, QZ,
        // grid, and the grades run grid, fixed pattern, QZ. The list is written as bare numbers,
        // so position is all that tells them apart and a getter must not be moved.
        return {&D::Get_Quality_Symbol_Contrast, &D::Get_Quality_Axial_Nonuniformity,
                &D::Get_Quality_Fixed_Pattern_Damage, &D::Get_Quality_QZ_Damage, &D::Get_Quality_Grid_Nonuniformity,
                &D::Get_Quality_Unused_Error_Correction, &D::Get_Quality_Vertical_Print_Growth,
                &D::Get_Quality_Horizontal_Print_Growth, &D::Get_Quality_Symbol_Contrast_Grade,
                &D::Get_Quality_Axial_Nonuniformity_Grade, &D::Get_Quality_Grid_Nonuniformity_Grade,
                &D::Get_Quality_Fixed_Pattern_Damage_Grade, &D::Get_Quality_QZ_Damage_Grade,
                &D::Get_Quality_Unused_Error_Correction_Grade, &D::Get_Quality_Modulation_Grade,
                &D::Get_Quality_Decode_Grade, &D::Get_Quality_Overall_Grade};
    case BARCODE_PDF417:
        return {&D::Get_Quality_Symbol_Contrast, &D::Get_Quality_Min_Reflectance, &D::Get_Quality_Max_Reflectance,
                &D::Get_Quality_Global_Threshold, &D::Get_Quality_Min_Edge_Contrast, &D::Get_Quality_Modulation,
                &D::Get_Quality_Defects, &D::Get_Quality_Decodability, &D::Get_Quality_Width_Height_Proportion,
                &D::Get_Quality_Unused_Error_Correction, &D::Get_Quality_Decode_Grade,
                &D::Get_Quality_Symbol_Contrast_Grade, &D::Get_Quality_Min_Reflectance_Grade,
                &D::Get_Quality_Min_Edge_Contrast_Grade, &D::Get_Quality_Modulation_Grade,
                &D::Get_Quality_Defects_Grade, &D::Get_Quality_Decodability_Grade,
                &D::Get_Quality_Unused_Error_Correction_Grade, &D::Get_Quality_Overall_Grade};
    // Unlike the other two lists, this one goes on after the overall grade with three more values.
    case BARCODE_LINEAR:
        return {&D::Get_Quality_Symbol_Contrast, &D::Get_Quality_Min_Reflectance, &D::Get_Quality_Max_Reflectance,
                &D::Get_Quality_Global_Threshold, &D::Get_Quality_Min_Edge_Contrast, &D::Get_Quality_Modulation,
                &D::Get_Quality_Defects, &D::Get_Quality_Decodability, &D::Get_Quality_Decode_Grade,
                &D::Get_Quality_Symbol_Contrast_Grade, &D::Get_Quality_Min_Reflectance_Grade,
                &D::Get_Quality_Min_Edge_Contrast_Grade, &D::Get_Quality_Modulation_Grade,
                &D::Get_Quality_Defects_Grade, &D::Get_Quality_Decodability_Grade, &D::Get_Quality_Overall_Grade,
                &D::Get_Quality_Rb_ECmin, &D::Get_Quality_Rs_ECmin, &D::Get_Quality_ERN_max};
    // Another symbology has no record here, and its quality list is empty.
    default: return {};
    }
}

std::string symbolJson(const BarcodeToolData& s)
{
    // The buffer gets its size from the symbol first, and get_barcode_data() is then told that
    // size.
    std::vector<uint8_t> data(static_cast<size_t>(s.get_number_barcode_data_elements_read()));
    s.get_barcode_data(data.data(), data.size());
    const TY_BARCODE_COORDINATES corners = s.get_coordinates();
    std::vector<float> quality;
    for (QualityGetter getter : qualityOrder(s.get_barcode_type())) {
        // The list holds pointers to member functions, so each is called on this symbol in turn.
        quality.push_back((s.*getter)());
    }
    return Json()
        .number("type", s.get_barcode_type())
        .raw("data", quoted(hex(data)))
        .raw("corners", numbers(std::vector<float>(corners.xy, corners.xy + 8)))
        .raw("dimensions", numbers(std::vector<int32_t>{s.m_2dDimension.rows, s.m_2dDimension.columns}))
        .raw("quality", numbers(quality))
        .number("symbol_type", s.get_symbol_type())
        .number("read_status", s.get_read_status())
        .text();
}

// ---- Colour ----

// A shape of the rasteriser's record: shape, four integers, three floats.
struct RegionEntry {
    // 0 is a rectangle; regionOf() takes another value as an ellipse.
    int32_t shape;
    int32_t integers[4];
    float floats[3];
};

std::string regionEntriesJson(const std::vector<RegionEntry>& entries)
{
    std::vector<std::string> items;
    for (const RegionEntry& e : entries) {
        // Eight numbers in one flat list, such as [1,300,240,60,40,0,0,0] for the hole in the
        // first colour-match case.
        items.push_back(numbers(std::vector<double>{static_cast<double>(e.shape), static_cast<double>(e.integers[0]),
                                                    static_cast<double>(e.integers[1]),
                                                    static_cast<double>(e.integers[2]),
                                                    static_cast<double>(e.integers[3]), e.floats[0], e.floats[1],
                                                    e.floats[2]}));
    }
    return list(items);
}

// The first entry becomes the region and later ones masks cut out of it, so their order matters.
// Without entries the result is a region that was given the field of view and no shape. It is
// created with new and returned as a bare pointer, which colourMatchResult() puts in the tool's
// parameters.
ROIData* regionOf(const std::vector<RegionEntry>& entries, const tagRECT& fov)
{
    auto* region = new ROIData(fov);
    for (size_t i = 0; i < entries.size(); ++i) {
        const RegionEntry& e = entries[i];
        if (e.shape == 0) {
            ROIData::RECTANGLE r{e.integers[0], e.integers[1], e.integers[2], e.integers[3],
                                 e.floats[0],   e.floats[1],   e.floats[2]};
            i == 0 ? region->SetROI(&r) : region->AddMask(&r);
        } else {
            ROIData::ELLIPSE r{e.integers[0], e.integers[1], e.integers[2], e.integers[3],
                               e.floats[0],   e.floats[1],   e.floats[2]};
            i == 0 ? region->SetROI(&r) : region->AddMask(&r);
        }
    }
    return region;
}

// An area-region record: shape, a, b, c, d and the rotation in degrees.
struct AreaRecord {
    int32_t shape;
    // For shape 0 these are two opposite corners; for an ellipse a and b are the centre, c and d
    // the full width and height.
    int32_t a, b, c, d;
    float rotation;
};

std::string areaRecordsJson(const std::vector<AreaRecord>& records)
{
    std::vector<std::string> items;
    for (const AreaRecord& r : records) {
        items.push_back(numbers(std::vector<double>{static_cast<double>(r.shape), static_cast<double>(r.a),
                                                    static_cast<double>(r.b), static_cast<double>(r.c),
                                                    static_cast<double>(r.d), r.rotation}));
    }
    return list(items);
}

// The area region a record stands for, built from the region classes
// directly (no rotation in these cases).
AreaROI* areaOf(const AreaRecord& r)
{
    // The test is for 0 alone, so another shape would come out as an ellipse; beadResult() leaves
    // unknown shapes out before it calls this.
    if (r.shape == 0) {
        return new RectangularROI(FloatCartesianPoint(static_cast<float>(r.a), static_cast<float>(r.b)),
                                  FloatCartesianPoint(static_cast<float>(r.c), static_cast<float>(r.d)));
    }
    // The larger semi-axis first: an upright ellipse turns a quarter back.
    const float semiX = static_cast<float>(r.c) / 2.0f;
    const float semiY = static_cast<float>(r.d) / 2.0f;
    // For a record 40 wide and 120 high semiX is 20 and semiY 60, so the ellipse is made with
    // semi-axes 60 and 20 and turned by -90 degrees, about -1.571 radians. Equal axes do not count
    // as upright and stay unturned.
    const bool upright = semiY > semiX;
    const float turn = upright ? -90.0f * 0.017453292f : 0.0f;
    const FloatCartesianPoint centre(static_cast<float>(r.a), static_cast<float>(r.b));
    return new EllipticalROI(
        FloatCartesianEllipse(centre, upright ? semiY : semiX, upright ? semiX : semiY, turn));
}

// A colour picture and its grey levels; its size is the field of view.
class ColourPicture : public inspection_test_support::GreyImageSource {
public:
    // Both pictures get the same size, which lets paint() use one index for the two.
    ColourPicture(int32_t width, int32_t height) : GreyImageSource(width, height), rgb(width, height) {}

    // Calls colour(x, y) for every pixel and writes the result to rgb and its grey level to gray,
    // so tools that read either picture see the same scene.
    template <typename Colour>
    void paint(Colour colour)
    {
        for (int32_t y = 0; y < rgb.height; ++y) {
            for (int32_t x = 0; x < rgb.width; ++x) {
                const RGBPixel p = colour(x, y);
                rgb.pixels[y * rgb.width + x] = p;
                gray.pixels[y * rgb.width + x] = computeGrayLevel(p);
            }
        }
    }
    // Points into this object, so the picture must live as long as a tool may read it.
    const Image<RGBPixel>* getRGBImage() override { return &rgb; }

    Image<RGBPixel> rgb;
};

// ---- Bead ----

// The bead's path across the scene, built point by point: GCC 12 takes the
// copy from a braced list of two for a read of uninitialised bytes at -O1.
std::vector<Point> beadPath()
{
    std::vector<Point> points;
    points.push_back(Point{100, 240});
    points.push_back(Point{500, 240});
    return points;
}

struct BeadRequest {
    // Columns 100 to 500 of row 240 lie inside the stretch that drawBead() paints from 60 to 540,
    // so the path starts and ends on the bead.
    std::vector<Point> points = beadPath();
    float span = 60;
    std::vector<AreaRecord> masks;
    float rate = 1;
    int32_t colour = BEAD_DARK_ON_LIGHT;
    // The drawn bead is 10 pixels wide and lies between 6 and 16, while its 24-pixel widening is
    // over the limit.
    float minWidth = 6;
    float maxWidth = 16;
    // With the absolute threshold of 128 the bead at 40 is dark and the background at 220 is
    // light.
    int32_t thresholdType = BEAD_THRESHOLD_ABSOLUTE;
    uint8_t levels[5] = {128, 0, 255, 255, 0};  // absolute, low, high, reject, ignore edges

    // With a point count of its own when `count` is given.
    std::string json(const int32_t* count = nullptr) const
    {
        Json out;
        // A null pointer leaves the count out of the JSON; a value is written even if it does not
        // fit the points.
        if (count != nullptr) {
            out.number("count", *count);
        }
        return out.raw("points", pointsJson(points))
            .number("span", span)
            .raw("masks", areaRecordsJson(masks))
            .number("rate", rate)
            .number("colour", colour)
            .raw("widths", numbers(std::vector<float>{minWidth, maxWidth}))
            .number("threshold_type", thresholdType)
            .raw("levels", numbers(std::vector<int>(levels, levels + 5)))
            .text();
    }
};

// A stretch comes out as its length and then its location, as in [12,[300,240]].
std::string beadRegionJson(const BeadRegion& r) { return list({real(r.length), pointJson(r.location)}); }

std::string beadGroupJson(const BeadRegionGroup& g)
{
    std::vector<std::string> regions;
    for (const BeadRegion& r : g.regions)
        regions.push_back(beadRegionJson(r));
    // The count, the total and the two indexes come from the group's own fields and are not worked
    // out from the regions, so the reply is compared with what the tool itself stated.
    return Json()
        .number("count", g.count)
        .number("total", g.totalLength)
        .number("shortest_index", g.shortestIndex)
        .number("longest_index", g.longestIndex)
        .raw("regions", list(regions))
        .raw("shortest", beadRegionJson(g.shortest))
        .raw("longest", beadRegionJson(g.longest))
        .text();
}

// ---- Profile ----

// A ribbon record's fields: type, then the seven (linear) or ten
// (circular) values in record order.
struct RibbonRequest {
    // 1 makes a linear ribbon; any other value makes a circular one.
    int32_t type;
    std::vector<double> values;
    int32_t settings[4];  // tool type, edge strength threshold, polarity, search for

    std::string json() const
    {
        return Json()
            .number("type", type)
            .raw("values", numbers(values))
            .raw("settings", numbers(std::vector<int32_t>(settings, settings + 4)))
            .text();
    }
    // Reads the values by position without checking the index, so seven are needed for a linear
    // ribbon and ten for a circular one. The ribbon is created with new, and each call makes
    // another.
    Ribbon* ribbon() const
    {
        const auto f = [this](size_t i) { return static_cast<float>(values[i]); };
        if (type == 1) {
            // Values 0 to 3 are the two end points as x and y; the last three go to the
            // constructor in record order.
            auto* linear = new LinearRibbon(FloatCartesianPoint(f(0), f(1)), FloatCartesianPoint(f(2), f(3)), f(4),
                                            f(5), f(6));
            linear->updateBoundingBox();
            return linear;
        }
        // Values 5 and 6 are flags held as doubles, and anything but 0 counts as set. The span is
        // not part of the constructor, so it is set before the bounding box is brought up to date.
        auto* circular = new CircularRibbon(f(0), f(1), f(2), f(3), f(4), values[5] != 0, values[6] != 0);
        circular->setSpan(f(7));
        circular->updateBoundingBox();
        circular->setSpineSampleRate(f(8));
        circular->setSpanSampleRate(f(9));
        return circular;
    }
};

// Each result helper makes a tool of its own, so parameters and results held in a tool do not
// carry over from one run to the next. The text it returns is finished JSON and does not depend on
// the tool, which is gone by then.
class SymbolColourPathRunsTest : public tool_run_support::ToolRunTest {
protected:
    SymbolColourPathRunsTest() { engineAssists = true; }


    void runAll(const std::vector<PeerCase>& cases) { runTable(kPeer, "runs", cases); }

    std::string barcodeResult(const std::vector<int32_t>& types)
    {
        // The values come from the same table as the request's settings, so both runs get the same
        // picture area, symbol limit and modes. The words not copied here are 0 in that table.
        TY_BARCODE_TOOL_PARAMS p;
        p.left = kBarcodeSettings[0], p.top = kBarcodeSettings[1];
        p.right = kBarcodeSettings[2], p.bottom = kBarcodeSettings[3];
        p.numberToFind = kBarcodeSettings[7];
        p.decoderMode = kBarcodeSettings[8];
        p.gradesEnable = kBarcodeSettings[15];
        // The count is stored beside the list and has to agree with it.
        p.typeCount = static_cast<int32_t>(types.size());
        for (int32_t t : types)
            p.types.push_back(static_cast<TY_BARCODE_TYPE>(t));
        BarcodeTool tool(nullptr);
        // A tool that does not initialise is not executed; its results are written as they stand.
        if (tool.initialize(p)) {
            tool.execute(nullptr);
        }
        // numberFound is the tool's own count, while the last number of the head is the length of
        // the symbol list, so the two are compared separately.
        const BcrResults& r = *tool.get_results_ptr();
        std::vector<std::string> symbols;
        for (const auto& symbol : r.symbols)
            symbols.push_back(symbolJson(*symbol));
        // The execution time (word 1) differs from run to run: not compared.
        const std::vector<int64_t> head = {r.success ? 1 : 0, 0, r.numberFound, r.max_time_exceeded ? 1 : 0,
                                           r.status.GetGenericCode(), static_cast<int64_t>(r.symbols.size())};
        return Json().raw("head", numbers(head)).raw("symbols", list(symbols)).text();
    }

    std::string colourMatchResult(const std::vector<RegionEntry>& entries, const int32_t settings[3])
    {
        ColorMatchTool tool(nullptr);
        ColorMatchToolParams& p = *tool.GetParamsPtr();
        // The region is built for the field of view that hal reports now, so this is asked before
        // regionOf() is called.
        tagRECT fov{};
        hal->getCurrentFov(fov);
        p.region = regionOf(entries, fov);
        p.referenceInspection = settings[0];
        p.matchPercentThreshold = settings[1];
        p.brightnessTolerance = settings[2];
        p.annotate = 1;
        tool.Initialize();
        // What Initialize() returns is not checked, since one case names a stored reference that
        // does not exist and its results belong in the expected reply too.
        tool.Execute(&p.transRot);
        const ColorMatchToolResults& r = *tool.GetResultsPtr();
        const std::vector<int32_t> fields = {r.testResult,           r.matchPercent,         r.brightness,
                                             r.referenceBrightness,  r.brightnessLowerLimit, r.brightnessUpperLimit,
                                             r.status,               r.success,              r.referenceMajorityRed,
                                             r.referenceMajorityGreen};
        return Json().raw("fields", numbers(fields)).raw("annotation", annotationHex(tool.getAnnotation())).text();
    }

    // The settings go out in the order reference, match threshold, brightness tolerance, which is
    // how colourMatchResult() reads them; a case must give both the same three numbers.
    std::string colourMatchRequest(const std::vector<RegionEntry>& entries, const int32_t settings[3])
    {
        return Json()
            .raw("regions", regionEntriesJson(entries))
            .raw("settings", numbers(std::vector<int32_t>(settings, settings + 3)))
            .text();
    }

    // Gives the results twice: as JSON in the last parameter, for the peer, and as a copy that
    // outlives the tool, for checks in the test itself.
    AverageColorToolResults averageColour(const std::vector<AreaRecord>& records, int32_t space, std::string& json)
    {
        AverageColorTool tool(nullptr);
        AverageColorToolParams& p = *tool.GetParamsPtr();
        for (const AreaRecord& record : records) {
            AreaROI* area = areaOf(record);
            // The first record becomes the region itself and stays with the parameters. Later ones
            // are passed to addMask() by reference and deleted at once. Without records the region
            // stays null, which is how the case without a region is made.
            if (p.region == nullptr) {
                p.region = area;
            } else {
                p.region->addMask(*area);
                delete area;
            }
        }
        p.colorSpace = space;
        // These limits are the [10,250] that averageColourRequest() writes as text; the two must
        // be changed together.
        p.lowerReject = 10;
        p.upperReject = 250;
        p.annotate = 1;
        tool.Initialize();
        TY_TRANS_ROT_DATA identity;
        tool.Execute(&identity);
        const AverageColorToolResults& r = *tool.GetResultsPtr();
        std::vector<std::string> channels;
        // The order is fixed as red, green, blue, hue, saturation, intensity, each with its
        // average and deviation, whatever the colour space.
        for (const ChannelResult* c : {&r.red, &r.green, &r.blue, &r.hue, &r.saturation, &r.intensity})
            channels.push_back(numbers(std::vector<double>{static_cast<double>(c->average), c->stdDev}));
        json = Json()
                   .number("success", r.success)
                   .number("status", r.status)
                   .raw("channels", list(channels))
                   .raw("annotation", annotationHex(tool.getAnnotation()))
                   .text();
        return r;
    }

    static std::string averageColourRequest(const std::vector<AreaRecord>& records, int32_t space)
    {
        return Json().raw("regions", areaRecordsJson(records)).number("space", space).raw("reject", "[10,250]").text();
    }

    // Background 220 with a dark bead 10 pixels wide along row 240 from x 60
    // to 540, a gap at 250..270 and a widening to 24 pixels at 380..420.
    void drawBead()
    {
        images.gray.setAllPixels(220);
        for (int x = 60; x <= 540; ++x) {
            if (x >= 250 && x <= 270)
                continue;
            // Rows run from 240 - half up to but not including 240 + half, so 5 gives the 10 rows
            // 235 to 244 and 12 gives the 24 rows 228 to 251.
            const int half = (x >= 380 && x <= 420) ? 12 : 5;
            for (int y = 240 - half; y < 240 + half; ++y)
                images.gray.pixels[y * kW + x] = 40;
        }
        showPicture();
    }

    std::string beadResult(const BeadRequest& q)
    {
        // Owns the areas, as the parameters hold bare pointers. It is declared before the tool and
        // so destroyed after it, which keeps the pointers valid for the tool's whole life.
        std::vector<std::unique_ptr<AreaROI>> masks;
        BeadTool tool(nullptr);
        BeadToolParams& p = *tool.GetParamsPtr();
        p.pathPoints = q.points;
        p.regionWidth = q.span;
        for (const AreaRecord& record : q.masks) {
            // An unknown shape is left out here, because the run over the port is expected to skip
            // such a mask as well.
            if (record.shape == 0 || record.shape == 1) {
                masks.emplace_back(areaOf(record));
                p.masks.push_back(masks.back().get());
            }
        }
        p.sampleRate = q.rate;
        p.beadColor = q.colour;
        p.minWidthAllowed = q.minWidth;
        p.maxWidthAllowed = q.maxWidth;
        p.thresholdType = q.thresholdType;
        p.absoluteThreshold = q.levels[0], p.adaptiveLow = q.levels[1], p.adaptiveHigh = q.levels[2];
        p.rejectLevel = q.levels[3];
        p.ignoreEdgeObjects = q.levels[4];
        p.generateAnnotation = 1;
        // A request the tool cannot initialise with fails the test here, so the path of one point
        // is not run through this helper.
        EXPECT_TRUE(tool.Initialize());
        TY_TRANS_ROT_DATA identity;
        tool.Execute(&identity);
        hal->resetTemplate();
        const BeadToolResults& r = *tool.GetResultsPtr();
        // The groups go out in the order good, narrow, wide, with nothing but their position to
        // tell them apart.
        return Json()
            .number("success", r.success)
            .number("status", r.status)
            .raw("widths", numbers(std::vector<float>{r.minWidthFound, r.maxWidthFound, r.averageWidthFound}))
            .number("threshold", r.thresholdUsed)
            .raw("groups", list({beadGroupJson(r.good), beadGroupJson(r.narrow), beadGroupJson(r.wide)}))
            .raw("points", pointsJson(r.spinePoints))
            .raw("annotation", annotationHex(tool.getAnnotation()))
            .text();
    }

    std::string profileResult(const RibbonRequest& q)
    {
        ProfileTool tool(nullptr);
        ProfileToolParams& p = *tool.GetParamsPtr();
        p.roi = q.ribbon();
        p.toolType = q.settings[0];
        p.edgeStrengthThreshold = q.settings[1];
        p.polarity = q.settings[2];
        p.searchFor = q.settings[3];
        p.generateAnnotation = true;
        tool.Initialize();
        TY_TRANS_ROT_DATA identity;
        tool.Execute(&identity);
        const ProfileToolResults& r = *tool.GetResultsPtr();
        // Seven points, the four of the line first and then the three of the circle. Those of the
        // shape that was not fitted are written too, so what the tool leaves in them is part of
        // the comparison.
        const std::vector<Point> points = {r.lineMidPoint,  r.lineStartPoint,       r.lineEndPoint,
                                           r.lineWorstPoint, r.circleCenter,        r.circleMinRadiusPoint,
                                           r.circleMaxRadiusPoint};
        // The tests search the JSON text for the first and last of these: a leading 1 for success
        // and a final 0 for no profile found. Moving a member would break those searches.
        const std::vector<int64_t> head = {r.success, r.status.GetWord(), r.toolType, r.profileFound};
        return Json()
            .raw("head", numbers(head))
            .number("fit", r.fitQuality)
            .raw("line", numbers(std::vector<float>{r.lineAngleDegrees, r.lineLength, r.lineWorstPointDistance}))
            .raw("circle", numbers(std::vector<float>{r.circleRadius, r.circleStartAngleDegrees,
                                                      r.circleEndAngleDegrees, r.circleArcAngleDegrees,
                                                      r.circleArcLength, r.circleCircumference, r.circleMinRadius,
                                                      r.circleMaxRadius}))
            .raw("points", pointsJson(points))
            .raw("annotation", annotationHex(&tool.getAnnotation()))
            .text();
    }

    // Between 20 and 220 by the share of each pixel inside `bright`.
    template <typename Inside>
    void paintScene(Inside bright)
    {
        paintShares(bright, 20, 220);
    }
};

TEST_F(SymbolColourPathRunsTest, BarcodeRunAnswersEverySymbolTheToolReads)
{
    showSymbol("CODE128", "LMSX-042", 320, 120, 30);
    const std::vector<int32_t> linear = {BARCODE_CODE128};
    const std::string linearResult = barcodeResult(linear);
    // The hex is LMSX-042 in ASCII. Without this check a symbol that could not be read would give
    // two empty answers that agree.
    ASSERT_NE(linearResult.find("\"data\":\"4c4d53582d303432\""), std::string::npos) << linearResult;
    const std::string nothingChosen = barcodeResult({});
    // The two bad counts go with a list of one code. -1 is below zero, and adding even one word to
    // 0x7FFFFFFF leaves the range of a signed 32-bit number.
    runAll({
        {"a linear symbol of 8 bytes", "barcode", barcodeRequest(linear), 0, linearResult},
        {"no symbology chosen", "barcode", barcodeRequest({}), 0, nothingChosen},
        withExtra({"a longer request is read up to its layout", "barcode", barcodeRequest(linear), 0, linearResult}, 2),
        refused("one code short", "barcode", barcodeRequest({BARCODE_CODE128, BARCODE_DATAMATRIX}), 1, 1),
        refused("the settings cut", "barcode", barcodeRequest({}), 1, 1),
        refused("a negative count", "barcode", barcodeRequest(linear, -1), 1),
        refused("a count past any request", "barcode", barcodeRequest(linear, 0x7FFFFFFF), 1),
        withTag(refused("unsigned words instead of signed", "barcode", barcodeRequest(linear), 1), 8211),
    });

    // A DataMatrix of 10 bytes: its last data word carries two of them.
    showSymbol("DATAMATRIX", "0123456789", 320, 240, 1);
    const std::vector<int32_t> matrix = {BARCODE_DATAMATRIX};
    // Worked out again because the picture has changed; the hex checked next is the ten digits in
    // ASCII.
    const std::string matrixResult = barcodeResult(matrix);
    ASSERT_NE(matrixResult.find("\"data\":\"30313233343536373839\""), std::string::npos) << matrixResult;
    runAll({{"a DataMatrix of 10 bytes", "barcode", barcodeRequest(matrix), 0, matrixResult}});

    // A blank picture: nothing decoded, only what the tool guesses.
    images.gray.setAllPixels(255);
    showPicture();
    // The arguments are evaluated before runAll() starts, so this direct run sees the blank
    // picture as well.
    runAll({{"blank", "barcode", barcodeRequest(matrix), 0, barcodeResult(matrix)}});
}

TEST_F(SymbolColourPathRunsTest, ColourRunsAnswerTheToolsFiguresAndAnnotations)
{
    ColourPicture colour(kW, kH);
    // The direct runs and the runs over the port take their pixels from the current source, so the
    // swap comes before the first tool is used.
    ActiveImageSource::setCurrent(&colour);
    // Red alternates 0 and 3 by column (deviation 1.5 over an even number
    // of columns), green rises down the picture, blue across it.
    colour.paint([](int x, int y) {
        // At column 101 and row 100 this is (3, 65, 72): 40 + 100 / 4 and 60 + 101 / 8 in whole
        // numbers.
        return RGBPixel(static_cast<unsigned char>(x % 2 ? 3 : 0), static_cast<unsigned char>(40 + y / 4),
                        static_cast<unsigned char>(60 + x / 8));
    });
    // The region comes first and the hole second; this pair and the next cover both shapes in both
    // places.
    const std::vector<RegionEntry> holedRectangle = {{0, {200, 150, 440, 330}, {0, 0, 0}},
                                                     {1, {300, 240, 60, 40}, {0, 0, 0}}};
    const std::vector<RegionEntry> holedEllipse = {{1, {320, 240, 200, 100}, {0, 0, 15}},
                                                   {0, {300, 220, 340, 260}, {0, 0, 0}}};
    const int32_t taught[3] = {-1, 90, 30};
    // A stored inspection named as the reference: there is none, so the
    // tool reports that it did not initialise.
    const int32_t stored[3] = {0, 90, 30};
    const std::vector<AreaRecord> squareWithHole = {{0, 100, 100, 200, 200, 0}, {1, 150, 150, 10, 40, 0}};
    // Columns 100 to 199 are 100 in number, 50 at 0 and 50 at 3. The mean is 1.5 and each pixel is
    // 1.5 away from it, so the deviation is exactly 1.5.
    const std::vector<AreaRecord> square = {{0, 100, 100, 199, 199, 0}};
    std::string squareJson;
    const AverageColorToolResults plain = averageColour(square, AVGCOLOR_SPACE_RGBI, squareJson);
    ASSERT_EQ(plain.red.stdDev, 1.5f) << plain.red.average;  // the picture shows what it should
    std::string holedJson, hsiJson, noneJson;
    averageColour(squareWithHole, AVGCOLOR_SPACE_RGBI, holedJson);
    averageColour({{1, 320, 240, 40, 120, 0}}, AVGCOLOR_SPACE_HSI, hsiJson);
    averageColour({}, AVGCOLOR_SPACE_RGBI, noneJson);
    // Cutting four words takes the three settings and one word of the last region. The two cases
    // with bad counts are written by hand, as the helper writes no count; 2^28 regions of eight
    // words are 2^31 words, one more than a signed 32-bit number holds.
    runAll({
        {"colour match over a holed rectangle", "colormatch", colourMatchRequest(holedRectangle, taught), 0,
         colourMatchResult(holedRectangle, taught)},
        {"colour match over a holed ellipse", "colormatch", colourMatchRequest(holedEllipse, taught), 0,
         colourMatchResult(holedEllipse, taught)},
        {"colour match with a stored reference", "colormatch", colourMatchRequest(holedRectangle, stored), 0,
         colourMatchResult(holedRectangle, stored)},
        {"colour match without a region", "colormatch", colourMatchRequest({}, taught), 0,
         colourMatchResult({}, taught)},
        withExtra({"colour match with words to spare", "colormatch", colourMatchRequest(holedEllipse, taught), 0,
                   colourMatchResult(holedEllipse, taught)},
                  3),
        refused("colour match one word short", "colormatch", colourMatchRequest(holedEllipse, taught), 1, 1),
        withTag(refused("colour match in 16-bit words", "colormatch", colourMatchRequest(holedRectangle, taught), 1),
                8194),
        refused("colour match missing a region word", "colormatch", colourMatchRequest(holedEllipse, taught), 1, 4),
        refused("colour match counting -1 regions", "colormatch",
                "{\"regions\":[],\"count\":-1,\"settings\":[-1,90,30]}", 1),
        refused("colour match counting 2^28 regions", "colormatch",
                "{\"regions\":[],\"count\":268435456,\"settings\":[-1,90,30]}", 1),
        {"average colour of a square", "avgcolor", averageColourRequest(square, AVGCOLOR_SPACE_RGBI), 0, squareJson},
        {"average colour of a square with a hole", "avgcolor", averageColourRequest(squareWithHole, 2), 0, holedJson},
        {"average colour of an upright ellipse in HSI", "avgcolor",
         averageColourRequest({{1, 320, 240, 40, 120, 0}}, AVGCOLOR_SPACE_HSI), 0, hsiJson},
        {"average colour without a region", "avgcolor", averageColourRequest({}, AVGCOLOR_SPACE_RGBI), 0, noneJson},
        withExtra({"average colour with bytes to spare", "avgcolor", averageColourRequest(square, 2), 0, squareJson},
                  5),
        refused("average colour one byte short", "avgcolor", averageColourRequest(squareWithHole, 2), 1, 1),
        refused("average colour missing half a mask", "avgcolor", averageColourRequest(squareWithHole, 2), 1, 20),
        withTag(refused("average colour in words", "avgcolor", averageColourRequest(square, 2), 1), 8195),
    });
}

TEST_F(SymbolColourPathRunsTest, BeadRunAnswersTheStretchesPointsAndAnnotation)
{
    // Painted first, since beadResult() runs the tool on the picture straight away.
    drawBead();
    BeadRequest plain;
    BeadRequest masked;
    // A rectangle over the widening, a shape the reader skips, and an
    // ellipse 8 wide and 4 high over the bead.
    masked.masks = {{0, 395, 220, 405, 260, 0}, {2, 1, 2, 3, 4, 0}, {1, 150, 240, 8, 4, 0}};
    BeadRequest adaptive;
    adaptive.thresholdType = BEAD_THRESHOLD_ADAPTIVE;
    // These are the low and high levels that go with the adaptive type; the other levels keep
    // their defaults.
    adaptive.levels[1] = 10, adaptive.levels[2] = 240;
    // Its case expects status 2 and has no result: the request itself is well formed, and the
    // refusal comes from the tool.
    BeadRequest onePoint;
    onePoint.points.resize(1);
    const int32_t negativeCount = -2;
    // Used for the plain request and for the one with bytes to spare, which must bring the same
    // answer.
    const std::string plainResult = beadResult(plain);
    runAll({
        {"a straight bead", "bead", plain.json(), 0, plainResult},
        {"masks, one of an unknown shape", "bead", masked.json(), 0, beadResult(masked)},
        {"an adaptive threshold", "bead", adaptive.json(), 0, beadResult(adaptive)},
        withExtra({"bytes to spare", "bead", plain.json(), 0, plainResult}, 4),
        refused("one path point: the tool does not initialise", "bead", onePoint.json(), 2),
        refused("one byte short", "bead", plain.json(), 1, 1),
        withTag(refused("words instead of bytes", "bead", plain.json(), 1), 8195),
        refused("a mask counted and cut", "bead", masked.json(), 1, 40),
        refused("a negative point count", "bead", plain.json(&negativeCount), 1),
    });
    // The unknown mask shape does not turn the request down, so the test looks for its trace on
    // the console.
    EXPECT_NE(console->text().find("ERROR: unknown region type in readMasksFromCommsMsg\n"), std::string::npos);
}

TEST_F(SymbolColourPathRunsTest, ProfileRunAnswersTheLineOrCircleItFits)
{
    // A straight edge: dark left of x 320.4, bright right of it.
    paintScene([](double x, double) { return x > 320.4; });
    // The ribbon runs along row 240 from x 250 to 390, so the edge at 320.4 lies close to its
    // middle.
    const RibbonRequest line = {1, {250, 240, 390, 240, 60, 1, 1}, {PROFILE_LINE_DETECT, 20, 2, 0}};
    const std::string lineResult = profileResult(line);
    // Success has to be 1 here, or the table would compare two failed runs.
    ASSERT_NE(lineResult.find("\"head\":[1,"), std::string::npos) << lineResult;
    runAll({
        {"a line in a linear ribbon", "profile", line.json(), 0, lineResult},
        withExtra({"bytes to spare", "profile", line.json(), 0, lineResult}, 3),
        refused("one byte short", "profile", line.json(), 1, 1),
        withTag(refused("words instead of bytes", "profile", line.json(), 1), 8195),
    });

    // A bright disc of radius 80 about (320, 240).
    paintScene([](double x, double y) { return std::hypot(x - 320, y - 240) < 80; });
    // Values 0 to 2 are the disc's own centre and radius, and value 7 is a span of 30.
    const RibbonRequest circle = {2, {320, 240, 80, 0, 0, 1, 1, 30, 1, 1}, {PROFILE_CIRCLE_DETECT, 20, 2, 2}};
    RibbonRequest typeZero = circle;
    // ribbon() makes a circular ribbon from 0 as well, so the direct run does what the run over
    // the port is expected to do.
    typeZero.type = 0;
    RibbonRequest lineInCircle = circle;
    // Asks for a line in a ribbon that curves round the disc. No outcome is laid down for it; the
    // run over the port just has to agree with the direct one.
    lineInCircle.settings[0] = PROFILE_LINE_DETECT;
    const std::string circleResult = profileResult(circle);
    ASSERT_NE(circleResult.find("\"head\":[1,"), std::string::npos) << circleResult;
    runAll({
        {"a circle in a circular ribbon", "profile", circle.json(), 0, circleResult},
        {"ribbon type 0 is circular too", "profile", typeZero.json(), 0, profileResult(typeZero)},
        {"line detect in a circular ribbon", "profile", lineInCircle.json(), 0, profileResult(lineInCircle)},
    });

    // Nothing to find.
    images.gray.setAllPixels(120);
    showPicture();
    const std::string emptyResult = profileResult(line);
    // The head ends in the tool type and the found flag, and both are 0 here. The check makes sure
    // that the even grey picture really gave no profile.
    ASSERT_NE(emptyResult.find(",0,0],\"fit\""), std::string::npos) << emptyResult;
    runAll({{"no profile", "profile", line.json(), 0, emptyResult}});
}

TEST_F(SymbolColourPathRunsTest, ValuesNoToolCanUseStillGetAnAnswer)
{
    drawBead();
    // Neither NaN nor 1e30 has an int32 value, and C++ leaves such a conversion undefined, so
    // these two try the steps that turn a float into an integer.
    const float nan = std::nanf("");
    const float huge = 1e30f;
    // Takes the place of the result object, since no figures are laid down for these requests and
    // no direct run is made.
    const std::string any = "\"any\"";
    BeadRequest nanPath;
    nanPath.points = {Point{nan, 240}, Point{500, nan}};
    BeadRequest vast;
    vast.span = huge;
    vast.rate = 1e-30f;
    // The centre is at the edge of the int32 range and half the width is about 2^30, so the right
    // edge would lie near 3.2 * 10^9, past what an int32 holds.
    vast.masks = {{1, 0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, nan}};
    const RibbonRequest hugeCircle = {2, {320, 240, huge, 0, 0, 1, 1, huge, 1e-30, 1e-30}, {1, 20, 2, 2}};
    const RibbonRequest nanLine = {1, {nan, 240, 390, nan, 60, 0, 0}, {0, 20, 2, 0}};
    const int32_t settings[3] = {-1, 1000, -5};
    // All of them expect status 0, so a run with such values is answered and not refused. In the
    // vast rectangles right minus left is 4000000000, more than a signed 32-bit number holds.
    PeerCase cases[] = {
        {"barcode far outside the picture", "barcode",
         "{\"settings\":[-100000,-5,100000,2000000000,0,7,9,2000000000,5,1,-1,3,3,-1,-1,1,9],\"count\":2,"
         "\"types\":[999,-4]}",
         0, any},
        {"colour match of a vast rectangle", "colormatch",
         colourMatchRequest({{0, {-2000000000, -2000000000, 2000000000, 2000000000}, {nan, nan, nan}}}, settings), 0,
         any},
        {"colour match of a vast ellipse", "colormatch",
         colourMatchRequest({{1, {320, 240, 2000000000, -7}, {huge, 0, huge}}}, settings), 0, any},
        {"average colour of vast regions", "avgcolor",
         averageColourRequest({{0, -2000000000, -2000000000, 2000000000, 2000000000, nan},
                               {1, 320, 240, 0x7FFFFFFF, 0x7FFFFFFF, huge}},
                              7),
         0, any},
        {"a bead along undefined points", "bead", nanPath.json(), 0, any},
        {"a vast bead", "bead", vast.json(), 0, any},
        {"a vast circle", "profile", hugeCircle.json(), 0, any},
        {"an undefined line", "profile", nanLine.json(), 0, any},
    };
    runAll(std::vector<PeerCase>(std::begin(cases), std::end(cases)));
}

TEST_F(SymbolColourPathRunsTest, RunsWaitForSnapsOnRequest)
{
    // No picture is drawn, because these runs are to be refused before a tool needs one.
    BeadRequest bead;
    const RibbonRequest line = {1, {250, 240, 390, 240, 60, 1, 1}, {PROFILE_LINE_DETECT, 20, 2, 0}};
    const int32_t taught[3] = {-1, 90, 30};
    // The mode sits in a shared task object, so it is set once for the whole table and put back at
    // the end for the tests that follow.
    CamTask::Instance()->set_snap_mode(SNAP_AUTOMATIC);
    // The first five requests are well formed, so their status 3 comes from the snap mode and not
    // from the request.
    runAll({
        refused("barcode", "barcode", barcodeRequest({BARCODE_CODE128}), 3),
        refused("colour match", "colormatch", colourMatchRequest({{0, {1, 1, 9, 9}, {0, 0, 0}}}, taught), 3),
        refused("average colour", "avgcolor", averageColourRequest({{0, 1, 1, 9, 9, 0}}, 2), 3),
        refused("bead", "bead", bead.json(), 3),
        refused("profile", "profile", line.json(), 3),
        // A short request is refused for its length before the modes are read.
        refused("short bead", "bead", bead.json(), 1, 1),
    });
    CamTask::Instance()->set_snap_mode(SNAP_ON_REQUEST);
}

}  // namespace
}  // namespace lmsx::test::symbol_colour_path_runs_test
