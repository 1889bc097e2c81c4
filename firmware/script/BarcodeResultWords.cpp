/*
 * Turns result keys into getters and numeric barcode codes into the words scripts see. Keys go
 * through a linear search of one of two constant tables, which yields a pointer to a
 * BarcodeToolData member function; the caller applies it to a symbol, and virtual dispatch picks
 * the override of that symbol's code family. Codes index word arrays directly, so the row order
 * there is part of the contract, while the keyed tables can be reordered freely as long as their
 * keys stay unique. Nothing here changes after start-up, and unknown input gives a null getter or
 * an "unknown" word.
 */
#include "script/BarcodeResultWords.h"

#include <cstring>

namespace lmsx {

namespace {

// Indexed by the read status, so rows must stay in numeric order: row 0 is READ_OK, row 17
// READ_UNKNOWN and row 18 READ_NO_SYMBOL_FOUND, as in TY_READ_STATUS. Row 19 is the fallback for
// wordOf; a new status goes in before it.
const char* const kReadStatusWords[] = {
    "READ_OK",
    "READ_BAD_TIMING_PATTERN",
    "READ_TOO_MANY_REEDSOLOMON_ERRORS",
    "READ_DATAMATRIX_NOT_FOUND",
    "READ_DECODER_DISCONNECTED",
    "READ_TIMED_OUT",
    "READ_LINEAR_SYMBOL_BARS_NOT_FOUND",
    "READ_POOR_IMAGE_QUALITY_UNABLE_TO_DECODE",
    "READ_LINEAR_FOUND_INVALID_CHECKSUM",
    "READ_LINEAR_FOUND_UNABLE_TO_VERIFY",
    "READ_LINEAR_QUIET_ZONE_VIOLATED",
    "READ_PDF417_NO_START_STOP_PATTERNS",
    "READ_PDF417_ERASE_LIMIT_ERROR",
    "READ_PDF417_ENCODING_ERROR",
    "READ_PDF417_INDICATOR_DATA_ERROR",
    "READ_PDF417_GEOMETRY_ERROR",
    "READ_PDF417_NO_MEMORY_ERROR",
    "READ_UNKNOWN",
    "READ_NO_SYMBOL_FOUND",
    "READ_UNKNOWN",
};

// Indexed by the symbol type, from 0 to 13 for PHARMACODE. The extra "Unknown" at row 14 must stay
// last, or out-of-range types would be given the name of a real symbology.
const char* const kSymbolTypeWords[] = {
    "Unknown", "Any",    "Code128", "Code39", "Codabar", "Interleaved2of5", "EAN13",   "EAN8",
    "ECC200",  "PDF417", "UPCE",    "POSTNET", "IMB",    "PHARMACODE",      "Unknown",
};

// The word of a value; values outside the table take its last row.
template <size_t N>
const char* wordOf(const char* const (&words)[N], int32_t value)
{
    // N comes from the array itself, so the bound follows the table. With the 20 status words, 18
    // gives "READ_NO_SYMBOL_FOUND", while -1 and 25 both give row 19, "READ_UNKNOWN".
    return value >= 0 && static_cast<size_t>(value) < N ? words[value] : words[N - 1];
}

// Compares whole keys, case included, and returns the first match. A null key matches nothing and
// never reaches strcmp, but the keys in the table must not be null.
template <size_t N>
BarcodeMeasure lookUp(const BarcodeKeyedMeasure (&table)[N], const char* key)
{
    for (const BarcodeKeyedMeasure& entry : table) {
        if (key != nullptr && std::strcmp(key, entry.key) == 0) {
            return entry.measure;
        }
    }
    return nullptr;
}

}  // namespace

// The row count must equal kBarcodeMeasureCount: with fewer rows the rest would hold null keys,
// which lookUp would pass to strcmp. A getter that the symbol's class does not override answers
// -1.0, so a known key does not mean that a value exists.
const BarcodeKeyedMeasure kBarcodeMeasures[kBarcodeMeasureCount] = {
    {"result_symbol_contrast", &BarcodeToolData::Get_Quality_Symbol_Contrast},
    {"result_axial_nonuniformity", &BarcodeToolData::Get_Quality_Axial_Nonuniformity},
    {"result_fixed_pattern_damage", &BarcodeToolData::Get_Quality_Fixed_Pattern_Damage},
    {"result_qz_damage", &BarcodeToolData::Get_Quality_QZ_Damage},
    {"result_grid_nonuniformity", &BarcodeToolData::Get_Quality_Grid_Nonuniformity},
    {"result_unused_error_correction", &BarcodeToolData::Get_Quality_Unused_Error_Correction},
    {"result_modulation", &BarcodeToolData::Get_Quality_Modulation},
    {"result_vertical_print_growth", &BarcodeToolData::Get_Quality_Vertical_Print_Growth},
    {"result_horizontal_print_growth", &BarcodeToolData::Get_Quality_Horizontal_Print_Growth},
    {"result_min_reflectance", &BarcodeToolData::Get_Quality_Min_Reflectance},
    {"result_max_reflectance", &BarcodeToolData::Get_Quality_Max_Reflectance},
    {"result_global_threshold", &BarcodeToolData::Get_Quality_Global_Threshold},
    {"result_min_edge_contrast", &BarcodeToolData::Get_Quality_Min_Edge_Contrast},
    {"result_defects", &BarcodeToolData::Get_Quality_Defects},
    {"result_decodability", &BarcodeToolData::Get_Quality_Decodability},
    {"result_width_height_proportion", &BarcodeToolData::Get_Quality_Width_Height_Proportion},
};

const BarcodeKeyedMeasure kBarcodeGrades[kBarcodeGradeCount] = {
    {"result_overall_grade", &BarcodeToolData::Get_Quality_Overall_Grade},
    {"result_decode_grade", &BarcodeToolData::Get_Quality_Decode_Grade},
    {"result_symbol_contrast_grade", &BarcodeToolData::Get_Quality_Symbol_Contrast_Grade},
    {"result_axial_nonuniformity_grade", &BarcodeToolData::Get_Quality_Axial_Nonuniformity_Grade},
    {"result_grid_nonuniformity_grade", &BarcodeToolData::Get_Quality_Grid_Nonuniformity_Grade},
    {"result_fixed_pattern_damage_grade", &BarcodeToolData::Get_Quality_Fixed_Pattern_Damage_Grade},
    {"result_qz_damage_grade", &BarcodeToolData::Get_Quality_QZ_Damage_Grade},
    {"result_unused_error_correction_grade", &BarcodeToolData::Get_Quality_Unused_Error_Correction_Grade},
    {"result_modulation_grade", &BarcodeToolData::Get_Quality_Modulation_Grade},
    {"result_min_reflectance_grade", &BarcodeToolData::Get_Quality_Min_Reflectance_Grade},
    {"result_min_edge_contrast_grade", &BarcodeToolData::Get_Quality_Min_Edge_Contrast_Grade},
    {"result_defects_grade", &BarcodeToolData::Get_Quality_Defects_Grade},
    {"result_decodability_grade", &BarcodeToolData::Get_Quality_Decodability_Grade},
};

// Searches the measures only: "result_defects" is found here, "result_defects_grade" only by
// barcodeGradeOf. Test the result for null before calling through it.
BarcodeMeasure barcodeMeasureOf(const char* key) { return lookUp(kBarcodeMeasures, key); }

BarcodeMeasure barcodeGradeOf(const char* key) { return lookUp(kBarcodeGrades, key); }

const char* barcodeFamilyWord(TY_BARCODE_TYPE type)
{
    switch (type) {
    case BARCODE_DATAMATRIX:
        return "dm";
    case BARCODE_PDF417:
        return "pdf417";
    case BARCODE_LINEAR:
        return "lin";
    // BARCODE_ANY and BARCODE_UNKNOWN end here too.
    default:
        return "unknown";
    }
}

const char* barcodeReadStatusWord(int32_t status) { return wordOf(kReadStatusWords, status); }

const char* barcodeSymbolTypeWord(int32_t symbolType) { return wordOf(kSymbolTypeWords, symbolType); }

}  // namespace lmsx
