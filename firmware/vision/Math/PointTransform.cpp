/*
 * Moves points by a translation followed by a rotation, and undoes that movement. The constructor
 * takes the cosine and sine once and both directions reuse them, so changing myRot alone would
 * leave the cached pair out of step with the angle.
 */
#include "vision/Math/PointTransform.h"

#include <cmath>

#include "vxworks/console.h"

namespace lmsx {

// Constant-initialised, so it is valid before any other static initialiser runs.
constinit const PointTransform UNITY_TRANSFORM;

PointTransform::PointTransform(const FloatCartesianPoint& translation,
                               const FloatCartesianPoint& rotationOrigin, float angle)
    : myTrans(translation), myRotOrig(rotationOrigin), myRot(angle), myCos(std::cos(angle)),
      mySin(std::sin(angle))
{
}

FloatCartesianPoint PointTransform::apply(const FloatCartesianPoint& p) const
{
    float x1 = p.x + myTrans.x;
    float y1 = p.y + myTrans.y;
    // The origin is subtracted from the already translated point. With translation (10, 0), origin
    // (10, 0) and a quarter turn, (1, 0) becomes (11, 0) and then (10, 1).
    if (myRot != 0.0f) {
        const float dx = x1 - myRotOrig.x;
        const float dy = y1 - myRotOrig.y;
        x1 = (dx * myCos - dy * mySin) + myRotOrig.x;
        y1 = (dy * myCos + dx * mySin) + myRotOrig.y;
    }
    return FloatCartesianPoint(x1, y1);
}

FloatCartesianPoint PointTransform::applyReverse(const FloatCartesianPoint& p) const
{
    float x1 = p.x;
    float y1 = p.y;
    // Flipping the sign of the sine terms turns by the opposite angle; the translation comes off
    // last because apply added it first.
    if (myRot != 0.0f) {
        const float dx = x1 - myRotOrig.x;
        const float dy = y1 - myRotOrig.y;
        x1 = (dx * myCos + dy * mySin) + myRotOrig.x;
        y1 = (dy * myCos - dx * mySin) + myRotOrig.y;
    }
    return FloatCartesianPoint(x1 - myTrans.x, y1 - myTrans.y);
}

bool PointTransform::isTranslatedOrRotated() const
{
    return myTrans.x != 0.0f || myTrans.y != 0.0f || myRot != 0.0f;
}

void PointTransform::printSummary() const
{
    conPrintf("myTrans(%f,%f); myRotOrig(%f,%f); myRot(%f); myCos(%f); mySin(%f)\n", myTrans.x,
              myTrans.y, myRotOrig.x, myRotOrig.y, myRot, myCos, mySin);
}

}  // namespace lmsx
