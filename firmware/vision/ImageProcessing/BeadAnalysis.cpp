/*
 * Cleans a band sampled along a bead's path, measures the bead at each position and cuts the path
 * into classified sections with outlines. inspectBead drives the work: it transposes the band so
 * that positions become rows, searches it for dark objects, lets keepDominantObject repaint it and
 * transposes it back. scanBead, smoothBeadWidth and computeBeadProfile then run in that order,
 * each using what the step before left in the shared BeadProfile. Index x names the same position
 * in the band's columns and in the profile's lists, which holds only if the profile starts out
 * empty.
 */
#include "vision/ImageProcessing/BeadAnalysis.h"

#include <algorithm>
#include <memory>

#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"
#include "vision/ImageProcessing/ImageDefs.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx {

namespace {

// Bounds the blob search as a free-memory figure of 10 MB does: 44642 runs
// and 8928 objects.
constexpr uint32_t kBlobSearchMemory = 10000000;

// Deletes the blobs that findBlobs hands out as raw pointers, on the early return for a reached
// limit as well as after a completed sweep.
struct OwnedBlobs {
    ~OwnedBlobs()
    {
        for (Blob* b : blobs)
            delete b;
    }
    std::vector<Blob*> blobs;
};

// A candidate object of the sweep and the next of its runs to paint.
struct SweepBlob {
    const Blob* blob;
    // Index into blob->streaks. It only moves forward, so the runs must be stored in row order; an
    // object passed over for some rows catches up when it is chosen again.
    size_t nextRun = 0;
};

// A row of the transposed band is one position along the path, so rows 5 to 14 mean an extent of
// 10 positions.
int32_t extentAlongPath(const Blob& blob)
{
    return blob.maxRow - blob.minRow + 1;
}

// Keeps, row by row of the transposed band, only the runs of the active
// object with the longest extent along the path.
void keepDominantObject(Image<unsigned char>& transposed, const std::vector<Blob*>& sorted, bool ignoreEdgeObjects)
{
    const int32_t w = transposed.width;
    std::vector<SweepBlob> active;
    size_t nextBlob = 0;
    for (int32_t r = 0; r < transposed.height; ++r) {
        // Relies on sorted being in ascending minRow order: each object is looked at once and
        // becomes active at its first row.
        for (; nextBlob < sorted.size() && sorted[nextBlob]->minRow <= r; ++nextBlob) {
            const Blob* b = sorted[nextBlob];
            if (!(ignoreEdgeObjects && blobTouchesLongEdgeOfImage(*b, w, transposed.height)))
                active.push_back({b});
        }
        unsigned char* row = transposed.pixels + static_cast<size_t>(r) * w;
        // Cleared before the test for active objects, so a position without one comes out white
        // and is later measured as having no bead.
        std::fill(row, row + w, GRAY_WHITE);
        if (active.empty())
            continue;
        SweepBlob* chosen = &active.front();
        for (SweepBlob& candidate : active) {
            // The strict comparison leaves the earlier entry chosen when extents are equal. Whole
            // extents are compared, so an object of 200 rows displaces one of 30 from the row
            // where it begins.
            if (extentAlongPath(*candidate.blob) > extentAlongPath(*chosen->blob))
                chosen = &candidate;
        }
        // The dominant object's runs are painted on every row, also where the
        // choice changes, so that a change leaves no gap in the bead.
        const BlobVector<Streak>& runs = chosen->blob->streaks;
        size_t& i = chosen->nextRun;
        while (i < runs.size() && runs[i].row < r)
            ++i;
        for (; i < runs.size() && runs[i].row == r; ++i) {
            const int32_t from = std::max(runs[i].first, 0);
            const int32_t to = std::min(runs[i].last, w - 1);
            if (from <= to)
                std::fill(row + from, row + to + 1, GRAY_BLACK);
        }
        // chosen and i refer into active, so finished objects may go only after the row is
        // painted. An object whose last row is r has just had its final turn.
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [r](const SweepBlob& s) { return s.blob->maxRow <= r; }),
                     active.end());
    }
}

FloatCartesianPoint samplePoint(const PathROI& roi, const PointTransform& transform, int32_t path, int32_t position)
{
    return transform.apply(roi.GetPoint(path, position));
}

// Builds the outlines of one section from the profile's top and bottom paths.
class OutlineBuilder {
public:
    // Keeps references to the region, the transform and the profile, so all three must outlive the
    // builder. paths is the band's height across the bead.
    OutlineBuilder(const PathROI& roi, const PointTransform& transform, const BeadProfile& profile, int32_t paths)
        : roi_(roi), transform_(transform), profile_(profile), lastPath_(paths - 1)
    {
    }

    // Closes an outline wherever the bead is missing, so one section can get several: bead at 10
    // to 14 and 17 to 19 in section 10..19 gives two outlines. followed says that position end + 1
    // exists.
    void build(BeadSection& section, bool followed)
    {
        const int32_t start = section.startSample;
        const int32_t end = section.endSample;
        bool open = false;
        int32_t opening = 0;
        for (int32_t x = start; x <= end; ++x) {
            const int32_t top = profile_.topPaths[static_cast<size_t>(x)];
            if (!open) {
                if (top == -1)
                    continue;
                open = true;
                opening = x;
                bead_.clear();
                margin_.clear();
                addTop(x, x);
            } else if (top == -1) {
                close(section, opening, x - 1);
                open = false;
                continue;
            } else {
                addTop(x, x);
            }
            if (x == end && open) {
                // An outline that opens on the section's last position is dropped.
                if (opening == end)
                    return;
                // Repeats the last position's paths at x + 1, so that the outline reaches the
                // start of the next section instead of ending one position short of it.
                if (followed) {
                    addTop(x, x + 1);
                    addBottom(x, x + 1);
                }
                close(section, opening, x);
                open = false;
            }
        }
    }

private:
    // The top of position `of` at sample position `at`.
    void addTop(int32_t of, int32_t at)
    {
        const int32_t top = profile_.topPaths[static_cast<size_t>(of)];
        bead_.push_back(samplePoint(roi_, transform_, top, at));
        // Two paths further out but held on the grid: top 1 gives margin path 0. addBottom does
        // the same against lastPath_.
        margin_.push_back(samplePoint(roi_, transform_, std::max(top - 2, 0), at));
    }

    void addBottom(int32_t of, int32_t at)
    {
        const int32_t bottom = profile_.bottomPaths[static_cast<size_t>(of)];
        bead_.push_back(samplePoint(roi_, transform_, bottom, at));
        margin_.push_back(samplePoint(roi_, transform_, std::min(bottom + 2, lastPath_), at));
    }

    // Tops were added going forward, bottoms follow going backward, so the points run around the
    // bead: tops 10, 11, 12, then bottoms 12, 11, 10.
    void close(BeadSection& section, int32_t opening, int32_t closing)
    {
        for (int32_t t = closing; t >= opening; --t)
            addBottom(t, t);
        section.beadOutlines.push_back(bead_);
        section.marginOutlines.push_back(margin_);
    }

    const PathROI& roi_;
    const PointTransform& transform_;
    const BeadProfile& profile_;
    int32_t lastPath_;
    BeadSection::Outline bead_;
    BeadSection::Outline margin_;
};

// Widths equal to a limit are GOOD. A position without bead has width 0 and is NARROW as soon as
// minWidthAllowed is above 0.
BeadSection::TypeID classify(float width, const BeadInspectionParams& params)
{
    if (width < params.minWidthAllowed)
        return BeadSection::NARROW;
    if (width > params.maxWidthAllowed)
        return BeadSection::WIDE;
    return BeadSection::GOOD;
}

// The ends of a closed path meet at position 0. With 100 positions, sections 0..9 and 90..99 of
// one type become startSample 90, endSample 9 and the sum of both lengths. The size test also
// keeps a lone section from being joined to itself.
void joinAcrossStart(std::vector<BeadSection>& sections)
{
    if (sections.size() < 3 || sections.front().type != sections.back().type)
        return;
    BeadSection& first = sections.front();
    BeadSection& last = sections.back();
    first.length += last.length;
    first.startSample = last.startSample;
    // The last section comes first along the path, so its outlines go in front; the combined lists
    // then move to first because last is about to be removed.
    last.beadOutlines.insert(last.beadOutlines.end(), first.beadOutlines.begin(), first.beadOutlines.end());
    last.marginOutlines.insert(last.marginOutlines.end(), first.marginOutlines.begin(), first.marginOutlines.end());
    first.beadOutlines = std::move(last.beadOutlines);
    first.marginOutlines = std::move(last.marginOutlines);
    sections.pop_back();
}

}  // namespace

BeadSection::BeadSection(int32_t start, int32_t end, TypeID sectionType,
                         const std::vector<FloatCartesianPoint>& centerPoints, const BeadInspectionParams& params)
    : startSample(start), endSample(end), type(sectionType),
      length(static_cast<float>(end - start + 1) / params.sampleRate)
{
    const size_t middle = static_cast<size_t>((start + end) / 2);
    if (middle < centerPoints.size())
        center = centerPoints[middle];
}

// inspectBead's sweep calls this on the transposed band, where width is the number of paths, so
// the two columns tested are the outermost paths. A blob without stored runs gives false.
bool blobTouchesLongEdgeOfImage(const Blob& blob, int32_t width, int32_t /*height*/)
{
    return std::any_of(blob.streaks.begin(), blob.streaks.end(),
                       [width](const Streak& s) { return s.first == 0 || s.last == width - 1; });
}

bool blobBoundingBoxBeginsHigher(const Blob* a, const Blob* b)
{
    return a->minRow < b->minRow;
}

int inspectBead(Image<unsigned char>& band, const ConnectedLineROI& roi, const PointTransform& transform,
                const BeadInspectionParams& params, Histogram<uint32_t>& /*histogram*/, BeadProfile& profile)
{
    const int32_t positions = band.width;
    const int32_t paths = band.height;
    // Tested before the band is changed, because the later steps look up grid points by path and
    // position. An empty band needs no grid.
    if (positions > roi.getWidth() || paths > roi.getHeight() || (positions > 0 && !roi.hasGrid()))
        return BEAD_BAND_OUTSIDE_REGION;
    if (positions > 0 && paths > 0) {
        transposeImage(band);
        BlobFinderParameters search;
        search.threshold = params.threshold;
        search.upperThreshold = 255;
        search.brightBlobs = 0;
        search.minBlobSize = 0;
        // The size limit is the whole band, so no object is too large for it; the same figure
        // serves as the hole limit below.
        search.maxBlobSize = static_cast<uint32_t>(positions) * static_cast<uint32_t>(paths);
        search.keepEdgeBlobs = true;
        search.computeStatistics = false;
        search.fillHolesEnabled = true;
        search.maxHoleSize = search.maxBlobSize;
        search.storeStreaks = true;
        const RectangularROI whole(FloatCartesianPoint(0.0f, 0.0f),
                                   FloatCartesianPoint(static_cast<float>(paths - 1), static_cast<float>(positions - 1)));
        OwnedBlobs found;
        Blob* smallest = nullptr;
        Blob* largest = nullptr;
        const int32_t status = findBlobs(band, whole, search, found.blobs, smallest, largest, kBlobSearchMemory);
        // Only these two results end the inspection. The second transpose gives the caller back
        // the band as it came in.
        if (status == BLOB_FINDER_STREAK_LIMIT || status == BLOB_FINDER_BLOB_LIMIT) {
            transposeImage(band);
            return status;
        }
        // The sweep needs ascending minRow. Stability keeps the finder's order among objects that
        // begin on the same row, which then settles ties in extent.
        std::stable_sort(found.blobs.begin(), found.blobs.end(), blobBoundingBoxBeginsHigher);
        keepDominantObject(band, found.blobs, params.ignoreEdgeObjects);
        transposeImage(band);
    }
    scanBead(band, roi, transform, params, profile);
    smoothBeadWidth(params, profile, roi.isClosedLoop());
    computeBeadProfile(band, roi, transform, params, profile);
    return BEAD_INSPECTION_OK;
}

void scanBead(const Image<unsigned char>& band, const PathROI& roi, const PointTransform& transform,
              const BeadInspectionParams& params, BeadProfile& profile)
{
    const int32_t positions = band.width;
    const int32_t paths = band.height;
    profile.widths.clear();
    profile.centerPoints.clear();
    profile.widths.reserve(static_cast<size_t>(positions));
    profile.centerPoints.reserve(static_cast<size_t>(positions));
    for (int32_t x = 0; x < positions; ++x) {
        auto isBead = [&](int32_t y) { return band.pixels[static_cast<size_t>(y) * positions + x] == GRAY_BLACK; };
        int32_t top = -1;
        for (int32_t y = 0; y < paths && top < 0; ++y)
            top = isBead(y) ? y : -1;
        int32_t bottom = -1;
        for (int32_t y = paths - 1; y >= 0 && bottom < 0; --y)
            bottom = isBead(y) ? y : -1;
        float width = 0.0f;
        int32_t centrePath = roi.GetPrimaryPathIndex();
        // Everything between the outermost bead paths counts as width. Paths 12 to 31 at 2 samples
        // per pixel give 20 / 2 = 10 pixels and centre path 43 / 2 = 21. Without bead, the width
        // is 0 and the centre lies on the primary path.
        if (top != -1 && bottom != -1) {
            width = static_cast<float>(bottom - top + 1) / params.sampleRate;
            centrePath = (top + bottom) / 2;
        }
        profile.widths.push_back(width);
        profile.topPaths.push_back(top);
        profile.bottomPaths.push_back(bottom);
        profile.centerPoints.push_back(samplePoint(roi, transform, centrePath, x));
    }
}

void smoothBeadWidth(const BeadInspectionParams& /*params*/, BeadProfile& profile, bool closedLoop)
{
    std::vector<float>& widths = profile.widths;
    const int32_t n = static_cast<int32_t>(widths.size());
    if (n == 0) {
        profile.minWidth = 0.0f;
        profile.maxWidth = 0.0f;
        profile.meanWidth = 0.0f;
        return;
    }
    for (int pass = 0; pass < 3; ++pass) {
        // The copy lets a pass read only values of the pass before, not neighbours it has already
        // smoothed.
        const std::vector<float> before = widths;
        for (int32_t x = 0; x < n; ++x) {
            if (before[static_cast<size_t>(x)] <= 0.0f) {
                widths[static_cast<size_t>(x)] = 0.0f;
                continue;
            }
            float sum = 0.0f;
            int32_t count = 0;
            for (int32_t k = x - 2; k <= x + 2; ++k) {
                int32_t at = k;
                // The double remainder also wraps negative neighbours: with n = 100, k = -2
                // becomes 98.
                if (closedLoop)
                    at = ((k % n) + n) % n;
                else if (k < 0 || k >= n)
                    continue;
                const float w = before[static_cast<size_t>(at)];
                if (w > 0.0f) {
                    sum += w;
                    ++count;
                }
            }
            // count is at least 1, because position x itself has a positive width. Zero neighbours
            // are left out: 10, 0, 12 on an open path gives 22 / 2 = 11 at the first position.
            widths[static_cast<size_t>(x)] = sum / static_cast<float>(count);
        }
    }
    // Zero widths do take part here, so one position without bead makes minWidth 0 and lowers the
    // mean.
    float smallest = 100000.0f;
    float largest = 0.0f;
    float sum = 0.0f;
    for (const float w : widths) {
        smallest = std::min(smallest, w);
        largest = std::max(largest, w);
        sum += w;
    }
    profile.minWidth = smallest;
    profile.maxWidth = largest;
    profile.meanWidth = sum / static_cast<float>(n);
}

void computeBeadProfile(const Image<unsigned char>& band, const ConnectedLineROI& roi,
                        const PointTransform& transform, const BeadInspectionParams& params, BeadProfile& profile)
{
    // Taking the widths out of the profile is what leaves them empty for the caller, so
    // smoothBeadWidth has to run before this.
    const std::vector<float> widths = std::move(profile.widths);
    profile.widths.clear();
    const int32_t n = static_cast<int32_t>(std::min({widths.size(), profile.topPaths.size(),
                                                     profile.bottomPaths.size(), profile.centerPoints.size()}));
    OutlineBuilder outlines(roi, transform, profile, band.height);
    int32_t start = 0;
    while (start < n) {
        const BeadSection::TypeID type = classify(widths[static_cast<size_t>(start)], params);
        int32_t end = start;
        // Each section is extended as far as its class lasts, so neighbouring sections differ in
        // type and no position is skipped or shared.
        while (end + 1 < n && classify(widths[static_cast<size_t>(end) + 1], params) == type)
            ++end;
        BeadSection section(start, end, type, profile.centerPoints, params);
        outlines.build(section, end + 1 < n);
        profile.sections.push_back(std::move(section));
        start = end + 1;
    }
    if (roi.isClosedLoop())
        joinAcrossStart(profile.sections);
}

}  // namespace lmsx
