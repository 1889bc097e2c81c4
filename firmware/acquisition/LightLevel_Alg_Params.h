#pragma once
// LightLevel_Alg_Params: the light level of an image region (its mean grey
// value without up to 11 ignore regions), smoothed over the last frames, and
// a gain stepped between a minimum and a maximum to keep that level between
// two limits, expressed as a light-level index (reference gain x 100 / gain).
// The idle calculation task keeps one for the back-illumination measurement.
// No lock: its owner serialises.
#include <array>
#include <cstddef>
#include <cstdint>

#include "acquisition/RasterFRAME.h"
#include "acquisition/RectFunctions.h"
#include "acquisition/SegSpanREGION.h"

namespace lmsx {

class LightLevel_Alg_Params final {
public:
    static constexpr int32_t kMaxIgnoreRegions = 11;
    static constexpr int32_t kHistorySlots = 199;
    static constexpr int32_t kMaxHistoryLength = 198;
    static constexpr int32_t kEmptySlot = -1;

    // Results of doLightLevelAlg.
    enum Result : int32_t {
        FRAME_NOT_VALID = -1,
        PARAMS_NOT_VALID = -2,
        NO_INTERSECTION = -3,
        GAIN_AT_LIMIT = 1,  // out of range, the gain already at its limit
        IN_RANGE = 2,
        GAIN_RAISED = 3,
        GAIN_LOWERED = 4,
    };

    LightLevel_Alg_Params() { initialize(); }
    LightLevel_Alg_Params(const LightLevel_Alg_Params& other) { copyFrom(other); }
    LightLevel_Alg_Params& operator=(const LightLevel_Alg_Params&) = delete;
    virtual ~LightLevel_Alg_Params() { cleanup(); }

    // Copies every field; returns hasValidValues().
    virtual bool copyFrom(const LightLevel_Alg_Params& other);
    // Positive light-level limits, gains and step.
    virtual bool hasValidValues() const;
    // Region and ignore regions (0, 0, 0, 0), limits 0, default gains, then cleanup().
    virtual void initialize();
    // setupAlgState(0, 9, 100); true (its result is then 0).
    virtual bool cleanup();
    // Stores the region; whether it is valid.
    virtual bool setupRasterRegion(const tagRECT& region);
    // Ignore region index (0 to 10, else false and nothing changes) = rect
    // clipped to the region, shrunk by a pixel on every side when it is not
    // smaller than the region, (0, 0, 0, 0) when it still is not. Whether
    // the stored rectangle is valid.
    virtual bool setupIgnoreRegion(const tagRECT& rect, int32_t index);
    // Negative limits become 0; whether minimum < maximum.
    virtual bool setupLightLevelParams(int32_t minimum, int32_t maximum);
    // Values of 0 or below take the defaults 11, 99, 100 and 2.
    virtual void setupGainRangeParams(int32_t minimum, int32_t maximum, int32_t reference, int32_t step);
    // History length: 198 for 2 or less, else length mod 199, a multiple of
    // 199 giving 198; gain 1 when 0 or below; index recomputed; history
    // cleared. Stores and returns result.
    virtual int32_t setupAlgState(int32_t result, int32_t length, int32_t gain);
    // Light-level index = reference gain x 100 / current gain (saturating).
    virtual int32_t doUpdateLightLevelIndex();
    virtual int32_t getMaxNumIgnoreRegions() const { return kMaxIgnoreRegions; }
    // The ring slot k places from the newest (k = -1 the one before it).
    virtual int32_t getHistoryIndex(int32_t k) const;
    virtual int32_t getHistoryValue(int32_t k) const;
    // Stores v in the next slot and marks the one after it empty; the new index.
    virtual int32_t appendToHistory(int32_t v);
    // Mean of the rectangle's pixels within the frame's clip box and block:
    // sum and count (the area); 0 with sum and count 0 when the count is 1
    // or less.
    virtual uint32_t calcAvgLightLevel(const RasterFRAME& frame, const tagRECT& rect, uint32_t& sum,
                                       uint32_t& count) const;
    // Mean over the region's whole-pixel segments in order, up to the first
    // empty one or one not wholly in the frame's block: the pixels x0 to x1
    // of each summed and counted. Same rule for counts of 1.
    virtual uint32_t calcAvgLightLevel(const RasterFRAME& frame, const SegSpanREGION& region, uint32_t& sum,
                                       uint32_t& count) const;
    // One light-level step over the frame (see Result): the region's mean
    // without the ignore regions, into the history; the history's mean
    // compared with the limits; the gain moved by at most one step.
    virtual int32_t doLightLevelAlg(const RasterFRAME& frame);

    int32_t getCurrentGain() const { return gain_; }
    int32_t getLightLevelIndex() const { return index_; }
    int32_t getResult() const { return result_; }
    uint32_t getLastAverage() const { return lastAverage_; }
    int32_t getHistoryLength() const { return historyLength_; }
    const tagRECT& getRegion() const { return region_; }
    // (0, 0, 0, 0) for an index outside 0 to 10.
    tagRECT getIgnoreRegion(int32_t index) const
    {
        return index >= 0 && index < kMaxIgnoreRegions ? ignore_[static_cast<size_t>(index)] : tagRECT{};
    }
    int32_t getMinLightLevel() const { return minLevel_; }
    int32_t getMaxLightLevel() const { return maxLevel_; }
    int32_t getMinGain() const { return minGain_; }
    int32_t getMaxGain() const { return maxGain_; }
    int32_t getReferenceGain() const { return referenceGain_; }
    int32_t getGainStep() const { return gainStep_; }

private:
    tagRECT region_{};
    std::array<tagRECT, kMaxIgnoreRegions> ignore_{};
    int32_t minLevel_ = 0;
    int32_t maxLevel_ = 0;
    int32_t minGain_ = 0;
    int32_t maxGain_ = 0;
    int32_t referenceGain_ = 0;
    int32_t gainStep_ = 0;
    int32_t historyLength_ = 0;
    int32_t historyIndex_ = 0;
    std::array<int32_t, kHistorySlots> history_{};
    int32_t gain_ = 0;
    int32_t index_ = 0;
    int32_t result_ = 0;
    uint32_t lastAverage_ = 0;
};

}  // namespace lmsx
