#pragma once
// The value texts of script key lines: how regions, points, barcode corners
// and sizes, geometric match values, colour probes and masks are written,
// and how numbers, words, regions, points, colours and condition lists are
// read back from a key line. Stateless; the script model (TclInterface)
// inherits them, so they are called as TclInterface members.
// Plain C++: the updater compiles it too.
#include <cstddef>
#include <list>
#include <string>

#include "script/BarcodeToolData.h"
#include "script/ScriptRecords.h"
#include "vision/ImageProcessing/ColorAnalysis.h"

namespace lmsx {

class TclValueTexts {
public:
    // Writers. Each puts its text and a terminator into out (outSize bytes);
    // false, writing nothing, for a null buffer or a text that does not fit.

    // "{rectangle 10 20 110 220 0.00 0.00 12.50} ": the shape word ("rectangle",
    // "ellipse", "circle"; none for another shape) and a blank, the four
    // integers, each real as " %.2f", then a closing brace and one blank.
    static bool Region2String(const Tcl_Region& region, char* out, size_t outSize);
    // The Region2String texts of the regions one after the other.
    static bool Masks2String(const std::list<Tcl_Region>& regions, char* out, size_t outSize);
    // "{%.2f %.2f}".
    static bool Point2String(const Point& point, char* out, size_t outSize);
    // The eight reals, "{%.2f ... %.2f}".
    static bool Point2String(const TY_BARCODE_COORDINATES& corners, char* out, size_t outSize);
    // "{%d %d}".
    static bool Point2String(const TY_BARCODE_2D_DIMENSION& size, char* out, size_t outSize);
    // "{%.2f}" of the match's angle, percent, scale; "{%i}" of its extra edges.
    static bool Angle2String(const GEO_MATCH_POINT& match, char* out, size_t outSize);
    static bool Percent2String(const GEO_MATCH_POINT& match, char* out, size_t outSize);
    static bool Scale2String(const GEO_MATCH_POINT& match, char* out, size_t outSize);
    static bool ExtraSegments2String(const GEO_MATCH_POINT& match, char* out, size_t outSize);
    // "name {hue, saturation, intensity}"; false also for a null name.
    static bool ColorProbeHSI2String(const char* name, const HSIPixel& pixel, char* out, size_t outSize);
    // "name " and the region text of a small circle at the point: integers
    // x and y truncated toward zero, 4, 4; reals x and y, 0. False for a null name.
    static bool CirclePoint2Region(const char* name, const Point& point, char* out, size_t outSize);

    // Readers. A blank is the space character; numbers convert as atoi and
    // atof do (integers saturate at the 32-bit range).

    // From just after the key's first occurrence, skips '{' and blanks and
    // converts the characters up to a blank, '}', line feed or the end. False
    // when the key does not occur; otherwise the value is stored (0 when
    // nothing was taken) and the result says whether anything was taken.
    static bool ParseIntParam(const char* line, const char* key, int32_t& value);
    // As above, copying the characters into out (outSize bytes). False, with
    // out empty, when nothing was taken or the word does not fit.
    static bool ParseCharParam(const char* line, const char* key, char* out, size_t outSize);
    // The value after the line's first blank (blanks skipped), or from the
    // start when there is none, up to a blank, line feed or the end.
    static bool ParseIntParam(const char* line, int32_t& value);
    static bool ParseDoubleParam(const char* line, float& value);
    // The first of the words rectangle, ellipse, circle found anywhere in the
    // line gives the shape; seven numbers follow it (missing ones read 0).
    // False when no word is found or no number follows.
    static bool ParseRegionParam(const char* line, Tcl_Region& region);
    // From the first '{', the first three tokens separated by '{', blank,
    // comma, tab, line feed or '}'. False, the pixel zeroed, for fewer.
    static bool ParseColorHSIParam(const char* line, HSIPixel& pixel);
    // Two reals from the line's first '{'.
    static bool ParsePointParam(const char* line, Point& point);
    // The first word inside the line's first '{' as a new text (up to 255
    // characters; free it with DeleteString); false and null when empty.
    static bool ParseStringList(const char* line, char*& out);
    // Seven tokens from the first '{': enabled (atoi not 0), two reals, two
    // integers, two reals. True when at least one of tokens 5 to 7 is present.
    static bool ParseConditionParam(const char* line, bool& enabled, float& low, float& high,
                                    int32_t& tolerance, int32_t& index, float& tolLow, float& tolHigh);

    // Frees a text that a reader or the model handed out (nothing for null).
    static void DeleteString(char* text);

protected:
    // The writers' texts appended to a line being built.
    static void appendRegion(std::string& out, const Tcl_Region& region);
    static void appendPoint(std::string& out, const Point& point);
    static void appendCorners(std::string& out, const TY_BARCODE_COORDINATES& corners);
    static void appendDimension(std::string& out, const TY_BARCODE_2D_DIMENSION& size);
    static void appendHsi(std::string& out, const char* name, const HSIPixel& pixel);
    static void appendCircleAt(std::string& out, const char* name, const Point& point);
};

}  // namespace lmsx
