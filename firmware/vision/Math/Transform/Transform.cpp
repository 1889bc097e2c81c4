/*
 * Gives the pure virtual base destructor the body that derived destructors call.
 */
#include "vision/Math/Transform/Transform.h"

#include "vxworks/console.h"

namespace lmsx {

Transform::~Transform() = default;

void UnityTransform::printSummary() const
{
    conPrintf("UnityTransform\n");
}

}  // namespace lmsx
