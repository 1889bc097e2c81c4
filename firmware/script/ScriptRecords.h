#pragma once
// The records of the tools and the geometry that the script model writes
// into scripts or reads out of them: points, the region of a script line,
// pattern and geometric matches, edges, objects, blobs, bead regions and OCR
// characters. The tools fill them; only the fields named here exist so far.
// Plain C++: the updater compiles it too.
#include <cstdint>

namespace lmsx {

// A point of two doubles, image pixels.
struct Point {
    double x = 0;
    double y = 0;
};

// A region as a script line holds it. The numbers mean what the shape's
// writer puts there; a rectangle holds left, top, right, bottom, then 0, 0
// and its rotation in degrees.
enum TclRegionShape : int32_t { TCL_RECTANGLE = 0, TCL_ELLIPSE = 1, TCL_CIRCLE = 2 };
struct Tcl_Region {
    int32_t shape = TCL_RECTANGLE;
    int32_t ints[4] = {};
    float reals[3] = {};
};

// The three numbers of a PLC entry line, written in their order.
struct Tcl_PlcData {
    int32_t values[3] = {};
};

// One correlation match of the pattern find.
struct NGC_POINT_F {
    float angle;
    float x;
    float y;
    float ngc_percent;
};

// One match of the geometric find.
struct GEO_MATCH_POINT {
    float angle;
    float x;
    float y;
    float percent;
    float scale;
    int32_t aux;
    int32_t extra_edges;
    int32_t missing_edges;
    int32_t oof;
};

// An edge found along a line: +1 dark to bright, -1 bright to dark, 0 none.
struct TY_EDGE_ELEMENT {
    int32_t polarity;
    float x;
    float y;
};

// An object found along a line: 1 bright, 0 dark; centre and width in pixels.
struct TY_OBJECT_ELEMENT {
    int32_t polarity;
    float x;
    float y;
    float width;
};

// One blob's features (lengths in pixels, angles in degrees).
struct TY_BLOB_DATA {
    int32_t area = 0;
    Point location;
    float boundingBox[4] = {};  // upper-left x, y, lower-right x, y
    float perimeter = 0;
    float compactness = 0;
    float majorAxisLength = 0;
    float minorAxisLength = 0;
    float majorAxisAngle = 0;
    float eccentricity = 0;
    float minRadius = 0;
    float maxRadius = 0;
    Point minRadiusPosition;
    Point maxRadiusPosition;
};

// One stretch of a bead.
struct BeadRegion {
    float length = 0;
    Point location;
};

// One character read by the OCR tool: its ink bounds, its box in the
// sampled image and its score 0..100.
struct OcrCharData {
    char character = 0;
    int32_t lo = 0;
    int32_t hi = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t top = 0;
    int32_t score = 0;
};

}  // namespace lmsx
