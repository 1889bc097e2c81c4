// Barcode results in the script (see TclInterface.h).
#include <cstring>

#include "script/ScriptText.h"
#include "script/TclInterface.h"

namespace lmsx {

using scripttext::appendf;

namespace {

// The data text of one symbol: at most this many bytes.
constexpr size_t kDataBufferSize = 6375;

using Measure = float (BarcodeToolData::*)() const;

struct KeyedMeasure {
    const char* key;
    Measure measure;
};

const KeyedMeasure kMeasures[] = {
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

const KeyedMeasure kGrades[] = {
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

const char* const kSymbologyWords[] = {
    "Unknown", "Any",    "Code128", "Code39", "Codabar", "Interleaved2of5", "EAN13",   "EAN8",
    "ECC200",  "PDF417", "UPCE",    "POSTNET", "IMB",    "PHARMACODE",      "Unknown",
};

// The word of a value; values outside the table take its last row.
template <size_t N>
const char* wordOf(const char* const (&words)[N], int32_t value)
{
    return value >= 0 && static_cast<size_t>(value) < N ? words[value] : words[N - 1];
}

template <class Element>
std::vector<std::string> symbolElements(const std::vector<BarcodeToolData*>& symbols, Element element)
{
    std::vector<std::string> lines;
    lines.reserve(symbols.size());
    for (const BarcodeToolData* symbol : symbols) {
        if (symbol == nullptr) {
            continue;
        }
        std::string line;
        element(line, *symbol);
        line += '\n';
        lines.push_back(std::move(line));
    }
    return lines;
}

Measure selected(const KeyedMeasure* table, size_t count, const char* key)
{
    for (size_t i = 0; key != nullptr && i < count; ++i) {
        if (std::strcmp(key, table[i].key) == 0) {
            return table[i].measure;
        }
    }
    return nullptr;
}

}  // namespace

bool TclInterface::SetToolPointsParam(const char* tool, const char* key, const std::vector<BarcodeToolData*>& v)
{
    return writeList(tool, key, symbolElements(v, [](std::string& l, const BarcodeToolData& s) {
                         appendCorners(l, s.get_coordinates());
                     }));
}

bool TclInterface::SetToolBarcode2dSymbolDimensionsParam(const char* tool, const char* key,
                                                         const std::vector<BarcodeToolData*>& v)
{
    return writeList(tool, key, symbolElements(v, [](std::string& l, const BarcodeToolData& s) {
                         appendDimension(l, s.m_2dDimension);
                     }));
}

bool TclInterface::SetToolIntsParam(const char* tool, const char* key, const std::vector<BarcodeToolData*>& v)
{
    return writeList(tool, key, symbolElements(v, [](std::string& l, const BarcodeToolData& s) {
                         appendf(l, "%d", s.get_number_barcode_data_elements_read());
                     }));
}

bool TclInterface::SetToolBarcodeTypeParam(const char* tool, const char* key, const std::vector<BarcodeToolData*>& v)
{
    return writeList(tool, key, symbolElements(v, [](std::string& l, const BarcodeToolData& s) {
                         appendf(l, "{%s}", barcodeTypeWord(s.get_barcode_type()));
                     }));
}

bool TclInterface::SetToolBarcodeDataReadParam(const char* tool, const char* key,
                                               const std::vector<BarcodeToolData*>& v)
{
    std::string data(kDataBufferSize, '\0');
    return writeList(tool, key, symbolElements(v, [&data](std::string& l, const BarcodeToolData& s) {
                         data.assign(kDataBufferSize, '\0');
                         s.get_ascii_barcode_data(reinterpret_cast<unsigned char*>(data.data()), kDataBufferSize);
                         l += "{\"";
                         l += escapedText(data.c_str());
                         l += "\"}";
                     }));
}

bool TclInterface::SetToolBarcodeReadStatusParam(const char* tool, const char* key,
                                                 const std::vector<BarcodeToolData*>& v)
{
    return writeList(tool, key, symbolElements(v, [](std::string& l, const BarcodeToolData& s) {
                         appendf(l, "{%s}", readStatusWord(s.get_read_status()));
                     }));
}

bool TclInterface::SetToolBarcodeSymbolTypeParam(const char* tool, const char* key,
                                                 const std::vector<BarcodeToolData*>& v)
{
    return writeList(tool, key, symbolElements(v, [](std::string& l, const BarcodeToolData& s) {
                         appendf(l, "{%s}", wordOf(kSymbologyWords, s.get_symbol_type()));
                     }));
}

bool TclInterface::SetToolDoublesParam(const char* tool, const char* key, const std::vector<BarcodeToolData*>& v)
{
    const Measure measure = selected(kMeasures, std::size(kMeasures), key);
    if (measure == nullptr) {
        return writeList(tool, key, {});
    }
    return writeList(tool, key, symbolElements(v, [measure](std::string& l, const BarcodeToolData& s) {
                         appendf(l, "%.2f", static_cast<double>((s.*measure)()));
                     }));
}

bool TclInterface::SetToolDoublesGradeParam(const char* tool, const char* key,
                                            const std::vector<BarcodeToolData*>& v)
{
    const Measure grade = selected(kGrades, std::size(kGrades), key);
    if (grade == nullptr) {
        return writeList(tool, key, {});
    }
    return writeList(tool, key, symbolElements(v, [grade](std::string& l, const BarcodeToolData& s) {
                         char word[3];
                         Convert_Float_To_Grade((s.*grade)(), word);
                         appendf(l, "{%s}", word);
                     }));
}

void TclInterface::Convert_Float_To_Grade(float grade, char* out)
{
    if (out == nullptr) {
        return;
    }
    out[0] = '\0';
    static const char* const words[] = {"F", "D", "C", "B", "A"};
    const int32_t whole = scripttext::truncate(static_cast<double>(grade));
    const char* word = whole == -1 ? "NA" : whole >= 0 && whole <= 4 ? words[whole] : "F";
    std::strcpy(out, word);
}

int TclInterface::Convert_Grade_To_Float(const char* word, float /*grade*/)
{
    static const char* const words[] = {"NA", "A", "B", "C", "D", "F"};
    for (const char* known : words) {
        if (word != nullptr && std::strcmp(word, known) == 0) {
            return 0;
        }
    }
    return 1;
}

}  // namespace lmsx
