/*
 * Anchors the destructor that releases the owned line regions.
 */
#include "vision/ImageProcessing/ROI/CompositeLineROI.h"

namespace lmsx {

CompositeLineROI::~CompositeLineROI() = default;

}  // namespace lmsx
