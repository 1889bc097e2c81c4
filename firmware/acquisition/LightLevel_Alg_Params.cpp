/*
 * Measures the mean grey level of a frame region, smooths it over recent frames and steps a gain
 * to hold it between two limits. Set the region before the ignore regions, since each is clipped
 * to the region as it is stored, and supply positive limits before the first step. Each step
 * averages the region without its ignored parts, appends the result to a ring and compares the
 * ring's mean with the limits. A gain change also recomputes the index, but nothing here applies
 * the gain to a camera; the owner reads it back.
 */
#include "acquisition/LightLevel_Alg_Params.h"

#include <algorithm>
#include <limits>

namespace lmsx {

namespace {

constexpr int32_t kDefaultMinGain = 11;
constexpr int32_t kDefaultMaxGain = 99;
constexpr int32_t kDefaultReferenceGain = 100;
constexpr int32_t kDefaultGainStep = 2;

int32_t positiveOr(int32_t value, int32_t fallback) { return value > 0 ? value : fallback; }

// The frame's block when it has pixels, else null.
const RasterBLOCK* pixelsOf(const RasterFRAME& frame)
{
    const RasterBLOCK* block = frame.getRasterBlock();
    return block != nullptr && block->isValid() ? block : nullptr;
}

uint32_t averageOf(uint32_t& sum, uint32_t& count)
{
    // A single pixel counts as no measurement. Clearing the sum and count as well keeps callers
    // that combine them, as doLightLevelAlg does, from using it.
    if (count > 1)
        return sum / count;
    sum = 0;
    count = 0;
    return 0;
}

}  // namespace

bool LightLevel_Alg_Params::copyFrom(const LightLevel_Alg_Params& other)
{
    // The ring, its length and its index must be copied together, because slots have meaning only
    // relative to the index.
    region_ = other.region_;
    ignore_ = other.ignore_;
    minLevel_ = other.minLevel_;
    maxLevel_ = other.maxLevel_;
    minGain_ = other.minGain_;
    maxGain_ = other.maxGain_;
    referenceGain_ = other.referenceGain_;
    gainStep_ = other.gainStep_;
    historyLength_ = other.historyLength_;
    historyIndex_ = other.historyIndex_;
    history_ = other.history_;
    gain_ = other.gain_;
    index_ = other.index_;
    result_ = other.result_;
    lastAverage_ = other.lastAverage_;
    return hasValidValues();
}

bool LightLevel_Alg_Params::hasValidValues() const
{
    // After initialize both limits are 0, so this stays false until setupLightLevelParams has
    // stored two positive ones.
    return minLevel_ > 0 && maxLevel_ > 0 && minGain_ > 0 && maxGain_ > 0 && referenceGain_ > 0 && gainStep_ > 0;
}

void LightLevel_Alg_Params::initialize()
{
    // Cleared first because setupIgnoreRegion clips against it. The gains likewise precede
    // cleanup, which derives the index from the reference gain: 100 x 100 / 100 = 100.
    region_ = tagRECT{};
    for (int32_t i = kMaxIgnoreRegions - 1; i >= 0; --i)
        setupIgnoreRegion(tagRECT{}, i);
    setupLightLevelParams(0, 0);
    setupGainRangeParams(0, 0, 0, 0);
    cleanup();
}

bool LightLevel_Alg_Params::cleanup() { return setupAlgState(0, 9, 100) == 0; }

bool LightLevel_Alg_Params::setupRasterRegion(const tagRECT& region)
{
    region_ = region;
    return IS_RECT_VALID(region_);
}

bool LightLevel_Alg_Params::setupIgnoreRegion(const tagRECT& rect, int32_t index)
{
    if (index < 0 || index >= kMaxIgnoreRegions)
        return false;
    tagRECT& ignore = ignore_[static_cast<size_t>(index)];
    ignore = rect;
    const int32_t regionArea = GET_RECT_AREA(region_);
    // INTERSECT_RECT clips in place and returns the overlap's area. An ignore region covering
    // everything would leave nothing to measure, so it is shrunk: over a 10 x 10 region it becomes
    // 8 x 8, leaving a border of 36 pixels.
    if (INTERSECT_RECT(ignore, region_) >= regionArea) {
        DEFLATE_RECT(ignore, 1, 1);
        if (GET_RECT_AREA(ignore) >= regionArea)
            ignore = tagRECT{};
    }
    return IS_RECT_VALID(ignore);
}

bool LightLevel_Alg_Params::setupLightLevelParams(int32_t minimum, int32_t maximum)
{
    minLevel_ = std::max(minimum, 0);
    maxLevel_ = std::max(maximum, 0);
    // The limits are stored even when the answer is false.
    return minLevel_ < maxLevel_;
}

void LightLevel_Alg_Params::setupGainRangeParams(int32_t minimum, int32_t maximum, int32_t reference, int32_t step)
{
    minGain_ = positiveOr(minimum, kDefaultMinGain);
    maxGain_ = positiveOr(maximum, kDefaultMaxGain);
    referenceGain_ = positiveOr(reference, kDefaultReferenceGain);
    gainStep_ = positiveOr(step, kDefaultGainStep);
}

int32_t LightLevel_Alg_Params::setupAlgState(int32_t result, int32_t length, int32_t gain)
{
    // A multiple of 199 would leave a ring of no slots: it takes the longest.
    historyLength_ = length <= 2 ? kMaxHistoryLength : length % kHistorySlots;
    // For example, 398 % 199 is 0 and becomes 198.
    if (historyLength_ == 0)
        historyLength_ = kMaxHistoryLength;
    gain_ = gain > 0 ? gain : 1;
    doUpdateLightLevelIndex();
    // Two markers are enough to clear the ring. The first append goes to slot 2, and the walk back
    // from there stops at slot 1, so older values elsewhere are not reached.
    history_[0] = kEmptySlot;
    history_[1] = kEmptySlot;
    historyIndex_ = 1;
    result_ = result;
    return result_;
}

int32_t LightLevel_Alg_Params::doUpdateLightLevelIndex()
{
    // Computed in 64 bits because the product can exceed 32. The index rises as the gain falls:
    // reference 100 gives 100 at gain 100 and 102 at gain 98.
    const int64_t index = int64_t{referenceGain_} * 100 / std::max(gain_, 1);
    index_ = static_cast<int32_t>(
        std::clamp<int64_t>(index, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    return index_;
}

int32_t LightLevel_Alg_Params::getHistoryIndex(int32_t k) const
{
    // Modulo the length whatever k is, so that no k reaches outside the ring.
    const int64_t length = historyLength_;
    const int64_t slot = (int64_t{k} + historyIndex_) % length;
    // The C++ remainder keeps the sign of its left operand. With length 9 and the newest value in
    // slot 0, k = -1 gives -1, which becomes slot 8.
    return static_cast<int32_t>(slot < 0 ? slot + length : slot);
}

int32_t LightLevel_Alg_Params::getHistoryValue(int32_t k) const
{
    return history_[static_cast<size_t>(getHistoryIndex(k))];
}

int32_t LightLevel_Alg_Params::appendToHistory(int32_t v)
{
    // The index moves first, so the second getHistoryIndex(1) means the slot after the new value.
    // That slot holds the oldest value once the ring is full, and emptying it marks where a walk
    // back must stop.
    historyIndex_ = getHistoryIndex(1);
    history_[static_cast<size_t>(historyIndex_)] = v;
    history_[static_cast<size_t>(getHistoryIndex(1))] = kEmptySlot;
    return historyIndex_;
}

uint32_t LightLevel_Alg_Params::calcAvgLightLevel(const RasterFRAME& frame, const tagRECT& rect, uint32_t& sum,
                                                  uint32_t& count) const
{
    sum = 0;
    count = 0;
    // Only what lies in the clip box and in the block is read (the block may
    // have been set up again smaller than the box).
    const RasterBLOCK* block = pixelsOf(frame);
    tagRECT r = rect;
    // The two intersections narrow the same copy in turn, so what remains lies inside both the
    // clip box and the block.
    if (block == nullptr || !frame.intersect(r) || !block->intersect(r))
        return averageOf(sum, count);
    const int32_t width = GET_RECT_WDT(r);
    // Right and bottom edges are inclusive, in step with the area used as the count. The 32-bit
    // sum has room for about 16.8 million pixels of value 255.
    for (int32_t y = r.top; y <= r.bottom; ++y) {
        const unsigned char* p = block->getPixPtr(r.left, y);
        for (int32_t x = 0; x < width; ++x)
            sum += p[x];
    }
    count = static_cast<uint32_t>(GET_RECT_AREA(r));
    return averageOf(sum, count);
}

uint32_t LightLevel_Alg_Params::calcAvgLightLevel(const RasterFRAME& frame, const SegSpanREGION& region, uint32_t& sum,
                                                  uint32_t& count) const
{
    sum = 0;
    count = 0;
    const RasterBLOCK* block = pixelsOf(frame);
    for (int32_t i = 0; block != nullptr && i < region.getNumSegs(); ++i) {
        int32_t x0 = 0;
        int32_t x1 = 0;
        int32_t y = 0;
        const int32_t length = region.getSegInfo(i, true, x0, x1, y);
        // Ends the whole sum, not just this segment; what was added before it still counts.
        if (length <= 0)
            break;
        // A segment outside the block ends the sum as an empty one does.
        if (y < 0 || y >= block->getNumRows() || x0 < 0 || x1 >= block->getNumCols())
            break;
        // Both ends are the segment's: all length pixels are summed, as they are counted.
        const unsigned char* p = block->getPixPtr(x0, y);
        for (int32_t x = 0; x < length; ++x)
            sum += p[x];
        count += static_cast<uint32_t>(length);
    }
    return averageOf(sum, count);
}

int32_t LightLevel_Alg_Params::doLightLevelAlg(const RasterFRAME& frame)
{
    // The three early refusals return their code without storing it, so getResult, the history and
    // the gain still describe the last completed step.
    if (!frame.isValid())
        return FRAME_NOT_VALID;
    if (!hasValidValues())
        return PARAMS_NOT_VALID;
    // A copy is clipped, so the stored region keeps its full size for later frames.
    tagRECT region = region_;
    if (!frame.intersect(region))
        return NO_INTERSECTION;

    // Ignore regions count only where they lie in the region measured (the
    // region may have been set up again since they were).
    uint32_t ignoreSum = 0;
    uint32_t ignoreCount = 0;
    for (int32_t i = kMaxIgnoreRegions - 1; i >= 0; --i) {
        tagRECT ignore = ignore_[static_cast<size_t>(i)];
        INTERSECT_RECT(ignore, region);
        if (!IS_RECT_VALID(ignore))
            continue;
        uint32_t sum = 0;
        uint32_t count = 0;
        calcAvgLightLevel(frame, ignore, sum, count);
        ignoreSum += sum;
        ignoreCount += count;
    }
    uint32_t regionSum = 0;
    uint32_t regionCount = 0;
    uint32_t average = calcAvgLightLevel(frame, region, regionSum, regionCount);
    // The comparison prevents a division by zero; if the ignored pixels reach the region's count,
    // the plain mean stands. Example: a sum of 10000 over 100 pixels, with 64 ignored pixels
    // summing to 8200, gives 1800 / 36 = 50 instead of 100.
    if (ignoreCount != 0 && ignoreCount < regionCount)
        average = (regionSum - ignoreSum) / (regionCount - ignoreCount);

    lastAverage_ = average;
    // Appended before the walk, which therefore starts at k = -1; the newest value is already in
    // the total. With length 9 at most 8 values are averaged, and on the first frame after a reset
    // only this one.
    appendToHistory(static_cast<int32_t>(average));
    // The newest and the values before it, up to the first empty slot and
    // at most length - 1 values in all.
    int64_t total = average;
    int32_t taken = 1;
    for (int32_t k = -1; taken < historyLength_ - 1; --k) {
        const int32_t value = getHistoryValue(k);
        // A mean of 8-bit pixels is 0 to 255, so -1 cannot be mistaken for a measured value.
        if (value == kEmptySlot)
            break;
        total += value;
        ++taken;
    }
    const int64_t mean = total / taken;

    // Both comparisons are strict, so a mean equal to a limit is in range.
    if (mean > maxLevel_) {
        if (gain_ > minGain_) {
            // The last step may be shorter: from 12 with step 2 and minimum 11, the gain becomes
            // 11. The history is kept, so the next means still include levels from before the
            // change.
            gain_ = std::max(gain_ - gainStep_, minGain_);
            doUpdateLightLevelIndex();
            result_ = GAIN_LOWERED;
        } else {
            result_ = GAIN_AT_LIMIT;
        }
    } else if (mean < minLevel_) {
        if (gain_ < maxGain_) {
            // Added in 64 bits so a large step cannot overflow before it is capped: 98 + 2 with
            // maximum 99 gives 99.
            gain_ = static_cast<int32_t>(std::min<int64_t>(int64_t{gain_} + gainStep_, maxGain_));
            doUpdateLightLevelIndex();
            result_ = GAIN_RAISED;
        } else {
            result_ = GAIN_AT_LIMIT;
        }
    } else {
        result_ = IN_RANGE;
    }
    return result_;
}

}  // namespace lmsx
