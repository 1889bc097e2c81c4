// The one-shot runs over the command port checked against answers known
// without our tools: pictures of bars, discs, textures, colour patches and
// zint symbols whose edges, areas, centres, averages and data follow from
// how they were painted. The python peer builds each request from its
// layout, reads each reply from its layout and compares the named figures
// within a tolerance (or, for a colour, with python's own conversion).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pclink/tests/ToolRunTestSupport.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/BarcodeTool.h"
#include "tools/inspection/tests/GreyImageSource.h"

namespace lmsx::test::tool_runs_known_answers_test {
namespace {

using tool_run_support::real;

// One figure a reply must carry: its field, the value as JSON, how far off
// it may be.
struct Figure {
    const char* field;
    std::string value;
    double tolerance = 0;
};

std::string numbers(std::initializer_list<double> values)
{
    std::ostringstream out;
    out << '[';
    const char* comma = "";
    for (double v : values) {
        out << comma << real(v);
        comma = ",";
    }
    out << ']';
    return out.str();
}

// A case of the table: the run, its request (JSON fields of the peer's
// builder) and the figures known by construction.
struct KnownAnswer {
    std::string what;
    std::string run;
    std::string request;
    std::vector<Figure> figures;
    std::string extra = "";  // further JSON members of the case

    std::string json() const
    {
        std::ostringstream out;
        out << "{\"what\":\"" << what << "\",\"run\":\"" << run << "\",\"request\":" << request << ",\"expect\":[";
        for (size_t i = 0; i < figures.size(); ++i) {
            out << (i ? "," : "") << "[\"" << figures[i].field << "\"," << figures[i].value << ","
                << real(figures[i].tolerance) << "]";
        }
        out << "]" << extra << "}";
        return out.str();
    }
};

// A colour picture whose grey levels are the mean of its channels.
class ColourPatches : public inspection_test_support::GreyImageSource {
public:
    ColourPatches(int32_t width, int32_t height) : GreyImageSource(width, height), rgb(width, height) {}

    void paint(const std::function<RGBPixel(int, int)>& colour)
    {
        for (int32_t y = 0; y < rgb.height; ++y) {
            for (int32_t x = 0; x < rgb.width; ++x) {
                const RGBPixel p = colour(x, y);
                rgb.pixels[y * rgb.width + x] = p;
                gray.pixels[y * rgb.width + x] = static_cast<unsigned char>((p.red + p.green + p.blue) / 3);
            }
        }
    }
    const Image<RGBPixel>* getRGBImage() override { return &rgb; }

    Image<RGBPixel> rgb;
};

class ToolRunsKnownAnswersTest : public tool_run_support::ToolRunTest {
protected:
    ToolRunsKnownAnswersTest() { engineAssists = true; }

    void runAll(const std::vector<KnownAnswer>& cases) { runTable("known_answers_peer.py", "runs", cases); }

    // 200 where `bright` holds for the pixel's index, 40 elsewhere; answers
    // the number of bright pixels.
    int paintPixels(const std::function<bool(int, int)>& bright)
    {
        int count = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const bool in = bright(x, y);
                count += in ? 1 : 0;
                images.gray.pixels[y * kW + x] = in ? 200 : 40;
            }
        }
        showPicture();
        return count;
    }
};

// ---- Edge and object runs ----

// Width 5, sample rate 1, absolute detection at 120, no filter.
std::string pathRequest(int tag, const std::string& words, const std::string& floats = "[]")
{
    return "{\"tag\":" + std::to_string(tag) + ",\"words\":" + words + ",\"floats\":" + floats + "}";
}

TEST_F(ToolRunsKnownAnswersTest, EdgesAndObjectsLieWhereTheBarWasPainted)
{
    // A bright bar between x 250 and 350 across the whole picture.
    paintShares([](double x, double) { return x >= 250 && x < 350; }, 40, 200);
    // A circle of radius 100 about (300, 240) from -90 to 90 degrees crosses
    // the bar's right edge at (350, 240 -+ 86.6); its left edge lies beyond.
    const std::string circle = numbers({300, 240, 200, 200, 0, -90, 90});
    const double rise = 100.0 * std::sin(M_PI / 3.0);
    runAll({
        {"edge along a line across the bar", "edge",
         pathRequest(0x2012, "[150,240,450,240,5,1,0,120,0,2,1]"),
         {{"total", "2"}, {"d2b", "1"}, {"b2d", "1"},
          {"edges", "[[1,250,240],[-1,350,240]]", 1.0}}},
        {"edge along an arc over the right edge", "edge_arc",
         pathRequest(0x2013, "[5,1,0,120,0,2,1,1]", circle),
         {{"total", "2"},
          {"points_by_y", "[" + numbers({350, 240 - rise}) + "," + numbers({350, 240 + rise}) + "]", 2.0}}},
        {"object along a line: the bar, 100 wide, centred at 300", "object",
         pathRequest(0x2012, "[150,240,450,240,5,1,0,120,0,0,2,400,2]"),
         {{"bright", "1"}, {"dark", "0"}, {"objects", "[[1,300,240,100]]", 1.0}}},
        // The arc starts and ends on the bar (end objects are off) and runs
        // outside it from -60 to 60 degrees: a dark object centred at
        // (400, 240), a third of the circumference long.
        {"object along an arc: the dark stretch right of the bar", "object_arc",
         pathRequest(0x2013, "[5,1,0,120,0,0,2,400,2,1]", circle),
         {{"bright", "0"}, {"dark", "1"}, {"objects", "[" + numbers({0, 400, 240, 200.0 * M_PI / 3.0}) + "]", 2.0}}},
    });
}

// ---- Blob run ----

constexpr double kFloatMax = 3.4028234663852886e38;

std::string blobRequest(int type, int threshold, int reject)
{
    std::ostringstream out;
    out << "{\"min_size\":10,\"max_size\":400000,\"threshold\":" << threshold << ",\"reject\":" << reject
        << ",\"type\":" << type << ",\"discard_edges\":0,\"regions\":[[0,0,0,639,479,0,0,0]],"
        << "\"threshold_type\":0,\"adaptive_high\":0,\"adaptive_low\":0,\"fill_holes\":0,\"max_hole\":0,"
        << "\"optional_stats\":0,\"annotate\":0,\"morphology\":[],\"remote_teach\":0,\"smoothing\":0,\"probes\":[],"
        << "\"filters\":{\"find\":0,\"reference\":[0,0],\"angle\":0,\"force_absolute\":0,\"rotation\":0,"
        << "\"use_area\":0,\"area_min\":-2147483648,\"area_max\":2147483647,\"ranges\":[";
    for (int i = 0; i < 8; ++i)
        out << (i ? "," : "") << "[0," << real(-kFloatMax) << "," << real(kFloatMax) << "]";
    out << "],\"sort_order\":0,\"sort_direction\":0}}";
    return out.str();
}

// A blob record's first figures: area, centroid, bounding box.
std::string blobFigures(int area, double cx, double cy, double r)
{
    return numbers({static_cast<double>(area), cx, cy, cx - r, cy - r, cx + r, cy + r});
}

TEST_F(ToolRunsKnownAnswersTest, BlobsHaveTheAreasAndCentresOfThePaintedDiscs)
{
    // Two bright discs of pixels: radius 40 about (200, 200), radius 20
    // about (450, 300); symmetric about their centres, so each centroid is
    // its centre.
    auto inDisc = [](int x, int y, int cx, int cy, int r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
    int large = 0;
    int small = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            large += inDisc(x, y, 200, 200, 40) ? 1 : 0;
            small += inDisc(x, y, 450, 300, 20) ? 1 : 0;
        }
    }
    const int bright = paintPixels([&](int x, int y) { return inDisc(x, y, 200, 200, 40) || inDisc(x, y, 450, 300, 20); });
    ASSERT_EQ(bright, large + small);
    const std::string both = "[" + blobFigures(large, 200, 200, 40) + "," + blobFigures(small, 450, 300, 20) + "]";
    runAll({
        {"bright blobs", "blob", blobRequest(1, 128, 255),
         {{"count", "2"},
          {"total", std::to_string(large + small)},
          {"blobs", both, 0.5},
          {"largest", blobFigures(large, 200, 200, 40), 0.5},
          {"smallest", blobFigures(small, 450, 300, 20), 0.5},
          {"success", "1"},
          {"threshold", "128"},
          {"length", std::to_string(314 + 2 * 76)}}},
        {"dark blobs: the rest of the picture", "blob", blobRequest(0, 128, 0),
         {{"count", "1"}, {"total", std::to_string(kW * kH - large - small)}}},
        // The reject level bounds bright blobs from above: at the threshold
        // no grey level is both above the one and below the other.
        {"bright blobs under a reject level at the threshold", "blob", blobRequest(1, 128, 128),
         {{"count", "0"}, {"length", "314"}}},
        {"bright blobs between the threshold and a reject level above the discs", "blob", blobRequest(1, 100, 220),
         {{"count", "2"}, {"total", std::to_string(large + small)}}},
    });
}

// ---- Pattern find ----

TEST_F(ToolRunsKnownAnswersTest, PatternFindFindsBothCopiesOfATexture)
{
    // A 40 x 40 texture of 5 x 5 blocks at (100, 100) and the same at
    // (400, 300) on flat 128.
    auto texture = [](int u, int v) {
        uint32_t h = (static_cast<uint32_t>(u / 5) * 73856093u) ^ (static_cast<uint32_t>(v / 5) * 19349663u);
        h = h * 2654435761u;
        return static_cast<unsigned char>(30 + (h >> 24) * 200 / 256);
    };
    images.gray.setAllPixels(128);
    for (int v = 0; v < 40; ++v) {
        for (int u = 0; u < 40; ++u) {
            images.gray.pixels[(100 + v) * kW + 100 + u] = texture(u, v);
            images.gray.pixels[(300 + v) * kW + 400 + u] = texture(u, v);
        }
    }
    showPicture();
    const std::string request = "{\"search\":[20,20,620,460],\"type\":1,\"count\":2,\"acceptance\":60,\"tolerance\":0,"
                                "\"rotation\":0,\"regions\":1,\"region\":[0,100,100,139,139,0,0,0]}";
    runAll({{"two copies 300 right and 200 down of each other", "pattern", request,
             {{"success", "1"},
              {"count", "2"},
              {"percents", "[100,100]", 2.0},
              {"shifts", "[[300,200]]", 0.5},
              // Each match at the middle of its copy.
              {"places", "[[119.5,119.5],[419.5,319.5]]", 1.0},
              {"translation_in_places", "1"}}}});
}

// ---- Barcode run ----

TEST_F(ToolRunsKnownAnswersTest, BarcodesReadTheDataTheyWereMadeFrom)
{
    struct Symbol {
        const char* zint;
        const char* data;
        double rowHeight;
        int32_t type;
        int kind;
        int symbolType;
    };
    const Symbol symbols[] = {
        {"CODE128", "KNOWN-128", 30, BARCODE_CODE128, 4, 2},
        {"CODE39", "KNOWN39", 30, BARCODE_CODE39, 4, 3},
        {"DATAMATRIX", "Known answer", 1, BARCODE_DATAMATRIX, 2, 8},
    };
    std::vector<KnownAnswer> cases;
    for (const Symbol& s : symbols) {
        showSymbol(s.zint, s.data, 320, 240, s.rowHeight);
        const std::string request = "{\"settings\":[0,0,639,479,0,0,0,1,1,0,0,0,0,0,0,0,0],\"count\":1,\"types\":[" +
                                    std::to_string(s.type) + "]}";
        runAll({{s.zint, "barcode", request,
                 {{"found", "1"},
                  {"count", "1"},
                  {"kind0", std::to_string(s.kind)},
                  {"text0", "\"" + std::string(s.data) + "\""},
                  {"centre0", "[320,240]", 3.0},
                  {"symbol_type0", std::to_string(s.symbolType)},
                  {"read_status0", "0"}}}});
    }
}

// ---- Colour runs ----

TEST_F(ToolRunsKnownAnswersTest, ColourRunsMeasureThePaintedPatches)
{
    ColourPatches colour(kW, kH);
    ActiveImageSource::setCurrent(&colour);
    // Left of x 150 (200, 100, 50), from x 150 on (100, 100, 100); the
    // square 100..199 holds 50 columns of each, so each channel's mean is
    // the mean of the two and its deviation half their difference.
    colour.paint([](int x, int) { return x < 150 ? RGBPixel(200, 100, 50) : RGBPixel(100, 100, 100); });
    const std::string square = "[[0,100,100,199,199,0]]";
    const std::string leftPatch = "[[0,60,100,139,199,0]]";
    runAll({
        {"two halves in RGB", "avgcolor", "{\"regions\":" + square + ",\"space\":2,\"reject\":[0,255]}",
         {{"success", "1"},
          {"red", numbers({150, 50}), 0.6},
          {"green", numbers({100, 0}), 0.01},
          {"blue", numbers({75, 25}), 0.6}}},
        {"one patch in HSI: python's hue and saturation of its colour", "avgcolor",
         "{\"regions\":" + leftPatch + ",\"space\":1,\"reject\":[0,255]}",
         {{"success", "1"}},
         ",\"colour\":[200,100,50]"},
        {"colour match taught from the same one-colour region", "colormatch",
         "{\"regions\":[[0,60,100,139,199,0,0,0]],\"settings\":[-1,90,30]}",
         {{"success", "1"}, {"match", "1"}, {"percent", "100"}, {"status", "0"}}},
    });
    ActiveImageSource::setCurrent(&images);
}

// ---- Profile run ----

TEST_F(ToolRunsKnownAnswersTest, ProfilesFitTheLineAndCircleThatWerePainted)
{
    // A straight edge at x 320.4, dark left of it, under a linear ribbon
    // 60 wide along row 240 from x 250 to 390: the line lies along the
    // ribbon's width, upright through (320.4, 240), to within the pixel the
    // tool places its edge points on.
    paintShares([](double x, double) { return x > 320.4; }, 40, 200);
    runAll({{"an upright edge", "profile",
             "{\"type\":1,\"values\":[250,240,390,240,60,1,1],\"settings\":[0,20,2,0]}",
             {{"success", "1"}, {"found", "1"}, {"mid", "[320.4,240]", 1.0}, {"direction", "90", 1.0}}}});
    // A bright disc of radius 80 about (320, 240) under a circular ribbon on
    // that radius.
    paintShares([](double x, double y) { return std::hypot(x - 320, y - 240) < 80; }, 40, 200);
    runAll({{"a disc's rim", "profile",
             "{\"type\":2,\"values\":[320,240,80,0,0,1,1,30,1,1],\"settings\":[1,20,2,2]}",
             {{"success", "1"}, {"found", "1"}, {"centre", "[320,240]", 0.5}, {"radius", "80", 0.5}}}});
}

}  // namespace
}  // namespace lmsx::test::tool_runs_known_answers_test
