// The barcode result item writing the 19 print-quality measures of ten
// symbols with labels (each directive for all symbols). Beside it (in the
// _OpenCV slot of the pair) the same text built with snprintf from the same
// measures. Both must give the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataBarcode.h"
#include "tools/output/CommToolDataFormat.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

// Compares two ways of producing one text: the result item's directives and a plain snprintf loop.
// Both walk kMeasures in the same order and take their values from the item in the shared Scene,
// so a difference can only come from the formatting or from a wrong table row. rendered() and
// printed() return the two texts, and the first benchmark compares them before it starts timing.
constexpr int kSymbols = 10;

// Ties a directive to the label expected in its output and to the getter for the same value. A row
// that mixes up two measures makes the texts differ.
struct Measure {
    TY_COMM_TOOL_TOOL_DATA_ID id;
    const char* label;
    float (CommToolDataBarcode::*get)(int) const;
};

const Measure kMeasures[] = {
    {TR_RESULT_SYMBOL_CONTRAST, "Symbol Contrast", &CommToolDataBarcode::GetSymbolContrast},
    {TR_RESULT_VERTICAL_PRINT_GROWTH, "Vertical Print Growth", &CommToolDataBarcode::GetVerticalPrintGrowth},
    {TR_RESULT_HORIZONTAL_PRINT_GROWTH, "Horizontal Print Growth",
     &CommToolDataBarcode::GetHorizontalPrintGrowth},
    {TR_RESULT_AXIAL_NONUNIFORMITY, "Axial Nonuniformity", &CommToolDataBarcode::GetAxialNonuninformity},
    {TR_RESULT_FIXED_PATTERN_DAMAGE, "Fixed Pattern Damage", &CommToolDataBarcode::GetFixedPatternDamage},
    {TR_RESULT_QZ_DAMAGE, "QZ Damage", &CommToolDataBarcode::GetQzDamage},
    {TR_RESULT_GRID_NONUNIFORMITY, "Grid Nonuniformity", &CommToolDataBarcode::GetGridNonuniformity},
    {TR_RESULT_UNUSED_ERROR_CORRECTION, "Unused Error Correction",
     &CommToolDataBarcode::GetUnusedErrorCorrection},
    {TR_RESULT_MIN_REFLECTANCE, "Min Reflectance", &CommToolDataBarcode::GetMinReflectance},
    {TR_RESULT_MAX_REFLECTANCE, "Max Reflectance", &CommToolDataBarcode::GetMaxReflectance},
    {TR_RESULT_GLOBAL_THRESHOLD, "Global Threshold", &CommToolDataBarcode::GetGlobalThreshold},
    {TR_RESULT_MIN_EDGE_CONTRAST, "Min Edge Contrast", &CommToolDataBarcode::GetMinEdgeContrast},
    {TR_RESULT_MODULATION, "Modulation", &CommToolDataBarcode::GetModulation},
    {TR_RESULT_DEFECTS, "Defects", &CommToolDataBarcode::GetDefects},
    {TR_RESULT_DECODABILITY, "Decodability", &CommToolDataBarcode::GetDecodeability},
    {TR_RESULT_WIDTH_HEIGHT_PROPORTION, "Width Height Proportion",
     &CommToolDataBarcode::GetWidthHeightProportion},
    {TR_RESULT_REFLECTANCE_BAR_ECMIN, "Reflectance Bar (ECmin)", &CommToolDataBarcode::GetReflectanceBarECmin},
    {TR_RESULT_REFLECTANCE_SPACE_ECMIN, "Reflectance Space (ECmin)",
     &CommToolDataBarcode::GetReflectanceSpaceECmin},
    {TR_RESULT_ERN_MAX, "ERNmax", &CommToolDataBarcode::GetERNMax},
};

// Ten symbols whose measures all differ.
struct Scene {
    TempDataRoot root;
    // Declared before item, which is given its address, so it is built earlier and destroyed
    // later.
    BcrResults results;
    std::unique_ptr<CommToolDataBarcode> item;
    CommToolDataFormat format;

    Scene()
    {
        results.success = true;
        results.numberFound = kSymbols;
        for (int n = 0; n < kSymbols; ++n) {
            auto s = std::make_unique<BarcodeToolLinearData>();
            for (size_t i = 0; i < BarcodeToolLinearData::WORDS; ++i) {
                // Consecutive words differ by 0.37, which two decimals still show, so a measure
                // read from the wrong word changes the text. Symbol 0 starts at 0.00 and 0.37,
                // symbol 1 at 19 * 0.37 = 7.03.
                s->qualityBlock()[i] = 0.37f * static_cast<float>(n * 19 + static_cast<int>(i));
            }
            results.symbols.push_back(std::move(s));
        }
        item = std::make_unique<CommToolDataBarcode>(nullptr, &results, nullptr);
        for (const Measure& m : kMeasures) {
            item->AddDirective(m.id, COMM_TOOL_RESULT, 0, 0, 0, nullptr);
        }
        // The delimiter and labels must match what printed() writes by hand: label, " = ", ten
        // values separated by spaces, then a comma, also after the last measure.
        format.set_delimiter_string(",");
        format.set_labels_enabled_flag(true);
    }
};

Scene& scene()
{
    // Built on the first call and then shared, so both sides read the same symbols.
    static Scene s;
    return s;
}

std::string rendered()
{
    CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
    scene().item->add2buffer(&buffer, &scene().format);
    // The length comes from the buffer's byte count, not from a terminator, and the bytes are
    // copied because buffer ends with this function.
    return std::string(buffer.get_buffer_head_ptr(), static_cast<size_t>(buffer.GetNumBytesInBuffer()));
}

std::string printed()
{
    std::string out;
    out.reserve(CommToolBuffer::DEFAULT_CAPACITY);
    // Large enough for any float: the largest has 39 digits before the point, so sign, point, two
    // decimals and terminator bring it to 44 bytes.
    char number[64];
    for (const Measure& m : kMeasures) {
        out += m.label;
        out += " = ";
        for (int n = 0; n < kSymbols; ++n) {
            if (n > 0) {
                out += ' ';
            }
            // The parentheses around the ->* expression are required, since a call binds more
            // tightly. get() supplies the raw pointer because unique_ptr has no ->* operator.
            std::snprintf(number, sizeof number, "%-.2f", static_cast<double>((scene().item.get()->*m.get)(n)));
            out += number;
        }
        out += ',';
    }
    return out;
}

void BM_BarcodeMeasures_Ours(benchmark::State& state)
{
    // Runs outside the timed loop, and a mismatch ends the benchmark without a timing. It also
    // builds the scene before the loop starts.
    if (rendered() != printed()) {
        state.SkipWithError("the item's text differs from snprintf's");
        return;
    }
    CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
    for (auto _ : state) {
        // One buffer is reused and reset for each pass, so its construction is not timed and the
        // byte count after the loop is that of a single text.
        buffer.reset_buffer();
        scene().item->add2buffer(&buffer, &scene().format);
        benchmark::DoNotOptimize(buffer.get_buffer_head_ptr());
    }
    state.SetBytesProcessed(state.iterations() * buffer.GetNumBytesInBuffer());
}

void BM_BarcodeMeasures_OpenCV(benchmark::State& state)
{
    // Kept outside the loop so that the last text's size is still there for the byte rate. Unlike
    // the other side, each pass here also pays for allocating a new string.
    std::string text;
    for (auto _ : state) {
        text = printed();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_BarcodeMeasures_Ours);
BENCHMARK(BM_BarcodeMeasures_OpenCV);

}  // namespace
}  // namespace lmsx::bench
