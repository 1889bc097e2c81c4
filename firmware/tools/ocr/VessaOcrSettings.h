#pragma once
// The OCR engine's settings block and the working record it trains and reads into.
#include <cstdint>

#include "tools/ocr/VessaOcrCharTag.h"

namespace lmsx {

// The engine's settings block; defaults as constructed.
struct VessaOcrSettings {
    int pixelMode = -1;
    unsigned char subChar = '?';
    int32_t rowWidth = 640;
    int adaptMode = 0;
    int darkInk = 1;
    int bands = 4;
    int thresholdMethod = 0;
    int limitCheckOff = 0;
    int bimodal = 0;
    int charDensity = 20;
    int lineWidth = 1;
    int spacing = 1;
    int verticalSpace = 0;
    int minGap = 1;
    int minWidth = 0;
    int maxWidth = 999;
    bool splitWide = false;
    int minHeight = 0;
    int maxHeight = 999;
    int32_t minPixels = 20;
    int32_t maxPixels = 1000000;
    int discardOversize = 0;
    int discardUndersize = 0;
    int flipOrigin = 0;
    int32_t confidence = 921;
    int aspectRatio = 400;
    int useHw = 0;
    int hybrid = 0;
    int altScore = 0;
    int goldMode = 0;
    int returnBest = 0;
    int ocvEnable = 0;
    static constexpr int MIN_CONTRAST = 10;
    static constexpr int VALUE_LOW = 0;
    static constexpr int VALUE_HIGH = 255;
    static constexpr double THRESHOLD_FACTOR = 1.03;
    VessaOcrCharTag working;
};

}  // namespace lmsx
