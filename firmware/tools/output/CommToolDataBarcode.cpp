/*
 * Renders what a barcode tool found as text: run results, timing statistics and a list of values
 * for the symbols read. The walk over the directives sends results and statistics to separate
 * writers, and ids that apply to each symbol go on to a loop that picks the selected elements and
 * separates them. Two tables tie quality ids to their labels and getters, one for plain numbers
 * and one for letter grades, so labels, lookups and output share one source. The getters tolerate
 * a missing record or a bad index and answer zero or null. Coordinates pass through the item's
 * scratch point.
 */
#include "tools/output/CommToolDataBarcode.h"

#include <algorithm>
#include <iterator>

#include "script/BarcodeResultWords.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataFormat.h"
#include "tools/output/RccQuotedText.h"

namespace lmsx {

namespace {

using Measure = float (BarcodeToolData::*)() const;

// Ties an id to its label and to the symbol getter that supplies the number. The getter is a
// pointer to a const member without arguments that returns float, so one call expression serves
// every row.
struct MeasureRow {
    TY_COMM_TOOL_TOOL_DATA_ID id;
    const char* label;
    Measure measure;
};

// Rows whose value is written as a number. They are found by id, so their order does not matter. A
// new row here needs no further case in perSymbolLabel or writeSymbols, as both search this table.
const MeasureRow kMetrics[] = {
    {TR_RESULT_SYMBOL_CONTRAST, "Symbol Contrast", &BarcodeToolData::Get_Quality_Symbol_Contrast},
    {TR_RESULT_VERTICAL_PRINT_GROWTH, "Vertical Print Growth",
     &BarcodeToolData::Get_Quality_Vertical_Print_Growth},
    {TR_RESULT_HORIZONTAL_PRINT_GROWTH, "Horizontal Print Growth",
     &BarcodeToolData::Get_Quality_Horizontal_Print_Growth},
    {TR_RESULT_AXIAL_NONUNIFORMITY, "Axial Nonuniformity",
     &BarcodeToolData::Get_Quality_Axial_Nonuniformity},
    {TR_RESULT_FIXED_PATTERN_DAMAGE, "Fixed Pattern Damage",
     &BarcodeToolData::Get_Quality_Fixed_Pattern_Damage},
    {TR_RESULT_QZ_DAMAGE, "QZ Damage", &BarcodeToolData::Get_Quality_QZ_Damage},
    {TR_RESULT_GRID_NONUNIFORMITY, "Grid Nonuniformity",
     &BarcodeToolData::Get_Quality_Grid_Nonuniformity},
    {TR_RESULT_UNUSED_ERROR_CORRECTION, "Unused Error Correction",
     &BarcodeToolData::Get_Quality_Unused_Error_Correction},
    {TR_RESULT_MIN_REFLECTANCE, "Min Reflectance", &BarcodeToolData::Get_Quality_Min_Reflectance},
    {TR_RESULT_MAX_REFLECTANCE, "Max Reflectance", &BarcodeToolData::Get_Quality_Max_Reflectance},
    {TR_RESULT_GLOBAL_THRESHOLD, "Global Threshold", &BarcodeToolData::Get_Quality_Global_Threshold},
    {TR_RESULT_MIN_EDGE_CONTRAST, "Min Edge Contrast",
     &BarcodeToolData::Get_Quality_Min_Edge_Contrast},
    {TR_RESULT_MODULATION, "Modulation", &BarcodeToolData::Get_Quality_Modulation},
    {TR_RESULT_DEFECTS, "Defects", &BarcodeToolData::Get_Quality_Defects},
    {TR_RESULT_DECODABILITY, "Decodability", &BarcodeToolData::Get_Quality_Decodability},
    {TR_RESULT_WIDTH_HEIGHT_PROPORTION, "Width Height Proportion",
     &BarcodeToolData::Get_Quality_Width_Height_Proportion},
    {TR_RESULT_REFLECTANCE_BAR_ECMIN, "Reflectance Bar (ECmin)", &BarcodeToolData::Get_Quality_Rb_ECmin},
    {TR_RESULT_REFLECTANCE_SPACE_ECMIN, "Reflectance Space (ECmin)",
     &BarcodeToolData::Get_Quality_Rs_ECmin},
    {TR_RESULT_ERN_MAX, "ERNmax", &BarcodeToolData::Get_Quality_ERN_max},
};

// Rows whose number is turned into a letter by GetGrade before it is written. An id must not stand
// in both tables: writeSymbols looks in kMetrics first and would print the bare number instead of
// the letter.
const MeasureRow kGrades[] = {
    {TR_RESULT_OVERALL_GRADE, "Overall Grade", &BarcodeToolData::Get_Quality_Overall_Grade},
    {TR_RESULT_DECODE_GRADE, "Decode Grade", &BarcodeToolData::Get_Quality_Decode_Grade},
    {TR_RESULT_SYMBOL_CONTRAST_GRADE, "Symbol Contrast Grade",
     &BarcodeToolData::Get_Quality_Symbol_Contrast_Grade},
    {TR_RESULT_AXIAL_NONUNIFORMITY_GRADE, "Axial Nonuniformity Grade",
     &BarcodeToolData::Get_Quality_Axial_Nonuniformity_Grade},
    {TR_RESULT_GRID_NONUNIFORMITY_GRADE, "Grid Nonuniformity Grade",
     &BarcodeToolData::Get_Quality_Grid_Nonuniformity_Grade},
    {TR_RESULT_FIXED_PATTERN_DAMAGE_GRADE, "Fixed Pattern Damage Grade",
     &BarcodeToolData::Get_Quality_Fixed_Pattern_Damage_Grade},
    {TR_RESULT_QZ_DAMAGE_GRADE, "QZ Damage Grade", &BarcodeToolData::Get_Quality_QZ_Damage_Grade},
    {TR_RESULT_UNUSED_ERROR_CORRECTION_GRADE, "Unused Error Correction Grade",
     &BarcodeToolData::Get_Quality_Unused_Error_Correction_Grade},
    {TR_RESULT_MODULATION_GRADE, "Modulation Grade", &BarcodeToolData::Get_Quality_Modulation_Grade},
    {TR_RESULT_MIN_REFLECTANCE_GRADE, "Min Reflectance Grade",
     &BarcodeToolData::Get_Quality_Min_Reflectance_Grade},
    {TR_RESULT_MIN_EDGE_CONTRAST_GRADE, "Min Edge Contrast Grade",
     &BarcodeToolData::Get_Quality_Min_Edge_Contrast_Grade},
    {TR_RESULT_DEFECTS_GRADE, "Defects Grade", &BarcodeToolData::Get_Quality_Defects_Grade},
    {TR_RESULT_DECODABILITY_GRADE, "Decodability Grade",
     &BarcodeToolData::Get_Quality_Decodability_Grade},
};

// Taking the array by reference lets the compiler deduce its size, so a table can grow without a
// count to maintain. The result points into the static table, or is null for an id it does not
// hold.
template <size_t N>
const MeasureRow* findRow(const MeasureRow (&rows)[N], TY_COMM_TOOL_TOOL_DATA_ID id)
{
    const auto* row = std::find_if(std::begin(rows), std::end(rows),
                                   [id](const MeasureRow& r) { return r.id == id; });
    return row == std::end(rows) ? nullptr : row;
}

// Spelled as the output has always written them (the script's words differ).
const char* const kSymbologyWords[] = {
    "Unknown", "Any",  "Code128", "Code39", "Codabar", "Interleaved2of5", "EAN13",
    "EAN8",    "ECC200", "PDF417", "UPCE",  "Postnet", "IMB",             "Pharmacode",
};

}  // namespace

CommToolDataBarcode::CommToolDataBarcode(TY_BARCODE_TOOL_PARAMS* params, BcrResults* results,
                                         TY_BARCODE_TOOL_STATS* stats)
    : m_params(params), m_results(results), m_stats(stats)
{
    m_toolType = TT_BARCODE;
}

const char* CommToolDataBarcode::GetGrade(float grade)
{
    // Outside this range (and NaN) the truncated value is no grade; testing
    // first keeps the conversion defined.
    if (!(grade > -2.0f && grade < 5.0f)) {
        return "F";
    }
    // The cast drops the fraction, so 3.9 gives 3 and "B", and -1.5 gives -1 and "NA". Anything
    // between -1 and 1, both excluded, becomes 0 and falls to "F".
    switch (static_cast<int>(grade)) {
    case 4:
        return "A";
    case 3:
        return "B";
    case 2:
        return "C";
    case 1:
        return "D";
    case -1:
        return "NA";
    default:
        return "F";
    }
}

const char* CommToolDataBarcode::symbologyWord(int32_t symbology)
{
    // The value is used directly as an index, so the order of the words must follow the symbology
    // numbers. There are 14 words: 13 is the last good index, and 14 or -1 yields the word for an
    // unknown symbol.
    if (symbology >= 0 && static_cast<size_t>(symbology) < std::size(kSymbologyWords)) {
        return kSymbologyWords[symbology];
    }
    return kSymbologyWords[SYMBOL_UNKNOWN];
}

// A missing record reads as a failed run, which lets writeResult ask for success without a null
// test of its own.
int CommToolDataBarcode::GetSuccess() const { return m_results != nullptr && m_results->success ? 1 : 0; }

int CommToolDataBarcode::GetMaxTimeExceeded() const
{
    return m_results != nullptr && m_results->max_time_exceeded ? 1 : 0;
}

float CommToolDataBarcode::GetExecTime() const
{
    // The cast comes before the division to keep the tenths: a stored count of 123 gives 12.3,
    // where integer division would give 12.
    return m_results == nullptr ? 0.0f : static_cast<float>(m_results->execution_time) / 10.0f;
}

float CommToolDataBarcode::GetExecTimeMin() const
{
    // Reads the statistics record, which may be absent independently of the results; the same goes
    // for the maximum below.
    return m_stats == nullptr ? 0.0f : static_cast<float>(m_stats->exec_time_min) / 10.0f;
}

float CommToolDataBarcode::GetExecTimeMax() const
{
    return m_stats == nullptr ? 0.0f : static_cast<float>(m_stats->exec_time_max) / 10.0f;
}

int CommToolDataBarcode::GetNumBarcodesFound() const
{
    // Reports the count as recorded. Loops and index checks must use symbolCount instead, which is
    // also bounded by the list.
    return m_results == nullptr ? 0 : static_cast<int>(m_results->numberFound);
}

// Gives the upper limit for symbol indexes. With a recorded count of 5 but 3 entries in the list
// it answers 3, and with a count of 2 and 3 entries it answers 2.
int CommToolDataBarcode::symbolCount() const
{
    if (m_results == nullptr) {
        return 0;
    }
    // The count and the list agree after every run; the smaller one keeps a
    // damaged record from being read past its list.
    return static_cast<int>(std::min<size_t>(m_results->numberFound, m_results->symbols.size()));
}

// Gives a borrowed pointer that the results record continues to own, so it must not be deleted or
// kept past a change to the list. Null stands for an index out of range and also for an empty
// entry, which is why callers test the result even inside a loop bounded by symbolCount.
const BarcodeToolData* CommToolDataBarcode::symbol(int index) const
{
    if (index < 0 || index >= symbolCount()) {
        return nullptr;
    }
    return m_results->symbols[static_cast<size_t>(index)].get();
}

const char* CommToolDataBarcode::GetBarcodeType(int index) const
{
    const BarcodeToolData* s = symbol(index);
    // Null means there is no such symbol. Code that uses the word as a string has to test for it
    // first, as writeSymbolValue does.
    return s == nullptr ? nullptr : barcodeFamilyWord(s->get_barcode_type());
}

const char* CommToolDataBarcode::GetReadStatus(int index) const
{
    const BarcodeToolData* s = symbol(index);
    return s == nullptr ? nullptr : barcodeReadStatusWord(s->get_read_status());
}

const char* CommToolDataBarcode::GetSymbolType(int index) const
{
    const BarcodeToolData* s = symbol(index);
    return s == nullptr ? nullptr : symbologyWord(s->get_symbol_type());
}

int CommToolDataBarcode::GetNumElementsRead(int index) const
{
    const BarcodeToolData* s = symbol(index);
    return s == nullptr ? 0 : s->get_number_barcode_data_elements_read();
}

TY_BARCODE_2D_DIMENSION CommToolDataBarcode::GetSymbolDimensions(int index) const
{
    const BarcodeToolData* s = symbol(index);
    // A missing symbol has the dimensions 0 by 0, so the caller can write the pair without a test.
    return s == nullptr ? TY_BARCODE_2D_DIMENSION{0, 0} : s->m_2dDimension;
}

// The reference returned for a found symbol is to the item's scratch point, so the next call
// overwrites it; copy the point if two are needed at once. This use of the scratch point is also
// why the method is not const.
const Point& CommToolDataBarcode::GetBarcodeCoordinates(int index)
{
    // Static so that the reference stays valid after the return, and separate from tmpPoint so
    // that a bad index leaves the scratch point alone.
    static const Point kNone{};
    const BarcodeToolData* s = symbol(index);
    if (s == nullptr) {
        return kNone;
    }
    const TY_BARCODE_COORDINATES corners = s->get_coordinates();
    // Elements 6 and 7 are the fourth x and y pair, counted from index 0. The raw pair is loaded
    // first because convertTmpPoint works in place.
    tmpPoint = Point{corners.xy[6], corners.xy[7]};
    convertTmpPoint();
    return tmpPoint;
}

float CommToolDataBarcode::measure(TY_COMM_TOOL_TOOL_DATA_ID id, int index) const
{
    const MeasureRow* row = findRow(kMetrics, id);
    const BarcodeToolData* s = symbol(index);
    // The arrow binds tighter than the member-pointer operator, so row->measure is fetched first
    // and then applied to the symbol. The outer parentheses are needed because a call would
    // otherwise bind before it. Both null tests come ahead of the call.
    return row == nullptr || s == nullptr ? 0.0f : (s->*row->measure)();
}

// Keeps "no grade" apart from a bad grade: an unknown id or a missing symbol gives null, while a
// number that maps to no other letter gives "F".
const char* CommToolDataBarcode::grade(TY_COMM_TOOL_TOOL_DATA_ID id, int index) const
{
    const MeasureRow* row = findRow(kGrades, id);
    const BarcodeToolData* s = symbol(index);
    return row == nullptr || s == nullptr ? nullptr : GetGrade((s->*row->measure)());
}

// This and the following number getters fix the id and leave the work to measure, so they share
// its answer of 0 for an index without a symbol. A caller cannot tell that 0 from a measured one.
float CommToolDataBarcode::GetSymbolContrast(int i) const { return measure(TR_RESULT_SYMBOL_CONTRAST, i); }
float CommToolDataBarcode::GetVerticalPrintGrowth(int i) const
{
    return measure(TR_RESULT_VERTICAL_PRINT_GROWTH, i);
}
float CommToolDataBarcode::GetHorizontalPrintGrowth(int i) const
{
    return measure(TR_RESULT_HORIZONTAL_PRINT_GROWTH, i);
}
float CommToolDataBarcode::GetAxialNonuninformity(int i) const
{
    return measure(TR_RESULT_AXIAL_NONUNIFORMITY, i);
}
float CommToolDataBarcode::GetFixedPatternDamage(int i) const
{
    return measure(TR_RESULT_FIXED_PATTERN_DAMAGE, i);
}
float CommToolDataBarcode::GetQzDamage(int i) const { return measure(TR_RESULT_QZ_DAMAGE, i); }
float CommToolDataBarcode::GetGridNonuniformity(int i) const
{
    return measure(TR_RESULT_GRID_NONUNIFORMITY, i);
}
float CommToolDataBarcode::GetUnusedErrorCorrection(int i) const
{
    return measure(TR_RESULT_UNUSED_ERROR_CORRECTION, i);
}
float CommToolDataBarcode::GetMinReflectance(int i) const { return measure(TR_RESULT_MIN_REFLECTANCE, i); }
float CommToolDataBarcode::GetMaxReflectance(int i) const { return measure(TR_RESULT_MAX_REFLECTANCE, i); }
float CommToolDataBarcode::GetGlobalThreshold(int i) const { return measure(TR_RESULT_GLOBAL_THRESHOLD, i); }
float CommToolDataBarcode::GetMinEdgeContrast(int i) const
{
    return measure(TR_RESULT_MIN_EDGE_CONTRAST, i);
}
float CommToolDataBarcode::GetModulation(int i) const { return measure(TR_RESULT_MODULATION, i); }
float CommToolDataBarcode::GetDefects(int i) const { return measure(TR_RESULT_DEFECTS, i); }
float CommToolDataBarcode::GetDecodeability(int i) const { return measure(TR_RESULT_DECODABILITY, i); }
float CommToolDataBarcode::GetWidthHeightProportion(int i) const
{
    return measure(TR_RESULT_WIDTH_HEIGHT_PROPORTION, i);
}
float CommToolDataBarcode::GetReflectanceBarECmin(int i) const
{
    return measure(TR_RESULT_REFLECTANCE_BAR_ECMIN, i);
}
float CommToolDataBarcode::GetReflectanceSpaceECmin(int i) const
{
    return measure(TR_RESULT_REFLECTANCE_SPACE_ECMIN, i);
}
float CommToolDataBarcode::GetERNMax(int i) const { return measure(TR_RESULT_ERN_MAX, i); }

// The letter getters from here on do the same through grade. They return null for an index without
// a symbol, so the result needs a test before it is used as a string.
const char* CommToolDataBarcode::GetOverallGrade(int i) const { return grade(TR_RESULT_OVERALL_GRADE, i); }
const char* CommToolDataBarcode::GetDecodeGrade(int i) const { return grade(TR_RESULT_DECODE_GRADE, i); }
const char* CommToolDataBarcode::GetSymbolContrastGrade(int i) const
{
    return grade(TR_RESULT_SYMBOL_CONTRAST_GRADE, i);
}
// Reads the axial grade; the grid grade has its own getter just below.
const char* CommToolDataBarcode::GetNonuniformityGrade(int i) const
{
    return grade(TR_RESULT_AXIAL_NONUNIFORMITY_GRADE, i);
}
const char* CommToolDataBarcode::GetGridNonuniformityGrade(int i) const
{
    return grade(TR_RESULT_GRID_NONUNIFORMITY_GRADE, i);
}
const char* CommToolDataBarcode::GetFixedPatternDamageGrade(int i) const
{
    return grade(TR_RESULT_FIXED_PATTERN_DAMAGE_GRADE, i);
}
const char* CommToolDataBarcode::GetQzDamageGrade(int i) const { return grade(TR_RESULT_QZ_DAMAGE_GRADE, i); }
const char* CommToolDataBarcode::GetUnusedErrorCorrectionGrade(int i) const
{
    return grade(TR_RESULT_UNUSED_ERROR_CORRECTION_GRADE, i);
}
const char* CommToolDataBarcode::GetModulationGrade(int i) const
{
    return grade(TR_RESULT_MODULATION_GRADE, i);
}
const char* CommToolDataBarcode::GetMinReflectanceGrade(int i) const
{
    return grade(TR_RESULT_MIN_REFLECTANCE_GRADE, i);
}
const char* CommToolDataBarcode::GetMinEdgeContrastGrade(int i) const
{
    return grade(TR_RESULT_MIN_EDGE_CONTRAST_GRADE, i);
}
const char* CommToolDataBarcode::GetDefectsGrade(int i) const { return grade(TR_RESULT_DEFECTS_GRADE, i); }
const char* CommToolDataBarcode::GetDecodabilityGrade(int i) const
{
    return grade(TR_RESULT_DECODABILITY_GRADE, i);
}

// Gathers the values that are fixed words. Other ids are tried as grades, so an id that is neither
// gives null instead of a made-up word.
const char* CommToolDataBarcode::word(TY_COMM_TOOL_TOOL_DATA_ID id, int index) const
{
    switch (id) {
    case TR_RESULT_BARCODE_TYPE:
        return GetBarcodeType(index);
    case TR_RESULT_BARCODE_READ_STATUS:
        return GetReadStatus(index);
    case TR_RESULT_SYMBOL_TYPE:
        return GetSymbolType(index);
    default:
        return grade(id, index);
    }
}

// Goes through the directives once, in order. A result or statistic whose record is missing writes
// nothing at all, not even a label or delimiter, whereas texts and line ends are written
// regardless.
bool CommToolDataBarcode::add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format)
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        switch (directive.type) {
        case COMM_TOOL_TEXT:
            addTextDirective(buffer, format, directive);
            break;
        case COMM_TOOL_EOL:
            addEol(buffer, format);
            break;
        case COMM_TOOL_RESULT:
            if (m_results != nullptr) {
                writeResult(buffer, format, directive);
            }
            break;
        case COMM_TOOL_STAT:
            if (m_stats != nullptr) {
                writeStatistic(buffer, format, directive.id);
            }
            break;
        default:
            break;
        }
    }
    // Overflow is asked about once, after the last directive; the walk itself does not stop early,
    // so false means the output as a whole did not fit.
    return !buffer->is_overflowed();
}

void CommToolDataBarcode::writeStatistic(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                         TY_COMM_TOOL_TOOL_DATA_ID id) const
{
    if (id == TR_RESULT_EXECUTION_TIME_MIN) {
        addLabel(buffer, format, "Execution Time Min");
        buffer->add_ascii_float_1d(GetExecTimeMin());
    } else if (id == TR_RESULT_EXECUTION_TIME_MAX) {
        addLabel(buffer, format, "Execution Time Max");
        buffer->add_ascii_float_1d(GetExecTimeMax());
    } else {
        // Leaves before the delimiter, so an id that is no statistic does not create an empty
        // field.
        return;
    }
    addDelimiter(buffer, format);
}

void CommToolDataBarcode::writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                      const TY_COMM_TOOL_TOOL_DATA& directive)
{
    const TY_COMM_TOOL_TOOL_DATA_ID id = directive.id;
    // The two flags are written after a failed run too. Execution time and barcode count then keep
    // their label and delimiter but have no value between them, which holds the place of the
    // fields that follow.
    const bool succeeded = GetSuccess() != 0;
    switch (id) {
    case TR_RESULT_SUCCESS:
        addLabel(buffer, format, "Success");
        buffer->add_ascii_int(GetSuccess());
        break;
    case TR_RESULT_MAX_TIME_EXCEEDED:
        addLabel(buffer, format, "Time Limit Exceeded");
        buffer->add_ascii_int(GetMaxTimeExceeded());
        break;
    case TR_RESULT_EXECUTION_TIME:
        addLabel(buffer, format, "Execution Time");
        if (succeeded) {
            buffer->add_ascii_float_1d(GetExecTime());
        }
        break;
    case TR_RESULT_NUMBER_OF_BARCODES_FOUND:
        addLabel(buffer, format, "Number of Barcodes Found");
        if (succeeded) {
            buffer->add_ascii_int(GetNumBarcodesFound());
        }
        break;
    default: {
        // The label lookup doubles as the test for a known id, made before anything is written. A
        // per-symbol id without a label would therefore be dropped from the output.
        const char* label = perSymbolLabel(id);
        if (label == nullptr) {
            return;  // not an id of this item: nothing at all
        }
        // Coordinates are the one entry whose label carries a unit, chosen by the location
        // strategy to match the conversion of the point.
        addLabel(buffer, format, label,
                 id == TR_RESULT_COORDINATES_OF_BARCODES_FOUND ? UNIT_LABEL_LOCATION : UNIT_LABEL_NONE);
        // No success test applies here: the symbols in the record decide. With none listed, the
        // field consists of its label, if enabled, and the delimiter.
        writeSymbols(buffer, format, directive);
        break;
    }
    }
    addDelimiter(buffer, format);
}

bool CommToolDataBarcode::isMetric(TY_COMM_TOOL_TOOL_DATA_ID id) { return findRow(kMetrics, id) != nullptr; }

const char* CommToolDataBarcode::perSymbolLabel(TY_COMM_TOOL_TOOL_DATA_ID id)
{
    switch (id) {
    case TR_RESULT_BARCODE_TYPE:
        return "Barcode Type";
    case TR_RESULT_DATA_READ_FROM_BARCODE:
        return "Barcode Data Read";
    case TR_RESULT_NUMBER_OF_DATA_ELEMENTS_READ:
        return "Barcode Data Read Size";
    case TR_RESULT_BARCODE_READ_STATUS:
        return "Barcode Read Status";
    case TR_RESULT_SYMBOL_TYPE:
        return "Symbol_Type";
    case TR_RESULT_2D_SYMBOL_DIMENSIONS:
        return "2d Symbol Dimensions";
    case TR_RESULT_COORDINATES_OF_BARCODES_FOUND:
        return "Barcode Coordinates";
    default:
        break;
    }
    // The ids with special rendering have been handled above; the rest take their label from the
    // same row that supplies the value, so the two cannot drift apart.
    if (const MeasureRow* row = findRow(kMetrics, id)) {
        return row->label;
    }
    const MeasureRow* row = findRow(kGrades, id);
    return row == nullptr ? nullptr : row->label;
}

// Writes one directive's values for the selected symbols. With three symbols, element 2 writes
// index 1 alone and element 0 writes all three; an element beyond the number found writes nothing.
void CommToolDataBarcode::writeSymbols(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                       const TY_COMM_TOOL_TOOL_DATA& directive)
{
    const TY_COMM_TOOL_TOOL_DATA_ID id = directive.id;
    const int found = symbolCount();
    // Measures make the longest lists: their getter is looked up once.
    const MeasureRow* metric = findRow(kMetrics, id);
    // Tracks whether a value has been written, not whether the index is 0. If element 2 is
    // selected, index 1 comes first, and a test on the index would put a separator in front of it.
    bool first = true;
    for (int i = 0; i < found; ++i) {
        if (!elementSelected(directive, i)) {
            continue;
        }
        if (!first) {
            writeSeparator(buffer, format, id);
        }
        first = false;
        if (metric != nullptr) {
            const BarcodeToolData* s = symbol(i);
            // An empty entry in the list is written as 0, so the values after it keep their
            // position.
            buffer->add_ascii_float(s != nullptr ? (s->*metric->measure)() : 0.0f);
        } else {
            writeSymbolValue(buffer, format, id, i);
        }
    }
}

// Called between two values, not after the last, where writeResult adds the field's delimiter.
void CommToolDataBarcode::writeSeparator(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                         TY_COMM_TOOL_TOOL_DATA_ID id)
{
    switch (id) {
    case TR_RESULT_2D_SYMBOL_DIMENSIONS:
    case TR_RESULT_COORDINATES_OF_BARCODES_FOUND:
        return;  // the groups follow one another
    case TR_RESULT_DATA_READ_FROM_BARCODE:
        // With the flag off, the texts of one directive share a field and are parted by a space:
        // AB and CD become "AB CD".
        if (format->get_rcc_enabled_flag()) {
            addDelimiter(buffer, format);  // each quoted text its own field
            return;
        }
        break;
    default:
        break;
    }
    buffer->add_string(" ");
}

// Handles the values that are not plain measures, as writeSymbols has already dealt with those. It
// cannot be const, because fetching coordinates overwrites the scratch point.
void CommToolDataBarcode::writeSymbolValue(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                           TY_COMM_TOOL_TOOL_DATA_ID id, int index)
{
    switch (id) {
    case TR_RESULT_DATA_READ_FROM_BARCODE:
        writeData(buffer, format, index);
        return;
    case TR_RESULT_NUMBER_OF_DATA_ELEMENTS_READ:
        buffer->add_ascii_int(GetNumElementsRead(index));
        return;
    case TR_RESULT_2D_SYMBOL_DIMENSIONS:
        buffer->add_ascii_point(GetSymbolDimensions(index));
        return;
    case TR_RESULT_COORDINATES_OF_BARCODES_FOUND:
        buffer->add_ascii_point(GetBarcodeCoordinates(index));
        return;
    default:
        break;
    }
    // A null word adds nothing, though a separator before it may already be in the buffer.
    if (const char* text = word(id, index)) {
        buffer->add_string(text);
    }
}

void CommToolDataBarcode::writeData(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                    int index) const
{
    const BarcodeToolData* s = symbol(index);
    if (s == nullptr) {
        return;
    }
    unsigned char work[DATA_BUFFER_SIZE];
    if (!format->get_rcc_enabled_flag()) {
        s->get_ascii_barcode_data(work, sizeof work);
        // The last byte is forced to zero so that add_string stops inside the buffer even when the
        // text fills it.
        work[sizeof work - 1] = 0;
        buffer->add_string(reinterpret_cast<const char*>(work));
        return;
    }
    // Raw data is passed on with a length, not a terminator. The minimum keeps that length within
    // the buffer should the getter report more bytes than it was given room for.
    const size_t count = std::min(s->get_barcode_data(work, sizeof work), sizeof work);
    addRccQuotedText(buffer, reinterpret_cast<const char*>(work), static_cast<int>(count));
}

}  // namespace lmsx
