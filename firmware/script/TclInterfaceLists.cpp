// Result list blocks (see TclInterface.h).
#include <cstring>

#include "script/ScriptHost.h"
#include "script/ScriptText.h"
#include "script/TclInterface.h"

namespace lmsx {

using scripttext::appendf;

namespace {

constexpr const char* kListClosing = "     }\n";

template <class T, class Element>
std::vector<std::string> elements(const std::vector<T>& values, Element element)
{
    std::vector<std::string> lines;
    lines.reserve(values.size());
    for (const T& value : values) {
        std::string line;
        element(line, value);
        line += '\n';
        lines.push_back(std::move(line));
    }
    return lines;
}

void pointElement(std::string& line, float x, float y)
{
    appendf(line, "{%.2f %.2f}", static_cast<double>(x), static_cast<double>(y));
}

void realElement(std::string& line, float value)
{
    appendf(line, "%.2f", static_cast<double>(value));
}

void reportUnknownKey(const char* operation)
{
    scripthost::print("ERROR in Shared/Scribemesh/tcl_if:\n");
    scripthost::print("    Encountered an unknown parameter name in %s\n", operation);
    scripthost::print("    while writing vector parameters.  If you have added a new parameter,\n");
    scripthost::print("    you must modify this function accordingly.\n");
}

}  // namespace

TclScriptModel::Block TclInterface::listBlock(const char* key, Block elements, const char* closing)
{
    Block lines;
    lines.reserve(elements.size() + 2);
    lines.push_back(std::string(key) + " {\n");
    for (std::string& line : elements) {
        lines.push_back(std::move(line));
    }
    lines.emplace_back(closing);
    return lines;
}

bool TclInterface::writeList(const char* tool, const char* key, Block elements)
{
    return key != nullptr && writeValue(tool, key, listBlock(key, std::move(elements), kListClosing));
}

bool TclInterface::SetToolPointsParam(const char* tool, const char* key, const std::vector<NGC_POINT_F>& v)
{
    return writeList(tool, key, elements(v, [](std::string& l, const NGC_POINT_F& m) { pointElement(l, m.x, m.y); }));
}

bool TclInterface::SetToolPointsParam(const char* tool, const char* key, const std::vector<GEO_MATCH_POINT>& v)
{
    return writeList(tool, key,
                     elements(v, [](std::string& l, const GEO_MATCH_POINT& m) { pointElement(l, m.x, m.y); }));
}

bool TclInterface::SetToolPointsParam(const char* tool, const char* key, const std::vector<TY_EDGE_ELEMENT>& v)
{
    return writeList(tool, key,
                     elements(v, [](std::string& l, const TY_EDGE_ELEMENT& e) { pointElement(l, e.x, e.y); }));
}

bool TclInterface::SetToolPointsParam(const char* tool, const char* key, const std::vector<TY_OBJECT_ELEMENT>& v)
{
    return writeList(tool, key,
                     elements(v, [](std::string& l, const TY_OBJECT_ELEMENT& o) { pointElement(l, o.x, o.y); }));
}

bool TclInterface::SetToolDoublesParam(const char* tool, const char* key, const std::vector<NGC_POINT_F>& v,
                                       int selector)
{
    if (selector == 0) {
        return writeList(tool, key,
                         elements(v, [](std::string& l, const NGC_POINT_F& m) { realElement(l, m.angle); }));
    }
    if (selector == 1) {
        return writeList(tool, key,
                         elements(v, [](std::string& l, const NGC_POINT_F& m) { realElement(l, m.ngc_percent); }));
    }
    return false;
}

bool TclInterface::SetToolDoublesParam(const char* tool, const char* key, const std::vector<TY_OBJECT_ELEMENT>& v)
{
    return writeList(tool, key, elements(v, [](std::string& l, const TY_OBJECT_ELEMENT& o) {
                         appendf(l, "%.6f", static_cast<double>(o.width));
                     }));
}

bool TclInterface::SetToolAnglesParam(const char* tool, const char* key, const std::vector<GEO_MATCH_POINT>& v)
{
    return writeList(tool, key,
                     elements(v, [](std::string& l, const GEO_MATCH_POINT& m) { realElement(l, m.angle); }));
}

bool TclInterface::SetToolPercentsParam(const char* tool, const char* key, const std::vector<GEO_MATCH_POINT>& v)
{
    return writeList(tool, key,
                     elements(v, [](std::string& l, const GEO_MATCH_POINT& m) { realElement(l, m.percent); }));
}

bool TclInterface::SetToolScalesParam(const char* tool, const char* key, const std::vector<GEO_MATCH_POINT>& v)
{
    return writeList(tool, key,
                     elements(v, [](std::string& l, const GEO_MATCH_POINT& m) { realElement(l, m.scale); }));
}

bool TclInterface::SetToolExtraEdgesParam(const char* tool, const char* key, const std::vector<GEO_MATCH_POINT>& v)
{
    return writeList(tool, key,
                     elements(v, [](std::string& l, const GEO_MATCH_POINT& m) { appendf(l, "%i", m.extra_edges); }));
}

bool TclInterface::SetToolMissingEdgesParam(const char* tool, const char* key,
                                            const std::vector<GEO_MATCH_POINT>& v)
{
    return writeList(tool, key, elements(v, [](std::string& l, const GEO_MATCH_POINT& m) {
                         appendf(l, "%i", m.missing_edges);
                     }));
}

bool TclInterface::SetBlobToolArrayParam(const char* tool, const char* key, const std::vector<TY_BLOB_DATA>& v)
{
    using Element = void (*)(std::string&, const TY_BLOB_DATA&);
    static const struct {
        const char* key;
        Element element;
    } features[] = {
        {"result_areas", [](std::string& l, const TY_BLOB_DATA& b) { appendf(l, "%d", b.area); }},
        {"result_locations", [](std::string& l, const TY_BLOB_DATA& b) { appendPoint(l, b.location); }},
        {"result_perimeters", [](std::string& l, const TY_BLOB_DATA& b) { realElement(l, b.perimeter); }},
        {"result_compactnesses", [](std::string& l, const TY_BLOB_DATA& b) { realElement(l, b.compactness); }},
        {"result_major_axis_lengths",
         [](std::string& l, const TY_BLOB_DATA& b) { realElement(l, b.majorAxisLength); }},
        {"result_minor_axis_lengths",
         [](std::string& l, const TY_BLOB_DATA& b) { realElement(l, b.minorAxisLength); }},
        {"result_major_axis_angles", [](std::string& l, const TY_BLOB_DATA& b) { realElement(l, b.majorAxisAngle); }},
        {"result_eccentricities", [](std::string& l, const TY_BLOB_DATA& b) { realElement(l, b.eccentricity); }},
        {"result_min_radii", [](std::string& l, const TY_BLOB_DATA& b) { realElement(l, b.minRadius); }},
        {"result_max_radii", [](std::string& l, const TY_BLOB_DATA& b) { realElement(l, b.maxRadius); }},
        {"result_min_radius_positions",
         [](std::string& l, const TY_BLOB_DATA& b) { appendPoint(l, b.minRadiusPosition); }},
        {"result_max_radius_positions",
         [](std::string& l, const TY_BLOB_DATA& b) { appendPoint(l, b.maxRadiusPosition); }},
    };
    size_t b = 0;
    if (key == nullptr || !toolBlock(tool, b)) {
        return false;
    }
    for (const auto& feature : features) {
        if (std::strcmp(key, feature.key) == 0) {
            return writeList(tool, key, elements(v, feature.element));
        }
    }
    reportUnknownKey("SetBlobToolArrayParam");
    return writeList(tool, key, {});
}

bool TclInterface::SetBeadRegionArrayParam(const char* tool, const char* key, const std::vector<BeadRegion>& v)
{
    static const char* const keys[] = {"result_good_region_lengths", "result_narrow_region_lengths",
                                       "result_wide_region_lengths"};
    size_t b = 0;
    if (key == nullptr || !toolBlock(tool, b)) {
        return false;
    }
    for (const char* known : keys) {
        if (std::strcmp(key, known) == 0) {
            return writeList(tool, key,
                             elements(v, [](std::string& l, const BeadRegion& r) { realElement(l, r.length); }));
        }
    }
    reportUnknownKey("SetBeadRegionArrayParam");
    return writeList(tool, key, {});
}

bool TclInterface::SetBeadPointArrayParam(const char* tool, const char* key, const std::vector<Point>& v)
{
    if (key == nullptr || std::strcmp(key, "result_spine_points") != 0) {
        return false;
    }
    return writeList(tool, key, elements(v, [](std::string& l, const Point& p) {
                         l += ' ';
                         appendPoint(l, p);
                     }));
}

bool TclInterface::SetToolResultStringIntoArray(const char* tool, const char* key, const char* text)
{
    return writeList(tool, key, Block{quotedText(text != nullptr ? text : "", "{", "}\n")});
}

bool TclInterface::SetOcrCharData(const char* tool, const char* key, const std::vector<OcrCharData>& chars)
{
    return writeList(tool, key, elements(chars, [](std::string& l, const OcrCharData& c) {
                         l += "{ ";
                         l += characterField(c.character);
                         appendf(l, " %d %d %d %d %d %d %d }", c.left, c.top, c.right, c.bottom, c.lo, c.hi,
                                 c.score);
                     }));
}

}  // namespace lmsx
