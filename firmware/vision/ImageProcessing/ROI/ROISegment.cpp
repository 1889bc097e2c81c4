/*
 * Prints a pixel run to the console, widening each int32_t to match the %ld format.
 */
#include "vision/ImageProcessing/ROI/ROISegment.h"

#include "vxworks/console.h"

namespace lmsx {

void ROISegment::printSummary() const
{
    conPrintf("ROISegment: row %ld from column %ld to column %ld\n", static_cast<long>(row),
              static_cast<long>(fromColumn), static_cast<long>(toColumn));
}

}  // namespace lmsx
