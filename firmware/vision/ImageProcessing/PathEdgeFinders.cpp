/*
 * Finds edges, and the bright or dark objects between them, along a path of samples. Both finders
 * copy the edge profile, in which a non-zero value is an edge and its sign the direction, and thin
 * the copy so that edges too near each other or the path's ends drop out. The edge finder then
 * reports the remaining edges one by one, while the object finder measures the stretch from each
 * edge to the next. Closed paths need extra care in both, because an edge or object can lie across
 * the seam where the last sample meets the first.
 */
#include "vision/ImageProcessing/PathEdgeFinders.h"

#include <algorithm>

#include "vision/ImageProcessing/ROI/EllipticalArcROI.h"

namespace lmsx {

namespace {

bool isClosedPath(const PathROI& roi)
{
    // The cast gives null for any other kind of path, which is then treated as open.
    const auto* arc = dynamic_cast<const EllipticalArcROI*>(&roi);
    return arc != nullptr && arc->IsRoi360Degrees();
}

int32_t signOf(int32_t v)
{
    return (v > 0) - (v < 0);
}

// The first and last edges kept after thinning, and what the ends held
// before it.
struct KeptEdges {
    // Without any edge both indices stay 0; workingCopy has cleared sample 0, so the finders see
    // no edge there.
    int32_t first = 0;
    int32_t last = 0;
    // Set when the end edges passed their spacing test; a replacement must then keep the original
    // sign.
    bool endsFixed = false;
    int32_t firstValue = 0;
    int32_t lastValue = 0;
};

// Clears unwanted edges directly in the caller's vector, to which it keeps a reference. The order
// in run matters: thinning works between the ends found first, and replacement needs the end
// values saved before thinning.
class EdgeThinning {
public:
    EdgeThinning(std::vector<int32_t>& q, const PathROI& roi) : q_(q), roi_(roi), n_(static_cast<int32_t>(q.size())) {}

    // endSpacing: how far the first and last edge of an open path must lie
    // from its ends (and from the edges cleared before them); spacing: the
    // smallest distance between kept edges (and across a closed path's seam).
    KeptEdges run(bool closed, float endSpacing, float spacing)
    {
        KeptEdges k;
        if (closed)
            findClosedEnds(k, spacing);
        else
            findOpenEnds(k, endSpacing);
        thin(k, spacing);
        replaceClearedEnds(k);
        return k;
    }

private:
    float distance(int32_t a, int32_t b) const { return roi_.distBetweenPts(a, b); }

    void findOpenEnds(KeptEdges& k, float endSpacing)
    {
        int32_t previous = 0;
        for (int32_t i = 0; i < n_; ++i) {
            if (q_[i] == 0)
                continue;
            // Each cleared edge becomes the new reference. With endSpacing 5 and edges at
            // distances 3, 6 and 12 from the start, 3 is cleared, 6 is cleared for being 3 from
            // it, and 12 is kept.
            if (distance(previous, i) >= endSpacing) {
                k.first = i;
                break;
            }
            q_[i] = 0;
            previous = i;
        }
        k.firstValue = q_[k.first];
        int32_t next = n_ - 1;
        // This scan can also clear the edge found from the front, if that lies too near the far
        // end. last then stays 0, below first, and thinning has nothing to visit.
        for (int32_t i = n_ - 1; i >= k.first; --i) {
            if (q_[i] == 0)
                continue;
            if (distance(i, next) >= endSpacing) {
                k.last = i;
                break;
            }
            q_[i] = 0;
            next = i;
        }
        k.lastValue = q_[k.last];
        k.endsFixed = true;
    }

    void findClosedEnds(KeptEdges& k, float spacing)
    {
        const auto firstNonZero = std::find_if(q_.begin(), q_.end(), [](int32_t v) { return v != 0; });
        if (firstNonZero == q_.end())
            return;
        k.first = static_cast<int32_t>(firstNonZero - q_.begin());
        for (int32_t i = n_ - 1; i >= 0; --i) {
            if (q_[i] != 0) {
                k.last = i;
                break;
            }
        }
        k.firstValue = q_[k.first];
        k.lastValue = q_[k.last];
        // The gap between last and first edge across the seam is the sum of these two pieces.
        const float toStart = distance(0, k.first);
        const float toEnd = distance(k.last, n_ - 1);
        // With spacing 10, opposite signs and pieces of 4 and 8, the gap of 12 is enough and both
        // ends stay. With 3 and 5 it is not, and both are cleared below. Ends of equal sign are
        // judged by their own piece alone.
        if (k.firstValue * k.lastValue < 0 && toStart + toEnd >= spacing) {
            k.endsFixed = true;
            return;
        }
        if (toStart < spacing)
            q_[k.first] = 0;
        if (toEnd < spacing)
            q_[k.last] = 0;
    }

    void thin(const KeptEdges& k, float spacing)
    {
        int32_t t = k.first;
        for (int32_t i = k.first + 1; i <= k.last; ++i) {
            if (q_[i] != 0) {
                // Below 1 covers opposite signs and also a previous edge that is already cleared,
                // where only the distance counts. With spacing 5 and the signs +, -, + at 10, 12
                // and 15, the first two clear each other, and 15 goes as well for being 3 from 12.
                if (q_[t] * q_[i] < 1) {
                    if (distance(t, i) < spacing) {
                        q_[t] = 0;
                        q_[i] = 0;
                    }
                } else {
                    q_[i] = 0;
                }
                // Moves on even when this edge was just cleared, so the next distance is taken
                // from the nearest edge met.
                t = i;
            } else if (i == k.last && distance(t, k.last) < spacing) {
                // Reached on a closed path whose last edge was cleared at the seam: an edge too
                // near that position goes too.
                q_[t] = 0;
            }
        }
    }

    // A cleared first (or last) edge is replaced by the next remaining edge
    // inwards; with fixed ends only by one of the original edge's sign, else
    // the original edge comes back. Without a remaining edge nothing changes.
    void replaceClearedEnds(KeptEdges& k)
    {
        if (q_[k.first] == 0)
            replaceEnd(k.first, k.firstValue, k.last, 1, k.endsFixed);
        // A non-zero first edge guarantees that the inward search finds something, at the latest
        // that first edge itself.
        if (q_[k.last] == 0 && q_[k.first] != 0)
            replaceEnd(k.last, k.lastValue, k.first, -1, k.endsFixed);
    }

    // Looks from end towards limit (step +1 or -1) for the next edge.
    void replaceEnd(int32_t& end, int32_t& value, int32_t limit, int32_t step, bool endsFixed)
    {
        for (int32_t i = end + step; step > 0 ? i <= limit : i >= limit; i += step) {
            if (q_[i] == 0)
                continue;
            // Free ends take over position and value of the edge found. Fixed ends move only to an
            // edge of the same sign; if a falling edge is found where a rising one was cleared,
            // the rising one is written back at its old place.
            if (!endsFixed) {
                end = i;
                value = q_[i];
            } else if (signOf(q_[i]) == signOf(value)) {
                end = i;
            } else {
                q_[end] = value;
            }
            return;
        }
    }

    std::vector<int32_t>& q_;
    const PathROI& roi_;
    int32_t n_;
};

std::vector<int32_t> workingCopy(const PathProfile& profile)
{
    std::vector<int32_t> q(profile.values.get(), profile.values.get() + profile.count);
    // Needs at least one sample, so both finders return on an empty profile before calling this.
    q[0] = 0;
    return q;
}

bool acceptsEdge(int32_t polarity, int32_t sign)
{
    return polarity == VC_EDGE_BOTH || (polarity == VC_EDGE_FALLING_ONLY && sign < 0) ||
           (polarity == VC_EDGE_RISING_ONLY && sign > 0);
}

void reportEdge(const PathROI& roi, int32_t sample, int32_t sign, VCEdgeToolResults& results,
                std::vector<VCEdge>& list)
{
    // A sign of 0 would count as rising, so callers pass non-zero values only. The list gets -1 or
    // 1 whatever the size of the value.
    ++results.edgeCount;
    if (sign < 0)
        ++results.fallingEdgeCount;
    else
        ++results.risingEdgeCount;
    const FloatCartesianPoint& p = roi.GetPoint(roi.GetPrimaryPathIndex(), sample);
    list.push_back({sign < 0 ? -1 : 1, p.x, p.y});
}

// An object ending at an edge of this sign: rising ends a dark object.
bool acceptsObjectEndingAt(int32_t polarity, int32_t edgeSign)
{
    return polarity == VC_OBJECT_BOTH || (polarity == VC_OBJECT_DARK_ONLY && edgeSign > 0) ||
           (polarity == VC_OBJECT_BRIGHT_ONLY && edgeSign < 0);
}

class ObjectReporter {
public:
    ObjectReporter(const VCObjectToolParams& params, VCObjectToolResults& results, std::vector<VCObject>& list)
        : params_(params), results_(results), list_(list)
    {
    }

    void report(int32_t type, float size, const FloatCartesianPoint& centre)
    {
        // Both limits are inclusive, and a rejected object affects neither the counts nor the
        // smallest and largest sizes.
        if (size < static_cast<float>(params_.minimumSize) || size > static_cast<float>(params_.maximumSize))
            return;
        ++results_.objectCount;
        float* smallest = &results_.smallestDarkSize;
        float* largest = &results_.largestDarkSize;
        if (type == VC_OBJECT_BRIGHT) {
            ++results_.brightObjectCount;
            smallest = &results_.smallestBrightSize;
            largest = &results_.largestBrightSize;
        } else {
            ++results_.darkObjectCount;
        }
        *smallest = std::min(*smallest, size);
        *largest = std::max(*largest, size);
        list_.push_back({type, centre.x, centre.y, size});
    }

private:
    const VCObjectToolParams& params_;
    VCObjectToolResults& results_;
    std::vector<VCObject>& list_;
};

}  // namespace

void VCEdgeFind(const PathProfile& edges, const PathROI& roi, const VCEdgeToolParams& params,
                VCEdgeToolResults& results, std::vector<VCEdge>& list)
{
    // An empty profile leaves the results and the list as the caller passed them; otherwise both
    // are reset first.
    if (edges.count <= 0)
        return;
    results = VCEdgeToolResults{};
    list.clear();
    std::vector<int32_t> q = workingCopy(edges);
    const bool closed = isClosedPath(roi);
    const float spacing = static_cast<float>(params.minimumSpacing);
    const KeptEdges k = EdgeThinning(q, roi).run(closed, spacing, spacing);

    // Two edges of equal sign cannot follow each other round a ring without an opposite change
    // between them. That change is placed at sample 0: rising first and last edges give a falling
    // one. A single remaining edge is both first and last and gets its counterpart the same way.
    if (closed && q[k.first] != 0 && q[k.last] != 0 && q[k.first] * q[k.last] > 0) {
        const int32_t seam = -signOf(q[k.first]);
        if (acceptsEdge(params.polarity, seam))
            reportEdge(roi, 0, seam, results, list);
    }
    for (int32_t i = k.first; i <= k.last; ++i) {
        if (q[i] != 0 && acceptsEdge(params.polarity, q[i]))
            reportEdge(roi, i, q[i], results, list);
    }
}

void VCObjectFind(const PathProfile& edges, const PathProfile& line, const PathROI& roi,
                  const VCObjectToolParams& params, VCObjectToolResults& results, std::vector<VCObject>& list)
{
    if (edges.count <= 0)
        return;
    results = VCObjectToolResults{};
    // High start values let the first accepted size become the minimum; they are set back to 0 at
    // the end if no such object was found.
    results.smallestBrightSize = 10000.0f;
    results.smallestDarkSize = 10000.0f;
    list.clear();
    ObjectReporter reporter(params, results, list);
    std::vector<int32_t> q = workingCopy(edges);
    const int32_t n = edges.count;
    const int32_t lastSample = n - 1;
    const bool closed = isClosedPath(roi);
    const float m = static_cast<float>(params.minimumSize);
    // The ends of an open path need at most a distance of 4: a minimum size of 10 gives 4, one of
    // 2 gives 2. Closed paths do not use this value.
    const KeptEdges k = EdgeThinning(q, roi).run(closed, std::min(m, 4.0f), m);

    constexpr int32_t kNoEdge = 100;
    int32_t objectsAtEnds = params.objectsAtEnds;
    // 0 makes the path's start count as a boundary, so the first edge completes an object
    // beginning at sample 0. kNoEdge makes the first edge only open one.
    int32_t previousEdge = objectsAtEnds == 0 ? kNoEdge : 0;
    int32_t previous = 0;
    int32_t loopStart = k.first;
    int32_t loopEnd = lastSample;
    if (closed) {
        loopEnd = k.last;
        // Opposite signs at the ends mean that one object runs from the last edge across the seam
        // to the first.
        if (q[k.first] * q[k.last] < 0) {
            const int32_t f = k.first;
            const int32_t e = k.last;
            if (acceptsObjectEndingAt(params.polarity, q[f])) {
                const float size = roi.distBetweenPts(f, 0) + roi.distBetweenPts(lastSample, e);
                const int32_t afterLast = lastSample - e;
                // The centre is taken on the side of the seam with the longer piece. With
                // lastSample 99, e 89 and f 4, ten samples follow e, and the pair 99 and 93 has
                // its middle at 96, 7 from either end of the object. With e 95 and f 10 the pair
                // is 6 and 0, with the middle at 3.
                const FloatCartesianPoint centre =
                    f < afterLast ? roi.GetCenterPoint(lastSample, e + f) : roi.GetCenterPoint(f - afterLast, 0);
                reporter.report(q[f] < 0 ? VC_OBJECT_BRIGHT : VC_OBJECT_DARK, size, centre);
            }
            // The seam object is done, so the loop starts behind the first edge and no object is
            // added at the path's end.
            objectsAtEnds = 0;
            previousEdge = q[f];
            previous = f;
            loopStart = f + 1;
        } else {
            // With equal signs or no edges the seam itself acts as a boundary, whatever the caller
            // chose for the ends.
            objectsAtEnds = 1;
            previousEdge = 0;
        }
    }

    const int32_t startValue = loopStart < line.count ? line[loopStart] : 0;
    // Used only if the loop meets no edge; a value equal to the threshold counts as dark.
    const int32_t startState = startValue > params.threshold ? 1 : -1;
    for (int32_t i = loopStart; i <= loopEnd; ++i) {
        // A second edge of the same value does not end an object; the stretch keeps running from
        // the earlier edge.
        if (q[i] == 0 || q[i] == previousEdge)
            continue;
        // Every edge is measured at its own sample, whatever the threshold.
        const int32_t position = i;
        if (previousEdge != kNoEdge && acceptsObjectEndingAt(params.polarity, q[i])) {
            reporter.report(q[i] < 0 ? VC_OBJECT_BRIGHT : VC_OBJECT_DARK, roi.distBetweenPts(previous, position),
                            roi.GetCenterPoint(previous, position));
        }
        // Moves on even if the object was rejected, because the next one starts at this edge
        // regardless.
        previous = position;
        previousEdge = q[i];
    }
    if (objectsAtEnds == 1) {
        // The last edge tells what follows it: bright after a rising edge, dark after a falling
        // one. Without an edge the grey value at the start decides for the whole path.
        const int32_t v = (previousEdge == 0 || previousEdge == kNoEdge) ? startState : previousEdge;
        if (params.polarity == VC_OBJECT_BOTH || (params.polarity == VC_OBJECT_DARK_ONLY && v < 0) ||
            (params.polarity == VC_OBJECT_BRIGHT_ONLY && v > 0)) {
            reporter.report(v > 0 ? VC_OBJECT_BRIGHT : VC_OBJECT_DARK, roi.distBetweenPts(previous, lastSample),
                            roi.GetCenterPoint(lastSample, previous));
        }
    }
    if (results.brightObjectCount == 0)
        results.smallestBrightSize = 0.0f;
    if (results.darkObjectCount == 0)
        results.smallestDarkSize = 0.0f;
}

}  // namespace lmsx
