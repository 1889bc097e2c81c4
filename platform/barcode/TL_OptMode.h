#pragma once
// The linear decoder's option record, the same in the current kit
// (barcode/BarcodeKit.h) and in the older kit's linear class
// (barcodestub/TL_Options.h), whose plain functions clash with the current
// kit's: both include this header alone.
#include <cstdint>

enum TL_Symbology : int32_t {
    TL_ALL = -1,
    TL_CODE128 = 1,
    TL_CODE39 = 2,
    TL_CODABAR = 3,
    TL_INTERLEAVED_2_OF_5 = 4,
    TL_EAN13 = 5,
    TL_EAN8 = 6,
    TL_UPCE = 7,
    TL_POSTNET = 8,
    TL_IMB = 9,  // Intelligent Mail: the tracking code, then the routing code
    TL_PHARMACODE = 10,
};

// The 19 words of the linear option record (76 bytes).
struct TL_OptMode {
    int32_t symbolsToRead = 0;
    int32_t symbology = TL_ALL;
    int32_t timeLimitMs = 0;
    int32_t word4 = 1;
    int32_t checksumVerify = 0;
    int32_t checksumVerify2 = 0;
    int32_t quietZone = 0;
    int32_t word8 = 0;
    int32_t word9 = 2;
    int32_t pharmacodeDirection = 0;  // 0 left to right, 1 top to bottom, 2 right to left, 3 bottom to top
    int32_t word11 = 2;
    int32_t word12 = 0;
    int32_t firstColumn = 0;
    int32_t lastColumn = 0;
    int32_t firstRow = 0;
    int32_t lastRow = 0;
    int32_t mainQuietZone = 0;
    int32_t colour = 3;
    int32_t word19 = 0;
};
static_assert(sizeof(TL_OptMode) == 76);
