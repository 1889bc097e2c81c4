/*
 * Builds a grid of parallel sample paths that follows a polyline with rounded joints. The
 * constructors filter the given points, decide whether the polyline closes and compute the grid; a
 * transform moves the kept points and computes it again. The computation creates cubic-arc pieces,
 * allocates the joined grid once their sizes are known, and copies them in one after another.
 * Neighbouring pieces share one column, a rule that both the size totals and the copy depend on.
 * The static field-of-view test needs only points and width, not a grid.
 */
#include "vision/ImageProcessing/ROI/ConnectedLineROI.h"

#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "vision/ImageProcessing/DrawingTemplates.h"
#include "vision/ImageProcessing/ROI/CubicArcROI.h"
#include "vision/ImageProcessing/ROI/ROIGeometry.h"
#include "vision/Math/CartesianCircle.h"
#include "vision/Math/CartesianEllipse.h"
#include "vision/Math/CubicArcSegment2D.h"

namespace lmsx {

namespace {

float segmentLength(const FloatCartesianPoint& a, const FloatCartesianPoint& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

FloatCartesianPoint midpoint(const FloatCartesianPoint& a, const FloatCartesianPoint& b)
{
    return (a + b) / 2.0f;
}

float directionOf(const FloatCartesianPoint& from, const FloatCartesianPoint& to)
{
    return std::atan2(to.y - from.y, to.x - from.x);
}

// A point with a margin clears the field of view's edges (strict, after
// truncation toward zero).
bool clearOfEdges(const FloatCartesianPoint& q, float margin, int32_t minX, int32_t maxX,
                  int32_t minY, int32_t maxY)
{
    // The + 1 is done in 64 bits so that a coordinate at the top of the int32 range cannot
    // overflow. With margin 2 and minX 0, x = 2.5 truncates to 0 and fails, while 3.5 gives 1 and
    // passes.
    return minX < roi::toInt32(q.x - margin) && minY < roi::toInt32(q.y - margin) &&
           int64_t{roi::toInt32(q.x + margin)} + 1 < maxX &&
           int64_t{roi::toInt32(q.y + margin)} + 1 < maxY;
}

using Piece = std::unique_ptr<CubicArcROI>;

}  // namespace

ConnectedLineROI::ConnectedLineROI(const std::vector<FloatCartesianPoint>& points, float width,
                                   float rate, bool outlineOnly, bool wideClosing)
    : myLineWidth(width), myRate(rate), myOutlineOnly(outlineOnly), myWideClosing(wideClosing)
{
    // computePaths reads the kept points and the closed flag, so the points have to be taken in
    // first.
    takePointsIn(points);
    computePaths();
}

ConnectedLineROI::ConnectedLineROI(const std::vector<FloatCartesianPoint>& points, float width,
                                   float rate, ROIAllocateCallback pieceAlloc,
                                   ROIReleaseCallback pieceFree, ROIAllocateCallback gridAlloc,
                                   ROIReleaseCallback gridFree, bool useAllocators,
                                   bool& success, bool outlineOnly, bool wideClosing)
    : myLineWidth(width), myRate(rate), myOutlineOnly(outlineOnly),
      myUseGridAllocator(useAllocators && pieceAlloc != nullptr && pieceFree != nullptr &&
                         gridAlloc != nullptr && gridFree != nullptr),
      myUsePieceAllocator(useAllocators || (pieceAlloc != nullptr && pieceFree != nullptr)),
      myGridAlloc(gridAlloc), myGridFree(gridFree), myPieceAlloc(pieceAlloc),
      myPieceFree(pieceFree), myWideClosing(wideClosing)
{
    takePointsIn(points);
    computePaths();
    // False after a failed piece or grid allocation. Too few points still count as success if the
    // 1 x 1 grid could be made.
    success = hasGrid();
}

ConnectedLineROI::~ConnectedLineROI() = default;

void ConnectedLineROI::takePointsIn(const std::vector<FloatCartesianPoint>& points)
{
    myGeneratingPoints.clear();
    myClosedLoop = false;
    const size_t n = points.size();
    // A lone point is not kept either. Past this check the list holds at least the first point,
    // which front() and back() below rely on.
    if (n < 2)
        return;
    myGeneratingPoints.reserve(n);
    myGeneratingPoints.push_back(points[0]);
    for (size_t i = 1; i < n; ++i) {
        // Measured against the given predecessor, so a slow drift is kept.
        if (segmentLength(points[i - 1], points[i]) >= 0.5f)
            myGeneratingPoints.push_back(points[i]);
    }
    // Passes the number of given points, not of kept ones, so dropped points still count towards
    // the minimum for a loop.
    myClosedLoop = shouldCloseLoop(myGeneratingPoints.front(), myGeneratingPoints.back(),
                                   static_cast<uint32_t>(n), myWideClosing);
}

bool ConnectedLineROI::shouldCloseLoop(const FloatCartesianPoint& first,
                                       const FloatCartesianPoint& last, uint32_t count,
                                       bool wideClosing)
{
    if (count <= 3)
        return false;
    const double dx = static_cast<double>(last.x) - first.x;
    const double dy = static_cast<double>(last.y) - first.y;
    return std::sqrt(dx * dx + dy * dy) < (wideClosing ? 50.0 : 20.0);
}

void ConnectedLineROI::computePaths()
{
    // The old grid and its sizes go first, so that the early returns below leave an empty region
    // and not outdated dimensions.
    releaseGrid();
    myWidth = 0;
    myHeight = 0;
    myFWWidth = 0;
    myPrimaryPath = 0;
    const ROIAllocateCallback gridAlloc = myUseGridAllocator ? myGridAlloc : nullptr;
    const ROIReleaseCallback gridFree = myUseGridAllocator ? myGridFree : nullptr;

    const size_t k = myGeneratingPoints.size();
    if (k < 2) {
        myFWArcSize = 0;
        if (!allocateGrid(1, 1, gridAlloc, gridFree))
            return;
        myWidth = myHeight = myFWWidth = 1;
        // One point is left when every later one lay within 0.5 of its predecessor.
        if (k == 1)
            SetPoint(0, myGeneratingPoints[0].x, myGeneratingPoints[0].y);
        return;
    }

    // Filtering can leave two points of a polyline that was judged closed; the paths are then
    // built as for an open one.
    const bool closed = myClosedLoop && k >= 3;
    const std::vector<FloatCartesianPoint>& p = myGeneratingPoints;
    const float w = myLineWidth;
    int32_t samples = 0;
    int32_t full = 0;
    myFWArcSize = 0;
    std::vector<Piece> pieces;
    pieces.reserve(2 * k - 1);
    bool failed = false;

    // Builds one piece and counts it only if it succeeded. A failure is passed on through the
    // flag, which stops the loop over the points.
    auto addPiece = [&](const CubicArcSegment2D& arc) {
        bool ok = false;
        Piece piece(new CubicArcROI(arc, myLineWidth, myRate, myPieceAlloc, myPieceFree,
                                    myUsePieceAllocator, ok, myOutlineOnly));
        if (!ok) {
            failed = true;
            return;
        }
        // A piece's last column coincides with the next one's first, so each is counted one short
        // and the final column is added after the loop. Widths 11, 6 and 11 give 10 + 5 + 10 + 1 =
        // 26.
        samples += piece->getWidth() - 1;
        full += piece->getFWWidth() - 1;
        // The budget takes the full width, because each piece holds its shared column in its own
        // grid.
        myFWArcSize += static_cast<int32_t>(
            gridByteCount(int64_t{piece->getFWWidth()} * piece->getHeight()));
        pieces.push_back(std::move(piece));
    };

    // An open polyline begins with the segment into point 1, a closed one with the segment from
    // the last point back to the first.
    for (size_t i = closed ? 0 : 1; i < k && !failed; ++i) {
        const FloatCartesianPoint& prev = i == 0 ? p[k - 1] : p[i - 1];
        const FloatCartesianPoint& cur = p[i];
        const bool hasNext = i < k - 1 || closed;
        const FloatCartesianPoint& next = i < k - 1 ? p[i + 1] : p[0];

        const float d1 = segmentLength(prev, cur);
        // The straight piece stops one line width short of both vertices to leave room for the
        // joints: from (0, 0) to (100, 0) with width 10 it runs from x = 10 to x = 90.
        FloatCartesianPoint s = prev + (cur - prev) * (w / d1);
        FloatCartesianPoint e = cur - (cur - prev) * (w / d1);
        // On a segment shorter than two widths the cut-backs would cross. Both ends fall on the
        // midpoint instead, the straight piece vanishes and the neighbouring joints meet there.
        if (d1 < 2.0f * w)
            s = e = midpoint(prev, cur);
        // The ends of an open polyline have no joint, so the piece reaches the point itself. This
        // has to follow the midpoint rule, which would otherwise cut a short end segment in half.
        if (!closed && i == 1)
            s = prev;
        if (!closed && i == k - 1)
            e = cur;
        if (s != e) {
            const float alpha = directionOf(s, e);
            addPiece(CubicArcSegment2D(s, e, alpha, alpha));
        }
        if (failed || !hasNext)
            continue;

        // The joint ends at j, where the next round's straight piece starts; this formula must
        // therefore stay the same as the one for s. Its end directions follow the two segments, so
        // the band turns without a kink.
        const float d2 = segmentLength(cur, next);
        const FloatCartesianPoint j =
            d2 < 2.0f * w ? midpoint(cur, next) : cur + (next - cur) * (w / d2);
        // A joint of no length (width 0) would only add undefined samples.
        if (e != j)
            addPiece(CubicArcSegment2D(e, j, directionOf(e, cur), directionOf(cur, j)));
    }
    samples += 1;
    full += 1;
    if (failed || pieces.empty())
        return;

    // The pieces are built with the same width and rate, so the path count of the first stands for
    // them all.
    const int32_t paths = pieces.front()->getHeight();
    if (!allocateGrid(samples, paths, gridAlloc, gridFree))
        return;
    // Set only after the allocation succeeded; otherwise the sizes stay 0.
    myWidth = samples;
    myHeight = paths;
    myFWWidth = full;
    // Edges and bead centres are reported on the middle path.
    myPrimaryPath = (paths - 1) / 2;

    int32_t column = 0;
    for (size_t n = 0; n < pieces.size(); ++n) {
        const CubicArcROI& piece = *pieces[n];
        const bool last = n + 1 == pieces.size();
        // Only the last piece contributes its final column; elsewhere the following piece supplies
        // it.
        const int32_t count = last ? piece.getWidth() : piece.getWidth() - 1;
        for (int32_t path = 0; path < paths; ++path) {
            if (myOutlineOnly && path != 0 && path != paths - 1)
                continue;
            // The second condition keeps the copy within the columns allocated.
            for (int32_t c = 0; c < count && column + c < samples; ++c) {
                const FloatCartesianPoint& q = piece.GetPoint(path, c);
                SetPoint(path, column + c, q.x, q.y);
            }
        }
        column += count;
        // Releases each piece once it is copied, so the memory held shrinks as the copy proceeds.
        pieces[n].reset();
    }
}

void ConnectedLineROI::applyTransform(const PointTransform& transform)
{
    // Overwrites the kept points but leaves the closed flag as decided when the points were taken
    // in.
    for (FloatCartesianPoint& point : myGeneratingPoints)
        point = transform.apply(point);
    computePaths();
}

bool ConnectedLineROI::fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY,
                                     int32_t maxY) const
{
    return fitsWithinFOV(myGeneratingPoints, myLineWidth, minX, maxX, minY, maxY,
                         UNITY_TRANSFORM, myWideClosing);
}

bool ConnectedLineROI::fitsWithinFOV(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY,
                                     const PointTransform& transform) const
{
    return fitsWithinFOV(myGeneratingPoints, myLineWidth, minX, maxX, minY, maxY, transform,
                         myWideClosing);
}

bool ConnectedLineROI::fitsWithinFOV(const std::vector<FloatCartesianPoint>& points, float width,
                                     int32_t minX, int32_t maxX, int32_t minY, int32_t maxY,
                                     bool wideClosing)
{
    return fitsWithinFOV(points, width, minX, maxX, minY, maxY, UNITY_TRANSFORM, wideClosing);
}

bool ConnectedLineROI::fitsWithinFOV(const std::vector<FloatCartesianPoint>& points, float width,
                                     int32_t minX, int32_t maxX, int32_t minY, int32_t maxY,
                                     const PointTransform& transform, bool wideClosing)
{
    const size_t n = points.size();
    // Without two points there is no band whose ends could be tested.
    if (n < 2)
        return false;
    const float margin = width * 0.5f + 2.0f;
    const bool closed =
        shouldCloseLoop(points[0], points[n - 1], static_cast<uint32_t>(n), wideClosing);
    bool result = true;
    if (n > 2) {
        const size_t first = closed ? 0 : 1;
        const size_t end = closed ? n : n - 1;
        // The margin is applied after the transform, so it is measured in pixels of the field of
        // view.
        for (size_t i = first; i < end && result; ++i)
            result = clearOfEdges(transform.apply(points[i]), margin, minX, maxX, minY, maxY);
    }
    // A closed loop has no band ends, so its vertices decide alone.
    if (closed)
        return result;

    auto endCorners = [&](const FloatCartesianPoint& at, const FloatCartesianPoint& toward) {
        // The corners lie half a width to either side, at right angles to the end segment. From
        // (0, 0) towards (10, 0) with width 8 they are (0, 4) and (0, -4). The offset is added
        // before the transform so that it turns with the band.
        const float phi = directionOf(at, toward) + 1.5707964f;
        const FloatCartesianPoint o = FloatCartesianPoint(std::cos(phi), std::sin(phi)) * width * 0.5f;
        return clearOfEdges(transform.apply(at + o), 2.0f, minX, maxX, minY, maxY) &&
               clearOfEdges(transform.apply(at - o), 2.0f, minX, maxX, minY, maxY);
    };
    const bool startFits = endCorners(points[0], points[1]);
    const bool endFits = endCorners(points[n - 1], points[n - 2]);
    return result && startFits && endFits;
}

PathROI* ConnectedLineROI::clone() const
{
    // Null means the object itself could not be allocated. A copy can also exist without a grid,
    // so callers should check hasGrid.
    return new (std::nothrow) ConnectedLineROI(myGeneratingPoints, myLineWidth, myRate,
                                               myOutlineOnly, myWideClosing);
}

int32_t ConnectedLineROI::getMyFWSize() const
{
    // Multiplied in 64 bits, so the point count cannot overflow before it is converted to bytes.
    return static_cast<int32_t>(gridByteCount(int64_t{myFWWidth} * myHeight));
}

void plot(const ConnectedLineROI& region, Image<RGBPixel>& image, RGBPixel colour)
{
    for (const FloatCartesianPoint& p : region.getGeneratingPoints())
        plot(FloatCartesianEllipse(FloatCartesianCircle(p, 3.0f)), image, RGB_YELLOW);
    // The kept points are drawn even without a grid; the paths need one.
    if (!region.hasGrid())
        return;
    const int32_t paths = region.getHeight();
    auto drawPath = [&](int32_t path, RGBPixel c) {
        for (int32_t s = 0; s < region.getWidth(); ++s)
            plot(region.GetPoint(path, s), image, c);
    };
    // The middle path goes first so that the edges cover it where they coincide; with a single
    // path only the given colour remains.
    drawPath(paths / 2, RGB_YELLOW);
    drawPath(0, colour);
    drawPath(paths - 1, colour);
}

}  // namespace lmsx
