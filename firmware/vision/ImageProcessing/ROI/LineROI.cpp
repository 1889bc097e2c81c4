/*
 * Lays out the sample grid of a straight band of parallel paths. The constructor only fixes the
 * grid's dimensions, from the line's length, the rate and the width; computePaths fills in the
 * positions afterwards. applyTransform works from the stored end points each time, so a new
 * placement replaces the previous one. Neither call changes the grid's dimensions.
 */
#include "vision/ImageProcessing/ROI/LineROI.h"

#include <cmath>
#include <new>
#include <vector>

#include "vision/ImageProcessing/ROI/ROIGeometry.h"
#include "vision/Math/CartesianLine.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// A line from (0, 0) to (30, 40) is 50 long, so rate 1 gives 51 samples. The + 1 leaves one sample
// when both ends coincide.
int samplesAlong(const FloatCartesianPoint& start, const FloatCartesianPoint& end, int rate)
{
    const float dx = end.x - start.x;
    const float dy = end.y - start.y;
    const double length = std::sqrt(static_cast<double>(dx * dx + dy * dy));
    return roi::toInt32(length * rate) + 1;
}

}  // namespace

// Integer division: widths 7 and 8 both give 4 paths, width 1 gives one.
LineROI::LineROI(const FloatCartesianPoint& start, const FloatCartesianPoint& end, int width,
                 int rate)
    : PathROI(samplesAlong(start, end, rate), (width - 1) / 2 + 1), myStart(start), myEnd(end),
      myRate(rate)
{
}

void LineROI::computePaths()
{
    computePaths(myStart, myEnd);
}

void LineROI::computePaths(FloatCartesianPoint start, FloatCartesianPoint end)
{
    if (!hasGrid())
        return;
    const float samples = static_cast<float>(myWidth);
    // Dividing by the sample count, 51 samples from x = 0 to 50 step by about 0.98 and end near
    // 49.02.
    myDx = static_cast<double>((end.x - start.x) / samples);
    myDy = static_cast<double>((end.y - start.y) / samples);
    ClearPaths();

    // Every path starts on the line until it receives its offset.
    std::vector<float> originX(static_cast<size_t>(myHeight), start.x);
    std::vector<float> originY(static_cast<size_t>(myHeight), start.y);
    if (myHeight >= 2) {
        const float theta = FloatCartesianLine(start, end).getAngleDegrees();
        // The offsets run at right angles to the line, hence the 90 degrees before the change to
        // radians.
        const double phi = (theta + 90.0f) * 0.017453292519944444;
        const float c = static_cast<float>(std::cos(phi));
        const float s = static_cast<float>(std::sin(phi));
        for (int k = 1; k <= (myHeight - 1) / 2; ++k) {
            mySpanX = static_cast<double>(static_cast<float>(2 * k) * c);
            mySpanY = static_cast<double>(static_cast<float>(2 * k) * s);
            originX[myPrimaryPath + k] = static_cast<float>(start.x + mySpanX);
            originY[myPrimaryPath + k] = static_cast<float>(start.y + mySpanY);
            originX[myPrimaryPath - k] = static_cast<float>(start.x - mySpanX);
            originY[myPrimaryPath - k] = static_cast<float>(start.y - mySpanY);
        }
        // With 4 paths the primary is 1: the loop has placed 0 and 2, and path 3 gets k = 2, 4
        // pixels out.
        if (myHeight % 2 == 0) {
            // An even count leaves one path beyond primary + (paths - 2) / 2:
            // it continues the 2-pixel spacing on the same side.
            const int k = myHeight / 2;
            const double spanX = static_cast<double>(static_cast<float>(2 * k) * c);
            const double spanY = static_cast<double>(static_cast<float>(2 * k) * s);
            originX[myPrimaryPath + k] = static_cast<float>(start.x + spanX);
            originY[myPrimaryPath + k] = static_cast<float>(start.y + spanY);
        }
    }

    for (int p = 0; p < myHeight; ++p) {
        float gx = 0.0f;
        float gy = 0.0f;
        // The offset restarts at zero on every path, so equal sample numbers get equal offsets and
        // the paths stay parallel.
        for (int j = 0; j < myWidth; ++j) {
            SetPoint(p, j, originX[p] + gx, originY[p] + gy);
            gx = static_cast<float>(gx + myDx);
            gy = static_cast<float>(gy + myDy);
        }
    }
}

void LineROI::applyTransform(const PointTransform& transform)
{
    computePaths(transform.apply(myStart), transform.apply(myEnd));
}

bool LineROI::fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) const
{
    if (!hasGrid())
        return false;
    const float lowX = static_cast<float>(minX);
    const float highX = static_cast<float>(maxX);
    const float lowY = static_cast<float>(minY);
    const float highY = static_cast<float>(maxY);
    const int last = myWidth - 1;
    // The grid is a parallelogram, so its four corners bound the samples in between.
    const FloatCartesianPoint corners[] = {GetPoint(0, 0), GetPoint(0, last),
                                           GetPoint(myHeight - 1, 0),
                                           GetPoint(myHeight - 1, last)};
    for (const FloatCartesianPoint& p : corners) {
        if (!(p.x >= lowX && p.x <= highX && p.y >= lowY && p.y <= highY))
            return false;
    }
    return true;
}

PathROI* LineROI::clone() const
{
    // The width is rebuilt from the path count: 4 paths give 7, which the constructor turns into 4
    // again. Without a grid, 0 gives -1 and again no paths.
    PathROI* copy = new (std::nothrow) LineROI(myStart, myEnd, myHeight * 2 - 1, myRate);
    if (copy == nullptr)
        conPrintf("LineROI::clone() ERROR - Unable to clone a Line ROI object \n");
    return copy;
}

}  // namespace lmsx
