#pragma once
// Fixed-point rotation of the geometric search: sines in tenths of a degree
// scaled by 512, the rotation of edge direction codes, and the transform of
// edge lists (rotate, scale, translate) in 32-bit integer arithmetic.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/EdgePoint.h"

namespace lmsx {

class SinCosLookupTable {
public:
    static constexpr int32_t SHIFT = 9;  // values are scaled by 1 << SHIFT

    // The singleton, built on first call without a lock (the first call
    // comes from the task that runs the geometric tool).
    static SinCosLookupTable* getInstance();

    // Sine and cosine of a tenths-of-a-degree angle times 512. One wrap
    // correction: inputs -5399..5399 are handled.
    int32_t sin(int32_t tenths) const;
    int32_t cos(int32_t tenths) const;
    int32_t value(int32_t index) const { return values[index]; }

    int32_t maxIndex = 900;
    int32_t values[901];

private:
    SinCosLookupTable();
    static SinCosLookupTable* ourInstance;
};

// Number of 45-degree steps (0..7) by which an angle in tenths turns the
// direction codes, with the sector limits of the search.
int32_t degreeToGradientDirection(int32_t tenths);

// One transformed point per input point, in order: rotated by angle (tenths),
// scaled, moved by (tx, ty); directions rotated with the pattern when
// rotateDirections is set (a point without direction becomes 8).
void transformEdges(const std::vector<SimpleEdgePoint>& input, int32_t angle, float scale, int32_t tx, int32_t ty,
                    std::vector<SimpleEdgePoint>& output, bool rotateDirections);

// Radius of an edge list about its origin; 0 for an empty list.
float distanceToFarthestPoint(const std::vector<SimpleEdgePoint>& edges);

}  // namespace lmsx
