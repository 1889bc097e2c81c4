#pragma once
// Distances and directions between points, line segments and point arrays.
//
// Every point measurement can also be taken through a PointTransform: the
// offsets and the angle are then those seen after the transform, while the
// from, to and mid points stay in image coordinates. An overload with its
// first two arguments swapped gives the reversed record.
#include <cstdint>
#include <vector>

#include "vision/Math/CartesianLineSegment.h"
#include "vision/Math/FloatCartesianPoint.h"
#include "vision/Math/PointTransform.h"

namespace lmsx {

// Which array point an array measurement takes. Any other value makes the
// measurement fail.
enum ArrayMeasurementStrategy : int32_t {
    NEAREST_POINT = 0,
    FARTHEST_POINT = 1,
};

struct PointMeasurement {
    // Turns the record around: negated offsets, angle + pi (kept in
    // (-pi, pi]), from and to swapped. Flags, distance and mid stay.
    void reverse();
    // The record on the console, one field a line.
    void printSummary() const;

    // 1 when no distance could be measured (no array point, unknown strategy);
    // callers clear their results then.
    int32_t distanceUnmeasurable = 0;
    // 1 when from and to coincide (or the point lies on the line): no direction.
    int32_t angleUndefined = 0;
    float distance = 0.0f;
    float dX = 0.0f;
    float dY = 0.0f;
    float angle = 0.0f;  // atan2(dY, dX), radians
    FloatCartesianPoint from;
    FloatCartesianPoint to;
    FloatCartesianPoint mid;
};

enum LineIntersectionType : int32_t {
    LINES_INTERSECT = 0,
    LINES_PARALLEL_OVERLAPPING = 1,
    LINES_PARALLEL = 2,
};

struct LineMeasurement {
    // The record on the console.
    void printSummary() const;

    int32_t intersectionType = LINES_INTERSECT;  // a LineIntersectionType
    float angle = 0.0f;                          // between the lines, radians
    FloatCartesianPoint intersection;            // (0, 0) for parallel lines
};

PointMeasurement measure(const FloatCartesianPoint& a, const FloatCartesianPoint& b);
PointMeasurement measure(const FloatCartesianPoint& a, const FloatCartesianPoint& b,
                         const PointTransform& t);

// To the segment's infinite line: from the foot of the perpendicular to p.
PointMeasurement measure(const CartesianLineSegment& s, const FloatCartesianPoint& p);
PointMeasurement measure(const FloatCartesianPoint& p, const CartesianLineSegment& s);
PointMeasurement measure(const CartesianLineSegment& s, const FloatCartesianPoint& p,
                         const PointTransform& t);
PointMeasurement measure(const FloatCartesianPoint& p, const CartesianLineSegment& s,
                         const PointTransform& t);

// From the array point the strategy picks (ties: the lowest index) to q.
PointMeasurement measure(const std::vector<FloatCartesianPoint>& points,
                         const FloatCartesianPoint& q, ArrayMeasurementStrategy strategy);
PointMeasurement measure(const FloatCartesianPoint& q,
                         const std::vector<FloatCartesianPoint>& points,
                         ArrayMeasurementStrategy strategy);
PointMeasurement measure(const std::vector<FloatCartesianPoint>& points,
                         const FloatCartesianPoint& q, ArrayMeasurementStrategy strategy,
                         const PointTransform& t);
PointMeasurement measure(const FloatCartesianPoint& q,
                         const std::vector<FloatCartesianPoint>& points,
                         ArrayMeasurementStrategy strategy, const PointTransform& t);

// From the array point the strategy picks to its foot on the segment's line.
// With a transform the record runs the other way, from the foot to the
// array point (existing tools rely on that direction).
PointMeasurement measure(const std::vector<FloatCartesianPoint>& points,
                         const CartesianLineSegment& s, ArrayMeasurementStrategy strategy);
PointMeasurement measure(const CartesianLineSegment& s,
                         const std::vector<FloatCartesianPoint>& points,
                         ArrayMeasurementStrategy strategy);
PointMeasurement measure(const std::vector<FloatCartesianPoint>& points,
                         const CartesianLineSegment& s, ArrayMeasurementStrategy strategy,
                         const PointTransform& t);
PointMeasurement measure(const CartesianLineSegment& s,
                         const std::vector<FloatCartesianPoint>& points,
                         ArrayMeasurementStrategy strategy, const PointTransform& t);

// The crossing of the two lines and the angle between the segments'
// directions; parallel lines are told apart as overlapping or apart.
LineMeasurement measure(const CartesianLineSegment& s1, const CartesianLineSegment& s2);

}  // namespace lmsx
