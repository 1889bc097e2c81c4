/*
 * Holds an ellipse as a centre, two semi-axes and a rotation, and derives the focal distance and
 * the foci on demand. printSummary fills these through calculateDependents when the flag says they
 * are not yet valid, which is why a const method writes them.
 */
#include "vision/Math/CartesianEllipse.h"

#include <cmath>

#include "vxworks/console.h"

namespace lmsx {

FloatCartesianEllipse::FloatCartesianEllipse(const FloatCartesianPoint& center, double a, double b,
                                             double theta)
    : myCenter(center), myA(static_cast<float>(a)), myB(static_cast<float>(b)),
      myTheta(static_cast<float>(theta))
{
}

FloatCartesianEllipse::FloatCartesianEllipse(const FloatCartesianCircle& circle)
    : myCenter(circle.myCenter), myA(circle.myRadius), myB(circle.myRadius)
{
}

bool FloatCartesianEllipse::operator==(const FloatCartesianEllipse& other) const
{
    // Compares exactly and leaves out the derived fields, so whether they have been computed does
    // not matter.
    return myCenter == other.myCenter && myA == other.myA && myB == other.myB &&
           myTheta == other.myTheta;
}

void FloatCartesianEllipse::calculateDependents() const
{
    // Semi-axes 5 and 3 give sqrt(25 - 9) = 4. This needs myA to be at least myB, as a negative
    // difference gives NaN; equal axes put both foci on the centre.
    myC = static_cast<float>(std::sqrt(static_cast<double>(myA * myA - myB * myB)));
    const double theta = myTheta;
    const FloatCartesianPoint offset(static_cast<float>(myC * std::cos(theta)),
                                     static_cast<float>(myC * std::sin(theta)));
    myFocus1 = myCenter + offset;
    myFocus2 = myCenter - offset;
    myDependentsValid = true;
}

void FloatCartesianEllipse::printSummary() const
{
    if (!myDependentsValid)
        calculateDependents();
    conPrintf("ELLIPSE: xc=%.2f, yc=%.2f, a=%.2f b=%.2f, c=%.2f, theta=%.4f\n", myCenter.x,
              myCenter.y, myA, myB, myC, myTheta);
}

}  // namespace lmsx
