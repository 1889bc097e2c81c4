#include "vision/ImageProcessing/BlobAnalysis/BlobFinder.h"

#include <algorithm>
#include <memory>

#include "vision/ImageProcessing/BlobAnalysis/BlobFinderScratch.h"
#include "vxworks/console.h"

namespace lmsx {

extern "C" {
int32_t gblPrintTimers = 0;
}

namespace {

using detail::BlobFinderScratch;
using detail::FinderRegion;

// Spare working memory of the task's finders that are not running (a hole
// filler runs inside another finder). Larger ones are not kept.
constexpr size_t kSpareScratches = 4;
constexpr size_t kLargestSpareRuns = size_t{1} << 20;
thread_local std::vector<std::unique_ptr<BlobFinderScratch>> tSpareScratches;

BlobFinderScratch* takeScratch()
{
    if (tSpareScratches.empty())
        return new BlobFinderScratch;
    BlobFinderScratch* scratch = tSpareScratches.back().release();
    tSpareScratches.pop_back();
    return scratch;
}

void giveScratch(BlobFinderScratch* scratch)
{
    std::unique_ptr<BlobFinderScratch> owned(scratch);
    if (tSpareScratches.size() < kSpareScratches && owned->runs.capacity() <= kLargestSpareRuns)
        tSpareScratches.push_back(std::move(owned));
}

// Masks of more words than this (and than a few per run) are not worth
// building; such rows are walked run by run.
constexpr int64_t kTouchMaskWordsPerRun = 4;
constexpr int64_t kTouchMaskFreeWords = 64;

// For every run of an ordered row, the runs of the ordered row above that
// it touches: those from[j] <= k < to[j], where from[j] counts the runs
// above that end before run j starts and to[j] those that start at or
// before it ends. Counted from bit masks of the runs' ends, so that no test
// depends on the pixels.
[[gnu::always_inline]] inline bool countWithMasks(const Streak* up, int32_t upCount,
                                                  const Streak* runs, int32_t count, int32_t* from,
                                                  int32_t* to, detail::TouchMasks& m)
{
    // Columns origin .. origin + 64 words - 1 reach one column past the
    // runs above on either side; clamped into them, columns further out
    // count the same.
    const int64_t origin = (int64_t{up[0].first} - 1) & ~int64_t{63};
    const int64_t words = (int64_t{up[upCount - 1].last} + 1 - origin) / 64 + 1;
    if (words > kTouchMaskFreeWords + kTouchMaskWordsPerRun * (int64_t{upCount} + count))
        return false;
    const size_t n = static_cast<size_t>(words);
    if (m.starts.size() < n) {
        m.starts.resize(n);
        m.ends.resize(n);
        m.startsBefore.resize(n);
        m.endsBefore.resize(n);
    }
    uint64_t* starts = m.starts.data();
    uint64_t* ends = m.ends.data();
    std::fill(starts, starts + n, 0);
    std::fill(ends, ends + n, 0);
    // The bits of a word gather in a register and every run stores its
    // word whole, so that no store waits for the one before.
    int64_t startWord = -1;
    int64_t endWord = -1;
    uint64_t startBits = 0;
    uint64_t endBits = 0;
    for (int32_t i = 0; i < upCount; ++i) {
        const int64_t f = int64_t{up[i].first} - origin;
        const int64_t l = int64_t{up[i].last} - origin;
        // Kept by mask: as a choice, the compiler would jump.
        startBits = (startBits & (uint64_t{0} - ((f >> 6) == startWord ? 1u : 0u))) | uint64_t{1} << (f & 63);
        endBits = (endBits & (uint64_t{0} - ((l >> 6) == endWord ? 1u : 0u))) | uint64_t{1} << (l & 63);
        startWord = f >> 6;
        endWord = l >> 6;
        starts[startWord] = startBits;
        ends[endWord] = endBits;
    }
    int32_t startCount = 0;
    int32_t endCount = 0;
    for (size_t w = 0; w < n; ++w) {
        m.startsBefore[w] = startCount;
        m.endsBefore[w] = endCount;
        startCount += __builtin_popcountll(starts[w]);
        endCount += __builtin_popcountll(ends[w]);
    }
    const int64_t top = words * 64 - 1;
    for (int32_t j = 0; j < count; ++j) {
        const int64_t f = std::clamp<int64_t>(int64_t{runs[j].first} - origin, 0, top);
        const int64_t l = std::clamp<int64_t>(int64_t{runs[j].last} - origin, 0, top);
        const uint64_t before = (uint64_t{1} << (f & 63)) - 1;
        const uint64_t upTo = ~uint64_t{0} >> (63 - (l & 63));
        from[j] = m.endsBefore[static_cast<size_t>(f >> 6)] + __builtin_popcountll(ends[f >> 6] & before);
        to[j] = m.startsBefore[static_cast<size_t>(l >> 6)] + __builtin_popcountll(starts[l >> 6] & upTo);
    }
    return true;
}

[[gnu::target("popcnt")]] bool countWithPopcnt(const Streak* up, int32_t upCount, const Streak* runs,
                                               int32_t count, int32_t* from, int32_t* to,
                                               detail::TouchMasks& m)
{
    return countWithMasks(up, upCount, runs, count, from, to, m);
}

bool countPortably(const Streak* up, int32_t upCount, const Streak* runs, int32_t count,
                   int32_t* from, int32_t* to, detail::TouchMasks& m)
{
    return countWithMasks(up, upCount, runs, count, from, to, m);
}

void findTouchingRuns(const Streak* up, int32_t upCount, const Streak* runs, int32_t count,
                      int32_t* from, int32_t* to, detail::TouchMasks& m)
{
    if (detail::processorHasPopcnt() ? countWithPopcnt(up, upCount, runs, count, from, to, m)
                                     : countPortably(up, upCount, runs, count, from, to, m))
        return;
    // Runs far apart: walk both rows.
    for (int32_t i = 0, j = 0; j < count; ++j) {
        while (i < upCount && up[i].last < runs[j].first)
            ++i;
        from[j] = i;
    }
    for (int32_t i = 0, j = 0; j < count; ++j) {
        while (i < upCount && up[i].first <= runs[j].last)
            ++i;
        to[j] = i;
    }
}

}  // namespace

BlobFinder::FilteringResults::FilteringResults(bool area, bool perimeter, bool compactness,
                                               bool majorAxisLength, bool minorAxisLength,
                                               bool majorAxisAngle, bool eccentricity,
                                               bool minRadius, bool maxRadius)
    : areaFiltered(area), perimeterFiltered(perimeter), compactnessFiltered(compactness),
      majorAxisLengthFiltered(majorAxisLength), minorAxisLengthFiltered(minorAxisLength),
      majorAxisAngleFiltered(majorAxisAngle), eccentricityFiltered(eccentricity),
      minRadiusFiltered(minRadius), maxRadiusFiltered(maxRadius)
{
}

void BlobFinder::FilteringResults::reset() { *this = FilteringResults(); }

BlobFinder::FilteringResults& BlobFinder::FilteringResults::operator|=(const FilteringResults& other)
{
    areaFiltered = areaFiltered || other.areaFiltered;
    perimeterFiltered = perimeterFiltered || other.perimeterFiltered;
    compactnessFiltered = compactnessFiltered || other.compactnessFiltered;
    majorAxisLengthFiltered = majorAxisLengthFiltered || other.majorAxisLengthFiltered;
    minorAxisLengthFiltered = minorAxisLengthFiltered || other.minorAxisLengthFiltered;
    majorAxisAngleFiltered = majorAxisAngleFiltered || other.majorAxisAngleFiltered;
    eccentricityFiltered = eccentricityFiltered || other.eccentricityFiltered;
    minRadiusFiltered = minRadiusFiltered || other.minRadiusFiltered;
    maxRadiusFiltered = maxRadiusFiltered || other.maxRadiusFiltered;
    return *this;
}

bool BlobFinder::FilteringResults::hasBlobBeenFiltered() const
{
    return areaFiltered || perimeterFiltered || compactnessFiltered || majorAxisLengthFiltered ||
           minorAxisLengthFiltered || majorAxisAngleFiltered || eccentricityFiltered ||
           minRadiusFiltered || maxRadiusFiltered;
}

void BlobFinder::FilteringResults::print() const
{
    conPrintf("area=%d, perim=%d, comp=%d, majl=%d, minl=%d, maja=%d, ecc=%d, minr=%d, maxr=%d\n",
              areaFiltered, perimeterFiltered, compactnessFiltered, majorAxisLengthFiltered,
              minorAxisLengthFiltered, majorAxisAngleFiltered, eccentricityFiltered,
              minRadiusFiltered, maxRadiusFiltered);
}

void BlobFinder::Filters::print() const
{
    conPrintf("Area=%d[%d,%d], Perim=%d[%.2f,%.2f], Comp=%d[%.2f,%.2f], MajL=%d[%.2f,%.2f], "
              "MinL=%d[%.2f,%.2f], MajA=%d[%.2f,%.2f], Ecc=%d[%.2f,%.2f], MinR=%d[%.2f,%.2f],"
              "MaxR =%d[%.2f,%.2f]\n",
              useArea, areaMin, areaMax, usePerimeter, perimeterMin, perimeterMax, useCompactness,
              compactnessMin, compactnessMax, useMajorAxisLength, majorAxisLengthMin,
              majorAxisLengthMax, useMinorAxisLength, minorAxisLengthMin, minorAxisLengthMax,
              useMajorAxisAngle, majorAxisAngleMin, majorAxisAngleMax, useEccentricity,
              eccentricityMin, eccentricityMax, useMinRadius, minRadiusMin, minRadiusMax,
              useMaxRadius, maxRadiusMin, maxRadiusMax);
}

void RunTable::clear()
{
    myRuns.clear();
    myParents.clear();
    myRanks.clear();
    myRegions.clear();
}

void RunTable::reserve(size_t count)
{
    myRuns.reserve(count);
    myParents.reserve(count);
    myRanks.reserve(count);
    myRegions.reserve(count);
}

void RunTable::swap(RunTable& other) noexcept
{
    myRuns.swap(other.myRuns);
    myParents.swap(other.myParents);
    myRanks.swap(other.myRanks);
    myRegions.swap(other.myRegions);
}

BlobFinder::BlobFinder(uint32_t maxStreakCount, uint32_t maxBlobCount, uint32_t expectedStreaks)
    : maxStreaks(maxStreakCount), maxBlobs(maxBlobCount), reserveHint(expectedStreaks),
      myScratch(takeScratch())
{
    streaks.swap(myScratch->runs);
    streaks.clear();
    streaks.reserve(std::min(maxStreaks, reserveHint));
    myScratch->regionCount = 0;
}

BlobFinder::~BlobFinder()
{
    // Blobs are attached only while finalize runs, which hands all of them
    // out: any left here were cut short by an exception.
    for (Blob* blob : myScratch->blobs)
        delete blob;
    myScratch->blobs.clear();
    if (myScratch->storage != nullptr)
        myScratch->storage->release();
    myScratch->storage = nullptr;
    streaks.clear();
    myScratch->runs.swap(streaks);
    giveScratch(myScratch);
}

inline int32_t BlobFinder::appendRuns(size_t count)
{
    const int32_t first = static_cast<int32_t>(streaks.size());
    streaks.myRuns.appendUnset(count);
    streaks.myParents.appendUnset(count);
    streaks.myRanks.appendUnset(count);
    streaks.myRegions.appendUnset(count);
    return first;
}

void BlobFinder::reserveRegions(size_t count)
{
    BlobFinderScratch& s = *myScratch;
    const size_t needed = s.regionCount + count;
    if (s.regionInto.size() < needed) {
        const size_t room = std::max(needed, 2 * s.regionInto.size());
        s.regionInto.resize(room);
        s.regionRoot.resize(room);
    }
}

inline int32_t BlobFinder::openRegion(int32_t root)
{
    reserveRegions(1);
    const int32_t region = static_cast<int32_t>(myScratch->regionCount++);
    myScratch->regionInto[static_cast<size_t>(region)] = region;
    myScratch->regionRoot[static_cast<size_t>(region)] = root;
    return region;
}

// Inline: it runs once per run fed one by one.
inline int32_t BlobFinder::addRun(const Streak& streak)
{
    const int32_t index = static_cast<int32_t>(streaks.size());
    if (streaks.size() >= maxStreaks)
        return BLOB_FINDER_STREAK_LIMIT;
    if (blobCount >= maxBlobs)
        return BLOB_FINDER_BLOB_LIMIT;

    const Streak* runs = streaks.myRuns.data();
    if (index > 0) {
        const Streak& previous = runs[index - 1];
        if (streak.row < previous.row || (streak.row == previous.row && streak.first <= previous.last))
            myRunsInOrder = false;
    }
    if (streak.row < 0 || streak.last < streak.first)
        myRunsInOrder = false;

    if (streak.row > currentRow) {
        if (int64_t{streak.row} == int64_t{currentRow} + 1) {
            int32_t k = index - 1;
            while (k >= 0 && runs[k].row >= currentRow)
                --k;
            previousRowFirst = k + 1;
            previousRowLast = index - 1;
        } else {
            previousRowFirst = -1;
            previousRowLast = -1;
        }
        currentRow = streak.row;
    }

    int32_t root = -1;
    if (previousRowFirst >= 0) {
        for (int32_t k = previousRowFirst; k <= previousRowLast; ++k) {
            const Streak& above = runs[k];
            if (above.first > streak.last)
                break;
            if (above.last < streak.first) {
                // Later runs of the row lie further right: never needed again.
                previousRowFirst = k + 1;
                continue;
            }
            // The first touching run takes the new one in; every further
            // one merges with what the new run belongs to.
            const int32_t touching = getRoot(k);
            root = root < 0 ? touching : merge(touching, root);
        }
    }

    minColumn = std::min(minColumn, streak.first);
    maxColumn = std::max(maxColumn, streak.last);
    minRow = std::min(minRow, streak.row);
    maxRow = std::max(maxRow, streak.row);
    const int32_t region = root < 0 ? openRegion(index) : streaks.myRegions[static_cast<size_t>(root)];
    appendRuns(1);
    streaks.myRuns[static_cast<size_t>(index)] = {streak.row, streak.first, streak.last,
                                                  streak.onBoundary != 0 ? 1 : 0};
    streaks.myParents[static_cast<size_t>(index)] = root < 0 ? index : root;
    streaks.myRanks[static_cast<size_t>(index)] = 0;
    streaks.myRegions[static_cast<size_t>(index)] = region;
    if (root < 0)
        ++blobCount;
    return BLOB_FINDER_OK;
}

int32_t BlobFinder::addNewStreak(const Streak& streak) { return addRun(streak); }

int32_t BlobFinder::addNewStreaks(const Streak* runs, size_t count)
{
    if (isPlainRow(runs, count)) {
        addPlainRow(runs, count);
        return BLOB_FINDER_OK;
    }
    for (size_t i = 0; i < count; ++i) {
        if (const int32_t status = addRun(runs[i]))
            return status;
    }
    return BLOB_FINDER_OK;
}

bool BlobFinder::isPlainRow(const Streak* runs, size_t count) const
{
    // A blob count below the limit by the number of runs cannot reach it
    // within the row, since each run adds at most one blob.
    if (count == 0 || !myRunsInOrder || runs[0].row < 0 || runs[0].row <= currentRow ||
        streaks.size() + count > maxStreaks || uint64_t{blobCount} + count > maxBlobs)
        return false;
    if (!streaks.empty() && streaks.myRuns.back().row >= runs[0].row)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const Streak& s = runs[i];
        if (s.row != runs[0].row || s.last < s.first || (i > 0 && s.first <= runs[i - 1].last))
            return false;
    }
    return true;
}

// The row's runs as addRun would join them one by one, with as few tests
// that depend on the pixels as can be: on random pictures each such test
// is a coin toss for the processor's branch prediction. The touching runs
// above come from findTouchingRuns; the first one's root is taken whether
// or not it touches, and every run updates a region (a new one opened
// where the run touches nothing).
void BlobFinder::addPlainRow(const Streak* runs, size_t count)
{
    BlobFinderScratch& s = *myScratch;
    const int32_t row = runs[0].row;
    const int32_t end = appendRuns(count);
    int32_t above = end;
    if (int64_t{row} == int64_t{currentRow} + 1) {
        while (above > 0 && streaks.myRuns[static_cast<size_t>(above) - 1].row >= currentRow)
            --above;
    }
    const int32_t aboveCount = end - above;
    const int32_t runCount = static_cast<int32_t>(count);
    currentRow = row;
    minRow = std::min(minRow, row);
    maxRow = std::max(maxRow, row);
    minColumn = std::min(minColumn, runs[0].first);
    maxColumn = std::max(maxColumn, runs[count - 1].last);
    reserveRegions(count + 1);
    Streak* geometry = streaks.myRuns.data();
    int32_t* parents = streaks.myParents.data();
    uint8_t* ranks = streaks.myRanks.data();
    int32_t* regionOf = streaks.myRegions.data();
    int32_t* regionInto = s.regionInto.data();
    int32_t* regionRoot = s.regionRoot.data();
    int32_t regionCount = static_cast<int32_t>(s.regionCount);
    for (int32_t j = 0; j < runCount; ++j) {
        geometry[end + j] = {row, runs[j].first, runs[j].last, runs[j].onBoundary != 0 ? 1 : 0};
        ranks[end + j] = 0;
    }

    if (aboveCount == 0) {
        previousRowFirst = -1;
        previousRowLast = -1;
        for (int32_t j = 0; j < runCount; ++j) {
            parents[end + j] = end + j;
            regionOf[end + j] = regionCount;
            regionInto[regionCount] = regionCount;
            regionRoot[regionCount] = end + j;
            ++regionCount;
        }
        s.regionCount = static_cast<size_t>(regionCount);
        blobCount += static_cast<uint32_t>(count);
        return;
    }

    // touchFrom has room for the list of merging runs after the row's bounds.
    if (s.touchFrom.size() < 2 * count)
        s.touchFrom.resize(2 * count);
    if (s.touchTo.size() < count)
        s.touchTo.resize(count);
    int32_t* from = s.touchFrom.data();
    int32_t* to = s.touchTo.data();
    findTouchingRuns(geometry + above, aboveCount, runs, runCount, from, to, s.masks);

    // A run joins the tree of the first run above it touches, under the
    // same parent, and names the same region; neither needs the root.
    // Runs that touch more than one run above are listed and merged after
    // the row, in order: joining and starting trees changes no root and no
    // rank, so the merges find what they would have found at once, and the
    // loop over the row keeps no test that depends on the pixels.
    const int32_t lastAbove = aboveCount - 1;
    int32_t* merging = s.touchFrom.data() + runCount;
    int32_t mergingCount = 0;
    uint32_t newBlobs = 0;
    for (int32_t j = 0; j < runCount; ++j) {
        const int32_t index = end + j;
        const bool isNew = to[j] == from[j];
        const int32_t first = above + std::min(from[j], lastAbove);
        // Both loads and a choice by mask: written as a choice, the
        // compiler jumps, and whether a run is new is a coin toss in noise.
        const int32_t inheritedParent = parents[first];
        const int32_t inheritedRegion = regionOf[first];
        const int32_t fresh = -static_cast<int32_t>(isNew);
        parents[index] = (index & fresh) | (inheritedParent & ~fresh);
        regionOf[index] = (regionCount & fresh) | (inheritedRegion & ~fresh);
        regionInto[regionCount] = regionCount;
        regionRoot[regionCount] = index;
        regionCount -= fresh;
        newBlobs -= static_cast<uint32_t>(fresh);
        merging[mergingCount] = j;
        mergingCount += to[j] - from[j] > 1 ? 1 : 0;
    }
    for (int32_t m = 0; m < mergingCount; ++m) {
        const int32_t j = merging[m];
        int32_t root = getRoot(above + from[j]);
        for (int32_t k = from[j] + 1; k < to[j]; ++k)
            root = merge(getRoot(above + k), root);
    }
    s.regionCount = static_cast<size_t>(regionCount);
    blobCount += newBlobs;
    previousRowFirst = above + from[runCount - 1];
    previousRowLast = end - 1;
}

// The root of higher rank wins; on equal ranks a wins and grows. The
// winner's region takes in the loser's.
inline int32_t BlobFinder::merge(int32_t a, int32_t b)
{
    if (a == b)
        return a;
    int32_t* parents = streaks.myParents.data();
    uint8_t* ranks = streaks.myRanks.data();
    const bool bWins = ranks[b] > ranks[a];
    const int32_t winner = bWins ? b : a;
    const int32_t loser = bWins ? a : b;
    ranks[a] = static_cast<uint8_t>(ranks[a] + (ranks[a] == ranks[b] ? 1 : 0));
    parents[loser] = winner;
    // A root's own region is the one it opened.
    const int32_t* regionOf = streaks.myRegions.data();
    myScratch->regionInto[static_cast<size_t>(regionOf[loser])] = regionOf[winner];
    --blobCount;
    return winner;
}

void BlobFinder::collectRegions(detail::RunBitmap* pixels) const
{
    BlobFinderScratch& s = *myScratch;
    int32_t* into = s.regionInto.data();
    const int32_t regionCount = static_cast<int32_t>(s.regionCount);
    for (int32_t r = 0; r < regionCount; ++r) {
        int32_t final = into[r];
        while (into[final] != final)
            final = into[final];
        into[r] = final;
    }
    s.regions.resize(s.regionCount);
    FinderRegion* regions = s.regions.data();
    for (int32_t r = 0; r < regionCount; ++r)
        regions[r].open();
    const Streak* runs = streaks.myRuns.data();
    const int32_t* regionOf = streaks.myRegions.data();
    if (pixels != nullptr) {
        for (size_t i = 0; i < streaks.size(); ++i) {
            regions[into[regionOf[i]]].add(runs[i]);
            pixels->addRun(runs[i].row, runs[i].first, runs[i].last);
        }
    } else {
        for (size_t i = 0; i < streaks.size(); ++i)
            regions[into[regionOf[i]]].add(runs[i]);
    }
}

void BlobFinder::printSummary(uint32_t area) const
{
    // Before finalize the blobs are regions; each prints as its blob would
    // before it is measured.
    collectRegions();
    const BlobFinderScratch& s = *myScratch;
    for (size_t k = 0; k < s.regionCount; ++k) {
        const FinderRegion& g = s.regions[k];
        const int32_t root = s.regionRoot[k];
        if (s.regionInto[k] == static_cast<int32_t>(k) && g.area > area)
            Blob(Streak{g.minRow, 0, static_cast<int32_t>(g.area) - 1, 0}, root).printSummary();
    }
}

bool BlobFinder::isInAngularRange(float angle, float lo, float hi)
{
    if (lo <= hi)
        return lo <= angle && angle <= hi;
    return angle >= lo || angle <= hi;
}

bool blobIsLarger(const Blob* a, const Blob* b)
{
    return a != nullptr && (b == nullptr || b->area < a->area);
}

}  // namespace lmsx
