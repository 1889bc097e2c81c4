#pragma once
// Focusing_Alg_Params: a focus index and focusing state from one row and
// one column of pixels (the largest neighbour contrast x 100 / brightness).
// The idle calculation task keeps one for its focus result. No lock: its
// owner serialises.
#include <cstdint>

#include "acquisition/RectFunctions.h"

namespace lmsx {

class Focusing_Alg_Params {
public:
    Focusing_Alg_Params() { initialize(); }
    Focusing_Alg_Params(const Focusing_Alg_Params& other) { copyFrom(other); }
    Focusing_Alg_Params& operator=(const Focusing_Alg_Params&) = delete;
    virtual ~Focusing_Alg_Params() { cleanup(); }

    // Copies every field; returns hasValidValues().
    virtual bool copyFrom(const Focusing_Alg_Params& other);
    // The minimum focus index is at least 1.
    virtual bool hasValidValues() const;
    // Region (0, 0, 0, 0), minimum focus index 0, setupAlgState(0, 0, 0, 0).
    virtual void initialize();
    // setupAlgState(0, 0, 0, 0); whether the state is then 0.
    virtual bool cleanup();
    // Stores the region; whether it is valid.
    virtual bool setupRasterRegion(const tagRECT& region);
    // Negative becomes 0; returns hasValidValues().
    virtual bool setupFocusIndexParams(int32_t minimum);
    // Negative index, brightness and contrast become 0; returns the state.
    virtual int32_t setupAlgState(int32_t state, int32_t index, int32_t brightness, int32_t contrast);
    // The largest |p[k + 1] - p[k]|; brightness the larger pixel of its first
    // occurrence. Fewer than two pixels: 0, and brightness the one pixel (or 0).
    virtual int32_t calcContrastInBuffer(const unsigned char* pixels, int32_t count, unsigned int& brightness);
    // One focusing step over a row and a column; returns the state: 5 no
    // usable contrast, 2 at or above the minimum focus index, else 3 or 4
    // (alternating while the figures fall, 3 once they stop falling).
    virtual int32_t doFocusingAlg(const unsigned char* row, unsigned int rowLength, const unsigned char* column,
                                  unsigned int columnLength);

    const tagRECT& getRegion() const { return region_; }
    int32_t getMinFocusIndex() const { return minFocusIndex_; }
    int32_t getFocusIndex() const { return focusIndex_; }
    int32_t getBrightness() const { return brightness_; }
    int32_t getContrast() const { return contrast_; }
    int32_t getState() const { return state_; }

private:
    tagRECT region_{};
    int32_t minFocusIndex_ = 0;
    int32_t focusIndex_ = 0;
    int32_t brightness_ = 0;
    int32_t contrast_ = 0;
    int32_t state_ = 0;
};

}  // namespace lmsx
