// The blob tool's run: the threshold choice, the pre-filter and morphology,
// the search in software or in the engine, the sort of the blobs and the
// relocation from the first one.
#include "tools/inspection/BlobTool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hal/CamHal.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/BlobToolColor.h"
#include "tools/inspection/RiddlerThreshold.h"
#include "vision/ImageProcessing/ImageMorphology.h"
#include "vision/ImageProcessing/ImageStatistics.h"
#include "vision/ImageProcessing/ImageThresholds.h"
#include "vxworks/memPartLib.h"

namespace lmsx {

namespace {

// Runs the blob tool once, from the part's transform to sorted blob records and an optional
// relocation. execute resets the results, fills m_finderParams and moves a copy of the region;
// preFilter then settles the threshold and returns the image to search. search reads the bounds
// preFilter left in m_finderParams, finds the blobs and copies them into m_results, and locate
// turns the first sorted record into a transform. The steps pass failure on through
// m_results.status, so their order matters. The Blob objects live until the annotation has been
// built; after that the records stand on their own.
constexpr double kBlobDegreesToRadians = 0.017453292519944444;

// Copies the limits into the finder's units: compactness comes in as a percentage and the axis
// angle in degrees, while blobs carry a ratio and radians. A compactness_min of 50 becomes 0.5,
// and an angle limit of 90 becomes about 1.5708. The other limits pass through unscaled.
BlobFinder::Filters filtersOf(const TY_BLOB_TOOL_PARAMS& p)
{
    BlobFinder::Filters f;
    f.useArea = p.use_area != 0;
    f.areaMin = p.area_min;
    f.areaMax = p.area_max;
    f.usePerimeter = p.use_perimeter != 0;
    f.perimeterMin = p.perimeter_min;
    f.perimeterMax = p.perimeter_max;
    f.useCompactness = p.use_compactness != 0;
    f.compactnessMin = p.compactness_min / 100.0;
    f.compactnessMax = p.compactness_max / 100.0;
    f.useMajorAxisLength = p.use_major_axis_length != 0;
    f.majorAxisLengthMin = p.major_axis_length_min;
    f.majorAxisLengthMax = p.major_axis_length_max;
    f.useMinorAxisLength = p.use_minor_axis_length != 0;
    f.minorAxisLengthMin = p.minor_axis_length_min;
    f.minorAxisLengthMax = p.minor_axis_length_max;
    f.useMajorAxisAngle = p.use_major_axis_angle != 0;
    f.majorAxisAngleMin = p.major_axis_angle_min * kBlobDegreesToRadians;
    f.majorAxisAngleMax = p.major_axis_angle_max * kBlobDegreesToRadians;
    f.useEccentricity = p.use_eccentricity != 0;
    f.eccentricityMin = p.eccentricity_min;
    f.eccentricityMax = p.eccentricity_max;
    f.useMinRadius = p.use_min_radius != 0;
    f.minRadiusMin = p.minradius_min;
    f.minRadiusMax = p.minradius_max;
    f.useMaxRadius = p.use_max_radius != 0;
    f.maxRadiusMin = p.maxradius_min;
    f.maxRadiusMax = p.maxradius_max;
    return f;
}

// The sort key of a blob under a sort order that compares one measure.
float sortKeyOf(const Blob& b, int32_t order, int32_t direction)
{
    switch (order) {
    case Blob::SORT_BY_AXIS_POSITION:
        // The direction also picks the axis here: the two Y directions compare centroidY, and any
        // other value compares centroidX.
        return direction == Blob::SORT_Y_ASCENDING || direction == Blob::SORT_Y_DESCENDING ? b.centroidY
                                                                                           : b.centroidX;
    case Blob::SORT_BY_PERIMETER: return b.perimeter;
    case Blob::SORT_BY_COMPACTNESS: return b.compactness;
    case Blob::SORT_BY_MAJOR_AXIS_LENGTH: return b.majorAxisLength;
    case Blob::SORT_BY_MINOR_AXIS_LENGTH: return b.minorAxisLength;
    case Blob::SORT_BY_MAJOR_AXIS_ANGLE: return b.majorAxisAngle;
    case Blob::SORT_BY_ECCENTRICITY: return b.eccentricity;
    case Blob::SORT_BY_MIN_RADIUS: return b.minRadius;
    // SORT_BY_MAX_RADIUS ends here, as does any order without a case above. Area does not come
    // this way, because blobSortKey takes it straight from the blob.
    default: return b.maxRadius;
    }
}

// The float's bits as an unsigned key in the float's order.
uint32_t orderedBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Positive floats get the top bit set and negative ones are inverted, so that a larger
    // negative magnitude gives a smaller key. For example -2.0 (0xC0000000) gives 0x3FFFFFFF, -1.0
    // gives 0x407FFFFF and 1.0 gives 0xBF800000, which is their numeric order. -0.0 lands just
    // below +0.0.
    return (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
}

// Axis position has its own descending values, one per axis. For the other orders any direction
// except SORT_ASCENDING counts as descending.
bool descending(int32_t order, int32_t direction)
{
    if (order == Blob::SORT_BY_AXIS_POSITION)
        return direction == Blob::SORT_X_DESCENDING || direction == Blob::SORT_Y_DESCENDING;
    return direction != Blob::SORT_ASCENDING;
}

// This is a range test, so it relies on the keyed orders having consecutive values. An order
// outside the range is sorted by blobIsLesser instead.
bool sortsByKey(int32_t order)
{
    return order >= Blob::SORT_BY_AXIS_POSITION && order <= Blob::SORT_BY_MAX_RADIUS;
}

// Gives an unsigned key whose ascending order is the wanted order, so orderOfKeys needs no
// direction. Complementing reverses it: areas 5 and 9 become 0xFFFFFFFA and 0xFFFFFFF6, and 9
// comes first. Blobs with equal measures still get equal keys and keep their finding order, which
// reversing the sorted list would not give.
uint32_t blobSortKey(const Blob& blob, int32_t order, int32_t direction)
{
    const uint32_t key = order == Blob::SORT_BY_AREA ? blob.area : orderedBits(sortKeyOf(blob, order, direction));
    return descending(order, direction) ? ~key : key;
}

// Byte-wise radix sort, lowest byte first, that returns positions instead of moving the keys: {30,
// 10, 20} gives {1, 2, 0}. Equal keys stay in their input order, and an empty input gives an empty
// result.
std::vector<uint32_t> orderOfKeys(const std::vector<uint32_t>& keys)
{
    struct Keyed {
        uint32_t key;
        uint32_t position;
    };
    const size_t n = keys.size();
    std::vector<Keyed> keyed;
    keyed.reserve(n);
    for (size_t i = 0; i < n; ++i)
        keyed.push_back({keys[i], static_cast<uint32_t>(i)});
    std::vector<Keyed> spare(n);
    // The test of n also protects keyed[0] below, which does not exist for an empty input.
    for (int shift = 0; shift < 32 && n > 0; shift += 8) {
        // Counts are stored one slot up, so after the running sum counts[b] is the first output
        // slot for byte b. Bytes 2, 0, 2 give counts[1] = 1 and counts[3] = 2; summed, byte 0
        // starts at slot 0 and byte 2 at slot 1. The extra slot takes byte 255.
        size_t counts[257] = {};
        for (const Keyed& k : keyed)
            ++counts[((k.key >> shift) & 0xFFu) + 1];
        if (counts[((keyed[0].key >> shift) & 0xFFu) + 1] == n)
            continue;  // one byte value throughout: this pass would change nothing
        for (int i = 1; i < 257; ++i)
            counts[i] += counts[i - 1];
        // Walking forward keeps entries with the same byte in their present order. The later
        // passes need this, since they must not undo the order of the lower bytes.
        for (const Keyed& k : keyed)
            spare[counts[(k.key >> shift) & 0xFFu]++] = k;
        // After the swap the newest order is in keyed again, so the result is there however many
        // passes were skipped.
        keyed.swap(spare);
    }
    std::vector<uint32_t> positions;
    positions.reserve(n);
    for (const Keyed& k : keyed)
        positions.push_back(k.position);
    return positions;
}

}  // namespace

// Returns positions into blobs and leaves the vector itself as it was. Entry j is the index of the
// blob that belongs at sorted place j.
std::vector<uint32_t> sortedBlobOrder(std::vector<Blob*>& blobs, int32_t order, int32_t direction)
{
    if (sortsByKey(order)) {
        std::vector<uint32_t> keys;
        keys.reserve(blobs.size());
        for (const Blob* b : blobs)
            keys.push_back(blobSortKey(*b, order, direction));
        return orderOfKeys(keys);
    }
    // blobIsLesser receives nothing but two blobs, so the order and direction are stored in the
    // blobs, and this must happen before the sort starts.
    for (Blob* b : blobs) {
        b->sortOrder = order;
        b->sortDirection = direction;
    }
    std::vector<uint32_t> positions(blobs.size());
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = static_cast<uint32_t>(i);
    // std::sort gives no promise about equal elements, so ties here may come out in any order,
    // unlike on the key path.
    std::sort(positions.begin(), positions.end(),
              [&blobs](uint32_t a, uint32_t b) { return blobIsLesser(blobs[a], blobs[b]); });
    return positions;
}

bool blobIsLesser(const Blob* a, const Blob* b) { return *a < *b; }

bool BlobTool::engineSearchAvailable() const
{
    // The filter assist is the FPGA's image-processing engine, which also
    // cuts blob streaks.
    return m_hal != nullptr && m_hal->isHwFilterAvailable();
}

// One reason is enough to choose software. The engine call in search is handed no image, so a run
// that needs the filtered working image cannot use it. A grey type with no smoothing and no
// morphology goes to the engine when that is available.
bool BlobTool::searchesInSoftware(bool engineAvailable, const TY_BLOB_TOOL_PARAMS& params)
{
    return !engineAvailable || isColorType(params.blob_type) || params.apply_smoothing != 0 ||
           !params.morphology_operations.empty();
}

// Writes threshold just when it returns BLOB_STATUS_OK; on the other statuses the caller's value
// stays.
int32_t BlobTool::computeAdaptiveThreshold(const Histogram<uint32_t>& histogram, int32_t blobType,
                                           int32_t adaptiveLow, int32_t adaptiveHigh, int32_t rejectLevel,
                                           int32_t& threshold)
{
    // The iteration starts midway between the limits, kept to one byte: limits 50 and 201 start at
    // 125.
    const int32_t start = ((adaptiveLow + adaptiveHigh) / 2) & 255;
    uint32_t value = 0;
    switch (computeRiddlerThreshold(histogram, value, start, adaptiveHigh, adaptiveLow, rejectLevel)) {
    case RIDDLER_CONVERGED:
        threshold = static_cast<int32_t>(value);
        return BLOB_STATUS_OK;
    case RIDDLER_CLASSES_CLOSE:
        // With no clear split the threshold goes to a limit: the low one for dark blobs, the high
        // one for any other type.
        threshold = blobType == BLOB_DARK ? adaptiveLow : adaptiveHigh;
        return BLOB_STATUS_OK;
    case RIDDLER_NO_CONVERGENCE: {
        // 64-bit sums, because a grey level times a pixel count, added over up to 256 buckets, can
        // outgrow 32 bits.
        int64_t weighted = 0;
        int64_t total = 0;
        for (uint32_t i = 0; i < histogram.bucketCount && i < 256; ++i) {
            weighted += static_cast<int64_t>(i) * histogram.buckets[i];
            total += histogram.buckets[i];
        }
        const int64_t mean = total == 0 ? 0 : weighted / total;
        // The mean only selects the result and is not itself used as the threshold. With limits 40
        // and 200, a mean of 30 gives 40, a mean of 230 gives 200, and a mean of 90 gives the
        // midpoint 120.
        if (mean <= adaptiveLow)
            threshold = adaptiveLow;
        else if (mean >= adaptiveHigh)
            threshold = adaptiveHigh;
        else
            threshold = static_cast<int32_t>((static_cast<uint32_t>(adaptiveLow) + static_cast<uint32_t>(adaptiveHigh)) >> 1);
        return BLOB_STATUS_OK;
    }
    case RIDDLER_EMPTY:
        return BLOB_STATUS_NO_PIXELS;
    default:
        return BLOB_STATUS_FAILED;
    }
}

// Returns whether the run succeeded, with the reason in m_results.status. A null transRot means
// the identity, so the region stays where it was taught. The execution time is written on the
// early return too.
bool BlobTool::execute(TY_TRANS_ROT_DATA* transRot)
{
    StartTiming();
    reset_results();
    const PointTransform transform = MakePointTransform(transRot ? *transRot : IDENTITY_TRANS_ROT);
    if (!m_initialized) {
        m_results.status = BLOB_STATUS_NOT_INITIALIZED;
        m_results.execution_time = ComputeExecutionTime();
        return m_results.success != 0;
    }
    deleteBlobs();

    m_finderParams = BlobFinderParameters{};
    // Provisional bounds. preFilter replaces them on its normal paths, but the annotation of a run
    // that stops earlier still receives these.
    m_finderParams.threshold = 0;
    m_finderParams.upperThreshold = static_cast<unsigned char>(m_params.reject_level);
    // BLOB_BRIGHT and BLOB_COLOR ask the finder for bright blobs, any other type for dark ones.
    m_finderParams.brightBlobs =
        (m_params.blob_type == BLOB_BRIGHT || m_params.blob_type == BLOB_COLOR) ? 1 : 0;
    m_finderParams.minBlobSize = static_cast<uint32_t>(m_params.min_blob_size);
    m_finderParams.maxBlobSize = static_cast<uint32_t>(m_params.max_blob_size);
    m_finderParams.keepEdgeBlobs = m_params.discard_edge_blobs == 0;
    // The annotation needs the statistics even when the results do not. The records still follow
    // compute_optional_stats alone, so turning the annotation on does not fill their optional
    // measures.
    m_finderParams.computeStatistics = m_params.compute_optional_stats != 0 || m_params.generate_annotation != 0;
    m_finderParams.fillHolesEnabled = m_params.fill_holes != 0;
    m_finderParams.maxHoleSize = static_cast<uint32_t>(m_params.max_hole_size);
    m_finderParams.storeStreaks = m_finderParams.computeStatistics || m_finderParams.fillHolesEnabled;

    ActiveImageSource* source = ActiveImageSource::current();
    int32_t width = 0;
    int32_t height = 0;
    const Image<unsigned char>* gray = source ? source->getGrayImage() : nullptr;
    // The transform goes to a clone. Moving m_region itself would add up the transforms of
    // successive runs.
    std::unique_ptr<AreaROI> moved(m_region->clone());
    moved->applyTransform(transform);
    // Without an image the region fits no field of view either. Outside the
    // field of view nothing is read: the pre-filter would scan past the image.
    const bool fits = gray != nullptr && source->getCurrentFov(width, height) &&
                      moved->fitsWithinFOV(0, width - 1, 0, height - 1);
    // Stays null when there is no image; the annotation below then gets an empty image instead.
    const Image<unsigned char>* searched = gray;
    if (!fits) {
        m_results.status = BLOB_STATUS_OUT_OF_FOV;
        // preFilter is skipped here, so without the clear the annotation would be given a
        // histogram from an earlier run.
        m_histogram.clear();
    } else {
        searched = preFilter(*moved, *gray, width, height);
    }
    // Skipped once the field-of-view check or preFilter has set another status.
    if (m_results.status == BLOB_STATUS_OK)
        search(*moved, *searched);

    if (m_params.generate_annotation != 0) {
        // Static, so the reference handed to the annotation outlives this call.
        static const Image<unsigned char> kNoImage;
        m_annotation = std::make_unique<BlobToolAnnotation>(m_histogram, *moved, searched ? *searched : kNoImage,
                                                            m_finderParams, m_blobs);
    }
    // The annotation above reads m_blobs, so the blobs may go only after it is built. search has
    // already copied their values into the records.
    deleteBlobs();

    // Runs after a failed search as well; without records, locate clears success and sets the
    // identity transform.
    if (m_params.find != 0)
        locate();
    m_results.execution_time = ComputeExecutionTime();
    return m_results.success != 0;
}

// Leaves the search bounds in m_finderParams and returns the image they apply to: the grey image
// for a plain threshold, a working image otherwise. The caller must have checked that the region
// lies inside the image.
const Image<unsigned char>* BlobTool::preFilter(const AreaROI& region, const Image<unsigned char>& gray, int32_t width,
                                                int32_t height)
{
    const bool grey = !isColorType(m_params.blob_type);
    if (grey) {
        const bool adaptive = m_params.blob_threshold_type == BLOB_THRESHOLD_ADAPTIVE;
        if (adaptive || m_params.generate_annotation != 0)
            computeHistogram(gray, region, m_histogram);
        int32_t threshold = m_params.threshold;
        if (adaptive) {
            const int32_t status = computeAdaptiveThreshold(m_histogram, m_params.blob_type, m_params.adaptive_low,
                                                            m_params.adaptive_high, m_params.reject_level, threshold);
            if (status != BLOB_STATUS_OK) {
                m_results.status = status;
                // The grey image is returned on failure so that the annotation still has a
                // picture; the status keeps the search from running.
                return &gray;
            }
        }
        // Stored before the paths split, because applyThreshold below reads the value back from
        // the results.
        m_results.actual_threshold = threshold;
        // With nothing to filter, the finder applies the bounds to the grey image itself. A
        // threshold of 120 and a reject level of 250 become its lower and upper bound, and no
        // working image is touched.
        if (m_params.morphology_operations.empty() && m_params.apply_smoothing == 0) {
            m_lowBound = static_cast<unsigned char>(threshold);
            m_highBound = static_cast<unsigned char>(m_params.reject_level);
            m_finderParams.threshold = m_lowBound;
            m_finderParams.upperThreshold = m_highBound;
            return &gray;
        }
    }

    // Threshold and reject level are used up in making the working image, so that image is
    // searched with fixed bounds.
    m_lowBound = 127;
    m_highBound = 255;
    m_finderParams.threshold = m_lowBound;
    m_finderParams.upperThreshold = m_highBound;
    // The working images take the field of view of this run, which may have
    // changed since initialize.
    for (Image<unsigned char>& image : m_images) {
        image.resize(width, height);
        image.setAllPixels(0);
    }
    // The first filter writes m_images[0], so the index must start there before applyMorphology
    // begins to switch it.
    m_currentImage = 0;
    Image<unsigned char>& first = m_images[0];
    int refused = 0;
    if (grey) {
        refused = applyThreshold(gray, first, region, static_cast<unsigned char>(m_results.actual_threshold),
                                 m_params.blob_type == BLOB_BRIGHT, static_cast<unsigned char>(m_params.reject_level));
    } else {
        const Image<RGBPixel>* rgb = ActiveImageSource::current()->getRGBImage();
        if (rgb == nullptr) {
            m_results.status = BLOB_STATUS_NO_COLOR_IMAGE;
            return &gray;
        }
        refused = applyColorModelThreshold(*rgb, gray, region, *m_colorModel, m_params.apply_smoothing != 0, first);
    }
    // Operations run in list order, each on the result of the one before, and the loop ends at the
    // first refusal.
    for (auto op = m_params.morphology_operations.begin(); refused == 0 && op != m_params.morphology_operations.end();
         ++op)
        refused = applyMorphology(*op, region);
    // Images of unequal sizes are refused unwritten: searching them would
    // report blobs of an image that was never filtered.
    if (refused != 0) {
        std::printf("ERROR: BlobTool::execute - pre-filter refused the images (%dx%d)\n", static_cast<int>(width),
                    static_cast<int>(height));
        m_results.status = BLOB_STATUS_FAILED;
    }
    // Indexed, because the result may have changed places: after one dilate it is in m_images[1],
    // after a dilate and an erode it is back in m_images[0].
    return &m_images[m_currentImage];
}

int BlobTool::applyMorphology(MorphologyOperation op, const AreaROI& region)
{
    // Both references are bound before the index changes, so they keep naming the source and the
    // target afterwards.
    Image<unsigned char>& current = m_images[m_currentImage];
    Image<unsigned char>& other = m_images[1 - m_currentImage];
    switch (op) {
    case MORPH_DILATE:
        m_currentImage = 1 - m_currentImage;
        return dilate(current, other, region, 255);
    case MORPH_ERODE:
        m_currentImage = 1 - m_currentImage;
        // Erosion is done by growing the 0 pixels with the same routine.
        return dilate(current, other, region, 0);
    case MORPH_OPEN:
    case MORPH_CLOSE: {
        // Open shrinks the 255 pixels and grows them back, close the other
        // way round; the result stays in the current image.
        const unsigned char first = op == MORPH_OPEN ? 0 : 255;
        // Two passes, there and back, so m_currentImage needs no switch. Open passes 0 and then
        // 255, close 255 and then 0. If the first pass is refused the second does not run, and the
        // refusal is returned.
        const int refused = dilate(current, other, region, first);
        return refused != 0 ? refused : dilate(other, current, region, static_cast<unsigned char>(255 - first));
    }
    }
    return 0;
}

void BlobTool::search(const AreaROI& region, const Image<unsigned char>& image)
{
    // The finder's memory budget is the largest free block of the system partition, or 0 when the
    // query fails.
    MEM_PART_STATS stats{};
    const uint32_t budget = memPartInfoGet(memSysPartId, &stats) == OK ? stats.maxBlockSizeFree : 0u;
    const BlobFinder::Filters filters = filtersOf(m_params);
    BlobFinder::FilteringResults filtered;
    int32_t code = BLOB_FINDER_OK;
    // The two finders take the extreme blobs in opposite order: smallest before largest in
    // software, largest before smallest in the engine. Swapping them would exchange the two
    // results without any error.
    if (m_hal == nullptr || searchesInSoftware(engineSearchAvailable(), m_params))
        code = findBlobs(image, region, m_finderParams, m_blobs, m_smallest, m_largest, filters, filtered, budget);
    else
        code = m_hal->findBlobsHW(region, m_finderParams, m_blobs, m_largest, m_smallest, budget, filters, filtered);

    m_results.filtered_by_area = filtered.areaFiltered;
    m_results.filtered_by_perimeter = filtered.perimeterFiltered;
    m_results.filtered_by_compactness = filtered.compactnessFiltered;
    m_results.filtered_by_major_axis_length = filtered.majorAxisLengthFiltered;
    m_results.filtered_by_minor_axis_length = filtered.minorAxisLengthFiltered;
    m_results.filtered_by_major_axis_angle = filtered.majorAxisAngleFiltered;
    m_results.filtered_by_eccentricity = filtered.eccentricityFiltered;
    m_results.filtered_by_min_radius = filtered.minRadiusFiltered;
    m_results.filtered_by_max_radius = filtered.maxRadiusFiltered;

    // Any code but BLOB_FINDER_OK returns before success is set and before records are made, even
    // if blobs were already collected.
    switch (code) {
    case BLOB_FINDER_OK:
        break;
    case BLOB_FINDER_NO_SEGMENTS:
        m_results.status = BLOB_STATUS_EMPTY_REGION;
        return;
    case BLOB_FINDER_STREAK_LIMIT:
        m_results.status = BLOB_STATUS_STREAK_LIMIT;
        return;
    case BLOB_FINDER_BLOB_LIMIT:
        m_results.status = BLOB_STATUS_BLOB_LIMIT;
        return;
    default:
        m_results.status = BLOB_STATUS_FAILED;
        return;
    }

    // A search that finds nothing still succeeds, with a count of 0. It becomes a failure in
    // locate, if find is on.
    m_results.success = 1;
    m_results.total_number_of_blobs = static_cast<int32_t>(m_blobs.size());
    if (m_blobs.empty())
        return;
    // The records are made in finding order, which is the blobs' order in
    // memory, and then put in sorted order.
    const bool optional = m_params.compute_optional_stats != 0;
    const size_t n = m_blobs.size();
    const int32_t order = m_params.sort_order;
    const int32_t direction = m_params.sort_direction;
    const bool byKey = sortsByKey(order);
    std::vector<TY_BLOB_DATA> found(n);
    std::vector<uint32_t> keys;
    keys.reserve(byKey ? n : 0);
    // n is no valid position, so it stands for "not found" until the loop meets the blob.
    size_t largestAt = n;
    size_t smallestAt = n;
    for (size_t i = 0; i < n; ++i) {
        const Blob& b = *m_blobs[i];
        copyBlobTo_TY_BLOB_DATA(b, found[i], optional);
        if (byKey)
            keys.push_back(blobSortKey(b, order, direction));
        // Matched by address, not by area, so blobs of equal size cannot be confused.
        if (&b == m_largest)
            largestAt = i;
        if (&b == m_smallest)
            smallestAt = i;
    }
    // The keys were gathered in the loop above; the other orders need the blobs themselves.
    const std::vector<uint32_t> sorted = byKey ? orderOfKeys(keys) : sortedBlobOrder(m_blobs, order, direction);
    if (largestAt < n)
        m_results.largest_blob = found[largestAt];
    if (smallestAt < n)
        m_results.smallest_blob = found[smallestAt];
    m_results.blobs.reserve(n);
    // Finding positions become sorted ones here. Areas 40, 90, 10 sorted by descending area give
    // sorted = {1, 0, 2}, so the largest blob, found at 1, gets index 0 and the smallest, found at
    // 2, gets index 2.
    for (size_t j = 0; j < n; ++j) {
        const uint32_t i = sorted[j];
        if (i == largestAt)
            m_results.largest_blob_index = static_cast<int32_t>(j);
        if (i == smallestAt)
            m_results.smallest_blob_index = static_cast<int32_t>(j);
        m_results.blobs.push_back(found[i]);
        m_results.total_area_for_all_blobs += found[i].area;
    }
    if (m_params.generate_annotation != 0) {
        // The annotation lists the blobs in sorted order.
        std::vector<Blob*> inOrder(n);
        for (size_t j = 0; j < n; ++j)
            inOrder[j] = m_blobs[sorted[j]];
        // inOrder holds the same pointers in another order, so deleteBlobs still gets the whole
        // set.
        m_blobs.swap(inOrder);
    }
}

// Measures how far the first record lies from the reference point, so the sort order decides which
// blob is followed. Finding no blob counts as a failure here.
void BlobTool::locate()
{
    if (m_results.blobs.empty()) {
        m_results.success = 0;
        m_results.trans_rot = IDENTITY_TRANS_ROT;
        return;
    }
    const TY_BLOB_DATA& first = m_results.blobs.front();
    TY_TRANS_ROT_DATA& t = m_results.trans_rot;
    // Found minus reference: a blob at (120, 80) with the reference at (100, 90) gives a
    // translation of (20, -10).
    t.translation_x = first.location.x - m_params.reference_point.x;
    t.translation_y = first.location.y - m_params.reference_point.y;
    t.rotation_origin_x = first.location.x;
    t.rotation_origin_y = first.location.y;
    if (m_params.enable_rotation != 0) {
        float rotation = static_cast<float>(static_cast<double>(first.majorAxisAngle) - m_params.reference_angle);
        // An axis looks the same after half a turn, so the difference is brought into -90 to 90 in
        // steps of 180. A found angle of 85 against a reference of -80 gives 165, which becomes
        // -15.
        while (rotation < -90.0f)
            rotation += 180.0f;
        while (rotation > 90.0f)
            rotation -= 180.0f;
        const double radians = static_cast<double>(rotation) * 3.14159265359 / 180.0;
        t.rotation_in_degrees = rotation;
        t.cos_of_rotation = std::cos(static_cast<float>(radians));
        t.sin_of_rotation = std::sin(static_cast<float>(radians));
    } else {
        t.rotation_in_degrees = 0.0f;
        t.cos_of_rotation = 1.0f;
        t.sin_of_rotation = 0.0f;
    }
    // The converter gets both end points, not their difference.
    const float rx = static_cast<float>(m_params.reference_point.x);
    const float ry = static_cast<float>(m_params.reference_point.y);
    const float cx = static_cast<float>(first.location.x);
    const float cy = static_cast<float>(first.location.y);
    m_results.rwc_offset.x = m_converter.calcOffsetX(rx, ry, cx, cy);
    m_results.rwc_offset.y = m_converter.calcOffsetY(rx, ry, cx, cy);
}

}  // namespace lmsx
