// The bead tool's execution: engine sampling, masks and reject level, the
// threshold choice, the bead inspection, the results and their queries.
#include <cstdio>

#include "hal/CamHal.h"
#include "script/ToolResults.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/AnnotationPool.h"
#include "tools/inspection/BeadTool.h"
#include "tools/inspection/RiddlerThreshold.h"
#include "tools/inspection/ToolImagePool.h"
#include "vision/ImageProcessing/ImageDefs.h"
#include "vision/ImageProcessing/ImageStatistics.h"

namespace lmsx {

namespace {

constexpr unsigned char kExecutionBeadComponent = TT_BEAD;

// A pool buffer given back when the holder goes.
class PoolBuffer {
public:
    explicit PoolBuffer(void* buffer) : m_buffer(static_cast<unsigned char*>(buffer)) {}
    ~PoolBuffer()
    {
        if (m_buffer != nullptr)
            ToolImagePool::returnImageBuffer(m_buffer);
    }
    PoolBuffer(const PoolBuffer&) = delete;
    PoolBuffer& operator=(const PoolBuffer&) = delete;
    unsigned char* get() const { return m_buffer; }

private:
    unsigned char* m_buffer;
};

// Null means that the id names no list of stretches; both GetResult and GetArraySize rely on that.
// The pointer refers into `r` itself.
const BeadRegionGroup* groupOf(const BeadToolResults& r, int id)
{
    switch (id) {
    case TR_RESULT_GOOD_REGION_LENGTHS: return &r.good;
    case TR_RESULT_NARROW_REGION_LENGTHS: return &r.narrow;
    case TR_RESULT_WIDE_REGION_LENGTHS: return &r.wide;
    default: return nullptr;
    }
}

}  // namespace

void BeadRegionGroup::add(const BeadRegion& region)
{
    regions.push_back(region);
    // The old count is the position of the stretch just pushed, so the stored indices fit
    // `regions`. Lengths 5, 8, 8, 3 give a count of 4, a total of 24, longest index 1 and shortest
    // index 3.
    const int32_t index = count++;
    totalLength += region.length;
    // The -1 test lets the first stretch in whatever its length, since there is nothing yet to
    // compare it with.
    if (longestIndex == -1 || region.length > longest.length) {
        longestIndex = index;
        longest = region;
    }
    if (shortestIndex == -1 || region.length < shortest.length) {
        shortestIndex = index;
        shortest = region;
    }
}

// Only a buffer marked as owned goes back to the pool. Pointer and mark are cleared afterwards, so
// a second call releases nothing.
void BeadToolResults::reset_annotations()
{
    if (annotationOwned != 0 && annotationBuffer != nullptr)
        AnnotationPool::getInstance()->releaseBuffer(annotationBuffer);
    annotationBuffer = nullptr;
    annotationOwned = 0;
    annotationSize = 0;
}

// Also run by the constructor, where the member initialisers have already made the annotation
// fields empty, so nothing is released. `transform` is not touched here; Execute writes it after
// each run.
void BeadToolResults::reset()
{
    reset_annotations();
    success = 0;
    status = BEAD_STATUS_OK;
    executionTime = 0.0f;
    minWidthFound = 0.0f;
    maxWidthFound = 0.0f;
    averageWidthFound = 0.0f;
    thresholdUsed = 0;
    good = BeadRegionGroup{};
    narrow = BeadRegionGroup{};
    wide = BeadRegionGroup{};
    spinePoints.clear();
    statusReport = StatusReport(kExecutionBeadComponent, STATREP_OK, 0);
}

void BeadTool::ResetResults() { m_results.reset(); }

void BeadTool::ResetAnnotations() { m_results.reset_annotations(); }

// Reads the time stored by the last Execute, so it belongs after that call.
void BeadTool::UpdateStats()
{
    updateExecutionStats(m_stats, m_statsValid, static_cast<double>(m_results.executionTime));
}

// Times the run and stores its outcome; the inspection itself is in ExecuteCore. A null record
// means no movement.
bool BeadTool::Execute(TY_TRANS_ROT_DATA* transRot)
{
    TY_TRANS_ROT_DATA identity;
    TY_TRANS_ROT_DATA* record = transRot ? transRot : &identity;
    StartTiming();
    if (m_initialized) {
        ExecuteCore(record);
    } else {
        std::printf("ERROR: BeadTool::execute: attempt to run an uninitialized tool\n");
        // ExecuteCore, and with it the reset, has not run here, so older widths and stretches are
        // still in the record. The cleared success flag makes the GetResult overloads refuse them.
        m_results.success = 0;
        m_results.status = BEAD_STATUS_NOT_INITIALIZED;
        m_results.statusReport = StatusReport(kExecutionBeadComponent, STATREP_NOT_INITIALIZED, 1);
    }
    // From units of 100 microseconds to milliseconds: 37 gives 3.7, and the least possible time is
    // 0.1. It must come after ExecuteCore, whose reset clears the field.
    m_results.executionTime = static_cast<float>(ComputeExecutionTime()) / 10.0f;
    m_results.transform = *record;
    return m_results.success != 0;
}

// Runs one inspection in fixed steps: region, field-of-view check, engine sampling, masking with
// histogram, threshold, bead measurement, annotation, results. A step that fails sets its own
// status and report and returns, with success still 0 from the reset.
void BeadTool::ExecuteCore(TY_TRANS_ROT_DATA* transRot)
{
    // Comes first so that the previous run's annotation buffer is back in the pool before
    // populateResults claims a new one.
    ResetResults();
    if (m_annotation != nullptr)
        m_annotation->clear();
    // The annotation object is kept for reuse, so its mere existence does not prove that it
    // belongs to this run; this flag does.
    m_annotationValid = false;
    const PointTransform transform = MakePointTransform(*transRot);
    const bool runtimeInit = m_params.runtimeInit != 0;

    // The failed build has also cleared m_initialized, so later calls to Execute stop at the
    // uninitialised case until Initialize succeeds.
    if (runtimeInit && !InitializeROI(false)) {
        std::printf("ERROR: BeadTool::execute: attempt to run an uninitialized tool\n");
        m_results.success = 0;
        m_results.status = BEAD_STATUS_INVALID_REGION;
        m_results.statusReport = StatusReport(kExecutionBeadComponent, STATREP_TOOL_FAILED, 1);
        return;
    }
    // Every way out from here drops a region built for this run alone.
    struct RegionDrop {
        BeadTool& tool;
        bool active;
        // Declared before the buffers below and therefore destroyed after them; the region stays
        // valid until populateResults has returned.
        ~RegionDrop()
        {
            if (active)
                tool.m_region.reset();
        }
    } drop{*this, runtimeInit};

    int32_t width = 0;
    int32_t height = 0;
    // The region can be null when runtimeInit was set to 0 after Initialize had already dropped
    // it. The path is tested as moved by this run's transform.
    if (m_region == nullptr || !fieldOfView(width, height) ||
        !m_region->fitsWithinFOV(0, width - 1, 0, height - 1, transform)) {
        m_results.status = BEAD_STATUS_OUT_OF_FOV;
        m_results.statusReport = StatusReport(kExecutionBeadComponent, STATREP_ROI_OUT_OF_FOV, 1);
        return;
    }

    const int32_t samples = m_region->getWidth();
    const int32_t paths = m_region->getHeight();
    // One byte for each sample: 200 samples on 50 paths make 10000.
    const uint32_t pixels = static_cast<uint32_t>(samples) * static_cast<uint32_t>(paths);
    PoolBuffer sampleBuffer(ToolImagePool::getAlignedImageBuffer(32, pixels + 16));
    // Not asked for when the first buffer failed, so a single test below covers both.
    PoolBuffer maskBuffer(sampleBuffer.get() ? ToolImagePool::getImageBuffer(pixels) : nullptr);
    if (sampleBuffer.get() == nullptr || maskBuffer.get() == nullptr) {
        std::printf("BeadTool::ExecuteCore() - Unable to malloc image buf \n");
        m_results.status = BEAD_STATUS_NO_BUFFER;
        m_results.statusReport = StatusReport(kExecutionBeadComponent, STATREP_TOOL_FAILED, 4);
        return;
    }
    // A view onto the pool buffer. PoolBuffer is declared earlier and so outlives it.
    Image<unsigned char> sampled(samples, paths, sampleBuffer.get(), false);
    // The table holds the path as drawn, and the transform passed here moves it for this run.
    // m_hal cannot be null, because fieldOfView succeeded above. Any answer other than 0 is a
    // failure.
    if (m_hal->RunLineToolHwAssist(m_assistHandle, m_tableWords, transform, sampled) != 0) {
        std::printf("BeadTool::ExecuteCore() ERROR - Line Tool HW assist failed.\n");
        m_results.success = 0;
        m_results.status = BEAD_STATUS_ASSIST_FAILED;
        m_results.statusReport = StatusReport(kExecutionBeadComponent, STATREP_TOOL_FAILED, 2);
        return;
    }

    unsigned char* mask = maskBuffer.get();
    std::fill(mask, mask + pixels, GRAY_WHITE);
    // Rebuilds the mask from the streaks: 0 marks a masked sample. Rows and columns are clipped to
    // the sample image because they index the buffer directly.
    for (const Streak& s : m_streaks) {
        if (s.row < 0 || s.row >= paths)
            continue;
        for (int32_t x = std::max(s.first, 0); x <= std::min(s.last, samples - 1); ++x)
            mask[static_cast<size_t>(s.row) * static_cast<size_t>(samples) + static_cast<size_t>(x)] = 0;
    }
    const bool light = m_params.beadColor == BEAD_LIGHT_ON_DARK;
    m_histogram.clear();
    unsigned char* px = sampled.pixels;
    for (uint32_t i = 0; i < pixels; ++i) {
        // Masked samples take the background colour, black for a light bead and white for a dark
        // one, so they cannot look like bead. Neither they nor the rejected samples enter the
        // histogram, so they do not pull the adaptive threshold. With a light bead and a reject
        // level of 200, a sample of 230 becomes 0 and is not counted, while 200 is kept and
        // counted.
        if (mask[i] == 0) {
            px[i] = light ? 0 : 255;
        } else if (light && px[i] > m_params.rejectLevel) {
            px[i] = 0;
        } else {
            ++m_histogram.buckets[px[i]];
        }
    }

    // The fixed value stands unless the adaptive type is chosen. When the iteration does not
    // converge, the middle of the adaptive range is used: 40 and 200 give 120.
    uint32_t threshold = m_params.absoluteThreshold;
    if (m_params.thresholdType == BEAD_THRESHOLD_ADAPTIVE) {
        uint32_t chosen = 0;
        if (computeRiddlerThreshold(m_histogram, chosen, 127, m_params.adaptiveHigh, m_params.adaptiveLow,
                                    m_params.rejectLevel) == RIDDLER_CONVERGED)
            threshold = chosen & 0xFFu;
        else
            threshold = (static_cast<uint32_t>(m_params.adaptiveLow) + m_params.adaptiveHigh) / 2;
    }
    // Stored before the inversion below, so the reported threshold refers to the grey levels of
    // the image as sampled.
    m_results.thresholdUsed = static_cast<uint8_t>(threshold);
    // A light bead is turned into a dark one, so the measurement meets dark beads in both cases.
    // The threshold has to be mirrored with the image: 180 becomes 75. The histogram is not
    // mirrored.
    if (light) {
        invert(sampled);
        threshold = 255 - threshold;
    }

    BeadInspectionParams inspection;
    inspection.sampleRate = m_params.sampleRate;
    inspection.minWidthAllowed = m_params.minWidthAllowed;
    inspection.maxWidthAllowed = m_params.maxWidthAllowed;
    // The mirrored value for a light bead; the other levels and the colour below are passed on as
    // configured.
    inspection.threshold = static_cast<uint8_t>(threshold);
    inspection.beadColor = m_params.beadColor;
    inspection.thresholdType = m_params.thresholdType;
    inspection.absoluteThreshold = m_params.absoluteThreshold;
    inspection.adaptiveLow = m_params.adaptiveLow;
    inspection.adaptiveHigh = m_params.adaptiveHigh;
    inspection.rejectLevel = m_params.rejectLevel;
    inspection.ignoreEdgeObjects = m_params.ignoreEdgeObjects != 0;
    BeadProfile profile;
    if (inspectBead(sampled, *m_region, transform, inspection, m_histogram, profile) != 0) {
        std::printf("BeadTool::ExecuteCore() ERROR - Error during inspectBead.\n");
        m_results.success = 0;
        m_results.status = BEAD_STATUS_INSPECTION_FAILED;
        m_results.statusReport = StatusReport(kExecutionBeadComponent, STATREP_TOOL_FAILED, 3);
        return;
    }

    // Must come before populateResults, which encodes this annotation into the result.
    if (m_params.generateAnnotation != 0) {
        ActiveImageSource* source = ActiveImageSource::current();
        const Image<unsigned char>* gray = source ? source->getGrayImage() : nullptr;
        // Used when there is no image source or no grey image, so that the annotation always has
        // an image to refer to.
        static const Image<unsigned char> kNoImage;
        const Image<unsigned char>& image = gray ? *gray : kNoImage;
        // The object from an earlier run is filled again instead of being allocated anew.
        if (m_annotation != nullptr)
            m_annotation->BeadToolAnnotationReinitialize(m_histogram, *m_region, m_params.masks, transform, inspection,
                                                         image, profile);
        else
            m_annotation = std::make_unique<BeadToolAnnotation>(m_histogram, *m_region, m_params.masks, transform,
                                                                inspection, image, profile);
        m_annotationValid = true;
    }
    populateResults(profile, m_results);
}

// Copies the measured profile into the results and then encodes the annotation. Success is set
// first and is not taken back, so a run whose annotation found no buffer still counts as
// successful.
void BeadTool::populateResults(const BeadProfile& profile, BeadToolResults& results)
{
    results.success = 1;
    results.minWidthFound = profile.minWidth;
    results.maxWidthFound = profile.maxWidth;
    results.averageWidthFound = profile.meanWidth;
    for (const BeadSection& section : profile.sections) {
        const BeadRegion region{section.length,
                                Point{static_cast<double>(section.center.x), static_cast<double>(section.center.y)}};
        // Sections of any other type are left out of all three groups.
        switch (section.type) {
        case BeadSection::NARROW: results.narrow.add(region); break;
        case BeadSection::GOOD: results.good.add(region); break;
        case BeadSection::WIDE: results.wide.add(region); break;
        default: break;
        }
    }
    // A position carries a bead (a width above 0) when it has a first bead path.
    const size_t spines = profile.centerPoints.size();
    results.spinePoints.reserve(spines / 4);
    // Keeps every fourth centre point: with 10 of them, positions 0, 4 and 8 are looked at, and
    // those without a bead are skipped. The reserve above is only an estimate, not a limit.
    for (size_t i = 0; i < spines; i += 4) {
        if (i < profile.topPaths.size() && profile.topPaths[i] >= 0)
            results.spinePoints.push_back(Point{static_cast<double>(profile.centerPoints[i].x),
                                                static_cast<double>(profile.centerPoints[i].y)});
    }

    results.annotationBuffer = nullptr;
    results.annotationOwned = 0;
    results.annotationSize = 0;
    // Without an annotation made in this run the buffer fields stay empty.
    if (!m_annotationValid || m_annotation == nullptr)
        return;
    // The length is needed first, because the buffer is claimed for exactly that size and the
    // encoder is given the same bound.
    const uint32_t length = m_annotation->computeEncodedLength();
    ActiveImageSource* source = ActiveImageSource::current();
    const uint32_t frame = source ? source->getFrameNumber() : 0u;
    char* buffer = AnnotationPool::getInstance()->claimNewBuffer(length, frame);
    if (buffer == nullptr) {
        // The generic code stays OK and only the specific code 5 tells that the annotation is
        // missing.
        results.statusReport = StatusReport(kExecutionBeadComponent, STATREP_OK, 5);
        return;
    }
    results.annotationBuffer = buffer;
    // The results now own the buffer; reset_annotations gives it back at the next run or when the
    // tool is destroyed.
    results.annotationOwned = 1;
    results.annotationSize = length;
    m_annotation->encode(reinterpret_cast<uint8_t*>(buffer), length);
}

bool BeadTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int)
{
    // Answered before the success test, so a script can always ask whether the run succeeded.
    // After a failed run every other id is refused, the status included.
    if (id == TR_RESULT_SUCCESS) {
        value = m_results.success;
        return true;
    }
    if (m_results.success == 0)
        return false;
    switch (id) {
    case TR_RESULT_STATUS_BEAD: value = m_results.status; return true;
    case TR_RESULT_THRESHOLD_USED: value = m_results.thresholdUsed; return true;
    case TR_RESULT_NUMBER_OF_GOOD_REGIONS: value = m_results.good.count; return true;
    case TR_RESULT_NUMBER_OF_NARROW_REGIONS: value = m_results.narrow.count; return true;
    case TR_RESULT_NUMBER_OF_WIDE_REGIONS: value = m_results.wide.count; return true;
    default:
        printInvalidResult("ERROR BeadTool::GetResult() - Invalid int result id: %d (%s) \n", TT_BEAD, id);
        return false;
    }
}

bool BeadTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc)
{
    const BeadToolResults& r = m_results;
    if (r.success == 0)
        return false;
    float v = 0.0f;
    // Lists are answered by element and need a valid index; for the single values below the index
    // is ignored.
    if (ToolResults::IsAnArray(TT_BEAD, id)) {
        const BeadRegionGroup* group = groupOf(r, id);
        // The sign is tested before the cast, and a bad index is refused without a message.
        if (group == nullptr || index < 0 || static_cast<size_t>(index) >= group->regions.size())
            return false;
        v = group->regions[static_cast<size_t>(index)].length;
    } else {
        switch (id) {
        // Returns at once because a time must not go through the distance conversion at the end.
        case TR_RESULT_EXECUTION_TIME: value = r.executionTime; return true;
        case TR_RESULT_MINIMUM_WIDTH_FOUND: v = r.minWidthFound; break;
        case TR_RESULT_MAXIMUM_WIDTH_FOUND: v = r.maxWidthFound; break;
        case TR_RESULT_AVERAGE_WIDTH_FOUND: v = r.averageWidthFound; break;
        case TR_RESULT_TOTAL_LENGTH_OF_GOOD_REGIONS: v = r.good.totalLength; break;
        case TR_RESULT_SHORTEST_GOOD_REGION_LENGTH: v = r.good.shortest.length; break;
        case TR_RESULT_LONGEST_GOOD_REGION_LENGTH: v = r.good.longest.length; break;
        case TR_RESULT_TOTAL_LENGTH_OF_NARROW_REGIONS: v = r.narrow.totalLength; break;
        case TR_RESULT_SHORTEST_NARROW_REGION_LENGTH: v = r.narrow.shortest.length; break;
        case TR_RESULT_LONGEST_NARROW_REGION_LENGTH: v = r.narrow.longest.length; break;
        case TR_RESULT_TOTAL_LENGTH_OF_WIDE_REGIONS: v = r.wide.totalLength; break;
        case TR_RESULT_SHORTEST_WIDE_REGION_LENGTH: v = r.wide.shortest.length; break;
        case TR_RESULT_LONGEST_WIDE_REGION_LENGTH: v = r.wide.longest.length; break;
        default:
            printInvalidResult("ERROR BeadTool::GetResult() - Invalid float result id: %d (%s)\n", TT_BEAD, id);
            return false;
        }
    }
    // Everything that gets here is a width or a length in pixels, so one distance conversion suits
    // all of them.
    value = rwc ? m_converter.distanceToRwc(v) : v;
    return true;
}

// No id yields a point; the spine points are handed out by GetMeasureArray.
bool BeadTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID, tagFPOINT&, int, bool) { return false; }

// Does not look at the success flag: after a failed inspection the groups are empty from the
// reset, and the answer is true with size 0.
bool BeadTool::GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size)
{
    const BeadRegionGroup* group = groupOf(m_results, id);
    if (group == nullptr) {
        size = 0;
        std::printf("ERROR BeadTool::GetArraySize() - Result is not an array \n");
        return false;
    }
    size = static_cast<int>(group->regions.size());
    return true;
}

int BeadTool::GetMeasureArray(std::vector<FloatCartesianPoint>& points, TY_TRANS_ROT_DATA*& transRot)
{
    // Set even when the answer is 1. It points into the tool's own results, so the next Execute
    // changes what the caller sees through it.
    transRot = &m_results.transform;
    // On failure the caller's points are left as they were; on success they are replaced, not
    // added to.
    if (m_results.success == 0 || m_results.spinePoints.empty())
        return 1;
    points.clear();
    points.reserve(m_results.spinePoints.size());
    for (const Point& p : m_results.spinePoints)
        points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    return 0;
}

// Prints the parameters as they stand now, then the transform that ExecuteCore would compute from
// the given record, with its angle already normalised.
void BeadTool::PrintParams(const TY_TRANS_ROT_DATA& transRot) const
{
    const BeadToolParams& p = m_params;
    std::printf("BeadTool params: %u points, width %f, rate %f, %u masks, colour %d\n",
                static_cast<unsigned>(p.pathPoints.size()), static_cast<double>(p.regionWidth),
                static_cast<double>(p.sampleRate), static_cast<unsigned>(p.masks.size()), static_cast<int>(p.beadColor));
    std::printf("  widths %f..%f, threshold type %d, absolute %d, adaptive %d..%d, reject %d\n",
                static_cast<double>(p.minWidthAllowed), static_cast<double>(p.maxWidthAllowed),
                static_cast<int>(p.thresholdType), p.absoluteThreshold, p.adaptiveLow, p.adaptiveHigh, p.rejectLevel);
    std::printf("  annotation %d, runtime init %d, ignore edge objects %d\n", static_cast<int>(p.generateAnnotation),
                static_cast<int>(p.runtimeInit), static_cast<int>(p.ignoreEdgeObjects));
    MakePointTransform(transRot).printSummary();
}

void BeadTool::PrintResults() const
{
    const BeadToolResults& r = m_results;
    std::printf("BeadTool results: success %d, status %d, time %f ms, threshold %d\n", static_cast<int>(r.success),
                static_cast<int>(r.status), static_cast<double>(r.executionTime), r.thresholdUsed);
    std::printf("  width min %f max %f average %f\n", static_cast<double>(r.minWidthFound),
                static_cast<double>(r.maxWidthFound), static_cast<double>(r.averageWidthFound));
    // The number in brackets after each count is the total length of that group, in pixels.
    std::printf("  good %d (%f), narrow %d (%f), wide %d (%f), %u spine points\n", static_cast<int>(r.good.count),
                static_cast<double>(r.good.totalLength), static_cast<int>(r.narrow.count),
                static_cast<double>(r.narrow.totalLength), static_cast<int>(r.wide.count),
                static_cast<double>(r.wide.totalLength), static_cast<unsigned>(r.spinePoints.size()));
}

}  // namespace lmsx
