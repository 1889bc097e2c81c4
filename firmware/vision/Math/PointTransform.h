#pragma once
// The rigid movement of a located part: a translation followed by a rotation
// about a rotation origin (a point of the moved frame). Tools move their
// regions and measurements with it.
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

class PointTransform {
public:
    // No translation, no rotation.
    constexpr PointTransform() = default;
    // Stores the translation, the rotation origin and the angle (radians) and
    // caches the angle's cosine and sine.
    PointTransform(const FloatCartesianPoint& translation, const FloatCartesianPoint& rotationOrigin,
                   float angle);

    // Translates, then (when myRot is not 0) rotates about the origin with the
    // cached cosine and sine. A positive angle turns clockwise on the image.
    FloatCartesianPoint apply(const FloatCartesianPoint& p) const;
    // The exact inverse of apply.
    FloatCartesianPoint applyReverse(const FloatCartesianPoint& p) const;
    // True when the translation or the angle is not 0.
    bool isTranslatedOrRotated() const;
    // Console line with the translation, origin, angle, cosine and sine.
    void printSummary() const;

    FloatCartesianPoint myTrans;    // translation (tx, ty)
    FloatCartesianPoint myRotOrig;  // rotation origin (ox, oy)
    float myRot = 0.0f;             // rotation in radians; 0 means none
    float myCos = 1.0f;             // cosine of myRot (set together with it)
    float mySin = 0.0f;             // sine of myRot
};

// Translation (0, 0), origin (0, 0), angle 0.
extern const PointTransform UNITY_TRANSFORM;

}  // namespace lmsx
