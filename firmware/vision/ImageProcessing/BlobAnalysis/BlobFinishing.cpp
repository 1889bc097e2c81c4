// BlobFinder::finalize and its steps.
#include <algorithm>
#include <atomic>
#include <new>

#include "vision/ImageProcessing/BlobAnalysis/BlobFinder.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobFinderScratch.h"
#include "vision/Utility/Timer.h"
#include "vxworks/console.h"
#include "vxworks/timeBase.h"

namespace lmsx {

namespace {

using detail::BlobFinderScratch;

// Start value for the search for the smallest blob in finalize: only an area below it is taken, so
// smallest stays null when no kept blob is under it.
constexpr uint32_t kNoSmallestYet = 20000000;

// A pixel map of more words than this (and than a few per run) is not worth
// building; such runs are measured blob by blob.
constexpr size_t kPixelMapWordsPerRun = 4;
constexpr size_t kPixelMapFreeWords = size_t{1} << 16;

// The switch is a plain shell-settable word; tasks reach it without a lock.
int32_t printTimers() { return std::atomic_ref<int32_t>(gblPrintTimers).load(std::memory_order_relaxed); }
void setPrintTimers(int32_t value)
{
    std::atomic_ref<int32_t>(gblPrintTimers).store(value, std::memory_order_relaxed);
}

// Milliseconds since `start`, restarting the step clock.
double lapMilliseconds(uint64_t& start)
{
    const uint64_t now = Timer::getCurrentTick();
    // The tick difference becomes a double before the division, so steps shorter than a second
    // keep their fraction.
    const double ms = static_cast<double>(now - start) / sysTimerClkFreq * 1000.0;
    start = now;
    return ms;
}

// Both limits count as inside, and a NaN compares false both ways, so it is not outside either.
bool outside(double value, double lo, double hi) { return value < lo || value > hi; }

}  // namespace

// Without hole filling the final size filter and the centroid need
// nothing but the region's sums, so they are taken here, while the blob is
// being written, rather than in a later pass over all blobs.
void BlobFinder::makeBlobs(bool keepEdgeBlobs, uint32_t maxArea, bool fillHoles, uint32_t minArea,
                           bool storeRuns, bool pointRoom)
{
    BlobFinderScratch& s = *myScratch;
    if (pointRoom) {
        // The map must be sized and zeroed before collectRegions is handed it. The result of reset
        // is not looked at because pixelMapServes, which decides pointRoom in finalize, has
        // already made the same size test.
        s.pixels.reset(minRow, maxRow, minColumn, maxColumn, pixelMapWords());
        collectRegions(&s.pixels);
    } else {
        collectRegions();
    }
    const size_t regionCount = s.regionCount;
    if (s.blobOfRegion.size() < regionCount)
        s.blobOfRegion.resize(regionCount);
    int32_t* blobOfRegion = s.blobOfRegion.data();
    if (s.regionOfBlob.size() < regionCount + 1)
        s.regionOfBlob.resize(regionCount + 1);
    int32_t* regionOfBlob = s.regionOfBlob.data();
    // Filling can still enlarge a blob, so its own area is not held against minArea yet. With 0
    // here the unsigned test against smallest can never drop anything.
    const uint32_t smallest = fillHoles ? 0 : minArea;
    size_t blobs = 0;
    size_t runs = 0;
    size_t pixels = 0;
    // Regions are numbered in the order of their roots. Without a jump per
    // region: whether one was merged away is a coin toss in noise.
    uint32_t droppedCount = 0;
    for (size_t k = 0; k < regionCount; ++k) {
        const detail::FinderRegion& g = s.regions[k];
        const bool live = s.regionInto[k] == static_cast<int32_t>(k);
        // Worked out in 64 bits: a box of 70000 by 70000 holds 4.9 billion pixels, more than 32
        // bits can count.
        const uint64_t boxArea = static_cast<uint64_t>(int64_t{g.maxRow} - g.minRow + 1) *
                                 static_cast<uint64_t>(int64_t{g.maxColumn} - g.minColumn + 1);
        // A filled blob cannot outgrow its box, so a box that is too small settles the matter
        // early: with minArea 50, a box of 6 by 8 is dropped before any hole is filled.
        const bool dropped = (!keepEdgeBlobs && g.onBoundary()) || g.area > maxArea ||
                             (fillHoles && boxArea < minArea) || g.area < smallest;
        const size_t kept = live && !dropped ? 1 : 0;
        // All ones for a kept region, 0 otherwise. The next line then gives the blob's position
        // when kept (position & ~0, or'ed with 0) and -1 when not (0 | ~0).
        const int32_t keptMask = -static_cast<int32_t>(kept);
        blobOfRegion[k] = (static_cast<int32_t>(blobs) & keptMask) | ~keptMask;
        // Written for every region, kept or not. A region that is not kept leaves the position
        // where it is, so the next one overwrites the entry: with regions 0 and 2 kept, entry 1
        // holds 1 for a moment and then 2.
        regionOfBlob[blobs] = static_cast<int32_t>(k);
        blobs += kept;
        runs += kept * static_cast<uint32_t>(g.streakCount());
        pixels += kept * g.area;
        // Regions merged into another are not subtracted from blobCount; only roots that fail a
        // filter are.
        droppedCount += live && dropped ? 1 : 0;
    }
    blobCount -= droppedCount;
    s.blobs.resize(blobs);
    s.blobAreas.resize(blobs);
    s.nextRun.resize(blobs);
    // Cleared before the early return below, since finalize releases whatever storage it finds
    // here.
    s.storage = nullptr;
    s.points = nullptr;
    if (blobs == 0)
        return;

    const size_t runBytes = storeRuns ? runs * sizeof(Streak) : 0;
    // Boundary pixels are written up to four at a time: room for 3 more.
    const size_t pointBytes = pointRoom ? (pixels + 3) * sizeof(ImagePoint) : 0;
    // One block holds the blobs, then their runs, then the boundary pixels. The extra 3 * 64 bytes
    // pay for aligning each of the three pieces to 64 bytes.
    s.storage = detail::BlobStorage::create(blobs * sizeof(Blob) + runBytes + pointBytes + 3 * 64);
    Blob* place = static_cast<Blob*>(s.storage->allocate(blobs * sizeof(Blob), 64));
    Streak* runPlace = static_cast<Streak*>(s.storage->allocate(runBytes, 64));
    s.points = static_cast<ImagePoint*>(s.storage->allocate(pointBytes, 64));
    // One reference per blob, taken while finalize still holds its own, which it gives up at the
    // end.
    s.storage->addReferences(static_cast<uint32_t>(blobs));

    for (size_t b = 0; b < blobs; ++b) {
        const size_t k = static_cast<size_t>(regionOfBlob[b]);
        const detail::FinderRegion& g = s.regions[k];
        // The streak spans the full width of the box and carries the columns, which are not
        // assigned below; the rows and sums are set from the region afterwards.
        Blob* blob = ::new (place + b) Blob(Streak{g.minRow, g.minColumn, g.maxColumn, 0}, s.regionRoot[k]);
        blob->minRow = g.minRow;
        blob->maxRow = g.maxRow;
        blob->area = g.area;
        blob->streakCount = g.streakCount();
        blob->rowSum = g.rowSum;
        blob->columnSum = g.columnSum;
        blob->onBoundary = g.onBoundary();
        blob->myStorage = s.storage;
        if (!fillHoles)
            blob->computeCentroid();
        if (storeRuns) {
            // Room as storeStreak reserves it, which storeRunsInBlobs fills.
            blob->streaks.lend(runPlace, static_cast<uint32_t>(g.streakCount()),
                               static_cast<uint32_t>(g.streakCount()));
            // The blobs' runs lie back to back: with 3 and 2 runs, the first blob writes from
            // position 0, the second from 3, and the next would start at 5.
            s.nextRun[b] = runPlace;
            runPlace += static_cast<uint32_t>(g.streakCount());
        }
        s.blobs[b] = blob;
        s.blobAreas[b] = g.area;
    }
}

void BlobFinder::storeRunsInBlobs()
{
    BlobFinderScratch& s = *myScratch;
    // Every blob's runs in run order, so in row, then column order.
    Streak** next = s.nextRun.data();
    const int32_t* blobOfRegion = s.blobOfRegion.data();
    const int32_t* into = s.regionInto.data();
    const int32_t* regionOf = streaks.myRegions.data();
    const Streak* runs = streaks.myRuns.data();
    const int32_t count = static_cast<int32_t>(streaks.size());
    for (int32_t i = 0; i < count; ++i) {
        // Run to the region it joined, to the region that took that one in, to the blob. This is a
        // single step through regionInto, so its entries must already name the final root's
        // region; one merged away has -1 in blobOfRegion and its runs would be lost. Runs of
        // dropped regions are skipped through the same -1.
        const int32_t b = blobOfRegion[into[regionOf[i]]];
        if (b >= 0)
            *next[b]++ = {runs[i].row, runs[i].first, runs[i].last, 0};
    }
}

size_t BlobFinder::pixelMapWords() const
{
    // With 10000 runs the limit is 65536 + 40000 = 105536 words.
    return kPixelMapFreeWords + kPixelMapWordsPerRun * streaks.size();
}

bool BlobFinder::pixelMapServes() const
{
    if (!myRunsInOrder || streaks.empty())
        return false;
    // One more than the difference for the inclusive range, and a spare row above and below,
    // because measuring a run reads the rows on both sides of it.
    const int64_t rows = int64_t{maxRow} - minRow + 3;
    // Words start at multiples of 64 columns, as in RunBitmap::reset, and the two must stay in
    // step. Columns 70 to 200 start at 64 and need (200 - 64) / 64 + 1 = 3 words.
    const int64_t words = (int64_t{maxColumn} - (int64_t{minColumn} & ~int64_t{63})) / 64 + 1;
    return rows > 0 && words > 0 &&
           static_cast<uint64_t>(rows) * static_cast<uint64_t>(words) <= pixelMapWords();
}

// The slot is nulled rather than erased, so positions keep matching blobAreas and loops by index
// may remove as they go. Later passes have to skip nulls.
void BlobFinder::removeBlob(size_t live)
{
    Blob*& blob = myScratch->blobs[live];
    delete blob;
    blob = nullptr;
    --blobCount;
}

int32_t BlobFinder::finalize(std::vector<Blob*>& blobs, Blob*& smallest, Blob*& largest,
                             uint32_t minArea, uint32_t maxArea, bool computeStatistics,
                             bool storeStreaks, bool keepEdgeBlobs, bool fillHoles,
                             uint32_t maxHoleSize, const Filters& filters,
                             FilteringResults& results)
{
    uint64_t clock = Timer::getCurrentTick();
    BlobFinderScratch& s = *myScratch;
    std::vector<Blob*>& live = s.blobs;

    const bool storeRuns = computeStatistics || storeStreaks || fillHoles;
    // Hole filling changes the runs, so filled blobs are measured one by one.
    const bool pixelMap = computeStatistics && !fillHoles && pixelMapServes();
    makeBlobs(keepEdgeBlobs, maxArea, fillHoles, minArea, storeRuns, pixelMap);
    if (printTimers())
        conPrintf("\t\t%f for preliminary filter\n", lapMilliseconds(clock));

    if (storeRuns)
        storeRunsInBlobs();
    if (printTimers())
        conPrintf("\t\t%f to store streaks\n", lapMilliseconds(clock));

    // Hole filling runs finders of its own, which must not print.
    const int32_t savedPrintTimers = printTimers();
    setPrintTimers(0);
    if (fillHoles) {
        for (size_t b = 0; b < live.size(); ++b) {
            Blob* blob = live[b];
            blob->fillHoles(maxHoleSize);
            // The final search for smallest and largest reads this copy, so it must follow the
            // filled area.
            s.blobAreas[b] = blob->area;
            if (blob->area > maxArea || blob->area < minArea) {
                // The blob is gone after this, hence the jump past computeCentroid.
                removeBlob(b);
                continue;
            }
            blob->computeCentroid();
        }
    }
    setPrintTimers(savedPrintTimers);
    if (printTimers())
        conPrintf("\t\t%f for hole filling, final size filters and centroids\n",
                  lapMilliseconds(clock));

    if (fillHoles) {
        cullNestedBlobs();
        if (printTimers())
            conPrintf("\t\t%f to cull nested blobs\n", lapMilliseconds(clock));
    }

    // Comes after culling, so nested blobs are not measured, and before applyFilters, which reads
    // the perimeter, axes and radii set here.
    if (computeStatistics) {
        if (pixelMap) {
            detail::measureBlobs(live.data(), live.size(), s.pixels, s.points, s.shapes);
        } else {
            for (Blob* blob : live) {
                if (blob != nullptr) {
                    blob->computeExtraStatistics();
                    blob->analyzePerimeter();
                }
            }
        }
    }
    if (printTimers())
        conPrintf("\t\t%f to accumulate moments\n", lapMilliseconds(clock));

    applyFilters(filters, results);
    // Restarted so that the time spent in applyFilters is not counted in the last figure.
    clock = Timer::getCurrentTick();

    // The blobs are appended to what the caller's vector already holds.
    blobs.reserve(blobs.size() + blobCount);
    smallest = nullptr;
    largest = nullptr;
    uint32_t smallestArea = kNoSmallestYet;
    uint32_t largestArea = 0;
    for (size_t b = 0; b < live.size(); ++b) {
        Blob* blob = live[b];
        if (blob == nullptr)
            continue;
        blobs.push_back(blob);
        const uint32_t area = s.blobAreas[b];
        // Strict comparisons here and below: of equal areas, the first in root order wins.
        if (area < smallestArea) {
            smallestArea = area;
            smallest = blob;
        }
        if (area > largestArea) {
            largestArea = area;
            largest = blob;
        }
    }
    // From here the caller's vector holds the blobs; the finder forgets its pointers without
    // deleting them.
    live.clear();
    blobCount = 0;
    // The blobs keep the block alive from here on.
    if (s.storage != nullptr)
        s.storage->release();
    s.storage = nullptr;
    if (printTimers())
        conPrintf("\t\t%f to finish moments, perimeters, and pointers\n", lapMilliseconds(clock));
    return BLOB_FINDER_OK;
}

void BlobFinder::cullNestedBlobs()
{
    // One list per row from 0 to maxRow: 10 lists for a maxRow of 9, none for a negative one.
    std::vector<std::vector<Streak>> rowLists(static_cast<size_t>(std::max(maxRow, -1)) + 1);
    std::vector<size_t> order;
    const std::vector<Blob*>& live = myScratch->blobs;
    order.reserve(blobCount);
    for (size_t b = 0; b < live.size(); ++b) {
        if (live[b] != nullptr)
            order.push_back(b);
    }
    // Every call below shares rowLists, so the order of the blobs matters: larger ones go first,
    // and equals stay in root order.
    std::stable_sort(order.begin(), order.end(),
                     [&live](size_t a, size_t b) { return blobIsLarger(live[a], live[b]); });
    for (size_t b : order)
        live[b]->nested = live[b]->accumulateNestingInformation(rowLists);
    // Removal waits for a second pass, so no blob is deleted until all have been tested for
    // nesting.
    for (size_t b : order) {
        if (live[b]->nested)
            removeBlob(b);
    }
}

void BlobFinder::applyFilters(const Filters& f, FilteringResults& results)
{
    // Done before the early return, so the caller never sees flags of an earlier run.
    results.reset();
    if (!(f.useArea || f.usePerimeter || f.useCompactness || f.useMajorAxisLength ||
          f.useMinorAxisLength || f.useMajorAxisAngle || f.useEccentricity || f.useMinRadius ||
          f.useMaxRadius))
        return;  // nothing can be rejected
    const std::vector<Blob*>& live = myScratch->blobs;
    for (size_t i = 0; i < live.size(); ++i) {
        const Blob* b = live[i];
        if (b == nullptr)
            continue;
        const int32_t area = static_cast<int32_t>(b->area);
        // Every enabled filter is evaluated, even after one has failed, so results ends up with
        // each reason for which some blob was rejected.
        const FilteringResults flags(
            f.useArea && (area < f.areaMin || area > f.areaMax),
            f.usePerimeter && outside(b->perimeter, f.perimeterMin, f.perimeterMax),
            f.useCompactness && outside(b->compactness, f.compactnessMin, f.compactnessMax),
            f.useMajorAxisLength &&
                outside(b->majorAxisLength, f.majorAxisLengthMin, f.majorAxisLengthMax),
            f.useMinorAxisLength &&
                outside(b->minorAxisLength, f.minorAxisLengthMin, f.minorAxisLengthMax),
            f.useMajorAxisAngle &&
                !isInAngularRange(b->majorAxisAngle, static_cast<float>(f.majorAxisAngleMin),
                                  static_cast<float>(f.majorAxisAngleMax)),
            f.useEccentricity && outside(b->eccentricity, f.eccentricityMin, f.eccentricityMax),
            f.useMinRadius && outside(b->minRadius, f.minRadiusMin, f.minRadiusMax),
            f.useMaxRadius && outside(b->maxRadius, f.maxRadiusMin, f.maxRadiusMax));
        // The flags are values of their own and can still be merged below, but b must not be used
        // after the removal.
        if (flags.hasBlobBeenFiltered())
            removeBlob(i);
        results |= flags;
    }
}

}  // namespace lmsx
