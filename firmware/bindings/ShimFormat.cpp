// The shim's writers of region, point, threshold and result-list texts.
// Each answers a new[] array. List texts grow with their contents: a reader
// of a result or mask list gets every element, each one whole.
#include "bindings/Shim.h"

#include <cstring>
#include <new>
#include <string>

#include "script/ScriptText.h"

namespace lmsx {

namespace {

// The copy takes size() + 1 bytes so that the terminator comes along; an empty text still gives a
// one-byte array. The caller owns the array and frees it with delete[].
char* copyOf(const std::string& text)
{
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// printf into a std::string of whatever length the values take.
template <class... Args>
std::string formatted(const char* format, Args... args)
{
    std::string text;
    scripttext::appendf(text, format, args...);
    return text;
}

// Indexed by TclRegionShape.
constexpr const char* kShapeWords[] = {"rectangle ", "ellipse ", "circle "};

std::string regionText(const Tcl_Region& region)
{
    // Guards the index into kShapeWords, which has words for the three shapes only.
    if (region.shape < TCL_RECTANGLE || region.shape > TCL_CIRCLE) {
        return "{";
    }
    // Appended piece by piece: GCC's -Wrestrict misreads a chain of "{" + string.
    std::string text = "{";
    // The shape word brings its own trailing blank, so the first number follows directly. An
    // ellipse with the integers 10, 20, 30, 40 becomes "{ellipse 10 20 30 40} "; the region's
    // reals are not written.
    text += kShapeWords[region.shape];
    text += formatted("%d %d %d %d", region.ints[0], region.ints[1], region.ints[2], region.ints[3]);
    // The blank after the brace separates this region from the next one when Masks2String joins
    // them.
    text += "} ";
    return text;
}

// The list text of a result vector: every element's piece.
template <class T, class Format>
char* listText(const std::vector<T>& values, Format piece)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        // The piece is told whether it is the first, so it can put its separator in front and
        // leave no blank at the end of the list.
        text += piece(values[i], i == 0);
    }
    return copyOf(text);
}

// The cast hands %d an int whatever the element type, so bytes print as numbers: 7 and 200 become
// "7 200".
template <class T>
char* integerListText(const std::vector<T>& values)
{
    return listText(values, [](T value, bool first) { return formatted(first ? "%d" : " %d", static_cast<int>(value)); });
}

}  // namespace

// Unlike the writers that go through copyOf, this one allocates without throwing and answers null
// when memory runs out, so the caller has to check. snprintf keeps within kSize and cuts a longer
// text.
char* Shim::Point2String(const Point& point)
{
    constexpr size_t kSize = 257;
    char* text = new (std::nothrow) char[kSize];
    if (text != nullptr) {
        std::snprintf(text, kSize, "{%.2f %.2f}", point.x, point.y);
    }
    return text;
}

// The text keeps the blank that regionText puts after the closing brace.
char* Shim::Region2String(const Tcl_Region& region) { return copyOf(regionText(region)); }

// A null array or a count of zero or less skips the loop and gives an empty text, not a null
// pointer. The points (1, 2) and (3, 4.5) become "{1.00 2.00} {3.00 4.50}".
char* Shim::PointArray2String(const Point* points, int count)
{
    std::string text;
    for (int i = 0; points != nullptr && i < count; ++i) {
        text += formatted(i == 0 ? "{%.2f %.2f}" : " {%.2f %.2f}", points[i].x, points[i].y);
    }
    return copyOf(text);
}

// Null and non-positive counts are handled as in PointArray2String; 3 and 5 become "3 5".
char* Shim::Array2String(const int* values, int count)
{
    std::string text;
    for (int i = 0; values != nullptr && i < count; ++i) {
        text += formatted(i == 0 ? "%d" : " %d", values[i]);
    }
    return copyOf(text);
}

// Low 10, high 200 and polarity 1 give "10 200 bright". A polarity other than 0 or 1 adds no word,
// and the text then ends with the blank after the high value.
char* Shim::Thresh2String(const TY_THRESHOLD& threshold)
{
    // Two integers never reach the 119 characters the reader allows.
    std::string text = formatted("%d ", threshold.low);
    text += formatted("%d ", threshold.high);
    if (threshold.polarity == 0) {
        text += "dark";
    } else if (threshold.polarity == 1) {
        text += "bright";
    }
    return copyOf(text);
}

// The list comes by value, so the caller's masks stay as they are. No separator is added here
// because regionText ends a region with a blank; an empty list gives an empty text.
char* Shim::Masks2String(std::list<Tcl_Region> masks)
{
    std::string text;
    for (const Tcl_Region& region : masks) {
        text += regionText(region);
    }
    return copyOf(text);
}

char* Shim::Vector2String(const std::vector<unsigned char>& values) { return integerListText(values); }

char* Shim::Vector2String(const std::vector<short>& values) { return integerListText(values); }

char* Shim::Vector2String(const std::vector<TY_EDGE_ELEMENT>& values)
{
    return listText(values, [](const TY_EDGE_ELEMENT& edge, bool first) {
        return formatted(first ? "{%d %.2f %.2f}" : " {%d %.2f %.2f}", edge.polarity,
                         static_cast<double>(edge.x), static_cast<double>(edge.y));
    });
}

// The same layout as the edge elements with the width as a fourth number, so polarity, x and y
// keep their positions for a script that indexes either list.
char* Shim::Vector2String(const std::vector<TY_OBJECT_ELEMENT>& values)
{
    return listText(values, [](const TY_OBJECT_ELEMENT& object, bool first) {
        return formatted(first ? "{%d %.2f %.2f %.2f}" : " {%d %.2f %.2f %.2f}", object.polarity,
                         static_cast<double>(object.x), static_cast<double>(object.y),
                         static_cast<double>(object.width));
    });
}

char* Shim::Vector2String(const std::vector<NGC_POINT_F>& values)
{
    return listText(values, [](const NGC_POINT_F& match, bool) {
        return formatted("{%.2f %.2f %.2f %.2f}", static_cast<double>(match.angle),
                         static_cast<double>(match.x), static_cast<double>(match.y),
                         static_cast<double>(match.ngc_percent));
    });
}

// Scripts find the values by position: area at 0, location at 1 and 2, the bounding box at 3 to 6,
// perimeter at 7 and compactness at 8. Changing the order changes what an index reads.
char* Shim::Vector2String(const std::vector<TY_BLOB_DATA>& values)
{
    return listText(values, [](const TY_BLOB_DATA& blob, bool) {
        return formatted("{%d %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f}", blob.area, blob.location.x,
                         blob.location.y, static_cast<double>(blob.boundingBox[0]),
                         static_cast<double>(blob.boundingBox[1]), static_cast<double>(blob.boundingBox[2]),
                         static_cast<double>(blob.boundingBox[3]), static_cast<double>(blob.perimeter),
                         static_cast<double>(blob.compactness));
    });
}

// Five reals at positions 0 to 4 come before four integers at 5 to 8. The order of the arguments
// has to follow the format exactly, as %i must meet an integer.
char* Shim::Vector2String(const std::vector<GEO_MATCH_POINT>& values)
{
    return listText(values, [](const GEO_MATCH_POINT& match, bool) {
        return formatted("{%.2f %.2f %.2f %.2f %.2f %i %i %i %i}", static_cast<double>(match.angle),
                         static_cast<double>(match.x), static_cast<double>(match.y),
                         static_cast<double>(match.percent), static_cast<double>(match.scale), match.aux,
                         match.extra_edges, match.missing_edges, match.oof);
    });
}

}  // namespace lmsx
