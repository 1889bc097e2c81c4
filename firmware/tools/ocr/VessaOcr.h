#pragma once
// The trained-font OCR engine: reads one line of characters from a raw image
// buffer inside a rectangle, by ink profiles, 50 sampled masks per character
// and a comparison with the font's trained records. It runs in the caller's
// thread and takes no lock; one engine serves one thread at a time.
//
// Every long loop asks CheckTime; once it answers 0 the operation stops, the
// abort flag is set, position 0 is marked unread and the read returns 0.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/ocr/VessaOcrCharTag.h"
#include "tools/ocr/VessaOcrSettings.h"

namespace lmsx {

// Inclusive pixel rectangle; top <= bottom, y grows downwards.
struct _srect {
    int32_t left = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t top = 0;
    bool operator==(const _srect&) const = default;
};

struct VessaOcrFontNode {
    VessaOcrCharTag record;
    VessaOcrFontNode* prev = nullptr;
    VessaOcrFontNode* next = nullptr;
};

class VessaOcr {
public:
    static constexpr int MAX_POSITIONS = 256;
    static constexpr int USAGE_COUNTERS = 1024;
    static constexpr int MAX_BANDS = 51;
    // A read line (Read_Segmented, Read_Pattern) never exceeds this, with its NUL.
    static constexpr size_t TEXT_CAPACITY = 256;

    VessaOcr();
    virtual ~VessaOcr();
    VessaOcr(const VessaOcr&) = delete;
    VessaOcr& operator=(const VessaOcr&) = delete;

    // Pixel (x, y) of image as the pixel mode reads it, clamped to 0..255.
    virtual int32_t lImageVal(const void* image, int32_t x, int32_t y);
    // 1: go on; 0: stop the operation in progress.
    virtual int CheckTime();

    // --- Font list ---
    int Vessa_pAddToOcrList(const VessaOcrCharTag* record);  // 0, or -1 without memory
    int AddToOcrList();
    void DeleteOcrList();
    int DeleteOcrChar(VessaOcrFontNode* node);  // its position (index + 1), or -2
    VessaOcrFontNode* GetFirstChar();
    VessaOcrFontNode* GetNextChar(VessaOcrFontNode* node);
    VessaOcrFontNode* GetLastChar();
    void RenameChar(VessaOcrFontNode* node, unsigned char character);
    VessaOcrFontNode* GetFontPtr();
    void SetFontPtr(VessaOcrFontNode* chain);
    int32_t GetFontSize();
    // Count word and records, big-endian; the caller releases it with std::free.
    unsigned char* PackFont();
    // Appends the records of a packed font (count word first). The buffer's
    // size bounds what is read; the one-argument form trusts the count word.
    void UnpackFont(const unsigned char* packed, size_t packedSize);
    void UnpackFont(const unsigned char* packed);
    int ListInfo(int i, int32_t* match, uint32_t* usage);
    void ClearList();
    // Fields of the node last visited by GetFirstChar, GetNextChar or GetLastChar.
    const VessaOcrCharTag& CurrentChar() const { return current_; }

    // --- Settings ---
    void SetRGBAccess(int mode);
    void SetSubChar(unsigned char c);
    void SetIWidth(int32_t width);
    void SetPattern(int flag);
    void SetAdapt(int mode, int darkInk, int bands);
    void UseAltThresh(int method);
    void DisableLimitCheck(int flag);
    void DoBiModal(int flag);
    void SetCharDensity(int percent);
    void SetLineWidth(int n);
    void SetSpacing(int n);
    void VerticalSpace(int n);
    void SetMinGap(int n);
    void SetBoxSize(int minWidth, int maxWidth, int minHeight, int maxHeight);
    void SetPixelRange(int32_t minPixels, int32_t maxPixels);
    void DiscardOversizeObjects(int flag);
    void DiscardUndersizeObjects(int flag);
    void FlipOrigin(int flag);
    void OcrSetConfidence(float fraction);
    void SetAspectRatio(int n);
    void UseHW(int flag);
    void SetHybrid(int flag);
    void UseAltScore(int flag);
    void ReturnBestChar(int flag);
    void OCVEnable(int flag);
    const VessaOcrSettings& Settings() const { return *settings_; }

    int GetHeight();
    int GetWidth();
    const VessaOcrCharTag& WorkingRecord() const;
    void OcrStats(int i, int32_t* lo, int32_t* hi, _srect* box, int32_t* length);
    int32_t CharScore(int i);
    int32_t PositionMatch(int i);
    // length * 256 + i, or 0 when i or the text is out of range.
    int AddFieldString(const char* text, int i);
    void ClearFieldString(int i);
    bool IsAborted() const { return abort_; }

    // --- Ink levels ---
    int Vessa_FindAdaptLevels(const void* image, _srect rect);
    double Calc_Threshold(const void* image, _srect rect);
    int Calc_Threshold2(const void* image, _srect rect);
    int Calc_Threshold3(const void* image, _srect rect);
    int Calc_Threshold4(const void* image, _srect rect);
    int Ocrpgroup(const void* image, _srect rect, double* edges, int32_t* counts, int lo, int hi);
    double Ocrmedian(const void* image, _srect rect, int lo, int hi);
    double Ocrxbar(const void* image, _srect rect, int lo, int hi);
    double Ocrstddev(const void* image, _srect rect, int lo, int hi);
    int32_t Vessa_PCount(const void* image, _srect rect, int lo, int hi);
    int32_t Vessa_PixelCount(const void* image, _srect rect, int lo, int hi);
    int BandCount() const { return bandsInUse_; }
    int BandEnd(int k) const { return bandEnd_[k]; }
    int BandLevel(int k) const { return bandLevel_[k]; }

    // --- Segmentation and reading ---
    // out must hold TEXT_CAPACITY bytes; returns the number of read positions.
    int Read_Segmented(const void* image, _srect rect, int lo, int hi, char* out, int spacing, int ignored,
                       int maxChars);
    // Appends to out (TEXT_CAPACITY bytes, NUL-terminated); returns 1.
    int Read_Pattern(const void* image, _srect rect, int lo, int hi, char* out, int spacing, int ignored,
                     int ignored2);
    _srect Vessa_FindCharExtent(const void* image, _srect rect, int lo, int hi);
    void Vessa_GetSegmentRect(_srect* box, const void* image, _srect rect, int lo, int hi);
    void SetHeight(int n, _srect* boxes, const void* image, _srect rect);
    _srect Vessa_Split(const void* image, _srect rect, int lo, int hi, int rows);
    void Vessa_Centroids(const void* image, _srect& rect, int lo, int hi, int* cx, int* cy);
    void CalcTimePoints(_srect rect);

    // --- Features and matching ---
    void Vessa_CalcXYScores_HiR5(_srect box);
    // out must hold VessaOcrCharTag::TEXT_SIZE bytes.
    int OcrReadString(char* out, const void* image, _srect box, int lo, int hi, int ignored, const char* field);
    int Vessa_OcrFindMatchR5(VessaOcrCharTag* record, const char* field);
    int Vessa_OcrAltMatchR5(VessaOcrCharTag* record, const char* field);
    int Vessa_OcrFindBestR5(VessaOcrCharTag* record, int i);
    int Vessa_Decode(const VessaOcrCharTag* a, const VessaOcrCharTag* b);
    int CalcScore(const uint32_t* masksA, const uint32_t* masksB);
    int Singularity(const VessaOcrCharTag* a, const VessaOcrCharTag* b);
    // How read position i of the last read (i below its count) matches the
    // whole font, its field string aside: the best score (0..1000) of the
    // records that the field string allows and of those it does not, each
    // record scored alone by the matcher in use within the confidence limits
    // (-1: none), and the text of the best record that it does not allow.
    // image is the image of that read. A position without a field string, or
    // with a space or literal one, has no rival.
    struct FieldRival {
        int32_t allowedScore = -1;
        int32_t rivalScore = -1;
        char rivalText[VessaOcrCharTag::TEXT_SIZE] = {};
    };
    FieldRival RivalBeyondField(const void* image, int i);
    int32_t BestScore() const { return bestScore_; }
    int32_t BestIndex() const { return bestIndex_; }
    const char* BestLabel() const { return bestLabel_; }

    // --- Training and font tools ---
    int OcrTrainChar(unsigned char c, int i, const void* image, _srect rect, int lo, int hi, int ignored);
    int OcrTrainChar(const char* label, int i, const void* image, _srect rect, int lo, int hi, int ignored);
    int ShootAndGoTrain(const void* image, _srect rect, const char* label);
    int ShootAndGo(const void* image, _srect rect, char* out);
    int SetGoldChar(VessaOcrCharTag* record, int flag);
    void Resize(float factor);
    void MakeHiResImageR5(int i, uint32_t* pixels, int fit);
    double BisectionSqrt(double a, double guess);

protected:
    struct Position {
        _srect box;
        int32_t lo = 0;
        int32_t hi = 255;
        int32_t score = 0;
        int32_t length = 0;
        int32_t match = -1;
    };

    // Stops when the hook says so or an earlier stop is pending.
    bool stopRequested();
    void markUnread();
    // The ink bounds of column x: band-aware in adaptive reads.
    void columnBounds(int x, int lo, int hi, int* inkLo, int* inkHi) const;
    int columnInk(const void* image, int x, int y0, int y1, int lo, int hi);
    int rowInk(const void* image, int y, int x0, int x1, int lo, int hi);
    bool columnHasAnyInk(const void* image, int x, int y0, int y1, int lo, int hi);
    bool rowHasAnyInk(const void* image, int y, int x0, int x1, int lo, int hi);
    bool tickColumn();
    bool tickRow();
    int methodLevel(const void* image, _srect rect);
    void fullHistogram(const void* image, _srect rect, int32_t* hist);
    _srect extentPass(const void* image, _srect rect, int lo, int hi, bool firstPass);
    // The working record's size and features for box of image, ink lo..hi.
    void characterFeatures(const void* image, _srect box, int lo, int hi);
    // Score of record r for the working record within the confidence
    // limits, by the matcher in use; -1 outside them.
    int32_t recordScore(const VessaOcrCharTag& r);
    int applyFieldFilter(const VessaOcrFontNode* node, const char* field) const;
    enum class Verdict { Skip, Take, TakeAndStop };
    // The matchers' walk over the font: eligibility, result and label, usage.
    template <typename Accept>
    int walkFont(VessaOcrCharTag* record, const char* field, Accept accept);
    int decodeGoldScore(VessaOcrCharTag* record, int result);
    void countUsage(int index);
    void trainBox(_srect box, int lo, int hi);
    int trainCommon(int i, const void* image, _srect rect, int lo, int hi);
    int segmentForPieces(const void* image, _srect rect, _srect* unionBox);

    std::unique_ptr<VessaOcrSettings> settings_;
    VessaOcrFontNode dummy_;
    bool fontSetExternally_ = false;
    VessaOcrCharTag current_;
    std::array<Position, MAX_POSITIONS> positions_{};
    std::array<uint32_t, USAGE_COUNTERS> usage_{};
    std::array<std::optional<std::string>, MAX_POSITIONS> fields_{};

    int32_t bandEnd_[MAX_BANDS] = {};
    int32_t bandLevel_[MAX_BANDS] = {};
    int bandsInUse_ = 0;
    int bimodalLo_ = 0;
    int bimodalHi_ = 255;
    int readLo_ = 0;
    int readHi_ = 255;

    bool abort_ = false;
    bool single_ = false;
    int columnStep_ = 1;
    int rowStep_ = 1;
    int columnTicks_ = 0;
    int rowTicks_ = 0;

    const void* image_ = nullptr;
    int featureLo_ = 0;
    int featureHi_ = 255;
    int32_t bestScore_ = 0;
    int32_t penaltyA_ = 0;
    int32_t penaltyB_ = 0;
    int32_t bestIndex_ = -1;
    char bestLabel_[VessaOcrCharTag::TEXT_SIZE] = {};
};

}  // namespace lmsx
