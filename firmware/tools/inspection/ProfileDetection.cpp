// One run of the profile tool: move the ribbon, sample it, find the
// transitions, fit, trim, fill the results and the annotation.
#include <cmath>
#include <cstdio>
#include <memory>

#include "acquisition/FrameNumber.h"
#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/AnnotationPool.h"
#include "tools/inspection/ProfileTool.h"
#include "tools/inspection/ToolImagePool.h"
#include "vision/ImageProcessing/ROI/Ribbon.h"
#include "vision/Math/PointTransform.h"

namespace lmsx {

namespace {

// Greatest distance from the fitted line or circle, in image coordinates, at which a transition
// still counts as near; exactly 25 is accepted.
constexpr double kNearFitLimit = 25.0;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegreesPerRadian = 57.29578f;

double distance(const FloatCartesianPoint& a, const FloatCartesianPoint& b)
{
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

Point profileToPoint(const FloatCartesianPoint& p)
{
    return Point{p.x, p.y};
}

// The nearest and farthest fitted points from a centre (strictly nearer or
// farther replaces) and the squared deviations from the radius.
struct RadialSpread {
    double smallest;
    double largest;
    FloatCartesianPoint smallestPoint;
    FloatCartesianPoint largestPoint;
    double sum = 0.0;

    // The squared deviation is taken from the fitted radius, not from a mean distance. The two
    // tests are separate rather than an else-if, because with the arc's starting values the first
    // point has to set both the smallest and the largest.
    void add(const FloatCartesianPoint& p, double d, double radius)
    {
        if (d < smallest) {
            smallest = d;
            smallestPoint = p;
        }
        if (d > largest) {
            largest = d;
            largestPoint = p;
        }
        sum += (d - radius) * (d - radius);
    }
    void store(ProfileToolResults& r, size_t count) const
    {
        // Root mean square deviation: distances 1, -1 and 2 off the radius give sqrt(6 / 3), about
        // 1.41. The count must not be zero, which both callers make sure of.
        r.fitQuality = static_cast<float>(std::sqrt(sum / static_cast<double>(count)));
        r.circleMinRadius = static_cast<float>(smallest);
        r.circleMaxRadius = static_cast<float>(largest);
        r.circleMinRadiusPoint = profileToPoint(smallestPoint);
        r.circleMaxRadiusPoint = profileToPoint(largestPoint);
    }
};

// Keeps the nearest transition of each run of one scan line when it lies
// within the limit; `key` picks the scan line of a transition.
template <class Distance, class Key>
void filterRuns(const std::vector<Transition>& transitions, Distance dist, Key key,
                std::vector<FloatCartesianPoint>& near, std::vector<FloatCartesianPoint>& far)
{
    // A run is a stretch of neighbouring transitions with equal keys, so the input must keep those
    // of one scan line together. If they were interleaved, each fragment would supply a near point
    // of its own.
    size_t begin = 0;
    while (begin < transitions.size()) {
        size_t end = begin + 1;
        while (end < transitions.size() && key(transitions[end]) == key(transitions[begin])) {
            ++end;
        }
        double bestDistance = 1.0e8;
        size_t best = begin;
        for (size_t i = begin; i < end; ++i) {
            const double d = dist(transitions[i].imageLocation);
            // Strictly nearer, so the first of several equally distant transitions wins.
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        // Each transition goes into exactly one of the two lists. Distances of 40, 3 and 12 in a
        // run send the second to near and the others to far; 30 and 28 send both to far, as even
        // the best exceeds the limit.
        for (size_t i = begin; i < end; ++i) {
            if (i == best && bestDistance <= kNearFitLimit) {
                near.push_back(transitions[i].imageLocation);
            } else {
                far.push_back(transitions[i].imageLocation);
            }
        }
        begin = end;
    }
}

}  // namespace

// The line tool searches in rows, so location.y identifies the scan line and at most one
// transition per row is kept for the line.
void ProfileTool::filterTransitionsNearLine(const FloatCartesianLine& line, const std::vector<Transition>& transitions,
                                            std::vector<FloatCartesianPoint>& near,
                                            std::vector<FloatCartesianPoint>& far)
{
    filterRuns(
        transitions, [&line](const FloatCartesianPoint& p) { return line.distanceToPoint(p); },
        [](const Transition& t) { return t.location.y; }, near, far);
}

// The circle tool searches in columns, so location.x is the key. The distance is measured
// radially: a point 103 from the centre of a circle of radius 100 is 3 away, just as one at 97 is.
void ProfileTool::filterTransitionsNearCircle(const FloatCartesianCircle& circle,
                                              const std::vector<Transition>& transitions,
                                              std::vector<FloatCartesianPoint>& near,
                                              std::vector<FloatCartesianPoint>& far)
{
    filterRuns(
        transitions,
        [&circle](const FloatCartesianPoint& p) { return std::fabs(distance(p, circle.myCenter) - circle.myRadius); },
        [](const Transition& t) { return t.location.x; }, near, far);
}

// Gives the segment a repeatable direction: its start becomes the end nearer to one long side of
// the ribbon. The reported angle runs from start to end, so without this it could flip by 180
// degrees between runs.
void ProfileTool::chooseLineSegmentStartPoint(const Ribbon& ribbon, CartesianLineSegment& segment)
{
    const FloatCartesianPoint step = ribbon.getSpanSampleStep(0);
    // Half the span against the span direction leads from the ribbon's centre line to that side: a
    // step of (0, 1) and a span of 20 shift both ends by 10 in y.
    const float hx = static_cast<float>(step.x * ribbon.getSpan() / 2.0);
    const float hy = static_cast<float>(step.y * ribbon.getSpan() / 2.0);
    const FloatCartesianPoint a(ribbon.getStartPoint().x - hx, ribbon.getStartPoint().y - hy);
    const FloatCartesianPoint b(ribbon.getEndPoint().x - hx, ribbon.getEndPoint().y - hy);
    const FloatCartesianLine side(a, b);
    // Equal distances leave the segment as it is.
    if (side.distanceToPoint(segment.myEndPoint) < side.distanceToPoint(segment.myStartPoint)) {
        segment = CartesianLineSegment(segment.myEndPoint, segment.myStartPoint);
    }
}

// Samples the ribbon one span line at a time with the imager's rotated read-out and stores each
// line as a column, so the image is as wide as the spine count and as high as the span count.
// False means the image may be partly filled.
bool ProfileTool::computeSampledImageHW(const Ribbon& ribbon, Image<unsigned char>& image)
{
    CamHal* hal = CamHal::Instance();
    const int32_t spine = ribbon.getSpineSampleCount();
    const int32_t span = ribbon.getSpanSampleCount();
    // The pixel index below uses the spine count as row stride, so an image of another size would
    // be written in the wrong places or past its end.
    if (spine != image.width || span != image.height) {
        std::printf("ERROR: Image dimensions disagree in computeSampleImageHW\n");
        return false;
    }
    if (hal == nullptr) {
        return false;
    }
    // The engine delivers 32-bit words, so the line length is rounded up to a multiple of 4: 10
    // samples take 12 bytes, or 3 words.
    const uint32_t length = (static_cast<uint32_t>(span) + 3) / 4 * 4;
    // The engine writes only memory it can reach.
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> line(static_cast<unsigned char*>(cacheDmaMalloc(length)),
                                                                  [](unsigned char* p) { cacheDmaFree(p); });
    if (!line) {
        return false;
    }
    for (int32_t i = 0; i < spine; ++i) {
        const FloatCartesianPoint start = ribbon.getSampleLocation(i, 0);
        const FloatCartesianPoint step = ribbon.getSpanSampleStep(i);
        const double x = static_cast<double>(start.x) - 0.5;
        const double y = static_cast<double>(start.y) - 0.5;
        uint32_t words = 0;
        const int result = hal->getRotatedImage(&x, &y, &length, step.x, step.y, 1,
                                                reinterpret_cast<uint32_t*>(line.get()), length / 4, words, 0, false);
        // A time-out or a refused line leaves the previous column's bytes in
        // the scratch line: never take them for this column.
        if (result != 0 || words * 4 < length) {
            return false;
        }
        for (int32_t j = 0; j < span; ++j) {
            image.pixels[static_cast<size_t>(j) * static_cast<size_t>(spine) + static_cast<size_t>(i)] = line.get()[j];
        }
    }
    return true;
}

// Drops the points that lie beyond the ends of the segment, measures how well the rest fit, and
// fills the line results. On return points holds only the kept ones, and the dropped ones are
// appended to rejects, which may already hold others.
bool ProfileTool::finalizeLineSegmentResults(const CartesianLineSegment& segment,
                                             std::vector<FloatCartesianPoint>& points,
                                             std::vector<FloatCartesianPoint>& rejects)
{
    if (points.empty()) {
        return false;
    }
    const FloatCartesianPoint& start = segment.myStartPoint;
    const FloatCartesianPoint& end = segment.myEndPoint;
    const FloatCartesianLine line(start, end);
    const float angle = static_cast<float>(std::atan2(end.y - start.y, end.x - start.x));
    // Moves the segment's start to the origin and turns the segment onto the x axis, so a
    // transformed x is the position along the segment. For a segment 50 long the accepted range is
    // -0.1 to 50.1.
    const PointTransform toSegment(FloatCartesianPoint(-start.x, -start.y), FloatCartesianPoint(0.0f, 0.0f), -angle);
    const float lo = toSegment.apply(start).x - 0.1f;
    const float hi = toSegment.apply(end).x + 0.1f;
    std::vector<FloatCartesianPoint> kept;
    kept.reserve(points.size());
    double worst = 0.0;
    // This value is reported as the worst point when no kept point lies off the line, since only a
    // distance above 0 replaces it.
    FloatCartesianPoint worstPoint(-1.0f, -1.0f);
    double sum = 0.0;
    for (const FloatCartesianPoint& p : points) {
        const float u = toSegment.apply(p).x;
        // Only the position along the segment decides; the distance sideways from the line is not
        // limited here.
        if (u < lo || u > hi) {
            rejects.push_back(p);
            continue;
        }
        kept.push_back(p);
        const double d = line.distanceToPoint(p);
        if (d > worst) {
            worst = d;
            worstPoint = p;
        }
        sum += d * d;
    }
    points.swap(kept);
    ProfileToolResults& r = *m_results;
    // The trimming can remove every point, so the empty case is caught before the division.
    r.fitQuality = points.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(points.size())));
    r.lineMidPoint = Point{(start.x + end.x) * 0.5, (start.y + end.y) * 0.5};
    r.lineStartPoint = profileToPoint(start);
    r.lineEndPoint = profileToPoint(end);
    r.lineAngleDegrees = static_cast<float>(std::atan2(end.y - start.y, end.x - start.x) * kDegreesPerRadian);
    r.lineLength = static_cast<float>(distance(start, end));
    r.lineWorstPointDistance = static_cast<float>(worst);
    r.lineWorstPoint = profileToPoint(worstPoint);
    measureLine = segment;
    r.profileFound = 1;
    return true;
}

// Reports a whole circle, measured over all points passed in without trimming. With no points it
// returns before touching the results, so profileFound stays 0.
bool ProfileTool::finalizeCircleResults(const FloatCartesianCircle& circle,
                                        const std::vector<FloatCartesianPoint>& points)
{
    if (points.empty()) {
        return false;
    }
    const FloatCartesianPoint& c = circle.myCenter;
    const double first = distance(points[0], c);
    // Starting from the first point makes both extremes valid at once, which is why the empty
    // check has to come first.
    RadialSpread spread{first, first, points[0], points[0]};
    for (const FloatCartesianPoint& p : points) {
        spread.add(p, distance(p, c), circle.myRadius);
    }
    ProfileToolResults& r = *m_results;
    spread.store(r, points.size());
    r.circleCenter = profileToPoint(c);
    r.circleRadius = circle.myRadius;
    // A full circle is expressed as an arc that starts and ends at 0 with a sweep of 360 degrees,
    // so its arc length equals the circumference.
    r.circleStartAngleDegrees = 0.0f;
    r.circleEndAngleDegrees = 0.0f;
    r.circleArcAngleDegrees = 360.0f;
    r.circleArcLength = circle.myRadius * kTwoPi;
    r.circleCircumference = circle.myRadius * kTwoPi;
    r.profileFound = 1;
    return true;
}

// Keeps the points whose direction from the centre falls within the arc, moves the others to
// rejects and fills the circle results from what remains.
bool ProfileTool::finalizeCircularArcResults(const CircularArc& arc, std::vector<FloatCartesianPoint>& points,
                                             std::vector<FloatCartesianPoint>& rejects)
{
    if (points.empty()) {
        std::printf("Got zero points in finalizeCircularArcResults\n");
        return false;
    }
    float a0 = arc.getStartAngleRads();
    float a1 = arc.getEndAngleRads();
    // Both limits are brought into the range 0 to 2 pi, as is theta below, so that they can be
    // compared: -90 degrees becomes 270.
    if (a0 < 0.0f) {
        a0 += kTwoPi;
    }
    if (a1 < 0.0f) {
        a1 += kTwoPi;
    }
    // The limit is just under 2 pi to absorb float rounding. A full arc skips the angle test,
    // because its start and end can coincide and would then let through hardly any points.
    const bool full = arc.getArcAngleRads() >= 6.2831845f;
    const float lo = a0 - 0.000001f;
    const float hi = a1 + 0.000001f;
    const FloatCartesianPoint& c = arc.myCenter;
    // Unlike the full circle, this cannot start from the first point, as that one may be rejected.
    // The extreme starting values let the first kept point replace both.
    RadialSpread spread{1.0e9, 0.0, FloatCartesianPoint(0.0f, 0.0f), FloatCartesianPoint(0.0f, 0.0f)};
    std::vector<FloatCartesianPoint> kept;
    kept.reserve(points.size());
    for (const FloatCartesianPoint& p : points) {
        const double d = distance(p, c);
        float theta = std::atan2(p.y - c.y, p.x - c.x);
        if (theta < 0.0f) {
            theta += kTwoPi;
        }
        // When the arc crosses angle 0 the end is below the start, and a point has to pass only
        // one of the limits: from 300 to 30 degrees, 350 and 10 are inside and 90 is not.
        const bool inside = full || (hi > lo ? (lo <= theta && theta <= hi) : (theta >= lo || theta <= hi));
        if (!inside) {
            rejects.push_back(p);
            continue;
        }
        kept.push_back(p);
        spread.add(p, d, arc.myRadius);
    }
    points.swap(kept);
    // Nothing has been written to the results yet, so an arc that loses all its points is reported
    // as no profile found.
    if (points.empty()) {
        std::printf("Got zero points AFTER LOOP in finalizeCircularArcResults\n");
        return false;
    }
    ProfileToolResults& r = *m_results;
    spread.store(r, points.size());
    r.circleCenter = profileToPoint(c);
    r.circleRadius = arc.myRadius;
    // The angles come from the arc itself, not from the wrapped a0 and a1 used for the comparison.
    r.circleStartAngleDegrees = arc.getStartAngleRads() * kDegreesPerRadian;
    r.circleEndAngleDegrees = arc.getEndAngleRads() * kDegreesPerRadian;
    r.circleArcAngleDegrees = arc.getArcAngleRads() * kDegreesPerRadian;
    r.circleArcLength = arc.getArcLength();
    r.circleCircumference = arc.myRadius * kTwoPi;
    r.profileFound = 1;
    return true;
}

// Runs the tool once, from placing the region to the annotation. The run counts as successful
// until fail is called; a fit that finds nothing is no failure, so success stays 1 and
// profileFound tells whether there are measurements.
bool ProfileTool::ExecuteCore(TY_TRANS_ROT_DATA* transRot)
{
    profileTimerRestart();
    ProfileToolResults& r = *m_results;
    r.reset();
    r.success = 1;
    setStatus(STATREP_OK, PROFILE_EXECUTED);
    r.toolType = m_params->toolType;
    r.profileFound = 0;
    m_annotation->clear();
    const PointTransform transform = MakePointTransform(transRot != nullptr ? *transRot : IDENTITY_TRANS_ROT);
    profileTimerCheckpoint("execute core prelims");

    // The transform is applied to a clone, so the taught region stays put and relocations do not
    // add up from run to run.
    AreaROI* copy = m_params->roi != nullptr ? m_params->roi->clone() : nullptr;
    std::unique_ptr<Ribbon> moved(dynamic_cast<Ribbon*>(copy));
    if (moved) {
        moved->applyTransform(transform);
    } else {
        // The region is no Ribbon, so moved does not own the clone and it has to be deleted here.
        // The empty moved is reported as an invalid region below.
        delete copy;
    }
    profileTimerCheckpoint("modify ROI");

    ToolImagePool::getInstance();
    ActiveImageSource* source = ActiveImageSource::current();
    const Image<unsigned char>* grey = source != nullptr ? source->getGrayImage() : nullptr;
    void* buffer = nullptr;
    std::vector<Transition> transitions;
    std::vector<FloatCartesianPoint> allPoints;
    std::vector<FloatCartesianPoint> fitPoints;
    std::vector<FloatCartesianPoint> farPoints;
    std::vector<FloatCartesianPoint> trimmedPoints;
    // Only records the failure; each call must be followed by a return.
    auto fail = [&](unsigned char specific) {
        setStatus(STATREP_TOOL_FAILED, specific);
        r.success = 0;
    };
    // The steps run in a lambda called on the spot, so that every early return still reaches the
    // code after it, which gives the image buffer back to the pool.
    [&] {
        if (!moved || grey == nullptr || !moved->fitsWithinFOV(0, grey->width - 1, 0, grey->height - 1)) {
            std::printf("ProfileTool::ExecuteCore() - ROI out of FOV\n");
            fail(PROFILE_INVALID_ROI);
            return;
        }
        // Rates from outside could ask for more samples than any image has.
        if (!moved->sampleGridFits()) {
            std::printf("ProfileTool::ExecuteCore() - ROI sample grid too large\n");
            fail(PROFILE_INVALID_ROI);
            return;
        }
        profileTimerCheckpoint("check ROI");
        const int32_t spine = moved->getSpineSampleCount();
        const int32_t span = moved->getSpanSampleCount();
        buffer = ToolImagePool::getImageBuffer(static_cast<uint32_t>(spine) * static_cast<uint32_t>(span));
        if (buffer == nullptr) {
            std::printf(
                "ProfileTool::ExecuteCore() - Can't get buffer from tool "
                "image pool (%dx%d)\n",
                spine, span);
            fail(PROFILE_OUT_OF_MEMORY);
            return;
        }
        // The image wraps the pool's buffer without owning it, since the buffer is handed back
        // after the lambda.
        Image<unsigned char> sampled(spine, span, static_cast<unsigned char*>(buffer), false);
        if (!computeSampledImageHW(*moved, sampled)) {
            std::printf("ProfileTool::ExecuteCore() - Error during image sampling\n");
            fail(PROFILE_SAMPLING_ERROR);
            return;
        }
        profileTimerCheckpoint("hardware sampling");

        TransitionSearchParameters search;
        search.threshold = static_cast<float>(m_params->edgeStrengthThreshold);
        search.polarity = static_cast<TransitionPolarity>(m_params->polarity);
        search.minimumLength = 1.0f;
        // The scan direction has to match the key of the later filters: rows go with
        // filterTransitionsNearLine, columns with filterTransitionsNearCircle.
        const int32_t found = m_params->toolType == PROFILE_LINE_DETECT
                                  ? findTransitionsInRows(*moved, sampled, search, transitions)
                                  : findTransitionsInColumns(*moved, sampled, search, transitions);
        if (found != 0) {
            std::printf("ProfileTool::ExecuteCore() - Error (%d) during ribbon scan\n", found);
            fail(PROFILE_SAMPLING_ERROR);
            return;
        }
        allPoints.reserve(transitions.size());
        for (const Transition& t : transitions) {
            allPoints.push_back(t.imageLocation);
        }
        profileTimerCheckpoint("find edges");

        const int32_t searchFor = m_params->searchFor;
        if (m_params->toolType == PROFILE_LINE_DETECT) {
            FloatCartesianLine line;
            CartesianLineSegment segment;
            if (searchFor == PROFILE_LINE_ALL_POINTS) {
                if (fitLineToPoints(allPoints, line)) {
                    // A copy is fitted and trimmed, because allPoints must stay complete for the
                    // annotation of a run without a profile.
                    fitPoints = allPoints;
                    if (trimLineToLongestSegment(line, fitPoints, segment)) {
                        chooseLineSegmentStartPoint(*moved, segment);
                        finalizeLineSegmentResults(segment, fitPoints, trimmedPoints);
                    }
                }
            } else if (searchFor == PROFILE_LINE_BEST_POINTS) {
                // RANSAC finds the line despite stray transitions; the filter then leaves at most
                // one point per row, so further edges in a row do not blur the fit quality.
                if (fitLineToPointsRANSAC(allPoints, 100, line)) {
                    filterTransitionsNearLine(line, transitions, fitPoints, farPoints);
                    // The gap allowed within a segment shrinks as the sampling gets denser: 2.5 at
                    // a rate of 1, 1.25 at a rate of 2.
                    const float gap = 2.5f / moved->getSpanSampleRate();
                    if (trimLineToBestSegment(line, fitPoints, gap, segment)) {
                        chooseLineSegmentStartPoint(*moved, segment);
                        finalizeLineSegmentResults(segment, fitPoints, farPoints);
                    }
                }
            }
        } else if (m_params->toolType == PROFILE_CIRCLE_DETECT) {
            FloatCartesianCircle circle;
            if (searchFor == PROFILE_CIRCLE_ALL_POINTS) {
                const bool fitted = fitCircleToPoints(allPoints, circle);
                fitPoints = allPoints;
                if (fitted) {
                    finalizeCircleResults(circle, fitPoints);
                }
            } else if (searchFor == PROFILE_CIRCLE_BEST_POINTS) {
                if (fitCircleToPointsRANSAC(allPoints, 100, circle)) {
                    filterTransitionsNearCircle(circle, transitions, fitPoints, farPoints);
                    finalizeCircleResults(circle, fitPoints);
                }
            } else if (searchFor == PROFILE_CIRCULAR_ARC) {
                if (fitCircleToPointsRANSAC(allPoints, 100, circle)) {
                    filterTransitionsNearCircle(circle, transitions, fitPoints, farPoints);
                    // The gap is an angle here, the length divided by the radius, and never less
                    // than 5 degrees. At a rate of 1, a radius of 10 gives 0.25 rad, while a
                    // radius of 100 gives 0.025 and is raised to 0.087.
                    float gap = (2.5f / moved->getSpineSampleRate()) / circle.myRadius;
                    if (gap < 0.08726646f) {
                        gap = 0.08726646f;
                    }
                    CircularArc arc;
                    if (trimCircleToArc(circle, gap, fitPoints, arc)) {
                        finalizeCircularArcResults(arc, fitPoints, trimmedPoints);
                    }
                }
            } else {
                std::printf("ERROR: unsupported search type in a Circle Detect tool: %d\n", searchFor);
                fail(PROFILE_SAMPLING_ERROR);
                return;
            }
        } else {
            std::printf("ERROR: unknown profile tool type %d\n", m_params->toolType);
            fail(PROFILE_SAMPLING_ERROR);
            return;
        }
        profileTimerCheckpoint("fit profile");

        if (m_params->generateAnnotation) {
            m_annotation->clear();
            // With a profile, the points that were filtered out or trimmed off are shown as the
            // other points; without one, all transitions are, so the annotation still shows what
            // was detected.
            if (r.profileFound != 0) {
                m_annotation->fittedPoints = fitPoints;
                m_annotation->otherPoints = farPoints;
                m_annotation->otherPoints.insert(m_annotation->otherPoints.end(), trimmedPoints.begin(),
                                                 trimmedPoints.end());
            } else {
                m_annotation->otherPoints = allPoints;
            }
            // The length is computed after the point lists are set, as it sizes both the claimed
            // buffer and the encoding.
            const uint32_t size = m_annotation->computeEncodedLength();
            const auto frame = static_cast<unsigned>(currentFrameNumber());
            char* claimed = AnnotationPool::getInstance()->claimNewBuffer(size, frame);
            if (claimed != nullptr) {
                r.annotationValid = 1;
                r.annotationSize = size;
                r.annotationBuffer = claimed;
                m_annotation->encode(reinterpret_cast<uint8_t*>(claimed), size);
            } else {
                // A missing annotation buffer does not fail the run: the generic status stays OK,
                // the specific code tells of the missing annotation and the measurements remain
                // valid.
                setStatus(STATREP_OK, PROFILE_NO_ANNOTATION);
                r.annotationValid = 0;
                r.annotationSize = 0;
                r.annotationBuffer = nullptr;
            }
        } else {
            r.annotationValid = 0;
            r.annotationSize = 0;
            r.annotationBuffer = nullptr;
        }
        profileTimerCheckpoint("generate annotation");
        // This plot has to happen inside the lambda, while the buffer behind sampled still belongs
        // to this run.
        if (ProfileSaveDebugImage != 0) {
            PlotDewarpedImage(sampled, transitions);
        }
    }();

    if (buffer != nullptr) {
        ToolImagePool::returnImageBuffer(buffer);
    }
    if (ProfileSaveDebugImage != 0) {
        // The pointer can be null here, when the configured region was missing or no Ribbon.
        PlotDebugImage(moved.get());
    }
    // True also when no profile was found; callers have to look at profileFound before using the
    // measurements.
    return r.status.GetGenericCode() == STATREP_OK;
}

}  // namespace lmsx
