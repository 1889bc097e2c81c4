#pragma once
// The barcode decoder kit: a DataMatrix, a PDF417 and a linear/postal
// decoder, each connected once for a field of view, driven through an
// options object built from an option record, and read back as one image
// information record and one symbol record per index.
//
// Every decode takes the image as a row table (one pointer per packed row)
// and reports corners as (y, x) pairs in that image, in the order top-right,
// top-left, bottom-left, bottom-right of the symbol as it is read (so that
// the caller's order 1, 4, 3, 2 runs clockwise and ends at the top-left).
// Nothing
// in the kit measures print quality: every quality and grade word is -1.0.
//
// A decode honours the option record's time limit (milliseconds, 0 for
// none) by checking the clock between its steps; when the limit is used up
// the decode stops and the image information's time-out flag is set.
//
// Products without the kit link stubs of these same entry points that print
// "Barcode Decoder Stub" and answer 0 or null.
#include <cstdint>

#include "barcode/TL_OptMode.h"

// ---------------------------------------------------------------- DataMatrix

struct TDM_OptMode {
    int32_t symbolsToRead = 0;
    int32_t colour = 3;  // 1 dark on light, 2 light on dark, 3 either
    int32_t view = 3;    // 1 normal, 2 mirrored, 3 either
    int32_t fast = 0;
    int32_t reserved = 32767;
    int32_t dotPeened = 0;    // 1: the marks are separate dots
    int32_t timeLimitMs = 0;  // 0: no limit
};

struct TDM_ImageInfo {
    int32_t count = 0;   // symbols read
    int32_t status = 0;  // 0 read, 1 nothing found, 3 unreadable layout, 5 too many errors, 200 disconnected
    int32_t timedOut = 0;
};

constexpr int kDmDataSize = 3116;
constexpr int kDmQualityWords = 17;

struct TDM_Info {
    unsigned char data[kDmDataSize] = {};
    int32_t length = 0;
    float corners[4][2] = {};  // (y, x)
    int32_t rows = 0;          // 0 when the symbol was not located
    int32_t columns = 0;
    int32_t dotPeened = 0;
    float quality[kDmQualityWords] = {};
};

// Non-zero when connected (also when already connected).
int Connect_DM_Decoder(int width, int height);
void Disconnect_DM_Decoder();

class TDM_Options {
public:
    explicit TDM_Options(TDM_OptMode options);
    virtual ~TDM_Options();
    TDM_Options(const TDM_Options&) = delete;
    TDM_Options& operator=(const TDM_Options&) = delete;

    // Decodes height packed rows of width pixels; the number of symbols read.
    int DecodeBitsF(int height, int width, unsigned char** rows);
    // The last decode's information; null before the first decode.
    const TDM_ImageInfo* GetDM_ImageInfo();
    // Symbol i of the last decode. After a decode that read nothing, index 0
    // describes the failure (no data, dimensions 0). Null out of range.
    const TDM_Info* GetDM_Info(int i);

private:
    struct State;
    State* m_state;
};

// ------------------------------------------------------------------- PDF417

struct TPDF417_OptMode {
    int32_t symbolsToRead = 0;
    int32_t fast = 0;
    int32_t grades = 0;
    int32_t reserved = 2;
    int32_t timeLimitMs = 0;
    int32_t colour = 3;  // 1 dark on light, 2 light on dark, 3 (or 0) either
};

struct TPDF417_ImageInfo {
    int32_t count = 0;
    int32_t status = 0;  // 0, -200 disconnected, -99 out of memory
    int32_t timedOut = 0;
};

constexpr int kPdf417DataSize = 2720;
constexpr int kPdf417QualityWords = 19;

struct TPDF417_Info {
    unsigned char data[kPdf417DataSize] = {};
    int32_t length = 0;
    int32_t corners[4][2] = {};  // (y, x)
    // 0 read, -1 no start and stop patterns, -7 erasure limit, -8 too many
    // errors, -9 encoding error, -12 indicator error, -13 geometry error.
    int32_t status = -1;
    float quality[kPdf417QualityWords] = {};
};

int Connect_PDF417_Decoder(int width, int height);
void Disconnect_PDF417_Decoder();

class TPDF417_Options {
public:
    // With the default option block.
    TPDF417_Options();
    explicit TPDF417_Options(TPDF417_OptMode options);
    virtual ~TPDF417_Options();
    TPDF417_Options(const TPDF417_Options&) = delete;
    TPDF417_Options& operator=(const TPDF417_Options&) = delete;

    int DecodeBitsF(int height, int width, unsigned char** rows);
    const TPDF417_ImageInfo* GetPDF417_ImageInfo();
    // After a decode that read nothing, index 0 carries the failure status.
    const TPDF417_Info* GetPDF417_Info(int i);

private:
    struct State;
    State* m_state;
};

// ------------------------------------------------------------ Linear, postal

// Symbology codes of the linear decoder.
// The symbologies and the option record: barcode/TL_OptMode.h.

struct TL_ImageInfo {
    int32_t count = 0;
    // 0 read, 1 bars seen but not decoded, 2 no bars found.
    int32_t status = 0;
    int32_t timedOut = 0;
};

constexpr int kLinearDataSize = 256;
constexpr int kLinearScans = 10;
constexpr int kLinearQualityWords = 11;  // 8 measures and Rb ECmin, Rs ECmin, ERN max

// One scan line across a symbol: what it read and which checks it passed.
struct TL_Scan {
    int32_t length = 0;  // 0: no scan
    unsigned char data[kLinearDataSize] = {};
    int32_t checksumPassed = 0;
    int32_t quietZonePassed = 0;
};

// One grade set: the eight grades decode, symbol contrast, minimum
// reflectance, minimum edge contrast, modulation, defects, decodability,
// overall.
struct TL_Grades {
    float grade[8] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
};

struct TL_Info {
    unsigned char data[kLinearDataSize] = {};
    int32_t length = 0;
    int16_t corners[4][2] = {};  // (y, x)
    int32_t symbology = 0;       // TL_Symbology
    TL_Scan scans[kLinearScans];
    float measures[kLinearQualityWords] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f,
                                           -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    TL_Grades gradesA;
    TL_Grades gradesB;
};

// The kit's C-style linear interface (height first on connect).
void* Connect_L_Decoder(int height, int width);
void Disconnect_L_Decoder(void*& decoder);
// A null decoder gives a null options handle.
void* Create_L_Options(void* decoder, TL_OptMode options);
void Delete_L_Options(void*& options);
// The number of symbols read; 0 for a null handle.
int DecodeBitsF(void* options, int height, int width, unsigned char** rows);
const TL_ImageInfo* GetL_ImageInfo(void* options);
// Symbol i of the last decode, each with the scan lines that read it;
// null out of range. After a decode that read nothing, index 0 is an empty
// record.
const TL_Info* GetL_Info(void* options, int i);
