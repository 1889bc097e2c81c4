// The shim's writers of region, point, threshold and result-list texts.
// Each answers a new[] array; the lengths and cuts are those the PC reads.
#include "bindings/Shim.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace lmsx {

namespace {

// Result lists are built in a buffer of this size; further elements stop
// once the text reaches kListLimit (kBlobListLimit for blobs), and each
// element is cut to kPieceLimit (kBlobPieceLimit) characters.
constexpr size_t kListBuffer = 4096;
constexpr size_t kListLimit = 3975;
constexpr size_t kBlobListLimit = 3839;
constexpr size_t kPieceLimit = 120;
constexpr size_t kBlobPieceLimit = 256;
// The cut of the integer, mask and threshold texts.
constexpr size_t kShortLimit = 119;
constexpr size_t kPointListLimit = 255;

char* copyOf(const std::string& text)
{
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// printf into a std::string, cut to limit characters.
template <class... Args>
std::string formatted(size_t limit, const char* format, Args... args)
{
    char piece[kBlobPieceLimit + 1];
    std::snprintf(piece, std::min(sizeof piece, limit + 1), format, args...);
    return piece;
}

// Indexed by TclRegionShape.
constexpr const char* kShapeWords[] = {"rectangle ", "ellipse ", "circle "};

std::string regionText(const Tcl_Region& region)
{
    if (region.shape < TCL_RECTANGLE || region.shape > TCL_CIRCLE) {
        return "{";
    }
    // Appended piece by piece: GCC's -Wrestrict misreads a chain of "{" + string.
    std::string text = "{";
    text += kShapeWords[region.shape];
    text += formatted(kPieceLimit, "%d %d %d %d", region.ints[0], region.ints[1], region.ints[2], region.ints[3]);
    text += "} ";
    return text;
}

// The list text of a result vector: the first piece always, the others while
// the text so far plus one stays within the limit.
template <class T, class Format>
char* listText(const std::vector<T>& values, size_t listLimit, Format piece)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0 && text.size() + 1 > listLimit) {
            break;
        }
        text += piece(values[i], i == 0);
    }
    return copyOf(text);
}

template <class T>
char* integerListText(const std::vector<T>& values)
{
    return listText(values, kListLimit, [](T value, bool first) {
        return formatted(kPieceLimit, first ? "%d" : " %d", static_cast<int>(value));
    });
}

}  // namespace

char* Shim::Point2String(const Point& point)
{
    constexpr size_t kSize = 257;
    char* text = new (std::nothrow) char[kSize];
    if (text != nullptr) {
        std::snprintf(text, kSize, "{%.2f %.2f}", point.x, point.y);
    }
    return text;
}

char* Shim::Region2String(const Tcl_Region& region) { return copyOf(regionText(region)); }

char* Shim::PointArray2String(const Point* points, int count)
{
    // Only whole points: a cut inside one would leave an open brace.
    std::string text;
    for (int i = 0; points != nullptr && i < count; ++i) {
        const std::string piece =
            formatted(kPieceLimit, i == 0 ? "{%.2f %.2f}" : " {%.2f %.2f}", points[i].x, points[i].y);
        if (text.size() + piece.size() > kPointListLimit) {
            break;
        }
        text += piece;
    }
    return copyOf(text);
}

char* Shim::Array2String(const int* values, int count)
{
    std::string text;
    for (int i = 0; values != nullptr && i < count; ++i) {
        text += formatted(kPieceLimit, i == 0 ? "%d" : " %d", values[i]);
    }
    return copyOf(text.substr(0, kShortLimit));
}

char* Shim::Thresh2String(const TY_THRESHOLD& threshold)
{
    std::string text = formatted(kPieceLimit, "%d ", threshold.low).substr(0, kShortLimit);
    text = (text + formatted(kPieceLimit, "%d ", threshold.high)).substr(0, kShortLimit);
    if (threshold.polarity == 0) {
        text += "dark";
    } else if (threshold.polarity == 1) {
        text += "bright";
    }
    return copyOf(text);
}

char* Shim::Masks2String(std::list<Tcl_Region> masks)
{
    std::string text;
    for (const Tcl_Region& region : masks) {
        text += regionText(region);
    }
    return copyOf(text.substr(0, kShortLimit));
}

char* Shim::Vector2String(const std::vector<unsigned char>& values) { return integerListText(values); }

char* Shim::Vector2String(const std::vector<short>& values) { return integerListText(values); }

char* Shim::Vector2String(const std::vector<TY_EDGE_ELEMENT>& values)
{
    return listText(values, kListLimit, [](const TY_EDGE_ELEMENT& edge, bool first) {
        return formatted(kPieceLimit, first ? "{%d %.2f %.2f}" : " {%d %.2f %.2f}", edge.polarity,
                         static_cast<double>(edge.x), static_cast<double>(edge.y));
    });
}

char* Shim::Vector2String(const std::vector<TY_OBJECT_ELEMENT>& values)
{
    return listText(values, kListLimit, [](const TY_OBJECT_ELEMENT& object, bool first) {
        return formatted(kPieceLimit, first ? "{%d %.2f %.2f %.2f}" : " {%d %.2f %.2f %.2f}", object.polarity,
                         static_cast<double>(object.x), static_cast<double>(object.y),
                         static_cast<double>(object.width));
    });
}

char* Shim::Vector2String(const std::vector<NGC_POINT_F>& values)
{
    return listText(values, kListLimit, [](const NGC_POINT_F& match, bool) {
        return formatted(kPieceLimit, "{%.2f %.2f %.2f %.2f}", static_cast<double>(match.angle),
                         static_cast<double>(match.x), static_cast<double>(match.y),
                         static_cast<double>(match.ngc_percent));
    });
}

char* Shim::Vector2String(const std::vector<TY_BLOB_DATA>& values)
{
    return listText(values, kBlobListLimit, [](const TY_BLOB_DATA& blob, bool) {
        return formatted(kBlobPieceLimit, "{%d %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f}", blob.area, blob.location.x,
                         blob.location.y, static_cast<double>(blob.boundingBox[0]),
                         static_cast<double>(blob.boundingBox[1]), static_cast<double>(blob.boundingBox[2]),
                         static_cast<double>(blob.boundingBox[3]), static_cast<double>(blob.perimeter),
                         static_cast<double>(blob.compactness));
    });
}

char* Shim::Vector2String(const std::vector<GEO_MATCH_POINT>& values)
{
    return listText(values, kListLimit, [](const GEO_MATCH_POINT& match, bool) {
        return formatted(kPieceLimit, "{%.2f %.2f %.2f %.2f %.2f %i %i %i %i}", static_cast<double>(match.angle),
                         static_cast<double>(match.x), static_cast<double>(match.y),
                         static_cast<double>(match.percent), static_cast<double>(match.scale), match.aux,
                         match.extra_edges, match.missing_edges, match.oof);
    });
}

}  // namespace lmsx
