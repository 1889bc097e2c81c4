// Value texts of script key lines (see TclValueTexts.h).
#include "script/TclValueTexts.h"

#include <cstring>
#include <string_view>

#include "script/ScriptText.h"

namespace lmsx {

using scripttext::appendf;

namespace {

constexpr size_t kStringListMax = 255;

bool deliver(const std::string& text, char* out, size_t outSize)
{
    if (out == nullptr || text.size() >= outSize) {
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool isOneOf(char c, const char* set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// Skips the characters of `skip`, then takes the token up to a character of
// `stop` or the end; the cursor is left on the stopping character.
std::string_view nextToken(const char*& cursor, const char* skip, const char* stop)
{
    while (isOneOf(*cursor, skip)) {
        ++cursor;
    }
    const char* start = cursor;
    while (*cursor != '\0' && !isOneOf(*cursor, stop)) {
        ++cursor;
    }
    return std::string_view(start, static_cast<size_t>(cursor - start));
}

// The token after the key's first occurrence, or false when the key is absent.
bool tokenAfterKey(const char* line, const char* key, std::string_view& token)
{
    if (line == nullptr || key == nullptr) {
        return false;
    }
    const char* at = std::strstr(line, key);
    if (at == nullptr) {
        return false;
    }
    const char* cursor = at + std::strlen(key);
    token = nextToken(cursor, "{ ", " }\n");
    return true;
}

// The token after the line's first blank (or from its start).
std::string_view valueToken(const char* line)
{
    const char* blank = std::strchr(line, ' ');
    const char* cursor = blank != nullptr ? blank : line;
    return nextToken(cursor, " ", " \n");
}

const char* shapeWord(int32_t shape)
{
    switch (shape) {
    case TCL_RECTANGLE:
        return "rectangle ";
    case TCL_ELLIPSE:
        return "ellipse ";
    case TCL_CIRCLE:
        return "circle ";
    default:
        return "";
    }
}

}  // namespace

void TclValueTexts::appendRegion(std::string& out, const Tcl_Region& region)
{
    appendf(out, "{%s%d %d %d %d", shapeWord(region.shape), region.ints[0], region.ints[1], region.ints[2],
            region.ints[3]);
    for (float real : region.reals) {
        appendf(out, " %.2f", static_cast<double>(real));
    }
    out += "} ";
}

void TclValueTexts::appendPoint(std::string& out, const Point& point)
{
    appendf(out, "{%.2f %.2f}", point.x, point.y);
}

void TclValueTexts::appendCorners(std::string& out, const TY_BARCODE_COORDINATES& corners)
{
    const float* v = corners.xy;
    appendf(out, "{%.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f}", static_cast<double>(v[0]), static_cast<double>(v[1]),
            static_cast<double>(v[2]), static_cast<double>(v[3]), static_cast<double>(v[4]),
            static_cast<double>(v[5]), static_cast<double>(v[6]), static_cast<double>(v[7]));
}

void TclValueTexts::appendDimension(std::string& out, const TY_BARCODE_2D_DIMENSION& size)
{
    appendf(out, "{%d %d}", size.rows, size.columns);
}

void TclValueTexts::appendHsi(std::string& out, const char* name, const HSIPixel& pixel)
{
    appendf(out, "%s {%d, %d, %d}", name, static_cast<int>(pixel.hue), static_cast<int>(pixel.saturation),
            static_cast<int>(pixel.intensity));
}

void TclValueTexts::appendCircleAt(std::string& out, const char* name, const Point& point)
{
    Tcl_Region circle;
    circle.shape = TCL_CIRCLE;
    circle.ints[0] = scripttext::truncate(point.x);
    circle.ints[1] = scripttext::truncate(point.y);
    circle.ints[2] = 4;
    circle.ints[3] = 4;
    circle.reals[0] = static_cast<float>(point.x);
    circle.reals[1] = static_cast<float>(point.y);
    circle.reals[2] = 0.0f;
    out += name;
    out += ' ';
    appendRegion(out, circle);
}

bool TclValueTexts::Region2String(const Tcl_Region& region, char* out, size_t outSize)
{
    std::string text;
    appendRegion(text, region);
    return deliver(text, out, outSize);
}

bool TclValueTexts::Masks2String(const std::list<Tcl_Region>& regions, char* out, size_t outSize)
{
    std::string text;
    for (const Tcl_Region& region : regions) {
        appendRegion(text, region);
    }
    return deliver(text, out, outSize);
}

bool TclValueTexts::Point2String(const Point& point, char* out, size_t outSize)
{
    std::string text;
    appendPoint(text, point);
    return deliver(text, out, outSize);
}

bool TclValueTexts::Point2String(const TY_BARCODE_COORDINATES& corners, char* out, size_t outSize)
{
    std::string text;
    appendCorners(text, corners);
    return deliver(text, out, outSize);
}

bool TclValueTexts::Point2String(const TY_BARCODE_2D_DIMENSION& size, char* out, size_t outSize)
{
    std::string text;
    appendDimension(text, size);
    return deliver(text, out, outSize);
}

bool TclValueTexts::Angle2String(const GEO_MATCH_POINT& match, char* out, size_t outSize)
{
    std::string text;
    appendf(text, "{%.2f}", static_cast<double>(match.angle));
    return deliver(text, out, outSize);
}

bool TclValueTexts::Percent2String(const GEO_MATCH_POINT& match, char* out, size_t outSize)
{
    std::string text;
    appendf(text, "{%.2f}", static_cast<double>(match.percent));
    return deliver(text, out, outSize);
}

bool TclValueTexts::Scale2String(const GEO_MATCH_POINT& match, char* out, size_t outSize)
{
    std::string text;
    appendf(text, "{%.2f}", static_cast<double>(match.scale));
    return deliver(text, out, outSize);
}

bool TclValueTexts::ExtraSegments2String(const GEO_MATCH_POINT& match, char* out, size_t outSize)
{
    std::string text;
    appendf(text, "{%i}", match.extra_edges);
    return deliver(text, out, outSize);
}

bool TclValueTexts::ColorProbeHSI2String(const char* name, const HSIPixel& pixel, char* out, size_t outSize)
{
    if (name == nullptr) {
        return false;
    }
    std::string text;
    appendHsi(text, name, pixel);
    return deliver(text, out, outSize);
}

bool TclValueTexts::CirclePoint2Region(const char* name, const Point& point, char* out, size_t outSize)
{
    if (name == nullptr) {
        return false;
    }
    std::string text;
    appendCircleAt(text, name, point);
    return deliver(text, out, outSize);
}

bool TclValueTexts::ParseIntParam(const char* line, const char* key, int32_t& value)
{
    std::string_view token;
    if (!tokenAfterKey(line, key, token)) {
        return false;
    }
    value = scripttext::toInt(token);
    return !token.empty();
}

bool TclValueTexts::ParseCharParam(const char* line, const char* key, char* out, size_t outSize)
{
    std::string_view token;
    if (out == nullptr || outSize == 0 || !tokenAfterKey(line, key, token)) {
        return false;
    }
    if (token.empty()) {
        out[0] = '\0';
        return false;
    }
    return scripttext::copyBounded(token, out, outSize);
}

bool TclValueTexts::ParseIntParam(const char* line, int32_t& value)
{
    if (line == nullptr) {
        return false;
    }
    const std::string_view token = valueToken(line);
    value = scripttext::toInt(token);
    return !token.empty();
}

bool TclValueTexts::ParseDoubleParam(const char* line, float& value)
{
    if (line == nullptr) {
        return false;
    }
    const std::string_view token = valueToken(line);
    value = static_cast<float>(scripttext::toReal(token));
    return !token.empty();
}

bool TclValueTexts::ParseRegionParam(const char* line, Tcl_Region& region)
{
    if (line == nullptr) {
        return false;
    }
    for (int32_t& v : region.ints) {
        v = 0;
    }
    for (float& v : region.reals) {
        v = 0.0f;
    }
    static const struct {
        const char* word;
        TclRegionShape shape;
    } shapes[] = {{"rectangle", TCL_RECTANGLE}, {"ellipse", TCL_ELLIPSE}, {"circle", TCL_CIRCLE}};
    const char* cursor = nullptr;
    for (const auto& s : shapes) {
        cursor = std::strstr(line, s.word);
        if (cursor != nullptr) {
            region.shape = s.shape;
            cursor += std::strlen(s.word);
            break;
        }
    }
    if (cursor == nullptr) {
        return false;
    }
    bool present = false;
    for (int i = 0; i < 7; ++i) {
        const std::string_view token = nextToken(cursor, "{ ", " }");
        present = present || !token.empty();
        if (i < 4) {
            region.ints[i] = scripttext::toInt(token);
        } else {
            region.reals[i - 4] = static_cast<float>(scripttext::toReal(token));
        }
    }
    return present;
}

bool TclValueTexts::ParseColorHSIParam(const char* line, HSIPixel& pixel)
{
    pixel = HSIPixel{};
    const char* cursor = line != nullptr ? std::strchr(line, '{') : nullptr;
    if (cursor == nullptr) {
        return false;
    }
    constexpr const char* separators = "{ ,\t\n}";
    int32_t values[3] = {};
    int count = 0;
    while (count < 3) {
        const std::string_view token = nextToken(cursor, separators, separators);
        if (token.empty()) {
            break;
        }
        values[count++] = scripttext::toInt(token);
    }
    if (count < 3) {
        return false;
    }
    pixel.hue = static_cast<int16_t>(values[0]);
    pixel.saturation = static_cast<uint8_t>(values[1]);
    pixel.intensity = static_cast<uint8_t>(values[2]);
    return true;
}

bool TclValueTexts::ParsePointParam(const char* line, Point& point)
{
    const char* cursor = line != nullptr ? std::strchr(line, '{') : nullptr;
    if (cursor == nullptr) {
        return false;
    }
    const std::string_view x = nextToken(cursor, "{ ", " }");
    const std::string_view y = nextToken(cursor, "{ ", " }");
    point.x = scripttext::toReal(x);
    point.y = scripttext::toReal(y);
    return !x.empty() || !y.empty();
}

bool TclValueTexts::ParseStringList(const char* line, char*& out)
{
    out = nullptr;
    const char* cursor = line != nullptr ? std::strchr(line, '{') : nullptr;
    if (cursor == nullptr) {
        return false;
    }
    std::string_view word = nextToken(cursor, "{ ", " }\n");
    if (word.empty()) {
        return false;
    }
    word = word.substr(0, kStringListMax);
    out = new char[word.size() + 1];
    std::memcpy(out, word.data(), word.size());
    out[word.size()] = '\0';
    return true;
}

bool TclValueTexts::ParseConditionParam(const char* line, bool& enabled, float& low, float& high,
                                        int32_t& tolerance, int32_t& index, float& tolLow, float& tolHigh)
{
    const char* cursor = line != nullptr ? std::strchr(line, '{') : nullptr;
    if (cursor == nullptr) {
        return false;
    }
    std::string_view tokens[7];
    for (std::string_view& token : tokens) {
        token = nextToken(cursor, "{ ", " }\n");
    }
    enabled = scripttext::toInt(tokens[0]) != 0;
    low = static_cast<float>(scripttext::toReal(tokens[1]));
    high = static_cast<float>(scripttext::toReal(tokens[2]));
    tolerance = scripttext::toInt(tokens[3]);
    index = scripttext::toInt(tokens[4]);
    tolLow = static_cast<float>(scripttext::toReal(tokens[5]));
    tolHigh = static_cast<float>(scripttext::toReal(tokens[6]));
    return !tokens[4].empty() || !tokens[5].empty() || !tokens[6].empty();
}

void TclValueTexts::DeleteString(char* text)
{
    delete[] text;
}

}  // namespace lmsx
