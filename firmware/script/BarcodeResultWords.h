#pragma once
// The barcode results as the script writers name them: the result key of
// each print-quality measure and grade with its getter, and the words of the
// code families, read statuses and symbologies. Shared by the script
// write-back and the barcode binding, so that both read a symbol alike.
// Plain C++: the updater compiles it too.
#include <cstddef>
#include <cstdint>

#include "script/BarcodeToolData.h"

namespace lmsx {

using BarcodeMeasure = float (BarcodeToolData::*)() const;

struct BarcodeKeyedMeasure {
    const char* key;
    BarcodeMeasure measure;
};

// The sixteen measures ("result_symbol_contrast" ...) and the thirteen
// numeric grades ("result_overall_grade" ...).
constexpr size_t kBarcodeMeasureCount = 16;
constexpr size_t kBarcodeGradeCount = 13;
extern const BarcodeKeyedMeasure kBarcodeMeasures[kBarcodeMeasureCount];
extern const BarcodeKeyedMeasure kBarcodeGrades[kBarcodeGradeCount];

// The getter of a key in one of the tables above, or null.
BarcodeMeasure barcodeMeasureOf(const char* key);
BarcodeMeasure barcodeGradeOf(const char* key);

// "dm", "pdf417" or "lin" for the families; "unknown" for any other code.
const char* barcodeFamilyWord(TY_BARCODE_TYPE type);
// "READ_OK" ... "READ_NO_SYMBOL_FOUND"; "READ_UNKNOWN" for any other code.
const char* barcodeReadStatusWord(int32_t status);
// "Unknown", "Any", "Code128" ... "PHARMACODE"; "Unknown" for any other code.
const char* barcodeSymbolTypeWord(int32_t symbolType);

}  // namespace lmsx
