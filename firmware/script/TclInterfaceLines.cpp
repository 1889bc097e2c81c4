// Single-line parameter and result setters (see TclInterface.h).
#include <cstring>

#include "script/EscapeChar.h"
#include "script/ScriptHost.h"
#include "script/ScriptText.h"
#include "script/TclInterface.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx {

using scripttext::appendf;

namespace {

// The key column of a PLC entry line.
constexpr size_t kPlcKeyColumn = 30;

std::string formatted(const char* format, double value)
{
    std::string text;
    appendf(text, format, value);
    return text;
}

// "{ key ..." with the key as the first word after the brace.
bool isPlcEntryOf(const std::string& line, const char* key)
{
    const size_t brace = line.find_first_not_of(' ');
    if (brace == std::string::npos || line[brace] != '{') {
        return false;
    }
    const size_t at = line.find_first_not_of(' ', brace + 1);
    const size_t n = std::strlen(key);
    if (at == std::string::npos || line.compare(at, n, key) != 0) {
        return false;
    }
    const char after = at + n < line.size() ? line[at + n] : '\0';
    return after == ' ' || after == '\0' || after == '\n';
}

}  // namespace

std::string TclInterface::escapedText(const char* text)
{
    const int n = Strlen_w_Escape_Char(text);
    std::string escaped(static_cast<size_t>(n), '\0');
    if (n > 0) {
        // Sized to the whole escaped form, so nothing is cut.
        std::string room(static_cast<size_t>(n) + 1, '\0');
        const int written = Add_Escape_Char(text, room.data(), room.data() + n);
        escaped.assign(room.data(), written > 0 ? static_cast<size_t>(written) : 0);
    }
    return escaped;
}

std::string TclInterface::quotedText(const char* text, const char* before, const char* after)
{
    std::string quoted(before);
    quoted += '"';
    quoted += escapedText(text);
    quoted += '"';
    quoted += after;
    return quoted;
}

bool TclInterface::SetToolCharParam(const char* tool, const char* key, const char* value)
{
    return value != nullptr && writeLine(tool, key, value);
}

bool TclInterface::SetToolCharParam_BigBuff(const char* tool, const char* key, const char* value)
{
    const char* failed = nullptr;
    if (tool == nullptr || tool[0] == '\0') {
        failed = "toolName!=0 && strlen(toolName)>0";
    } else if (key == nullptr || key[0] == '\0') {
        failed = "paramName!=0 && strlen(paramName)>0";
    } else if (value == nullptr) {
        failed = "value!=0";
    }
    if (failed != nullptr) {
        scripthost::print("TclInterface::SetToolCharParam_BigBuff - check failed: %s\n", failed);
        return false;
    }
    return writeLine(tool, key, value);
}

bool TclInterface::SetToolIntParam(const char* tool, const char* key, int32_t value)
{
    std::string text;
    appendf(text, "%d", value);
    return writeLine(tool, key, text);
}

bool TclInterface::SetToolDoubleParam(const char* tool, const char* key, double value)
{
    return writeLine(tool, key, formatted("%.6f", value));
}

bool TclInterface::SetToolDouble2f(const char* tool, const char* key, double value)
{
    return writeLine(tool, key, formatted("%.2f", value));
}

bool TclInterface::SetToolResultAngle(const char* tool, const char* key, double value)
{
    return SetToolDouble2f(tool, key, value);
}

bool TclInterface::SetToolResultFloat7Digits(const char* tool, const char* key, float value)
{
    return writeLine(tool, key, formatted("%-7g", static_cast<double>(value)));
}

bool TclInterface::SetToolResultString(const char* tool, const char* key, const char* value)
{
    return SetToolCharParam(tool, key, value);
}

bool TclInterface::SetToolExecTimeParam(const char* tool, const char* key, double value)
{
    return writeLine(tool, key, formatted("%.1f", value));
}

bool TclInterface::SetToolExecTimeDot3(const char* tool, const char* key, double value)
{
    return writeLine(tool, key, formatted("%.3f", value));
}

bool TclInterface::SetToolSinglePointParam(const char* tool, const char* key, Point point)
{
    std::string text;
    appendPoint(text, point);
    return writeLine(tool, key, text);
}

bool TclInterface::SetToolRegionParam(const char* tool, const char* key, Tcl_Region region)
{
    std::string text;
    appendRegion(text, region);
    return writeLine(tool, key, text);
}

bool TclInterface::SetToolResultRectangularROI(const char* tool, const char* key, const RectangularROI& roi)
{
    const FloatCartesianPoint& ul = roi.getUpperLeftCorner();
    const FloatCartesianPoint& lr = roi.getLowerRightCorner();
    const float degrees = roi.getRotation() * 57.29578f;
    std::string text;
    appendf(text, "{rectangle %d %d %d %d 0.00 0.00 %.2f}", scripttext::truncate(ul.x), scripttext::truncate(ul.y),
            scripttext::truncate(lr.x), scripttext::truncate(lr.y), static_cast<double>(degrees));
    return writeLine(tool, key, text);
}

bool TclInterface::SetStringCharData(const char* tool, const char* key, const char* value)
{
    if (value == nullptr) {
        return false;
    }
    return writeLine(tool, key, quotedText(value, "{", "}"));
}

bool TclInterface::SetPlcDataParams(const char* tool, const char* key, Tcl_PlcData data)
{
    size_t b = 0;
    if (key == nullptr || !toolBlock(tool, b)) {
        return false;
    }
    std::string line = "{ ";
    line += key;
    const size_t n = std::strlen(key);
    if (n < kPlcKeyColumn) {
        line.append(kPlcKeyColumn - n, ' ');
    }
    appendf(line, "%3d %3d %3d } \n", data.values[0], data.values[1], data.values[2]);

    // A later call replaces the key's entry instead of adding one more.
    Block& lines = block(b);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (isPlcEntryOf(lines[i], key) && valueSpan(lines, i).closed) {
            lines[i] = std::move(line);
            return true;
        }
    }
    return writeValue(tool, key, Block{std::move(line)});
}

}  // namespace lmsx
