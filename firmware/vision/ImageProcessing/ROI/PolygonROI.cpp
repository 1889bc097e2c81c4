/*
 * Turns a vertex list into horizontal pixel runs with a sweep line. computeSegments hands the
 * vertices to a temporary Sweep, which visits them from top to bottom, keeps the edges open at the
 * current row in myActive and scans the rows between one vertex and the next. Every scan sorts its
 * crossings by x and appends runs, so the list grows row by row. The masks are subtracted once the
 * runs and their area are complete.
 */
#include "vision/ImageProcessing/ROI/PolygonROI.h"

#include <algorithm>

#include "vision/ImageProcessing/ROI/ROIGeometry.h"
#include "vision/Math/CartesianLine.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

struct ScanPoint {
    FloatCartesianPoint position;
    int32_t index = 0;
};

// The upper end (first in pointLesser order) first.
struct PolygonEdge {
    int32_t upper = 0;
    int32_t lower = 0;
};

struct SweepIntersection {
    float x = 0.0f;
    // The vertex order runs along the edge from its lower to its upper end.
    bool upward = false;
};

// Ties in y are broken by x, so a level edge also has a definite upper end, its left one.
// Coincident points compare false both ways.
bool pointLesser(const FloatCartesianPoint& p, const FloatCartesianPoint& q)
{
    return p.y < q.y || (p.y == q.y && p.x < q.x);
}

bool scanPointLesser(const ScanPoint& p, const ScanPoint& q)
{
    return pointLesser(p.position, q.position);
}

bool sweepIntersectionLesser(const SweepIntersection& a, const SweepIntersection& b)
{
    return a.x < b.x;
}

// For y from 0 up, gives the first row whose centre line lies below y: 0.4 gives row 0 (centre
// 0.5), 0.6 gives row 1 (centre 1.5).
int32_t rowOf(float y)
{
    return roi::toInt32(y + 0.5f);
}

// Keeps references to the caller's vertices and run list, so it must not outlive them; run needs
// at least one vertex.
class Sweep {
public:
    Sweep(const std::vector<FloatCartesianPoint>& vertices, std::vector<ROISegment>& runs)
        : myV(vertices), myN(static_cast<int32_t>(vertices.size())), myRuns(runs)
    {
    }

    void run()
    {
        std::vector<ScanPoint> sorted;
        sorted.reserve(myV.size());
        for (int32_t i = 0; i < myN; ++i)
            sorted.push_back({myV[static_cast<size_t>(i)], i});
        std::stable_sort(sorted.begin(), sorted.end(), scanPointLesser);

        int32_t t = rowOf(sorted.front().position.y);
        for (const ScanPoint& point : sorted) {
            const int32_t v = rowOf(point.position.y);
            // With no open edge there is nothing to fill, so the sweep jumps to the vertex's row.
            // Otherwise the rows above the vertex are scanned before its edges change the active
            // set.
            if (myActive.empty()) {
                t = v;
            } else {
                for (; t < v; ++t)
                    scanRow(t);
            }
            const int32_t c = point.index;
            updateEdge(c, c == 0 ? myN - 1 : c - 1);
            updateEdge(c, c == myN - 1 ? 0 : c + 1);
        }
    }

private:
    const FloatCartesianPoint& vertex(int32_t i) const { return myV[static_cast<size_t>(i)]; }

    // The edge to a neighbour starts at c when c is its upper end, else it ends there.
    void updateEdge(int32_t c, int32_t neighbour)
    {
        // Vertices arrive in pointLesser order, so an edge is pushed at its upper end before its
        // lower end removes it. Coincident neighbours never push an edge, and the erase then finds
        // nothing.
        if (pointLesser(vertex(c), vertex(neighbour))) {
            myActive.push_back({c, neighbour});
            return;
        }
        std::erase_if(myActive, [&](const PolygonEdge& e) {
            return e.upper == neighbour && e.lower == c;
        });
    }

    bool isUpward(const PolygonEdge& e) const
    {
        // The closing edge runs from vertex myN - 1 to vertex 0, so the plain index comparison
        // would reverse its direction.
        if (e.upper == 0 && e.lower == myN - 1)
            return true;
        if (e.lower == 0 && e.upper == myN - 1)
            return false;
        return e.upper > e.lower;
    }

    void scanRow(int32_t t)
    {
        const float y = static_cast<float>(t) + 0.5f;
        myCrossings.clear();
        for (const PolygonEdge& e : myActive) {
            const FloatCartesianPoint& a = vertex(e.upper);
            const FloatCartesianPoint& b = vertex(e.lower);
            float x = a.x;
            // A vertical edge has no finite slope, so its x is taken directly. A level edge never
            // gets here: both its ends fall in one row, so it is added and removed with no scan
            // between.
            if (a.x != b.x) {
                const FloatCartesianLine line(a, b);
                x = (y - line.getYIntercept()) / line.getSlope();
            }
            myCrossings.push_back({x, isUpward(e)});
        }
        std::stable_sort(myCrossings.begin(), myCrossings.end(), sweepIntersectionLesser);

        // Non-zero winding: a run opens where the count leaves 0 and closes
        // where it returns, so either vertex order fills the same pixels.
        int32_t winding = 0;
        int32_t startColumn = 0;
        // For the square (0, 0), (10, 0), (10, 10), (0, 10), row 0 meets the upward edge at x = 0
        // and the count becomes 1; the downward edge at x = 10 returns it to 0 and adds the run 0
        // to 10.
        for (const SweepIntersection& crossing : myCrossings) {
            const int32_t column = roi::toInt32(crossing.x + 0.5f);
            if (winding == 0)
                startColumn = column;
            winding += crossing.upward ? 1 : -1;
            if (winding == 0)
                appendRun(t, startColumn, column);
        }
    }

    // Runs of one row stay disjoint even where rounded crossings meet.
    void appendRun(int32_t row, int32_t from, int32_t to)
    {
        // Runs 0 to 4 and 4 to 9 become 0 to 9; kept apart, column 4 would count twice in the
        // area.
        if (!myRuns.empty() && myRuns.back().row == row && from <= myRuns.back().toColumn) {
            myRuns.back().toColumn = std::max(myRuns.back().toColumn, to);
            return;
        }
        myRuns.push_back({row, from, to});
    }

    const std::vector<FloatCartesianPoint>& myV;
    const int32_t myN;
    std::vector<ROISegment>& myRuns;
    std::vector<PolygonEdge> myActive;
    std::vector<SweepIntersection> myCrossings;
};

}  // namespace

PolygonROI::PolygonROI()
{
    initialize({});
}

PolygonROI::PolygonROI(const std::vector<FloatCartesianPoint>& vertices)
{
    initialize(vertices);
}

PolygonROI::~PolygonROI() = default;

void PolygonROI::initialize(const std::vector<FloatCartesianPoint>& vertices)
{
    myVertices = vertices;
    // Without vertices, left stays above right and top above bottom. Right and bottom start at 0,
    // so they never become negative.
    myBoundingBox = BoundingBox{100000, 100000, 0, 0};
    for (const FloatCartesianPoint& v : myVertices) {
        myBoundingBox.left = std::min(myBoundingBox.left, roi::toInt32(v.x - 0.5));
        myBoundingBox.top = std::min(myBoundingBox.top, roi::toInt32(v.y - 0.5));
        myBoundingBox.right = std::max(myBoundingBox.right, roi::toInt32(v.x + 0.5));
        myBoundingBox.bottom = std::max(myBoundingBox.bottom, roi::toInt32(v.y + 0.5));
    }
    markSegmentsStale();
}

void PolygonROI::applyTransform(const PointTransform&) {}

bool PolygonROI::fitsWithinFOV(int32_t, int32_t, int32_t, int32_t) const
{
    return false;
}

AreaROI* PolygonROI::clone() const
{
    // The caller owns the copy. The constructor rebuilds the box from the vertices; the masks need
    // their own step.
    auto* copy = new PolygonROI(myVertices);
    copyMasksTo(*copy);
    return copy;
}

void PolygonROI::printSummary() const
{
    conPrintf("PolygonROI: ");
    if (myVertices.empty()) {
        conPrintf("[No Points]\n");
        return;
    }
    conPrintf("{%07.2f, %07.2f}\n", myVertices[0].x, myVertices[0].y);
    for (const FloatCartesianPoint& v : myVertices)
        conPrintf("            {%07.2f, %07.2f}\n", v.x, v.y);
}

void PolygonROI::computeSegments(std::vector<ROISegment>& segments,
                                 std::vector<ROISegment>& maskedSegments, uint32_t& area,
                                 uint32_t& maskedArea) const
{
    startSegments(segments, maskedSegments, area, maskedArea);
    if (myVertices.size() <= 2)
        return;
    reserveBoxRows(segments);
    Sweep(myVertices, segments).run();
    // The 64-bit difference keeps a run between saturated columns from overflowing int32_t.
    for (const ROISegment& s : segments)
        area += static_cast<uint32_t>(int64_t{s.toColumn} - s.fromColumn + 1);
    subtractMasks(segments, maskedSegments, area, maskedArea);
}

}  // namespace lmsx
